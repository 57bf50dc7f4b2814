#include "tests/Allocations.h"
#include "tests/Banc.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using essai::Banc;

namespace
{
    juce::String texte (DebruiteurProcessor& p, const char* id)
    {
        auto* param = p.parametre (id);
        return param->getCurrentValueAsText() + (param->getLabel().isEmpty() ? "" : " " + param->getLabel());
    }

    juce::String texteDe (DebruiteurProcessor& p, const char* id, float valeur)
    {
        auto* param = p.parametre (id);
        return param->getText (param->convertTo0to1 (valeur), 32);
    }
}

TEST (Parametres, ValeursEtTextesParDefaut)
{
    DebruiteurProcessor p;
    const std::pair<const char*, const char*> attendus[] = {
        { "reduction", "12.0 dB" },
        { "sensibilite", "5.0" },
        { "lissage", "50 %" },
        { "ronflement", "Off" },
        { "harmoniques", "6" },
        { "adaptatif", "On" },
        { "apprendre", "Off" },
        { "ecoute", "Off" },
        { "mix", "100 %" },
        { "sortie", "0.0 dB" },
    };

    ASSERT_EQ (p.getParameters().size(), 10);
    ASSERT_EQ (essai::valeurs (p).size(), 10u);
    for (size_t i = 0; i < 10; ++i)
    {
        EXPECT_STREQ (IDS[i], attendus[i].first);
        EXPECT_EQ (texte (p, attendus[i].first), attendus[i].second) << attendus[i].first;
        // The host's order is the table's.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), IDS[i]);
    }

    const char* noms[] = { "Reduction", "Sensitivity", "Smoothing", "Hum", "Harmonics",
                           "Adaptive", "Learn", "Listen", "Mix", "Output" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (p.getParameters()[i]->getName (64), noms[i]);
}

TEST (Parametres, TextesDesValeurs)
{
    DebruiteurProcessor p;
    const std::tuple<const char*, float, const char*> cas[] = {
        { "sortie", 0.1f, "+0.1" },
        { "sortie", 0.0f, "0.0" },
        { "sortie", -0.1f, "-0.1" },
        { "sortie", 12.0f, "+12.0" },
        { "sortie", -12.0f, "-12.0" },
        { "reduction", 40.0f, "40.0" },
        { "reduction", 0.5f, "0.5" },
        { "sensibilite", 0.0f, "0.0" },
        { "mix", 0.0f, "0" },
        { "lissage", 100.0f, "100" },
        { "ronflement", 1.0f, "50 Hz" },
        { "ronflement", 2.0f, "60 Hz" },
        { "harmoniques", 12.0f, "12" },
    };
    for (const auto& [id, valeur, attendu] : cas)
        EXPECT_EQ (texteDe (p, id, valeur), attendu) << id << " = " << valeur;
}

TEST (Parametres, UneValeurTapeeSAccrocheAuPas)
{
    DebruiteurProcessor p;
    auto* reduction = p.parametre ("reduction");
    reduction->setValueNotifyingHost (reduction->getValueForText ("12.34"));
    EXPECT_FLOAT_EQ (p.valeur (iReduction), 12.3f);

    auto* mix = p.parametre ("mix");
    mix->setValueNotifyingHost (mix->getValueForText ("42.6"));
    EXPECT_FLOAT_EQ (p.valeur (iMix), 43.0f);
}

// The per-block reading takes each parameter's step and range from the table:
// decimals snap to their step, whole numbers and choices stay in their range
// (a NaN falls to the lowest), switches turn on above the middle.
TEST (Processeur, LectureDesReglagesSelonLaTable)
{
    DebruiteurProcessor p;
    const auto champ = [] (const debruiteur::Reglages& r, size_t i) -> float {
        const float champs[] = { r.reduction, r.sensibilite, r.lissage, (float) r.ronflement, (float) r.harmoniques,
                                 r.adaptatif ? 1.0f : 0.0f, r.apprendre ? 1.0f : 0.0f, r.ecoute ? 1.0f : 0.0f, r.mix, r.sortie };
        return champs[i];
    };
    for (size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
    {
        const auto& d = TABLE_PARAMETRES[i];
        SCOPED_TRACE (d.id);
        std::vector<std::pair<float, float>> cas { { d.minimum, d.minimum }, { d.maximum, d.maximum } };
        if (d.genre == GenreParametre::decimal)
            cas.push_back ({ d.minimum + 1.4f * d.pas, d.minimum + d.pas });
        if (d.genre == GenreParametre::entier || d.genre == GenreParametre::choix)
        {
            cas.push_back ({ d.maximum + 3.0f, d.maximum });
            cas.push_back ({ d.minimum - 3.0f, d.minimum });
            cas.push_back ({ d.minimum + 1.2f, d.minimum + 1.0f });
            cas.push_back ({ std::numeric_limits<float>::quiet_NaN(), d.minimum });
        }
        if (d.genre == GenreParametre::interrupteur)
            cas.push_back ({ 0.4f * d.minimum + 0.6f * d.maximum, d.maximum });

        for (const auto& [brute, attendue] : cas)
        {
            const float avant = p.valeur (i);
            essai::valeurs (p)[i]->store (brute);
            EXPECT_FLOAT_EQ (champ (p.lireReglages(), i), attendue) << brute;
            essai::valeurs (p)[i]->store (avant);
        }
    }
}

TEST (Processeur, Identite)
{
    DebruiteurProcessor p;
    EXPECT_EQ (p.getName(), "Velourin");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), juce::String::fromUTF8 ("Défaut"));
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Entree");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Sortie");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

TEST (Processeur, DispositionsDeCanaux)
{
    DebruiteurProcessor p;
    using S = juce::AudioChannelSet;
    const std::tuple<S, S, bool> cas[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false },
        { S::disabled(), S::disabled(), false },
    };
    for (const auto& [entree, sortie, accepte] : cas)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (entree);
        l.outputBuses.add (sortie);
        EXPECT_EQ (p.checkBusesLayoutSupported (l), accepte) << entree.getDescription() << " -> " << sortie.getDescription();
    }
}

TEST (Processeur, LatenceSelonLaFrequence)
{
    const std::pair<double, int> cas[] = { { 44100.0, 1412 }, { 48000.0, 1536 }, { 96000.0, 3072 }, { 8000.0, 256 } };
    for (const auto& [frequence, latence] : cas)
    {
        Banc b (frequence, 2);
        EXPECT_EQ (b.processeur->getLatencySamples(), latence) << frequence;
    }
}

//==============================================================================
// With Reduction 0 (nothing active) the processor is a pure delay of N samples,
// bit for bit, whatever the rate, the layout and the host's block size.
struct CasRetard
{
    double frequence;
    int canaux;
    int bloc;
    bool contourne;
};

void PrintTo (const CasRetard& c, std::ostream* os) { *os << c.frequence << " Hz, " << c.canaux << " ch, block " << c.bloc; }

class RetardPur : public ::testing::TestWithParam<CasRetard>
{};

TEST_P (RetardPur, SortieEgaleEntreeRetardee)
{
    const auto cas = GetParam();
    Banc b (cas.frequence, cas.canaux);
    if (! cas.contourne)
        b.regler ("reduction", 0.0f);
    else
    {
        // Everything that the bypass turns off is on.
        b.regler ("ronflement", 1.0f);
        b.regler ("mix", 40.0f);
        b.regler ("sortie", 6.0f);
        b.regler ("ecoute", 1.0f);
    }

    const int N = b.processeur->getLatencySamples();
    const int longueur = (int) cas.frequence;  // one second
    std::vector<std::vector<float>> canaux;
    for (int c = 0; c < cas.canaux; ++c)
    {
        auto x = essai::bruitBlanc (longueur, -20.0, 10u + (unsigned) c);
        essai::ajouter (x, essai::sinus (440.0 * (c + 1), cas.frequence, longueur, 0.3));
        canaux.push_back (x);
    }
    const auto entree = canaux;

    b.traiter (canaux, cas.bloc, cas.contourne);

    for (int c = 0; c < cas.canaux; ++c)
    {
        for (int i = 0; i < N; ++i)
            ASSERT_EQ (canaux[(size_t) c][(size_t) i], 0.0f) << "channel " << c << " sample " << i;
        for (int i = N; i < longueur; ++i)
            ASSERT_EQ (canaux[(size_t) c][(size_t) i], entree[(size_t) c][(size_t) (i - N)]) << "channel " << c << " sample " << i;
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cas, RetardPur, ::testing::Values (
    CasRetard { 44100.0, 1, 512, false }, CasRetard { 44100.0, 2, 512, false },
    CasRetard { 48000.0, 1, 512, false }, CasRetard { 48000.0, 2, 512, false },
    CasRetard { 48000.0, 2, 1, false }, CasRetard { 48000.0, 2, 77, false },
    CasRetard { 48000.0, 1, 2500, false }, CasRetard { 44100.0, 2, 4097, false },
    CasRetard { 96000.0, 2, 333, false }, CasRetard { 8000.0, 1, 64, false },
    CasRetard { 48000.0, 2, 512, true }, CasRetard { 44100.0, 1, 301, true }),
    [] (const ::testing::TestParamInfo<CasRetard>& i)
    {
        const auto& c = i.param;
        return std::to_string ((int) c.frequence) + "Hz_" + std::to_string (c.canaux) + "canaux_bloc" + std::to_string (c.bloc)
               + (c.contourne ? "_contourne" : "");
    });
// clang-format on

//==============================================================================
TEST (Processeur, MorceauxAnneauxEtHistoriques)
{
    Banc b (48000.0, 2);
    auto& p = *b.processeur;
    b.garderLesAccumulateurs();

    std::vector<std::vector<float>> canaux (2, std::vector<float> (1000, 0.25f));
    b.traiter (canaux, 1000);
    EXPECT_EQ (essai::publication (p).positionAnneau.load(), 1000);
    EXPECT_EQ (essai::publication (p).nbHistorique.load(), 2);  // 480-sample windows: two closed, 40 samples pending
    EXPECT_EQ (essai::publication (p).nbEchantillons.load(), 1000);

    std::vector<std::vector<float>> suite (2, std::vector<float> (440, 0.25f));
    b.traiter (suite, 440);
    EXPECT_EQ (essai::publication (p).nbHistorique.load(), 3);

    // A 2500-sample block runs as 1024 + 1024 + 452 and advances the ring by 2500.
    std::vector<std::vector<float>> grand (2, std::vector<float> (2500, 0.25f));
    b.traiter (grand, 2500);
    EXPECT_EQ (essai::publication (p).positionAnneau.load(), 1000 + 440 + 2500);
    EXPECT_EQ (essai::publication (p).nbEchantillons.load(), 3940);

    // After the latency the "before" ring holds the delayed dry signal.
    const auto derniere = (essai::publication (p).positionAnneau.load() - 1) & Publication::masqueAnneau;
    EXPECT_FLOAT_EQ (essai::publication (p).anneauAvant[(size_t) derniere].load(), 0.25f);
    const auto h = (essai::publication (p).nbHistorique.load() - 1) & Publication::masqueHistorique;
    EXPECT_NEAR (essai::publication (p).historiqueAvantDb[(size_t) h].load(), 20.0 * std::log10 (0.25), 1e-3);
    EXPECT_EQ (essai::publication (p).historiqueAvantDb[1000].load(), -150.0f);  // never written
}

TEST (Processeur, CanauxEnTropEffacesEtBlocsIgnores)
{
    Banc b (48000.0, 1);
    b.regler ("reduction", 0.0f);
    auto& p = *b.processeur;
    b.garderLesAccumulateurs();
    juce::MidiBuffer midi;

    // A host buffer with more channels than the layout: the extras are silenced.
    juce::AudioBuffer<float> large (3, 256);
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (large.getWritePointer (c), 0.5f, 256);
    p.processBlock (large, midi);
    EXPECT_EQ (large.getMagnitude (1, 0, 256), 0.0f);
    EXPECT_EQ (large.getMagnitude (2, 0, 256), 0.0f);
    EXPECT_EQ (essai::publication (p).positionAnneau.load(), 256);

    // An empty block, or one with too few channels, is left alone and publishes nothing.
    juce::AudioBuffer<float> vide (1, 0);
    p.processBlock (vide, midi);
    Banc s (48000.0, 2);
    s.garderLesAccumulateurs();
    juce::AudioBuffer<float> etroit (1, 64);
    etroit.clear();
    etroit.setSample (0, 0, 0.7f);
    s.processeur->processBlock (etroit, midi);
    EXPECT_EQ (etroit.getSample (0, 0), 0.7f);
    EXPECT_EQ (essai::publication (*s.processeur).positionAnneau.load(), 0);
    EXPECT_EQ (essai::publication (*s.processeur).nbEchantillons.load(), 0);
}

TEST (Processeur, SignalDEntreeEtCrete)
{
    Banc b (48000.0, 1);
    auto& p = *b.processeur;
    b.garderLesAccumulateurs();
    const std::pair<float, bool> cas[] = { { 1e-4f, false }, { 1.1e-4f, true } };
    for (const auto& [crete, marque] : cas)
    {
        essai::publication (p).dernierSignalMs = 0.0;
        std::vector<float> x (128, 0.0f);
        x[17] = -crete;
        b.traiterMono (x, 128);
        EXPECT_EQ (essai::publication (p).dernierSignalMs.load() > 0.0, marque) << crete;
    }
    EXPECT_FLOAT_EQ (essai::publication (p).creteEntree.load(), 1.1e-4f);
}

TEST (Processeur, ContournementGardeLatenceEtCoupeLApprentissage)
{
    Banc b (48000.0, 2);
    auto& p = *b.processeur;
    b.garderLesAccumulateurs();
    b.regler ("apprendre", 1.0f);
    const int latence = p.getLatencySamples();

    std::vector<std::vector<float>> canaux (2, essai::bruitBlanc (48000, -30.0));
    b.traiter (canaux, 512, true);

    EXPECT_FALSE (p.apprentissageEnCours());
    EXPECT_EQ (p.getLatencySamples(), latence);
    EXPECT_EQ (essai::publication (p).positionAnneau.load(), 48000);
    EXPECT_EQ (essai::publication (p).nbHistorique.load(), 100);
    EXPECT_EQ (essai::publication (p).creteEntree.load(), 0.0f);  // the bypass does not measure the input

    // Back to processing with Learn held: the capture starts.
    b.traiter (canaux, 512);
    EXPECT_TRUE (p.apprentissageEnCours());
}

TEST (Processeur, EchantillonsNonFinisEtEnormes)
{
    Banc b (48000.0, 1);
    b.regler ("reduction", 0.0f);
    b.garderLesAccumulateurs();
    const int N = b.processeur->getLatencySamples();

    std::vector<float> x ((size_t) (4 * N), 0.1f);
    x[10] = std::numeric_limits<float>::quiet_NaN();
    x[11] = std::numeric_limits<float>::infinity();
    x[12] = -std::numeric_limits<float>::infinity();
    x[13] = 5000.0f;
    x[14] = -1e30f;
    const auto y = b.traiterMono (x, 256);

    const float attendus[] = { 0.0f, 0.0f, 0.0f, 1000.0f, -1000.0f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (y[(size_t) (N + 10 + i)], attendus[i]) << i;
    for (auto v : y)
        ASSERT_TRUE (std::isfinite (v));

    // With denoising on, garbage does not poison what follows.
    Banc d (48000.0, 1);
    d.garderLesAccumulateurs();
    auto bruit = essai::bruitBlanc (48000 * 3, -40.0);
    bruit[1000] = std::numeric_limits<float>::quiet_NaN();
    bruit[30000] = std::numeric_limits<float>::infinity();
    bruit[60000] = 1e38f;
    const auto z = d.traiterMono (bruit, 480);
    for (auto v : z)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_LT (essai::niveauDb (z, 48000 * 2, 48000 * 3), -40.0);
    EXPECT_GT (essai::publication (*d.processeur).nbEchantillons.load(), 0);
}

TEST (Processeur, ProcessBlockNAlloueRien)
{
    // With either noise tracker.
    for (const auto methode : { debruiteur::MethodeSuivi::minimums, debruiteur::MethodeSuivi::rapide })
    {
        SCOPED_TRACE ((int) methode);
        Banc b (48000.0, 2, 512);
        b.processeur->choisirSuivi (methode);
        b.hote.preparer (2, 48000.0, 512);
        b.regler ("ronflement", 1.0f);
        b.regler ("harmoniques", 12.0f);
        b.regler ("reduction", 24.0f);
        b.regler ("mix", 80.0f);
        auto& p = *b.processeur;

        const int longueur = 48000 * 8;
        auto gauche = essai::bruitBlanc (longueur, -40.0, 3);
        essai::ajouter (gauche, essai::sinus (50.0, 48000.0, longueur, 0.1));
        auto droite = essai::bruitBlanc (longueur, -40.0, 4);
        juce::AudioBuffer<float> tampon (2, 512);
        juce::MidiBuffer midi;

        long allocations = 0;
        for (int debut = 0; debut + 512 <= longueur; debut += 512)
        {
            tampon.copyFrom (0, 0, gauche.data() + debut, 512);
            tampon.copyFrom (1, 0, droite.data() + debut, 512);

            // Learn held from 1 s to 2 s, Listen and Hum switched while playing.
            const float apprendre = (debut >= 48000 && debut < 96000) ? 1.0f : 0.0f;
            if (p.valeur (iApprendre) != apprendre)
                b.regler ("apprendre", apprendre);
            if (debut == 48000 * 4)
                b.regler ("ronflement", 2.0f);
            if (debut == 48000 * 5)
                b.regler ("ecoute", 1.0f);

            essai::CompteurAllocations compteur;
            if (debut % 65536 == 0)
                p.processBlockBypassed (tampon, midi);
            else
                p.processBlock (tampon, midi);
            allocations += compteur.compte();
        }

        EXPECT_EQ (allocations, 0);
        EXPECT_TRUE (essai::moteur (p).apprisInstalle.load());
        EXPECT_TRUE (essai::moteur (p).copierProfilAppris().estValide());
        debruiteur::Moteur::SpectresBruit spectres;
        essai::moteur (p).copierSpectres (spectres);
        EXPECT_TRUE (spectres.publies);
    }
}

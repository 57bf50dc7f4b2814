// The plug-in state: what getStateInformation writes and what
// setStateInformation accepts, restores or refuses.

#include "look/NombreDecimal.h"
#include "processor/EtatProfil.h"
#include "processor/LectureEtat.h"
#include "tests/Banc.h"
#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <limits>
#include <random>
#include <set>

using essai::Banc;

namespace
{
    constexpr uint32_t magie = 0x21324356;

    juce::MemoryBlock sauver (DebruiteurProcessor& p)
    {
        juce::MemoryBlock bloc;
        p.getStateInformation (bloc);
        return bloc;
    }

    void charger (DebruiteurProcessor& p, const juce::MemoryBlock& bloc)
    {
        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
    }

    std::unique_ptr<juce::XmlElement> xmlDe (const juce::MemoryBlock& bloc)
    {
        return juce::AudioProcessor::getXmlFromBinary (bloc.getData(), (int) bloc.getSize());
    }

    /** The "PROFIL" child, by its exact tag (the framework's own lookup ignores case). */
    juce::XmlElement* profilDe (juce::XmlElement& xml)
    {
        for (auto* e : xml.getChildIterator())
            if (e->getTagName() == "PROFIL")
                return e;
        return nullptr;
    }

    juce::MemoryBlock emballer (const juce::XmlElement& xml)
    {
        juce::MemoryBlock bloc;
        juce::AudioProcessor::copyXmlToBinary (xml, bloc);
        return bloc;
    }

    /** The framework's wrapping around any text, with the length it declares. */
    juce::MemoryBlock emballerTexte (const juce::String& texte, int32_t longueur)
    {
        juce::MemoryBlock bloc;
        {
            juce::MemoryOutputStream flux (bloc, false);
            flux.writeInt ((int) magie);
            flux.writeInt (longueur);
            flux.write (texte.toRawUTF8(), texte.getNumBytesAsUTF8());
            flux.writeByte (0);
        }
        return bloc;
    }

    void ecrireLongueur (juce::MemoryBlock& bloc, int32_t longueur)
    {
        const auto v = juce::ByteOrder::swapIfBigEndian ((uint32_t) longueur);
        std::memcpy (static_cast<char*> (bloc.getData()) + 4, &v, 4);
    }

    /** A profile whose level falls linearly in dB with the bin: -60 dB at 0, -90 dB at the last. */
    debruiteur::Profil profilEnPente (double pasHz, int nbCases = 1025, float secondes = 2.5f)
    {
        debruiteur::Profil p;
        p.pasHz = pasHz;
        p.secondes = secondes;
        for (int k = 0; k < nbCases; ++k)
            p.dsp.push_back ((float) std::pow (10.0, (-60.0 - 30.0 * k / (nbCases - 1)) / 10.0));
        return p;
    }

    /** Runs some quiet noise through the processor, so that the engine takes up pending requests. */
    void fairePasser (Banc& b, int longueur = 4096, unsigned graine = 7)
    {
        const int nb = b.processeur->getMainBusNumInputChannels();
        std::vector<std::vector<float>> canaux;
        for (int c = 0; c < nb; ++c)
            canaux.push_back (essai::bruitBlanc (longueur, -50.0, graine + (unsigned) c));
        b.traiter (canaux, 512);
    }

    /** Installs a profile as if a project had been reopened, and lets the engine take it up. */
    void installer (Banc& b, const debruiteur::Profil& profil)
    {
        essai::moteur (*b.processeur).restaurer (profil);
        fairePasser (b);
        ASSERT_TRUE (essai::apprentissage (essai::moteur (*b.processeur)).apprisActif);
    }

    /** Everything a load may change. */
    struct Photo
    {
        std::vector<float> valeurs;
        bool present = false, installe = false;
        double pasHz = 0.0;
        float secondes = 0.0f;
        std::vector<float> dsp;
    };

    Photo photographier (DebruiteurProcessor& p)
    {
        Photo f;
        for (size_t i = 0; i < IDS.size(); ++i)
            f.valeurs.push_back (p.valeur (i));
        auto& m = essai::moteur (p);
        const auto profil = m.copierProfilAppris();
        f.present = profil.estValide();
        f.pasHz = profil.pasHz;
        f.secondes = profil.secondes;
        f.dsp = profil.dsp;
        f.installe = m.apprisInstalle.load();
        return f;
    }

    void expectMemesValeurs (const std::vector<float>& a, const std::vector<float>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            EXPECT_FLOAT_EQ (a[i], b[i]) << IDS[i];
    }

    /** Equal within float rounding (a restore goes through a dB conversion). */
    void expectMemeProfil (const std::vector<float>& a, const std::vector<float>& b)
    {
        ASSERT_EQ (a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k)
            ASSERT_NEAR (a[k], b[k], 1e-5f * std::abs (b[k])) << "bin " << k;
    }

    /** Plain values far from the defaults, Learn included. */
    constexpr std::pair<const char*, float> reglagesA[] = {
        { "reduction", 23.4f },
        { "sensibilite", 7.2f },
        { "lissage", 80.0f },
        { "ronflement", 2.0f },
        { "harmoniques", 9.0f },
        { "adaptatif", 0.0f },
        { "ecoute", 1.0f },
        { "mix", 63.0f },
        { "sortie", -4.5f },
        { "apprendre", 1.0f },
    };

    constexpr std::pair<const char*, float> reglagesB[] = {
        { "reduction", 31.0f },
        { "sensibilite", 1.5f },
        { "lissage", 10.0f },
        { "ronflement", 1.0f },
        { "harmoniques", 3.0f },
        { "mix", 22.0f },
        { "sortie", 8.0f },
    };

    template <size_t n>
    void regler (Banc& b, const std::pair<const char*, float> (&reglages)[n])
    {
        for (const auto& [id, v] : reglages)
            b.regler (id, v);
    }

    /** A state with the A settings (Learn on) and a learned profile. */
    juce::MemoryBlock etatA()
    {
        Banc s (48000.0, 2);
        installer (s, profilEnPente (48000.0 / 2048.0));
        regler (s, reglagesA);
        return sauver (*s.processeur);
    }

    /** A processor with the B settings, another learned profile, and Learn on. */
    std::unique_ptr<Banc> cibleB()
    {
        auto b = std::make_unique<Banc> (48000.0, 2);
        auto profil = profilEnPente (48000.0 / 2048.0, 1025, 0.75f);
        for (auto& v : profil.dsp)
            v *= 3.0f;
        installer (*b, profil);
        regler (*b, reglagesB);
        b->regler ("apprendre", 1.0f);
        return b;
    }
}

//==============================================================================
TEST (Etat, AllerRetourParametresEtProfilAppris)
{
    Banc source (48000.0, 2);
    auto& p = *source.processeur;

    // A real capture: one second of noise with Learn held.
    source.regler ("apprendre", 1.0f);
    std::vector<std::vector<float>> bruit { essai::bruitBlanc (48000, -40.0, 1), essai::bruitBlanc (48000, -40.0, 2) };
    source.traiter (bruit, 480);
    source.regler ("apprendre", 0.0f);
    fairePasser (source, 4800);

    const auto avant = photographier (p);
    ASSERT_TRUE (avant.present);
    EXPECT_NEAR (avant.secondes, 1.0f, 0.02f);
    EXPECT_DOUBLE_EQ (avant.pasHz, 48000.0 / 2048.0);

    regler (source, reglagesA);  // Learn on again as the state is saved
    const auto bloc = sauver (p);
    const auto enregistre = photographier (p);

    auto xml = xmlDe (bloc);
    ASSERT_NE (xml, nullptr);
    auto* apprendre = xml->getChildByAttribute ("id", "apprendre");
    ASSERT_NE (apprendre, nullptr);
    EXPECT_EQ ((double) apprendre->getDoubleAttribute ("value"), 1.0);

    Banc cible (48000.0, 2);
    charger (*cible.processeur, bloc);
    fairePasser (cible);
    const auto apres = photographier (*cible.processeur);

    for (size_t i = 0; i < IDS.size(); ++i)
    {
        if (i != iApprendre)
        {
            EXPECT_FLOAT_EQ (apres.valeurs[i], enregistre.valeurs[i]) << IDS[i];
        }
    }
    EXPECT_EQ (apres.valeurs[iApprendre], 0.0f);

    EXPECT_TRUE (apres.present);
    EXPECT_TRUE (apres.installe);
    EXPECT_EQ (apres.pasHz, avant.pasHz);
    EXPECT_EQ (apres.secondes, avant.secondes);
    expectMemeProfil (apres.dsp, avant.dsp);

    // The engine works with it: the learned noise is active and nothing is being captured.
    EXPECT_TRUE (essai::apprentissage (essai::moteur (*cible.processeur)).apprisActif);
    EXPECT_FALSE (cible.processeur->apprentissageEnCours());
}

TEST (Etat, DispositionDuBloc)
{
    Banc b (48000.0, 2);
    installer (b, profilEnPente (48000.0 / 2048.0, 1025, 1.25f));
    const auto bloc = sauver (*b.processeur);
    const auto* octets = static_cast<const uint8_t*> (bloc.getData());

    ASSERT_GT (bloc.getSize(), 9u);
    const uint8_t entete[] = { 0x56, 0x43, 0x32, 0x21 };
    EXPECT_EQ (std::memcmp (octets, entete, 4), 0);
    EXPECT_EQ ((int64_t) (int32_t) juce::ByteOrder::littleEndianInt (octets + 4), (int64_t) bloc.getSize() - 9);
    EXPECT_EQ (octets[bloc.getSize() - 1], 0);
    EXPECT_TRUE (juce::String::fromUTF8 ((const char*) octets + 8, 38).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    auto xml = xmlDe (bloc);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VELOURIN");
    ASSERT_EQ (xml->getNumChildElements(), 11);

    std::set<juce::String> ids;
    for (int i = 0; i < 10; ++i)
    {
        auto* e = xml->getChildElement (i);
        EXPECT_EQ (e->getTagName(), "PARAM");
        EXPECT_TRUE (e->hasAttribute ("value")) << e->getStringAttribute ("id");
        ids.insert (e->getStringAttribute ("id"));
    }
    for (auto* id : IDS)
        EXPECT_EQ (ids.count (id), 1u) << id;

    auto* profil = xml->getChildElement (10);
    EXPECT_EQ (profil->getTagName(), "PROFIL");
    EXPECT_EQ (profil->getDoubleAttribute ("pasHz"), 23.4375);
    EXPECT_EQ (profil->getDoubleAttribute ("secondes"), 1.25);

    juce::MemoryBlock dsp;
    ASSERT_TRUE (dsp.fromBase64Encoding (profil->getStringAttribute ("dsp")));
    const auto publie = photographier (*b.processeur).dsp;
    ASSERT_EQ (dsp.getSize(), publie.size() * sizeof (float));
    EXPECT_EQ (std::memcmp (dsp.getData(), publie.data(), dsp.getSize()), 0);

    // Nothing learned, nothing written.
    Banc neuf (48000.0, 2);
    fairePasser (neuf);
    auto sansProfil = xmlDe (sauver (*neuf.processeur));
    ASSERT_NE (sansProfil, nullptr);
    EXPECT_EQ (profilDe (*sansProfil), nullptr);
    EXPECT_EQ (sansProfil->getNumChildElements(), 10);
}

TEST (Etat, SauverNeChangeRien)
{
    auto b = cibleB();
    const auto avant = photographier (*b->processeur);
    const auto premier = sauver (*b->processeur);
    EXPECT_EQ (sauver (*b->processeur), premier);
    const auto apres = photographier (*b->processeur);
    expectMemesValeurs (apres.valeurs, avant.valeurs);
    EXPECT_EQ (apres.dsp, avant.dsp);
    EXPECT_EQ (apres.present, avant.present);
}

//==============================================================================
// A profile is brought to the bins of the engine that loads it, whether the
// engine is prepared before or after the load.
struct CasFrequence
{
    double frequence;
    bool chargerAvantPreparer;
};

void PrintTo (const CasFrequence& c, std::ostream* os) { *os << c.frequence << " Hz"; }

class EtatFrequence : public ::testing::TestWithParam<CasFrequence>
{};

TEST_P (EtatFrequence, ProfilReechantillonneAuxCasesDuMoteur)
{
    const auto cas = GetParam();
    const double pasSource = 44100.0 / 2048.0;

    Banc source (44100.0, 1);
    ASSERT_EQ (essai::decoupage (essai::moteur (*source.processeur)).tailleFft, 2048);
    installer (source, profilEnPente (pasSource, 1025, 3.0f));
    const auto bloc = sauver (*source.processeur);
    EXPECT_EQ (profilDe (*xmlDe (bloc))->getDoubleAttribute ("pasHz"), pasSource);

    auto p = std::make_unique<DebruiteurProcessor>();
    velourin::HoteHorsLigne hote (*p);
    if (cas.chargerAvantPreparer)
        charger (*p, bloc);
    hote.preparer (2, cas.frequence, 512);
    if (! cas.chargerAvantPreparer)
        charger (*p, bloc);

    const auto& m = essai::moteur (*p);
    const double pas = cas.frequence / essai::decoupage (m).tailleFft;
    const auto f = photographier (*p);
    ASSERT_TRUE (f.present);
    EXPECT_DOUBLE_EQ (f.pasHz, pas);
    EXPECT_EQ (f.secondes, 3.0f);
    ASSERT_EQ ((int) f.dsp.size(), essai::decoupage (m).nbCases);

    // The same level at the same frequency; above the source's last bin its last value is held.
    for (int k = 0; k < essai::decoupage (m).nbCases; ++k)
    {
        const double x = std::min (1024.0, k * pas / pasSource);
        ASSERT_NEAR (10.0 * std::log10 (f.dsp[(size_t) k]), -60.0 - 30.0 * x / 1024.0, 0.01) << "bin " << k;
    }

    // And the engine uses it.
    std::vector<std::vector<float>> canaux (2, essai::bruitBlanc (4096, -50.0));
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> tampon (2, 4096);
    tampon.copyFrom (0, 0, canaux[0].data(), 4096);
    tampon.copyFrom (1, 0, canaux[1].data(), 4096);
    p->processBlock (tampon, midi);
    EXPECT_TRUE (essai::apprentissage (essai::moteur (*p)).apprisActif);
    // The tracker starts from the restored noise instead of warming up, even
    // when the project was loaded before the host prepared another rate.
    EXPECT_FALSE (essai::suivi (essai::moteur (*p)).nonInitialise);
    EXPECT_FALSE (essai::suivi (essai::moteur (*p)).demarrage);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Etat, EtatFrequence, ::testing::Values (
    CasFrequence { 48000.0, false }, CasFrequence { 48000.0, true },
    CasFrequence { 96000.0, false }, CasFrequence { 96000.0, true }, CasFrequence { 44100.0, true }),
    [] (const ::testing::TestParamInfo<CasFrequence>& i)
    {
        return std::to_string ((int) i.param.frequence) + (i.param.chargerAvantPreparer ? "_chargeAvant" : "_prepareAvant");
    });
// clang-format on

//==============================================================================
// Blocks that are refused leave everything as it was: parameters, profile, Learn.
TEST (Etat, BlocsRefusesNeChangentRien)
{
    const auto bon = etatA();

    const auto modifie = [&bon] (std::function<void (juce::MemoryBlock&)> f) {
        auto b = bon;
        f (b);
        return b;
    };
    const auto autreRacine = [&bon] {
        auto xml = xmlDe (bon);
        xml->setTagName ("VELOURINE");
        return emballer (*xml);
    };

    const std::pair<const char*, juce::MemoryBlock> cas[] = {
        { "vide", juce::MemoryBlock() },
        { "8 octets", juce::MemoryBlock (bon.getData(), 8) },
        { "mauvaise magie", modifie ([] (auto& b) { static_cast<char*> (b.getData())[3] = 0x22; }) },
        { "longueur 0", modifie ([] (auto& b) { ecrireLongueur (b, 0); }) },
        { "longueur -1", modifie ([] (auto& b) { ecrireLongueur (b, -1); }) },
        { "longueur minimale", modifie ([] (auto& b) { ecrireLongueur (b, std::numeric_limits<int32_t>::min()); }) },
        { "texte non XML", emballerTexte ("ceci n'est pas un etat", 22) },
        { "XML tronque", modifie ([] (auto& b) { ecrireLongueur (b, (int32_t) b.getSize() / 2); }) },
        { "autre racine", autreRacine() },
        { "racine PARAM", emballer (*xmlDe (bon)->getChildElement (0)) },
    };

    for (const auto& [nom, bloc] : cas)
    {
        auto b = cibleB();
        const auto avant = photographier (*b->processeur);
        ASSERT_EQ (avant.valeurs[iApprendre], 1.0f);

        charger (*b->processeur, bloc);
        const auto apres = photographier (*b->processeur);

        expectMemesValeurs (apres.valeurs, avant.valeurs);
        EXPECT_EQ (apres.present, avant.present) << nom;
        EXPECT_EQ (apres.installe, avant.installe) << nom;
        EXPECT_EQ (apres.pasHz, avant.pasHz) << nom;
        EXPECT_EQ (apres.dsp, avant.dsp) << nom;
    }

    // A null pointer is refused the same way.
    auto b = cibleB();
    const auto avant = photographier (*b->processeur);
    b->processeur->setStateInformation (nullptr, 100);
    expectMemesValeurs (photographier (*b->processeur).valeurs, avant.valeurs);
}

// Blocks that differ from what is written but are still read in full.
TEST (Etat, BlocsAcceptes)
{
    const auto bon = etatA();
    Banc reference (48000.0, 2);
    charger (*reference.processeur, bon);
    const auto attendu = photographier (*reference.processeur);
    ASSERT_TRUE (attendu.present);

    const auto minuscules = [&bon] {
        auto xml = xmlDe (bon);
        xml->setTagName ("velourin");
        return emballer (*xml);
    };
    const auto sansZeroFinal = [&bon] (int32_t longueur) {
        juce::MemoryBlock b (bon.getData(), bon.getSize() - 1);
        ecrireLongueur (b, longueur);
        return b;
    };
    auto tropLong = bon;
    ecrireLongueur (tropLong, (int32_t) bon.getSize() + 1000);

    const std::pair<const char*, juce::MemoryBlock> cas[] = {
        { "racine en minuscules", minuscules() },
        { "longueur au-dela des donnees", tropLong },
        { "sans zero final, longueur maximale", sansZeroFinal (std::numeric_limits<int32_t>::max()) },
        { "sans zero final, longueur exacte", sansZeroFinal ((int32_t) bon.getSize() - 9) },
    };

    for (const auto& [nom, bloc] : cas)
    {
        auto b = cibleB();
        charger (*b->processeur, bloc);
        const auto f = photographier (*b->processeur);
        SCOPED_TRACE (nom);
        expectMemesValeurs (f.valeurs, attendu.valeurs);
        EXPECT_EQ (f.valeurs[iApprendre], 0.0f);
        EXPECT_TRUE (f.present);
        expectMemeProfil (f.dsp, attendu.dsp);
        EXPECT_EQ (essai::parametres (*b->processeur).state.getType().toString(), "VELOURIN");
    }
}

//==============================================================================
// A state without a usable profile restores the parameters and removes the
// profile the instance had learned.
TEST (Etat, SansProfilUtilisableLeProfilApprisEstRetire)
{
    const auto bon = etatA();

    const auto dspDe = [] (size_t octets) {
        juce::MemoryBlock m (octets, true);
        return m.toBase64Encoding();
    };
    using Retouche = std::function<void (juce::XmlElement & racine, juce::XmlElement & profil)>;
    const std::pair<const char*, Retouche> cas[] = {
        { "pas de PROFIL", [] (auto& racine, auto& p) { racine.removeChildElement (&p, true); } },
        { "balise en minuscules", [] (auto&, auto& p) { p.setTagName ("profil"); } },
        { "dsp de 7 octets", [&] (auto&, auto& p) { p.setAttribute ("dsp", dspDe (7)); } },
        { "dsp d'une seule valeur", [&] (auto&, auto& p) { p.setAttribute ("dsp", dspDe (4)); } },
        { "dsp indechiffrable", [] (auto&, auto& p) { p.setAttribute ("dsp", "ceci n'est pas du base 64"); } },
        { "dsp vide", [] (auto&, auto& p) { p.setAttribute ("dsp", ""); } },
        { "dsp absent", [] (auto&, auto& p) { p.removeAttribute ("dsp"); } },
        { "pasHz 0", [] (auto&, auto& p) { p.setAttribute ("pasHz", 0.0); } },
        { "pasHz negatif", [] (auto&, auto& p) { p.setAttribute ("pasHz", -23.4375); } },
        { "pasHz absent", [] (auto&, auto& p) { p.removeAttribute ("pasHz"); } },
        { "pasHz illisible", [] (auto&, auto& p) { p.setAttribute ("pasHz", "beaucoup"); } },
    };

    Banc reference (48000.0, 2);
    charger (*reference.processeur, bon);
    const auto attendu = photographier (*reference.processeur).valeurs;

    for (const auto& [nom, retouche] : cas)
    {
        SCOPED_TRACE (nom);
        auto xml = xmlDe (bon);
        auto* profil = profilDe (*xml);
        ASSERT_NE (profil, nullptr);
        retouche (*xml, *profil);

        auto b = cibleB();
        charger (*b->processeur, emballer (*xml));
        const auto f = photographier (*b->processeur);
        expectMemesValeurs (f.valeurs, attendu);
        EXPECT_FALSE (f.present);
        EXPECT_FALSE (f.installe);

        fairePasser (*b);
        EXPECT_FALSE (essai::apprentissage (essai::moteur (*b->processeur)).apprisActif);
        // Saved again, the state has no profile either.
        EXPECT_EQ (profilDe (*xmlDe (sauver (*b->processeur))), nullptr);
    }
}

// A "dsp" text whose byte count is negative is corrupt, not a request for
// the whole address space: the load must neither throw nor keep a profile.
TEST (Etat, DspAuCompteDOctetsNegatif)
{
    for (const char* dsp : { "-8.AAAAAAAAAAA", "-1.", "-4100.AAAA" })
    {
        SCOPED_TRACE (dsp);
        auto xml = xmlDe (etatA());
        profilDe (*xml)->setAttribute ("dsp", dsp);

        auto b = cibleB();
        EXPECT_NO_THROW (charger (*b->processeur, emballer (*xml)));
        EXPECT_FALSE (photographier (*b->processeur).present);
        EXPECT_FLOAT_EQ (b->processeur->valeur (iReduction), 23.4f);
    }
}

TEST (Etat, ValeursCorrompuesDuProfilMisesAZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<size_t, float> corrompues[] = { { 3, nan }, { 100, inf }, { 101, -inf }, { 500, -1e-3f }, { 1024, nan } };

    auto profil = profilEnPente (48000.0 / 2048.0);
    for (const auto& [k, v] : corrompues)
        profil.dsp[k] = v;

    // As read from the element: zeroed one by one, the rest untouched.
    juce::ValueTree arbre (etatProfil::balise);
    arbre.setProperty (etatProfil::attributPas, profil.pasHz, nullptr);
    arbre.setProperty (etatProfil::attributSecondes, 2.5, nullptr);
    arbre.setProperty (etatProfil::attributDsp,
                       juce::MemoryBlock (profil.dsp.data(), profil.dsp.size() * sizeof (float)).toBase64Encoding(), nullptr);
    const auto lu = etatProfil::depuisArbre (arbre);
    ASSERT_EQ (lu.dsp.size(), 1025u);
    EXPECT_EQ (lu.pasHz, 48000.0 / 2048.0);
    EXPECT_EQ (lu.secondes, 2.5f);
    const auto sain = profilEnPente (48000.0 / 2048.0);
    for (size_t k = 0; k < lu.dsp.size(); ++k)
    {
        const bool corrompue = std::any_of (std::begin (corrompues), std::end (corrompues), [k] (auto c) { return c.first == k; });
        ASSERT_EQ (lu.dsp[k], corrompue ? 0.0f : sain.dsp[k]) << "bin " << k;
    }

    // The step and the duration as text, as a saved state holds them: what is
    // no usable number (an exponent too long for the framework's conversion,
    // seconds beyond a float) reads as 0.
    const std::tuple<const char*, const char*, double, float> textes[] = {
        { "23.4375", "2.5", 23.4375, 2.5f },
        { "1e0000000000004935945191", "1e300", 0.0, 0.0f },
        { "abc", "-1e-0000000000004935945191", 0.0, 0.0f },
    };
    for (const auto& [pas, secondes, pasAttendu, secondesAttendues] : textes)
    {
        arbre.setProperty (etatProfil::attributPas, juce::String (pas), nullptr);
        arbre.setProperty (etatProfil::attributSecondes, juce::String (secondes), nullptr);
        const auto texte = etatProfil::depuisArbre (arbre);
        EXPECT_EQ (texte.pasHz, pasAttendu) << pas;
        EXPECT_EQ (texte.secondes, secondesAttendues) << secondes;
        EXPECT_EQ (texte.dsp, lu.dsp);
    }

    // Through a whole state: the profile is kept, the bad bins stay at the
    // floor without spreading, and the engine's output stays finite.
    auto xml = xmlDe (etatA());
    auto* element = profilDe (*xml);
    element->setAttribute ("dsp", arbre.getProperty (etatProfil::attributDsp).toString());

    auto b = cibleB();
    charger (*b->processeur, emballer (*xml));
    const auto f = photographier (*b->processeur);
    ASSERT_TRUE (f.present);
    ASSERT_EQ (f.dsp.size(), 1025u);
    for (size_t k = 0; k < f.dsp.size(); ++k)
    {
        const bool corrompue = std::any_of (std::begin (corrompues), std::end (corrompues), [k] (auto c) { return c.first == k; });
        ASSERT_TRUE (std::isfinite (f.dsp[k]) && f.dsp[k] >= 0.0f) << "bin " << k;
        if (corrompue)
            EXPECT_LE (f.dsp[k], 1e-30f) << "bin " << k;
        else
            ASSERT_NEAR (f.dsp[k], sain.dsp[k], 1e-5f * sain.dsp[k]) << "bin " << k;
    }

    auto x = essai::bruitBlanc (48000, -30.0, 5);
    std::vector<std::vector<float>> canaux { x, x };
    b->traiter (canaux, 512);
    for (const auto& c : canaux)
        for (auto v : c)
            ASSERT_TRUE (std::isfinite (v));
}

TEST (Etat, ProfilsTropPetitsNiEcritsNiLus)
{
    const std::pair<debruiteur::Profil, bool> cas[] = {
        { debruiteur::Profil { 23.4375, { 1e-6f }, 1.0f }, false },
        { debruiteur::Profil { 0.0, { 1e-6f, 1e-6f }, 1.0f }, false },
        { debruiteur::Profil { -1.0, { 1e-6f, 1e-6f }, 1.0f }, false },
        { debruiteur::Profil { 23.4375, { 1e-6f, 2e-6f }, 1.0f }, true },
    };
    for (const auto& [profil, ecrit] : cas)
    {
        const auto arbre = etatProfil::versArbre (profil);
        EXPECT_EQ (arbre.isValid(), ecrit) << profil.dsp.size() << " values, " << profil.pasHz << " Hz";
        if (ecrit)
        {
            EXPECT_EQ (etatProfil::depuisArbre (arbre).dsp, profil.dsp);
        }
    }

    // A trailing partial float is dropped.
    juce::ValueTree arbre (etatProfil::balise);
    arbre.setProperty (etatProfil::attributPas, 23.4375, nullptr);
    const float deux[] = { 1e-6f, 2e-6f };
    juce::MemoryBlock octets (deux, sizeof (deux));
    octets.append ("x", 1);
    arbre.setProperty (etatProfil::attributDsp, octets.toBase64Encoding(), nullptr);
    EXPECT_EQ (etatProfil::depuisArbre (arbre).dsp, std::vector<float> (std::begin (deux), std::end (deux)));
}

TEST (Etat, ParametreAbsentOuSansValeur)
{
    auto xml = xmlDe (etatA());
    xml->removeChildElement (xml->getChildByAttribute ("id", "mix"), true);
    xml->getChildByAttribute ("id", "reduction")->removeAttribute ("value");

    auto b = cibleB();
    b->regler ("mix", 37.0f);
    charger (*b->processeur, emballer (*xml));

    const auto& p = *b->processeur;
    EXPECT_FLOAT_EQ (p.valeur (iMix), 37.0f);         // no child: kept
    EXPECT_FLOAT_EQ (p.valeur (iReduction), 12.0f);   // no value: default
    EXPECT_FLOAT_EQ (p.valeur (iSensibilite), 7.2f);  // the others from the state
    EXPECT_FLOAT_EQ (p.valeur (iSortie), -4.5f);

    // The missing parameter is written again on the next save.
    auto resauve = xmlDe (sauver (*b->processeur));
    ASSERT_NE (resauve->getChildByAttribute ("id", "mix"), nullptr);
    EXPECT_EQ (resauve->getChildByAttribute ("id", "mix")->getDoubleAttribute ("value"), 37.0);
}

//==============================================================================
// Random and damaged blocks: never a crash, and the processor keeps working.
TEST (Etat, BlocsAleatoiresOuAbimes)
{
    const auto bon = etatA();
    Banc b (48000.0, 2);
    auto& p = *b.processeur;

    std::mt19937 gen (20240611u);
    const auto entier = [&gen] (int bas, int haut) { return std::uniform_int_distribution<int> (bas, haut) (gen); };
    const char* jetons[] = { "nan", "inf", "-inf", "1e40", "-1e40", "", "-1", "0", "1e-45", "\"", "<", ">", "&amp;",
                             "&#0;", ".", "4.", "99999999.", "PROFIL", "VELOURIN", "<PROFIL/>", "\xff\xfe" };

    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock bloc;
        switch (iteration % 4)
        {
            case 0:  // noise, half of it behind a valid header
            {
                bloc.setSize ((size_t) entier (0, 300));
                for (size_t i = 0; i < bloc.getSize(); ++i)
                    bloc[i] = (char) entier (0, 255);
                if (bloc.getSize() >= 8 && iteration % 8 == 0)
                {
                    const auto m = juce::ByteOrder::swapIfBigEndian (magie);
                    std::memcpy (bloc.getData(), &m, 4);
                }
                break;
            }
            case 1:  // a few bytes changed anywhere
            {
                bloc = bon;
                for (int n = entier (1, 8); n > 0; --n)
                    bloc[(size_t) entier (0, (int) bloc.getSize() - 1)] = (char) entier (0, 255);
                break;
            }
            case 2:  // cut short, the declared length kept or adjusted
            {
                bloc = juce::MemoryBlock (bon.getData(), (size_t) entier (0, (int) bon.getSize()));
                if (bloc.getSize() > 9 && entier (0, 1) == 1)
                    ecrireLongueur (bloc, (int32_t) bloc.getSize() - 8);
                break;
            }
            default:  // text spliced into the XML
            {
                auto texte = xmlDe (bon)->toString (juce::XmlElement::TextFormat().singleLine());
                for (int n = entier (1, 3); n > 0; --n)
                {
                    const int debut = entier (0, texte.length());
                    const int fin = std::min (texte.length(), debut + entier (0, 12));
                    texte = texte.replaceSection (debut, fin - debut, juce::String::fromUTF8 (jetons[entier (0, (int) std::size (jetons) - 1)]));
                }
                bloc = emballerTexte (texte, (int32_t) texte.getNumBytesAsUTF8());
                break;
            }
        }

        p.setStateInformation (bloc.getData(), (int) bloc.getSize());
        if (iteration % 100 == 0)
            fairePasser (b, 512, (unsigned) iteration);
    }

    // Still loads a good state, and still turns audio into finite audio.
    charger (p, bon);
    EXPECT_FLOAT_EQ (p.valeur (iSensibilite), 7.2f);
    EXPECT_TRUE (photographier (p).present);

    auto x = essai::bruitBlanc (24000, -30.0, 9);
    essai::ajouter (x, essai::sinus (300.0, 48000.0, 24000, 0.3));
    std::vector<std::vector<float>> canaux { x, x };
    b.traiter (canaux, 512);
    for (const auto& c : canaux)
        for (auto v : c)
            ASSERT_TRUE (std::isfinite (v));
    EXPECT_GT (essai::niveauDb (canaux[0], 12000, 24000), -60.0);
}

TEST (Etat, TexteXmlAuFormatParDefaut)
{
    // The document is written in the framework's default text format:
    // declaration line, two-space indentation, "\r\n" line ends.
    Banc b;
    const auto bloc = sauver (*b.processeur);
    const auto* octets = static_cast<const char*> (bloc.getData());
    const juce::String texte = juce::String::fromUTF8 (octets + 8, (int) bloc.getSize() - 9);
    EXPECT_TRUE (texte.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << texte;
    EXPECT_TRUE (texte.contains ("\r\n<VELOURIN>\r\n  <PARAM id=")) << texte;
    EXPECT_EQ (octets[bloc.getSize() - 1], '\0');
}

//==============================================================================
// Hostile states: each gives a clear outcome without a crash, and what comes
// back at the next save is only what the plug-in knows, of a sane size.
namespace
{
    /** State A's text, with `enfant` placed last in the root and `attributs` on it. */
    juce::MemoryBlock etatAvec (const std::string& enfant, const std::string& attributs = {})
    {
        auto texte = xmlDe (etatA())->toString().toStdString();
        const auto fin = texte.rfind ("</VELOURIN>");
        texte.insert (fin, enfant);
        texte.insert (texte.find ("<VELOURIN") + 9, attributs);
        return emballerTexte (juce::String::fromUTF8 (texte.data(), (int) texte.size()), (int32_t) texte.size());
    }

    std::string imbrication (int niveaux, const std::string& attribut = {})
    {
        std::string s;
        for (int i = 0; i < niveaux; ++i)
            s += "<a" + attribut + ">";
        for (int i = 0; i < niveaux; ++i)
            s += "</a>";
        return s;
    }

    std::string attributs (int nombre)
    {
        std::string s;
        for (int i = 0; i < nombre; ++i)
            s += " a" + std::to_string (i) + "=\"0\"";
        return s;
    }

    juce::MemoryBlock valeursRemplacees (std::initializer_list<std::pair<const char*, const char*>> valeurs)
    {
        auto xml = xmlDe (etatA());
        for (const auto& [id, valeur] : valeurs)
            xml->getChildByAttribute ("id", id)->setAttribute ("value", juce::String::fromUTF8 (valeur));
        return emballer (*xml);
    }

    juce::MemoryBlock valeursRetirees (std::initializer_list<const char*> ids)
    {
        auto xml = xmlDe (etatA());
        for (auto* id : ids)
            xml->getChildByAttribute ("id", id)->removeAttribute ("value");
        return emballer (*xml);
    }
}

TEST (Etat, EtatsHostiles)
{
    const auto bon = etatA();
    Banc reference (48000.0, 2);
    charger (*reference.processeur, bon);
    const auto attendu = photographier (*reference.processeur);

    struct Cas
    {
        const char* nom;
        juce::MemoryBlock bloc;
        const char* raison;                    // nullptr: accepted
        std::set<std::string> gardes = {};     // parameters that keep their value when accepted
        std::set<std::string> parDefaut = {};  // parameters that take their default
    };

    const Cas cas[] = {
        { "30 000 niveaux", etatAvec (imbrication (30000)), "niveaux" },
        { "17 niveaux", etatAvec (imbrication (16)), "niveaux" },
        { "16 niveaux, enfant inconnu", etatAvec (imbrication (15)), nullptr },
        { "niveaux caches derriere des valeurs", etatAvec (imbrication (20, " x=\"/>\"")), "niveaux" },
        { "entites qui se repliquent",
          [] {
              const std::string t = "<?xml version=\"1.0\"?><!DOCTYPE VELOURIN [<!ENTITY a \"<b>&a;</b>\">]><VELOURIN>&a;</VELOURIN>";
              return emballerTexte (t, (int32_t) t.size());
          }(),
          "type" },
        { "commentaire suivi de texte", etatAvec ("<!-- note -->texte"), "commentaire" },
        { "instruction cachee derriere un guillemet hors valeur", etatAvec ("<JUNK\"x<?\?>y\"/>"), "balise" },
        { "instruction suivie de texte", etatAvec ("<a><?pi x?> texte</a>"), "instruction" },
        { "100 000 attributs", etatAvec ({}, attributs (100000)), "Mio" },
        { "30 000 attributs", etatAvec ({}, attributs (30000)), nullptr },
        { "enfant de 8 Mo", etatAvec ("<JUNK x=\"" + std::string (8 << 20, 'x') + "\"/>"), "Mio" },
        { "enfants inconnus, doublons, attributs en trop",
          etatAvec ("<JUNK><PARAM id=\"mix\" value=\"1\"/></JUNK>"
                    "<PARAM id=\"reduction\" value=\"1\"/>"
                    "<PARAM id=\"inconnu\" value=\"1\"/>"
                    "<PROFIL pasHz=\"10\" secondes=\"1\" dsp=\"8.AAAAAAAAAAA\"/>"
                    "<![CDATA[<a><a>]]>texte",
                    " extra=\"1\""),
          nullptr },
        { "autre racine", [&bon] { auto x = xmlDe (bon); x->setTagName ("PROJET"); return emballer (*x); }(), "racine" },
        { "tronque", juce::MemoryBlock (bon.getData(), bon.getSize() * 2 / 3), "XML illisible" },
        { "balise jamais fermee", etatAvec ("<a>"), "XML illisible (balises qui ne se ferment pas)" },
        { "texte qui n'est pas de l'UTF-8, coupe dans une sequence",
          [] {
              const std::string t = "<VELOURIN><PARAM id=\"mix\" value=\"1\"/> \xff\xff\xff";
              juce::MemoryBlock b;
              {
                  juce::MemoryOutputStream flux (b, false);
                  flux.writeInt ((int) magie);
                  flux.writeInt ((int) t.size());
                  flux.write (t.data(), t.size());
              }
              return b;
          }(),
          "UTF-8" },
        { "valeurs qui ne sont pas des nombres",
          // clang-format off
          valeursRemplacees ({ { "reduction", "nan" }, { "sensibilite", "abc" }, { "lissage", "0x10" }, { "mix", "inf" },
                               { "sortie", "1e999" }, { "harmoniques", "" }, { "ronflement", "-nan" } }),
          nullptr, { "reduction", "sensibilite", "lissage", "mix", "sortie", "harmoniques", "ronflement" } },
        // clang-format on
        { "exposants trop longs pour la conversion du cadre",
          valeursRemplacees ({ { "sortie", "1e0000000000004935945191" }, { "mix", "-1e-0000000000004935945191" } }),
          nullptr,
          { "sortie", "mix" } },
        { "valeurs ecrites autrement", valeursRemplacees ({ { "reduction", " 23.4 " }, { "sortie", "-45e-1" }, { "lissage", "+80" } }),
          nullptr },
        // No value: the default. Adaptive and Listen are at theirs already, so
        // nothing moves them and only the save can write their value.
        { "valeurs absentes", valeursRetirees ({ "reduction", "adaptatif", "ecoute" }), nullptr, {}, { "reduction", "adaptatif", "ecoute" } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        auto b = cibleB();
        auto& p = *b->processeur;
        const auto avant = photographier (p);

        const auto raison = p.restaurerEtat (c.bloc.getData(), c.bloc.getSize());
        const auto apres = photographier (p);

        if (c.raison != nullptr)
        {
            EXPECT_TRUE (raison.contains (c.raison)) << raison;
            expectMemesValeurs (apres.valeurs, avant.valeurs);
            EXPECT_EQ (apres.dsp, avant.dsp);
            EXPECT_EQ (apres.installe, avant.installe);
            continue;
        }

        ASSERT_TRUE (raison.isEmpty()) << raison;
        for (size_t i = 0; i < IDS.size(); ++i)
        {
            const auto garde = c.gardes.count (IDS[i]) > 0;
            const auto parDefaut = c.parDefaut.count (IDS[i]) > 0;
            EXPECT_FLOAT_EQ (apres.valeurs[i], parDefaut ? TABLE_PARAMETRES[i].defaut : garde ? avant.valeurs[i]
                                                                                              : attendu.valeurs[i])
                << IDS[i];
        }
        expectMemeProfil (apres.dsp, attendu.dsp);

        // Saved back: the ten parameters with their two attributes (each with
        // its current value) and one profile with its three, nothing else.
        const auto resauve = sauver (p);
        EXPECT_LT (resauve.getSize(), 20000u);
        auto xml = xmlDe (resauve);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getNumAttributes(), 0);
        ASSERT_EQ (xml->getNumChildElements(), 11);
        for (auto* e : xml->getChildIterator())
        {
            if (e->getTagName() == "PROFIL")
            {
                EXPECT_EQ (e->getNumAttributes(), 3);
                continue;
            }
            EXPECT_EQ (e->getTagName(), "PARAM");
            EXPECT_EQ (e->getNumAttributes(), 2);
            double v = 0.0;
            const auto id = e->getStringAttribute ("id");
            EXPECT_TRUE (nombreDecimal (e->getStringAttribute ("value"), v)) << id << ": " << e->getStringAttribute ("value");
            EXPECT_FLOAT_EQ ((float) v, essai::parametres (p).getRawParameterValue (id)->load()) << id;
        }
    }
}

// The nesting count the parser is guarded with, and what counts as a number.
TEST (Etat, ProfondeurEtNombresDuTexte)
{
    const std::pair<const char*, int> textes[] = {
        { "", 0 },
        { "<a/>", 1 },
        { "<a><b/><b/></a>", 2 },
        { "<a><b x='>'><c/></b></a>", 3 },
        { "<a x=\"/>\"><b x='/>'></b></a>", 2 },
        { "<?xml version=\"1.0\"?><!-- <b><b> --><a><![CDATA[<b><b>]]></a>", 1 },
        { "<a><!-- c -->t</a>", -1 },
        { "<a><?p?>t</a>", -1 },
        { "< a><b>", 2 },
        { "<a><b><c", 3 },
        { "<!DOCTYPE a><a/>", -1 },
        // A stray quote ends the tag for the parser, which then reads the
        // instruction as content and loops on it: refused before.
        { "<a><b\"x<?\?>y\"/></a>", -1 },
        { "<a x=\"<\"/>", -1 },
        { "<a x=\"&amp;&lt;&gt;&quot;&apos;&#10;&#x1F600;\">&amp;</a>", 1 },
        // An unknown or unterminated reference carries the parser past the quote.
        { "<a x=\"&#1\" y=\"/>\"/>", -1 },
        { "<a x=\"&nbsp;\"/>", -1 },
        { "<a x=\"&#123456789;\"/>", -1 },
    };
    for (const auto& [texte, attendue] : textes)
        EXPECT_EQ (lectureEtat::profondeur (texte, std::strlen (texte), 16), attendue) << texte;

    const std::pair<const char*, bool> nombres[] = {
        { "12", true },
        { "-4.5", true },
        { "1e-3", true },
        { " 3 ", true },
        { "+2.", true },
        { ".5", true },
        { "nan", false },
        { "inf", false },
        { "-inf", false },
        { "abc", false },
        { "0x10", false },
        { "1e999", false },
        { "", false },
        { ".", false },
        { "1e", false },
        { "1.2.3", false },
        { "12abc", false },
        { "1,5", false },
        { "000e0000000000000004935945191", true },
        { "1e0000000000004935945191", false },
        { "1e-400", false },
    };
    for (const auto& [texte, nombre] : nombres)
    {
        double v = 0.0;
        EXPECT_EQ (nombreDecimal (texte, v), nombre) << texte;
    }
}

//==============================================================================
// A host may send a discrete parameter any number between its steps (a
// randomising validator sends 0.59 to a switch). After a load, every
// parameter holds the saved value exactly, not the host's last number, even
// where that number falls on the same step as the saved one.
TEST (Etat, UnChargementRendLaValeurSauveeExactement)
{
    struct Cas
    {
        const char* id;
        float avantSauvegarde;  ///< normalised, as the host sent it
        float apres;            ///< what the host sends after the save
        float attendue;         ///< the saved value, normalised
    };
    const Cas cas[] = {
        { "adaptatif", 0.41f, 0.30f, 0.0f },            // off, then off again at another number
        { "adaptatif", 0.80f, 0.59f, 1.0f },            // on, then on again
        { "ecoute", 0.30f, 0.59f, 0.0f },               // off, then on
        { "ecoute", 0.59f, 0.49f, 1.0f },               // on, then off
        { "ronflement", 0.55f, 0.45f, 0.5f },           // 50 Hz both times
        { "harmoniques", 0.52f, 0.56f, 6.0f / 11.0f },  // 7 both times
        { "reduction", 0.3337f, 0.3339f, 13.3f / 40.0f },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.avantSauvegarde) + " -> " + juce::String (c.apres));
        Banc b;
        auto* parametre = b.processeur->parametre (c.id);
        ASSERT_NE (parametre, nullptr);

        parametre->setValueNotifyingHost (c.avantSauvegarde);
        const auto etat = sauver (*b.processeur);
        parametre->setValueNotifyingHost (c.apres);
        charger (*b.processeur, etat);

        EXPECT_FLOAT_EQ (parametre->getValue(), c.attendue);
        EXPECT_FLOAT_EQ (parametre->getValue(), parametre->convertTo0to1 (essai::parametres (*b.processeur).getRawParameterValue (c.id)->load()));
    }
}

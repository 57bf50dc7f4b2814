// The analysis of an excerpt and the settings it proposes.

#include "analysis/Proposition.h"
#include "engine/TableParametres.h"
#include "tests/Signaux.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

using debruiteur::AnalyseBruit;

namespace
{
    constexpr double F = 48000.0;

    juce::AudioBuffer<float> tampon (const std::vector<std::vector<float>>& canaux)
    {
        juce::AudioBuffer<float> b ((int) canaux.size(), (int) canaux[0].size());
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.copyFrom (c, 0, canaux[(size_t) c].data(), b.getNumSamples());
        return b;
    }

    /** 6 s: speech from 1 to 2.5 s and 3.5 to 5 s, pauses of 1 s around. */
    bool avecPauses (double t) { return (t >= 1.0 && t < 2.5) || (t >= 3.5 && t < 5.0); }

    enum class Parole
    {
        avecPauses,
        continue_,
        aucune
    };

    std::vector<float> extrait (Parole parole, double bruitDb, double ronflementDb, double frequenceSecteur, int harmoniques,
                                unsigned graine = 1)
    {
        const int n = (int) (6 * F);
        auto x = parole == Parole::avecPauses  ? essai::voix (F, n, 0.3, avecPauses)
                 : parole == Parole::continue_ ? essai::voix (
                       F, n, 0.3, [] (double) { return true; }, false)
                                               : std::vector<float> ((size_t) n, 0.0f);
        essai::ajouter (x, essai::bruitBlanc (n, bruitDb, graine));
        for (int h = 1; h <= harmoniques; ++h)
            essai::ajouter (x, essai::sinus (h * frequenceSecteur, F, n, std::sqrt (2.0) * std::pow (10.0, ronflementDb / 20.0)));
        return x;
    }

    /** White noise's power over 20 Hz..20 kHz at 48 kHz. */
    double bandeDb (double niveauDb) { return niveauDb + 10.0 * std::log10 (19980.0 / 24000.0); }
}

TEST (Analyse, ParoleAvecPausesSurBruitBlanc)
{
    for (const int canaux : { 1, 2 })
    {
        const auto x = extrait (Parole::avecPauses, -50.0, 0, 50.0, 0);
        const auto a = debruiteur::analyser (tampon (std::vector<std::vector<float>> ((size_t) canaux, x)), F, nullptr);
        EXPECT_EQ (a.ronflement, 0) << canaux;
        EXPECT_TRUE (a.silences) << canaux;
        EXPECT_EQ (a.origineProfil, AnalyseBruit::depuisSilences);
        EXPECT_NEAR (a.niveauBruit, bandeDb (-50.0), 1.0);
        EXPECT_GT (a.niveauVoix, a.niveauBruit + 25.0);
        EXPECT_NEAR (debruiteur::niveauProfilDb (a.profil), a.niveauBruit, 0.5);
        EXPECT_DOUBLE_EQ (a.profil.pasHz, F / 2048);
        // Steady white noise: its octave levels vary by well under a decibel.
        EXPECT_LT (a.variabilite, 1.0);
    }
}

TEST (Analyse, RonflementEtHarmoniques)
{
    struct Cas
    {
        double secteur;
        int harmoniques;
        double ronflementDb;
        Parole parole;
        double bruitDb;
        int code;
        int attendues;
    };
    const Cas cas[] = {
        { 50.0, 4, -30.0, Parole::avecPauses, -50.0, 1, 4 },  // 20 dB above the noise's level
        { 60.0, 3, -30.0, Parole::continue_, -50.0, 2, 3 },
        { 60.0, 1, -20.0, Parole::avecPauses, -50.0, 2, 1 },  // the fundamental alone, found by its prominence
        { 60.0, 1, -43.0, Parole::aucune, -60.0, 2, 1 },      // a sine over noise and nothing else
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (std::to_string (c.secteur) + " Hz x " + std::to_string (c.harmoniques));
        const auto a = debruiteur::analyser (tampon ({ extrait (c.parole, c.bruitDb, c.ronflementDb, c.secteur, c.harmoniques) }),
                                             F, nullptr);
        EXPECT_EQ (a.ronflement, c.code);
        EXPECT_EQ (a.harmoniques, c.attendues);
        EXPECT_NEAR (a.frequenceRonflement, c.secteur, 0.5);
        EXPECT_NEAR (a.niveauRonflement, c.ronflementDb, 1.5);
        // With the hum removed first, the noise level is the noise's own.
        if (c.parole == Parole::avecPauses)
        {
            EXPECT_NEAR (a.niveauBruit, bandeDb (c.bruitDb), 1.5);
        }
    }
}

TEST (Analyse, ParoleContinueSansPause)
{
    const auto x = extrait (Parole::continue_, -50.0, 0, 50.0, 0);
    const auto a = debruiteur::analyser (tampon ({ x }), F, nullptr);
    EXPECT_FALSE (a.silences);
    EXPECT_EQ (a.variabilite, 1.5);
    EXPECT_EQ (a.origineProfil, AnalyseBruit::estimeSansSilence);
    EXPECT_TRUE (a.profil.estValide());
    EXPECT_LT (a.niveauBruit, bandeDb (-50.0) + 6.0);

    // A live estimate lower than the percentile profile wins.
    debruiteur::Profil suivi { F / 2048, std::vector<float> (1025, 1e-12f), 0.0f };
    const auto b = debruiteur::analyser (tampon ({ x }), F, &suivi);
    EXPECT_EQ (b.origineProfil, AnalyseBruit::depuisSuivi);
    EXPECT_NEAR (b.niveauBruit, debruiteur::niveauProfilDb (suivi), 1e-9);
}

TEST (Analyse, ExtraitTropCourtOuFrequenceInvalide)
{
    const auto court = debruiteur::analyser (tampon ({ essai::bruitBlanc ((int) (0.4 * F), -30.0) }), F, nullptr);
    EXPECT_EQ (court.niveauBruit, -150.0);
    EXPECT_EQ (court.niveauVoix, -150.0);
    EXPECT_FALSE (court.silences);
    EXPECT_FALSE (court.profil.estValide());

    const auto sansFrequence = debruiteur::analyser (tampon ({ essai::bruitBlanc ((int) F * 3, -30.0) }), 0.0, nullptr);
    EXPECT_EQ (sansFrequence.niveauBruit, -150.0);

    // Digital silence in the pauses: the noise was not heard.
    const int n = (int) (6 * F);
    const auto silence = debruiteur::analyser (tampon ({ essai::voix (F, n, 0.3, avecPauses) }), F, nullptr);
    EXPECT_EQ (silence.niveauBruit, -300.0);
}

//==============================================================================
TEST (Proposition, EnDb)
{
    const std::pair<double, const char*> cas[] = {
        { -62.4, u8"\u221262 dB" },
        { -0.3, "0 dB" },
        { 5.0, "5 dB" },
        { -45.5, u8"\u221246 dB" },
        { 0.5, "1 dB" },
        { -0.5, u8"\u22121 dB" },
        { -300.0, u8"\u2212300 dB" },
    };
    for (const auto& [valeur, texte] : cas)
        EXPECT_EQ (debruiteur::enDb (valeur), utf8 (texte)) << valeur;
}

TEST (Texte, NombresEnFrancais)
{
    // The numbers of the messages and the help: comma decimals, the minus
    // sign U+2212, thousands apart with a no-break space.
    struct Cas
    {
        juce::String texte;
        const char* attendu;
    };
    const Cas cas[] = {
        { debruiteur::avecVirgule (6.5, 1), "6,5" },
        { debruiteur::avecVirgule (19.0, 1), "19,0" },
        { debruiteur::avecVirgule (9.725, 3), "9,725" },
        { debruiteur::avecMoins (-12.0, 0), "\u221212" },
        { debruiteur::avecMoins (-6.5, 1), "\u22126,5" },
        { debruiteur::avecMoins (40.0, 0), "40" },
        { debruiteur::avecMilliers (999), "999" },
        { debruiteur::avecMilliers (48000), "48\u00a0000" },
        { debruiteur::avecMilliers (768000), "768\u00a0000" },
        { debruiteur::avecMilliers (1234567), "1\u00a0234\u00a0567" },
    };
    for (const auto& c : cas)
        EXPECT_EQ (c.texte, utf8 (c.attendu)) << c.attendu;
}

namespace
{
    AnalyseBruit analyseType (double bruit, double voix, bool silences, int origine, double variabilite, int ronflement)
    {
        AnalyseBruit a;
        a.niveauBruit = bruit;
        a.niveauVoix = voix;
        a.silences = silences;
        a.origineProfil = origine;
        a.variabilite = variabilite;
        a.ronflement = ronflement;
        a.harmoniques = ronflement != 0 ? 3 : 0;
        return a;
    }

    double valeur (const kestrom::autoreglage::Resultat& r, const char* id)
    {
        for (const auto& [nom, v] : r.reglages)
            if (nom == id)
                return v;
        return -1.0;
    }
}

TEST (Proposition, TableDesCas)
{
    // An excerpt too short to check, so the proposal stands as derived.
    const juce::AudioBuffer<float> vide (1, 100);

    struct Cas
    {
        AnalyseBruit a;
        double reductionMax;
        const char* erreur;
        double reduction, sensibilite;
        const char* message;
    };

    const Cas cas[] = {
        { analyseType (-300, -20, true, 0, 1.5, 0), 24, u8"je n'ai pas assez entendu : lance la lecture d'un passage de ta piste", 0, 0, "" },
        { analyseType (-95, -20, true, 0, 1.5, 0), 24, u8"ta piste est déjà très propre (bruit de fond \u221295 dB, pas de ronflement) : rien à enlever", 0, 0, "" },
        { analyseType (-95, -20, true, 0, 1.0, 2), 24, "", 6, 5.0,
          u8"Bruit de fond \u221295 dB, ronflement 60 Hz trouvé \u2192 Reduction 6 dB, Sensitivity 5,0" },
        { analyseType (-30, -10, true, 0, 1.5, 0), 12, "", 12, 6.0,
          u8"Bruit de fond \u221230 dB, pas de ronflement \u2192 Reduction 12 dB, Sensitivity 6,0" },
        { analyseType (-30, -10, true, 0, 1.3, 0), 12, "", 12, 5.5, nullptr },
        { analyseType (-30, -10, false, 2, 1.5, 0), 12, "", 10, 4.5,
          u8"Pas de vrai silence : bruit estimé à \u221230 dB, pas de ronflement \u2192 Reduction 10 dB, Sensitivity 4,5" },
        { analyseType (-30, -10, false, 1, 1.5, 0), 24, "", 16, 4.5,
          u8"Bruit de fond \u221230 dB, pas de ronflement \u2192 Reduction 16 dB, Sensitivity 4,5" },
        { analyseType (-45.2, -14.8, true, 0, 2.0, 1), 24, "", 19, 6.5,
          u8"Bruit de fond \u221245 dB, ronflement 50 Hz trouvé \u2192 Reduction 19 dB, Sensitivity 6,5" },
        { analyseType (-45.2, -14.8, true, 0, 0.5, 0), 24, "", 19, 5.0, nullptr },
        { analyseType (-45.2, -14.8, true, 0, 5.0, 0), 24, "", 19, 8.0, nullptr },
        { analyseType (-50.3, -40.0, true, 0, 1.0, 0), 24, "", 6.5, 5.0,
          u8"Bruit de fond \u221250 dB, pas de ronflement \u2192 Reduction 6,5 dB, Sensitivity 5,0" },
        { analyseType (-30, -10, true, 0, 1.0, 0), 3, "", 6, 5.0, nullptr },
    };

    for (const auto& c : cas)
    {
        debruiteur::Profil trouve { 1.0, { 9.0f }, 9.0f };
        const auto r = debruiteur::resultatDe (c.a, vide, F, &trouve, c.reductionMax);
        const auto quoi = juce::String (c.a.niveauBruit) + " / " + juce::String (c.a.niveauVoix);

        EXPECT_EQ (r.erreur, utf8 (c.erreur)) << quoi;
        if (! r.reussi())
        {
            EXPECT_TRUE (r.reglages.empty());
            EXPECT_EQ (trouve.dsp, std::vector<float> { 9.0f });  // untouched
            continue;
        }

        EXPECT_DOUBLE_EQ (valeur (r, "reduction"), c.reduction) << quoi;
        EXPECT_DOUBLE_EQ (valeur (r, "sensibilite"), c.sensibilite) << quoi;
        if (c.message != nullptr)
        {
            EXPECT_EQ (r.message, utf8 (c.message)) << quoi;
        }
        EXPECT_TRUE (trouve.dsp.empty());  // the analysis's own (empty) profile

        const char* ordre[] = { "reduction", "sensibilite", "lissage", "ronflement", "adaptatif", "apprendre", "ecoute", "mix", "sortie" };
        ASSERT_GE (r.reglages.size(), 9u);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ (r.reglages[i].first, ordre[i]);
        // What Auto does not choose keeps the parameter's default, as the table states it.
        for (const auto* id : { "lissage", "mix", "sortie" })
            EXPECT_DOUBLE_EQ (valeur (r, id), descriptionDe (id)->defaut) << id;
        EXPECT_DOUBLE_EQ (valeur (r, "adaptatif"), 1.0);
        EXPECT_DOUBLE_EQ (valeur (r, "apprendre"), 0.0);
        EXPECT_DOUBLE_EQ (valeur (r, "ecoute"), 0.0);
        EXPECT_EQ (r.reglages.size(), c.a.ronflement != 0 ? 10u : 9u);
        if (c.a.ronflement != 0)
        {
            EXPECT_EQ (r.reglages.back(), (std::pair<juce::String, double> { "harmoniques", 3.0 }));
        }
    }
}

TEST (Proposition, LaVerificationReculeQuandLaVoixPerd)
{
    // Continuous loud noise counted as "voice" by the check: any reduction
    // lowers it, so every check fails and the four back-offs are spent:
    // Sensitivity 6.5 -> 5.0 -> 3.5 -> 2.0, then Reduction 19 -> 16.
    const int n = (int) (4 * F);
    const auto bruit = essai::bruitBlanc (n, -30.0, 3);
    auto a = analyseType (-45.2, -14.8, true, 0, 2.0, 0);
    a.profil = debruiteur::Profil { F / 2048, std::vector<float> (1025, (float) (std::pow (10.0, -3.0) / 24000.0)), 0.0f };
    ASSERT_LT (debruiteur::verifier (tampon ({ bruit }), F, debruiteur::Reglages {}, a.profil), -0.5);

    const auto r = debruiteur::resultatDe (a, tampon ({ bruit }), F, nullptr, 24);
    EXPECT_DOUBLE_EQ (valeur (r, "sensibilite"), 2.0);
    EXPECT_DOUBLE_EQ (valeur (r, "reduction"), 16.0);
}

TEST (Proposition, VerifierSurUneVoixPropre)
{
    // Speech with pauses over moderate noise: the default proposal keeps the
    // voice within half a decibel; with nothing active the change is 0.
    const auto x = extrait (Parole::avecPauses, -50.0, 0, 50.0, 0);
    auto transparent = debruiteur::Reglages {};
    transparent.reduction = 0.0f;
    EXPECT_NEAR (debruiteur::verifier (tampon ({ x }), F, transparent, {}), 0.0, 1e-6);

    const auto a = debruiteur::analyser (tampon ({ x }), F, nullptr);
    debruiteur::Profil trouve;
    const auto r = debruiteur::resultatDe (a, tampon ({ x }), F, &trouve, 24);
    ASSERT_TRUE (r.reussi()) << r.erreur;
    EXPECT_TRUE (trouve.estValide());
    debruiteur::Reglages propose;
    propose.reduction = (float) valeur (r, "reduction");
    propose.sensibilite = (float) valeur (r, "sensibilite");
    EXPECT_GT (debruiteur::verifier (tampon ({ x }), F, propose, trouve), -0.5);
}

TEST (Analyse, AuxFrequencesExtremes)
{
    for (const double f : { 8000.0, 192000.0 })
    {
        const int n = (int) (6 * f);
        auto x = essai::voix (f, n, 0.3, avecPauses);
        essai::ajouter (x, essai::bruitBlanc (n, -50.0, 2));
        essai::ajouter (x, essai::sinus (60.0, f, n, 0.01));
        const auto a = debruiteur::analyser (tampon ({ x }), f, nullptr);
        EXPECT_TRUE (a.silences) << f;
        EXPECT_EQ (a.ronflement, 2) << f;
        // White noise over 20 Hz..min(20 kHz, f/2).
        EXPECT_NEAR (a.niveauBruit, -50.0 + 10.0 * std::log10 ((std::min (20000.0, f / 2.0) - 20.0) / (f / 2.0)), 1.5) << f;
        EXPECT_DOUBLE_EQ (a.profil.pasHz, f / (1 << debruiteur::ordreNiveaux (f)));
    }
}

TEST (Proposition, LeRonflementRetireNeComptePasCommeVoixPerdue)
{
    // The same voice and noise, with and without four strong 50 Hz lines:
    // removing the hum is not a loss of voice, so the check must not back
    // off because of it and the proposals match.
    const auto propose = [] (double ronflementDb, int harmoniques) {
        const auto x = tampon ({ extrait (Parole::avecPauses, -50.0, ronflementDb, 50.0, harmoniques) });
        const auto a = debruiteur::analyser (x, F, nullptr);
        return std::make_pair (a, debruiteur::resultatDe (a, x, F, nullptr, 24));
    };

    const auto [sansAnalyse, sans] = propose (-150.0, 0);
    const auto [avecAnalyse, avec] = propose (-30.0, 4);
    ASSERT_TRUE (sans.reussi() && avec.reussi()) << sans.erreur << avec.erreur;
    EXPECT_EQ (sansAnalyse.ronflement, 0);
    EXPECT_EQ (avecAnalyse.ronflement, 1);
    EXPECT_NEAR (valeur (avec, "reduction"), valeur (sans, "reduction"), 1.0);
    EXPECT_NEAR (valeur (avec, "sensibilite"), valeur (sans, "sensibilite"), 1e-9);
}

// Noise tracking, Learn, seeding and the profile helpers.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

using debruiteur::Moteur;
using debruiteur::Profil;
using debruiteur::Reglages;

namespace
{
    constexpr double F = 48000.0;

    /** Runs x through a mono engine, recording the estimate's level after every hop. */
    std::vector<double> suivre (Moteur& m, const std::vector<float>& x, const Reglages& r = {})
    {
        std::vector<double> niveaux;
        essai::traiterMono (m, x, r, [&] (size_t) { niveaux.push_back (essai::niveauEstimationDb (m)); });
        return niveaux;
    }

    double aLInstant (const std::vector<double>& niveaux, const Moteur& m, double secondes)
    {
        return niveaux[(size_t) std::lround (secondes * essai::decoupage (m).frequence / essai::decoupage (m).pas) - 1];
    }
}

TEST (SuiviDuBruit, DemarrageSurUnBruitBlancStationnaire)
{
    Moteur m;
    m.preparer (F, 1);
    const auto niveaux = suivre (m, essai::bruitBlanc ((int) (F * 8), -60.0));

    // Nothing for the first 4 + 22 frames, then a start 30 dB low.
    size_t premier = 0;
    while (premier < niveaux.size() && niveaux[premier] <= -300.0)
        ++premier;
    EXPECT_EQ (premier, 25u);  // the 26th frame, 0.208 s
    // 30 dB under the warm-up minimum, which sits about 3 dB over the mean power.
    EXPECT_NEAR (niveaux[premier], -87.0, 1.0);

    // Then up at 20 dB/s: still under the noise after 1 s, on it after about 1.5 s.
    const double depart = (double) (premier + 1) * essai::decoupage (m).pas / F;
    EXPECT_NEAR (aLInstant (niveaux, m, depart + 0.5) - niveaux[premier], 10.0, 0.2);
    EXPECT_LT (aLInstant (niveaux, m, depart + 1.0), -65.0);
    EXPECT_NEAR (aLInstant (niveaux, m, depart + 1.8), -60.0, 2.0);
    EXPECT_NEAR (aLInstant (niveaux, m, 7.9), -60.0, 1.5);
    EXPECT_NEAR (m.bruitDb.load(), -60.0, 1.5);
}

TEST (SuiviDuBruit, MarchesDeDixDecibels)
{
    Moteur m;
    m.preparer (F, 1);
    const int n = (int) (F * 6);
    auto x = essai::bruitBlanc (n, -50.0, 2);
    auto haut = essai::bruitBlanc (n + (int) (F * 3), -40.0, 3);
    x.insert (x.end(), haut.begin(), haut.end());
    const auto niveaux = suivre (m, x);

    // A rise only shows once the quieter minima have left the five-second
    // memory; the estimate then climbs at 3 dB per second (the start-up is over).
    EXPECT_NEAR (aLInstant (niveaux, m, 5.9), -50.0, 1.5);
    EXPECT_LT (aLInstant (niveaux, m, 10.0), -48.0);
    EXPECT_NEAR ((aLInstant (niveaux, m, 13.6) - aLInstant (niveaux, m, 12.0)) / 1.6, 3.0, 0.15);
    EXPECT_NEAR (aLInstant (niveaux, m, 14.9), -40.0, 1.5);

    // A fall is followed as soon as the slow average comes down.
    auto y = essai::bruitBlanc (n, -40.0, 4);
    for (const double chute : { 10.0, 20.0 })
    {
        auto bas = essai::bruitBlanc ((int) F, -40.0 - chute, 5);
        auto z = y;
        z.insert (z.end(), bas.begin(), bas.end());
        Moteur e;
        e.preparer (F, 1);
        const auto niv = suivre (e, z);
        EXPECT_LT (aLInstant (niv, e, 6.5), -40.0 - 0.7 * chute) << chute;
        EXPECT_NEAR (aLInstant (niv, e, 6.95), -40.0 - chute, 1.5) << chute;
    }
}

TEST (SuiviDuBruit, LeSilenceNumeriqueFigeLEstimation)
{
    Moteur m;
    m.preparer (F, 1);
    suivre (m, essai::bruitBlanc ((int) (F * 4), -55.0));

    // Once the window holds nothing but zeros, the estimate no longer moves.
    suivre (m, std::vector<float> ((size_t) m.getLatence() + (size_t) essai::decoupage (m).pas, 0.0f));
    const auto estimation = essai::suivi (m).bruitEstime;
    suivre (m, std::vector<float> ((size_t) (F * 3), 0.0f));
    EXPECT_EQ (essai::suivi (m).bruitEstime, estimation);

    // Tracking resumes where it stopped: no new warm-up, no drop.
    const auto niveaux = suivre (m, essai::bruitBlanc ((int) (F / 2), -55.0, 9));
    for (const double n : niveaux)
        EXPECT_NEAR (n, -55.0, 2.0);
}

TEST (Apprentissage, TropCourtPuisUneSeconde)
{
    struct Cas
    {
        double duree;
        bool retenu;
    };
    for (const Cas cas : { Cas { 0.2, false }, Cas { 1.0, true } })
    {
        Moteur m;
        m.preparer (F, 1);
        Reglages r;
        r.apprendre = true;
        const auto bruit = essai::bruitBlanc ((int) (F * cas.duree), -60.0, 6);
        float secondesPendant = 0.0f;
        essai::traiterMono (m, bruit, r, [&] (size_t) { secondesPendant = m.secondesApprises.load(); });
        EXPECT_TRUE (m.apprentissageEnCours.load());
        EXPECT_NEAR (secondesPendant, cas.duree, 0.01);

        r.apprendre = false;
        bool present = false;
        int tramesAvant = -1, trames = 0;
        essai::traiterMono (m, essai::bruitBlanc ((int) F / 10, -60.0, 7), r, [&] (size_t) {
            ++trames;
            present = m.copierProfilAppris().estValide();
            if (present && tramesAvant < 0)
                tramesAvant = trames;
        });

        EXPECT_FALSE (m.apprentissageEnCours.load());
        EXPECT_EQ (m.secondesApprises.load(), 0.0f);
        EXPECT_EQ (present, cas.retenu) << cas.duree;
        EXPECT_EQ (m.apprisInstalle.load(), cas.retenu) << cas.duree;
        EXPECT_EQ (essai::apprentissage (m).apprisActif, cas.retenu) << cas.duree;

        if (cas.retenu)
        {
            EXPECT_LE (tramesAvant, 2);
            const Profil p = m.copierProfilAppris();
            EXPECT_NEAR (p.secondes, 1.0f, 0.01f);
            EXPECT_DOUBLE_EQ (p.pasHz, F / 2048);
            // White noise at -60 dBFS over 0..24 kHz holds 19.98/24 of its power in 20 Hz..20 kHz.
            EXPECT_NEAR (debruiteur::niveauProfilDb (p), -60.0 + 10.0 * std::log10 (19980.0 / 24000.0), 0.3);
            // Adaptive on: the learned noise also seeded the tracker.
            EXPECT_FALSE (essai::suivi (m).nonInitialise);
            EXPECT_NEAR (essai::niveauEstimationDb (m), -60.0, 1.0);
        }
    }
}

TEST (Apprentissage, AdaptatifCoupeLeProfilRemplaceLeSuivi)
{
    // Adaptive off: the learned noise alone drives the gains, from the first
    // frame after Learn, with no warm-up of the tracker.
    Moteur m;
    m.preparer (F, 1);
    Reglages r;
    r.adaptatif = false;
    r.apprendre = true;
    essai::traiterMono (m, essai::bruitBlanc ((int) F, -60.0, 1), r);
    r.apprendre = false;
    const auto sortie = essai::traiterMono (m, essai::bruitBlanc ((int) F * 2, -60.0, 2), r);
    EXPECT_NEAR (essai::niveauDb (sortie, (size_t) F, (size_t) F * 2), -72.0, 1.5);
    EXPECT_EQ (essai::gains (m).poidsSuivi(), 0.0);
}

TEST (Amorce, UnProfilA441kHzEstReechantillonneEnDecibels)
{
    Moteur m;
    m.preparer (F, 1);

    // A density falling 1 dB every 10 source bins: a straight line in dB,
    // so interpolation in dB must land exactly on it.
    Profil p;
    p.pasHz = 44100.0 / 2048;
    p.dsp.resize (1025);
    for (size_t k = 0; k < p.dsp.size(); ++k)
        p.dsp[k] = (float) (1e-9 * std::pow (10.0, -(double) k / 100.0));

    m.amorcer (p);
    EXPECT_EQ (essai::requetes (m), essai::Inspection::requeteAmorce);
    essai::traiterMono (m, std::vector<float> ((size_t) essai::decoupage (m).pas, 0.0f), Reglages {});
    EXPECT_EQ (essai::requetes (m), 0);
    EXPECT_FALSE (essai::suivi (m).nonInitialise);
    EXPECT_FALSE (essai::suivi (m).demarrage);

    const double unite = essai::decoupage (m).energieFenetre * essai::decoupage (m).frequence;
    for (const size_t k : { 1u, 100u, 500u, 940u })
    {
        const double x = (double) k * (F / 2048) / p.pasHz;
        EXPECT_NEAR (10.0 * std::log10 (essai::suivi (m).bruitEstime[k] / unite), -90.0 - x / 10.0, 0.01) << k;
    }
    // Above 22.05 kHz the source's last value is held.
    EXPECT_NEAR (10.0 * std::log10 (essai::suivi (m).bruitEstime[1024] / unite), -90.0 - 102.4, 0.01);

    Profil invalide;
    invalide.pasHz = 0.0;
    invalide.dsp = { 1.0f, 1.0f };
    m.amorcer (invalide);
    EXPECT_EQ (essai::requetes (m), 0);
}

TEST (Profils, Reechantillonner)
{
    Profil source { 10.0, { 1e-6f, 1e-4f, 1e-2f }, 2.5f };
    const auto r = debruiteur::reechantillonner (source, 5.0, 7);
    ASSERT_EQ (r.dsp.size(), 7u);
    EXPECT_EQ (r.pasHz, 5.0);
    EXPECT_EQ (r.secondes, 2.5f);
    const float attendus[] = { 1e-6f, 1e-5f, 1e-4f, 1e-3f, 1e-2f, 1e-2f, 1e-2f };
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR (std::log10 (r.dsp[i]), std::log10 (attendus[i]), 1e-5) << i;

    // Zeros and corrupt values count as the 1e-30 floor instead of poisoning neighbours.
    Profil troue { 10.0, { 0.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f }, 0.0f };
    for (auto v : debruiteur::reechantillonner (troue, 5.0, 6).dsp)
        EXPECT_TRUE (std::isfinite (v) && v >= 0.0f);

    const std::pair<Profil, double> invalides[] = {
        { Profil { 0.0, { 1.0f, 1.0f }, 0.0f }, 5.0 },
        { Profil { 10.0, { 1.0f }, 0.0f }, 5.0 },
        { Profil { 10.0, { 1.0f, 1.0f }, 0.0f }, 0.0 },
    };
    for (const auto& [p, pas] : invalides)
    {
        const auto z = debruiteur::reechantillonner (p, pas, 4);
        EXPECT_EQ (z.dsp, std::vector<float> (4, 0.0f));
    }
    EXPECT_TRUE (debruiteur::reechantillonner (source, 5.0, 0).dsp.empty());
}

TEST (Profils, NiveauDUnProfil)
{
    EXPECT_EQ (debruiteur::niveauProfilDb (Profil { 0.0, { 1.0f, 1.0f, 1.0f }, 0.0f }), -150.0);
    EXPECT_EQ (debruiteur::niveauProfilDb (Profil { 10.0, { 1.0f }, 0.0f }), -150.0);
    EXPECT_EQ (debruiteur::niveauProfilDb (Profil { 10.0, std::vector<float> (100, 0.0f), 0.0f }), -150.0);

    // A one-sided density d over 20..20000 Hz holds 2 d x 19980 of mean-square power.
    Profil plat { 10.0, std::vector<float> (2001, 1e-9f), 0.0f };
    EXPECT_NEAR (debruiteur::niveauProfilDb (plat), 10.0 * std::log10 (2e-9 * 19985.0), 0.01);
    // Bin 0 and anything outside the band are ignored.
    plat.dsp[0] = 1.0f;
    plat.dsp[1] = 1.0f;
    EXPECT_NEAR (debruiteur::niveauProfilDb (plat), 10.0 * std::log10 (2e-9 * 19985.0), 0.01);
}

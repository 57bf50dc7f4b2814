// Requests from other threads (seed, restore, forget) asked between two
// frames, with or without a change of rate in between: none is lost, and
// they apply in the order they were asked.

#include "tests/MoteurEssai.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using debruiteur::Moteur;
using debruiteur::Profil;
using debruiteur::Reglages;

namespace
{
    /** A flat noise density whose mean square per sample at 48 kHz is `db`. */
    Profil plat (double db)
    {
        Profil p;
        p.pasHz = 48000.0 / 2048;
        p.dsp.assign (1025, (float) (std::pow (10.0, db / 10.0) / 48000.0));
        p.secondes = 2.0f;
        return p;
    }

    const Profil profilSeme = plat (-40.0);      // what amorcer() hands over
    const Profil profilRestaure = plat (-70.0);  // what restaurer() hands over

    /** One hop of digital silence: the requests are taken, the estimate stays frozen. */
    void uneTrame (Moteur& m)
    {
        essai::traiterMono (m, std::vector<float> ((size_t) m.getDecoupage().pas, 0.0f), Reglages {});
    }

    enum class Niveau
    {
        aucun,
        seme,
        restaure
    };

    const Profil& profilDe (Niveau n) { return n == Niveau::seme ? profilSeme : profilRestaure; }

    /** The tracker's level once seeded with a flat profile, at the engine's rate. */
    double niveauSuiviDe (Niveau n, const Moteur& m)
    {
        return 10.0 * std::log10 ((double) profilDe (n).dsp[0] * m.getDecoupage().frequence);
    }
}

TEST (Requetes, AucuneNeSePerd)
{
    struct Cas
    {
        const char* nom;
        std::function<void (Moteur&)> demander;
        Niveau appris;  // learned noise in use after the next frame
        Niveau suivi;   // the tracker's estimate after the next frame
    };

    const auto preparer441 = [] (Moteur& m) { m.preparer (44100.0, 1); };

    const Cas cas[] = {
        { "restaurer puis amorcer", [] (Moteur& m) { m.restaurer (profilRestaure); m.amorcer (profilSeme); }, Niveau::restaure, Niveau::seme },
        { "amorcer puis restaurer", [] (Moteur& m) { m.amorcer (profilSeme); m.restaurer (profilRestaure); }, Niveau::restaure, Niveau::restaure },
        { "restaurer puis oublier", [] (Moteur& m) { m.restaurer (profilRestaure); m.oublier(); }, Niveau::aucun, Niveau::aucun },
        { "oublier puis restaurer", [] (Moteur& m) { m.oublier(); m.restaurer (profilRestaure); }, Niveau::restaure, Niveau::restaure },
        { "amorcer puis oublier", [] (Moteur& m) { m.amorcer (profilSeme); m.oublier(); }, Niveau::aucun, Niveau::seme },
        { "restaurer, preparer, amorcer",
          [&] (Moteur& m) { m.restaurer (profilRestaure); preparer441 (m); m.amorcer (profilSeme); }, Niveau::restaure, Niveau::seme },
        { "restaurer, amorcer, preparer",
          [&] (Moteur& m) { m.restaurer (profilRestaure); m.amorcer (profilSeme); preparer441 (m); }, Niveau::restaure, Niveau::seme },
        { "amorcer, preparer", [&] (Moteur& m) { m.amorcer (profilSeme); preparer441 (m); }, Niveau::aucun, Niveau::seme },
        { "restaurer, preparer", [&] (Moteur& m) { m.restaurer (profilRestaure); preparer441 (m); }, Niveau::restaure, Niveau::restaure },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Moteur m;
        m.preparer (48000.0, 1);
        c.demander (m);
        uneTrame (m);

        EXPECT_EQ (essai::requetes (m), 0u);
        EXPECT_EQ (essai::apprentissage (m).apprisActif, c.appris != Niveau::aucun);

        const auto publie = m.copierProfilAppris();
        EXPECT_EQ (publie.estValide(), c.appris != Niveau::aucun);
        if (c.appris != Niveau::aucun)
        {
            EXPECT_NEAR (debruiteur::niveauProfilDb (publie), debruiteur::niveauProfilDb (profilDe (c.appris)), 0.01);
            EXPECT_EQ (publie.secondes, 2.0f);
        }

        EXPECT_EQ (essai::suivi (m).pret(), c.suivi != Niveau::aucun);
        if (c.suivi != Niveau::aucun)
        {
            EXPECT_NEAR (essai::niveauEstimationDb (m), niveauSuiviDe (c.suivi, m), 0.05);
        }
    }
}

TEST (Requetes, UnProfilRestaureAvantUnChangementDeFrequencePasseAvantLAncienneEstimation)
{
    // A project reopened while the host plays at another rate: the tracker
    // had its own estimate (-40 dB); the restored noise (-70 dB) must win.
    Moteur m;
    m.preparer (48000.0, 1);
    essai::traiterMono (m, essai::bruitBlanc (48000 * 3, -40.0), Reglages {});
    ASSERT_NEAR (essai::niveauEstimationDb (m), -40.0, 2.0);

    m.restaurer (profilRestaure);
    m.preparer (44100.0, 1);
    uneTrame (m);

    EXPECT_NEAR (essai::niveauEstimationDb (m), niveauSuiviDe (Niveau::restaure, m), 0.05);
    EXPECT_TRUE (essai::apprentissage (m).apprisActif);
}

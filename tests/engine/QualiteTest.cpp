// Floors under the sound: a few of the quality benchmark's figures, held so
// that a change which makes the denoiser worse fails here.

#include "tests/MesureQualite.h"

#include <gtest/gtest.h>

TEST (Qualite, PlanchersDuBancDeQualite)
{
    using namespace qualite;

    struct Plancher
    {
        Cas cas;
        Reglage reglage;
        double baisseBruit, toleranceBaisse;  // dB, the pauses' drop
        double voixMin;                       // dB, the voice's change may not go below
        double ronflementMin;                 // dB, the hum lines' drop (hum cases)
    };

    const Plancher planchers[] = {
        { { "blanc/10dB", banc::Couleur::blanc, 10.0, false }, { "defauts", {} }, 12.0, 0.5, -0.2, 0.0 },
        { { "blanc/10dB", banc::Couleur::blanc, 10.0, false }, { "reduction24", { { "reduction", 24.0f } } }, 24.0, 0.5, -0.2, 0.0 },
        { { "rose/20dB", banc::Couleur::rose, 20.0, false }, { "defauts", {} }, 12.0, 0.5, -0.2, 0.0 },
        { { "grave/10dB", banc::Couleur::grave, 10.0, false }, { "defauts", {} }, 12.0, 0.5, -0.5, 0.0 },
        { { "ronflement50/blanc/20dB", banc::Couleur::blanc, 20.0, true }, { "defauts", {} }, 22.0, 1.5, -0.3, 45.0 },
    };

    for (const auto& p : planchers)
    {
        SCOPED_TRACE (p.cas.nom + "/" + p.reglage.nom);
        const auto entree = entreeDe (p.cas);
        const auto traite = traiter (p.cas, p.reglage, entree);
        ASSERT_TRUE (traite.has_value());
        const auto f = mesurer (p.cas, entree, *traite);

        EXPECT_NEAR (f.baisseBruit, p.baisseBruit, p.toleranceBaisse);
        EXPECT_GT (f.voix, p.voixMin);
        if (p.cas.avecRonflement)
        {
            ASSERT_TRUE (f.ronflement.has_value());
            EXPECT_GT (*f.ronflement, p.ronflementMin);
        }
    }
}

#include "engine/Apprentissage.h"

#include <algorithm>

namespace debruiteur
{

namespace
{
    constexpr double apprentissageMinimal = 0.25;  // s; shorter captures are dropped
}

void Apprentissage::preparer (const Decoupage& decoupage)
{
    d = decoupage;
    bruitAppris.assign ((size_t) d.nbCases, 0.0);
    cumulAppris.assign ((size_t) d.nbCases, 0.0);
    compteApprentissage = 0;
    enApprentissage = false;
    apprisActif = false;
}

void Apprentissage::reprendre (const std::vector<float>& densites) noexcept
{
    for (size_t k = 0; k < (size_t) d.nbCases; ++k)
        bruitAppris[k] = d.puissanceDe (densites[k]);
    apprisActif = true;
}

void Apprentissage::installer (const std::vector<double>& bruit, float secondes) noexcept
{
    // Writes into the existing buffer, so bruit must not hold more than nbCases values. Unlike a
    // finished capture, this leaves aPublier alone.
    std::copy (bruit.begin(), bruit.end(), bruitAppris.begin());
    apprisActif = true;
    apprisSecondes = secondes;
}

Apprentissage::Issue Apprentissage::avancer (bool apprendre, const std::vector<double>& puissance) noexcept
{
    const auto K = (size_t) d.nbCases;

    if (apprendre)
    {
        if (! enApprentissage)
        {
            std::fill (cumulAppris.begin(), cumulAppris.end(), 0.0);
            compteApprentissage = 0;
            enApprentissage = true;
        }

        for (size_t k = 0; k < K; ++k)
            cumulAppris[k] += puissance[k];

        ++compteApprentissage;
        return Issue::capture;
    }

    if (! enApprentissage)
        return Issue::rien;

    enApprentissage = false;

    // A dropped capture returns before bruitAppris is touched, so the previous learned noise
    // stays.
    if (d.dureePas * compteApprentissage < apprentissageMinimal)
        return Issue::ecartee;

    // Average power, smoothed across three bins (mirrored at the ends).
    const auto& c = cumulAppris;
    const double echelle = 1.0 / compteApprentissage;

    for (size_t k = 0; k < K; ++k)
    {
        // Mirroring needs at least two bins. With sums 4 and 8 over two frames, bin 0 gets (2 + 2
        // + 2) / 2 = 3.
        const double gauche = c[k == 0 ? 1 : k - 1];
        const double droite = c[k == K - 1 ? K - 2 : k + 1];
        bruitAppris[k] = (0.25 * gauche + 0.5 * c[k] + 0.25 * droite) * echelle;
    }

    apprisActif = true;
    apprisSecondes = (float) (d.dureePas * compteApprentissage);
    aPublier = true;
    return Issue::retenue;
}

}  // namespace debruiteur

#include "engine/EtageSortie.h"
#include "engine/Rampe.h"

#include <cmath>

namespace debruiteur
{

void EtageSortie::preparer (const Decoupage& decoupage) noexcept
{
    coefRampe = coefficientUnPole (dureeRampe, decoupage.frequence);
    coefActif = coefficientUnPole (2.0 * dureeRampe, decoupage.frequence);
}

void EtageSortie::cibler (const Reglages& reglages, bool actif) noexcept
{
    mixCible = lireReglage (reglages.mix, iMix) / 100.0;

    const double sortieDb = lireReglage (reglages.sortie, iSortie);
    if (sortieDb != sortieDbCible)
    {
        sortieDbCible = sortieDb;
        sortieCible = std::pow (10.0, sortieDb / 20.0);
    }

    ecouteCible = reglages.ecoute ? 1.0 : 0.0;
    actifCible = actif ? 1.0 : 0.0;

    if (premierBloc)
    {
        sauter();
        premierBloc = false;
    }
}

void EtageSortie::sauter() noexcept
{
    mixCourant = mixCible;
    sortieCourante = sortieCible;
    ecouteCourante = ecouteCible;
    actifCourant = actifCible;
}

void EtageSortie::avancer() noexcept
{
    approcher (mixCourant, mixCible, coefRampe);
    approcher (sortieCourante, sortieCible, coefRampe);
    approcher (ecouteCourante, ecouteCible, coefRampe);
    approcher (actifCourant, actifCible, coefActif);
}

bool EtageSortie::inacheve() const noexcept
{
    // Exact comparisons: a ramp counts as finished only once its value equals the target, as right
    // after sauter.
    return mixCourant != mixCible || sortieCourante != sortieCible || ecouteCourante != ecouteCible
           || actifCourant != actifCible;
}

}  // namespace debruiteur

#include "engine/Ronflement.h"
#include "engine/Rampe.h"

#include <cmath>

namespace debruiteur
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double fondamentale50 = 50.0, fondamentale60 = 60.0;  // Hz
    constexpr double amortissementNotch = 1.0 / 60.0;  // quality factor 60
    constexpr double limiteNotch = 0.45;               // fraction of the rate below which a notch is designed
}

void Ronflement::preparer (double f) noexcept
{
    frequence = f;

    const auto concevoir = [this] (Banque& banque, double fondamentale)
    {
        for (int h = 0; h < nbNotches; ++h)
        {
            auto& notch = banque[(size_t) h];
            const double fh = (h + 1) * fondamentale;

            if (limiteNotch * frequence > fh)
            {
                notch.g = std::tan (pi * fh / frequence);
                notch.k = amortissementNotch;
                notch.a1 = 1.0 / (1.0 + notch.g * (notch.g + notch.k));
                notch.a2 = notch.g * notch.a1;
                notch.a3 = notch.g * notch.a2;
            }
            else
            {
                notch.g = 0.0;
            }

            notch.enService = false;
        }
    };

    concevoir (filtres50, fondamentale50);
    concevoir (filtres60, fondamentale60);
}

void Ronflement::remettreAZero (double coefficientPoids) noexcept
{
    for (auto* etats : { &etats50, &etats60 })
        for (auto& parCanal : *etats)
            parCanal.fill ({});

    coefPoids = coefficientPoids;
    enTransition = false;
}

void Ronflement::cibler (const Reglages& reglages) noexcept
{
    actifCetAppel = false;
    const auto cibler = [this, &reglages] (Banque& banque, Poids& cibles, bool choisie)
    {
        for (int h = 0; h < nbNotches; ++h)
        {
            const bool active = choisie && banque[(size_t) h].g > 0.0 && (h == 0 || reglages.harmoniques >= h + 1);
            cibles[(size_t) h] = active ? 1.0 : 0.0;

            if (active)
            {
                banque[(size_t) h].enService = true;
                actifCetAppel = true;
            }
        }
    };

    cibler (filtres50, cibles50, reglages.ronflement == 1);
    cibler (filtres60, cibles60, reglages.ronflement == 2);

    if (poids50 != cibles50 || poids60 != cibles60)
        enTransition = true;
}

void Ronflement::sauter() noexcept
{
    poids50 = cibles50;
    poids60 = cibles60;
    retirerNotchesInutiles();
    enTransition = false;
}

void Ronflement::avancer() noexcept
{
    if (! enTransition)
        return;

    bool arrive = true;

    for (size_t h = 0; h < (size_t) nbNotches; ++h)
    {
        approcher (poids50[h], cibles50[h], coefPoids);
        approcher (poids60[h], cibles60[h], coefPoids);
        arrive = arrive && poids50[h] == cibles50[h] && poids60[h] == cibles60[h];
    }

    retirerNotchesInutiles();
    enTransition = ! arrive;
}

void Ronflement::retirerNotchesInutiles() noexcept
{
    // A notch faded out to nothing stops, and starts again from rest.
    const auto retirer = [] (Banque& banque, Etats& etats, const Poids& poids, const Poids& cibles)
    {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            if (banque[h].enService && poids[h] == 0.0 && cibles[h] == 0.0)
            {
                banque[h].enService = false;
                etats[h].fill ({});
            }
        }
    };

    retirer (filtres50, etats50, poids50, cibles50);
    retirer (filtres60, etats60, poids60, cibles60);
}

void Ronflement::filtrer (double& x, int canal) noexcept
{
    const auto passer = [&x, canal] (const Banque& banque, Etats& etats, const Poids& poids)
    {
        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            const auto& n = banque[h];
            if (! n.enService)
                continue;

            // Topology-preserving state-variable filter; k*b is the unity-gain
            // band-pass, so subtracting it with weight 1 is an exact notch.
            auto& e = etats[h][(size_t) canal];
            const double d = x - e.ic2;
            const double b = n.a1 * e.ic1 + n.a2 * d;
            const double l = e.ic2 + n.a2 * e.ic1 + n.a3 * d;
            e.ic1 = 2.0 * b - e.ic1;
            e.ic2 = 2.0 * l - e.ic2;
            x -= poids[h] * n.k * b;
        }
    };

    passer (filtres50, etats50, poids50);
    passer (filtres60, etats60, poids60);
}

} // namespace debruiteur

#include "engine/Profil.h"

#include <algorithm>
#include <cmath>

namespace debruiteur
{

namespace
{
    /** Floor under a density before taking its logarithm. */
    constexpr double plancherDensite = 1e-30;

    /** The band over which a profile's level is measured, Hz. */
    constexpr double basseBande = 20.0;
    constexpr double hauteBande = 20000.0;
}

Profil profilDe (const std::vector<double>& puissances, const Decoupage& decoupage)
{
    Profil profil;
    profil.pasHz = decoupage.pasHz();
    profil.dsp.resize (puissances.size());
    for (size_t k = 0; k < puissances.size(); ++k)
        profil.dsp[k] = (float) decoupage.densiteDe (puissances[k]);
    return profil;
}

Profil reechantillonner (const Profil& source, double pasHz, int nbCases)
{
    Profil resultat;
    resultat.pasHz = pasHz;
    resultat.secondes = source.secondes;

    if (nbCases <= 0)
        return resultat;

    resultat.dsp.assign ((size_t) nbCases, 0.0f);

    if (! source.estValide() || ! (pasHz > 0.0))
        return resultat;

    const auto& s = source.dsp;
    const auto dernier = (long) s.size() - 1;
    // A value that is not a number counts as the floor, so one corrupt bin
    // cannot spread into its neighbours.
    const auto plancher = [] (float v) { return v > plancherDensite ? (double) v : plancherDensite; };
    const auto enDb = [&] (float v) { return 10.0 * std::log10 (plancher (v)); };

    for (int i = 0; i < nbCases; ++i)
    {
        const double x = (double) i * pasHz / source.pasHz;
        const double j = std::floor (x);
        const double f = x - j;

        double valeur;

        if (j < (double) dernier)
        {
            const auto index = (size_t) j;
            const double db = (1.0 - f) * enDb (s[index]) + f * enDb (s[index + 1]);
            valeur = std::pow (10.0, db / 10.0);
        }
        else
        {
            valeur = plancher (s[(size_t) dernier]);
        }

        resultat.dsp[(size_t) i] = (float) valeur;
    }

    return resultat;
}

double niveauProfilDb (const Profil& profil)
{
    if (! profil.estValide())
        return rienMesureDb;

    const auto nb = profil.dsp.size();
    double somme = 0.0;

    for (size_t k = 1; k < nb; ++k)
    {
        const double frequence = (double) k * profil.pasHz;

        if (frequence < basseBande || frequence > hauteBande)
            continue;

        // A one-sided density: every bin but the last (Nyquist) stands for two.
        const double poids = (k == nb - 1) ? 1.0 : 2.0;
        somme += std::max ((double) profil.dsp[k], 0.0) * poids * profil.pasHz;
    }

    return somme > plancherDensite ? 10.0 * std::log10 (somme) : rienMesureDb;
}

}  // namespace debruiteur

#include "processor/Publication.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr double dureeFenetreHistorique = 0.01;  // s, one level-history entry
constexpr double plancherMoyenneCarree = 1e-15;
constexpr int32_t masquePosition = (1 << 30) - 1;
constexpr int32_t repriseHistorique = Publication::tailleHistorique;  // where the window counter resumes after wrapping

template <typename T>
void eleverAuMoins (std::atomic<T>& cible, T valeur) noexcept
{
    auto actuelle = cible.load (std::memory_order_relaxed);
    while (valeur > actuelle && ! cible.compare_exchange_weak (actuelle, valeur, std::memory_order_relaxed))
    {
    }
}

void ajouter (std::atomic<double>& cible, double valeur) noexcept
{
    auto actuelle = cible.load (std::memory_order_relaxed);
    while (! cible.compare_exchange_weak (actuelle, actuelle + valeur, std::memory_order_relaxed))
    {
    }
}

float niveauDb (double somme, int32_t longueur) noexcept
{
    const double moyenne = somme / longueur;
    return moyenne > plancherMoyenneCarree ? (float) (10.0 * std::log10 (moyenne)) : Publication::niveauNulDb;
}

/** The sum of squares of n samples, in four partial sums so that the loop runs straight. */
double energie (const float* x, int n) noexcept
{
    double s[4] = { 0.0, 0.0, 0.0, 0.0 };
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
            s[k] += (double) x[i + k] * x[i + k];
    for (; i < n; ++i)
        s[0] += (double) x[i] * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}
}

Publication::Publication() noexcept
{
    for (auto& v : anneauAvant) v.store (0.0f);
    for (auto& v : anneauApres) v.store (0.0f);
    for (auto& v : historiqueAvantDb) v.store (niveauNulDb);
    for (auto& v : historiqueApresDb) v.store (niveauNulDb);
    for (auto& v : historiqueBruitDb) v.store (niveauNulDb);
}

void Publication::preparer (double sampleRate) noexcept
{
    longueurFenetre = std::max (1, (int32_t) std::lround (dureeFenetreHistorique * sampleRate));
    compteFenetre = 0;
    sommeAvant = sommeApres = 0.0;
}

void Publication::publierEntree (float crete, double (*maintenantMs)()) noexcept
{
    if (crete > seuilSignal)
        dernierSignalMs.exchange (maintenantMs(), std::memory_order_relaxed);

    eleverAuMoins (creteEntree, crete);
}

void Publication::ouvrirBloc() noexcept
{
    positionBloc = positionAnneau.load (std::memory_order_relaxed);
    totalAvant = totalApres = 0.0;
    reductionBloc = 0.0f;
}

void Publication::publierMorceau (const float* avant, const float* apres, int n, float bruitDb, float reductionDb) noexcept
{
    // The rings for the window's waveform, a sample at a time (atomic slots).
    for (int j = 0; j < n; ++j)
    {
        const float a = avant[j];
        const float b = apres[j];
        const auto slot = (size_t) ((positionBloc + j) & masqueAnneau);
        anneauAvant[slot].store (std::isfinite (a) ? a : 0.0f, std::memory_order_relaxed);
        anneauApres[slot].store (std::isfinite (b) ? b : 0.0f, std::memory_order_relaxed);
    }
    positionBloc = (positionBloc + n) & masquePosition;

    // The energies, a stretch at a time up to the end of each metering window.
    for (int j = 0; j < n;)
    {
        const int troncon = std::min (n - j, longueurFenetre - compteFenetre);
        const double ea = energie (avant + j, troncon);
        const double eb = energie (apres + j, troncon);
        sommeAvant += ea;
        sommeApres += eb;
        totalAvant += ea;
        totalApres += eb;
        compteFenetre += troncon;
        j += troncon;

        if (compteFenetre >= longueurFenetre)
        {
            const auto h = nbHistorique.load (std::memory_order_relaxed);
            const auto entree = (size_t) (h & masqueHistorique);
            historiqueAvantDb[entree].store (niveauDb (sommeAvant, longueurFenetre), std::memory_order_relaxed);
            historiqueApresDb[entree].store (niveauDb (sommeApres, longueurFenetre), std::memory_order_relaxed);
            historiqueBruitDb[entree].store (bruitDb, std::memory_order_relaxed);
            nbHistorique.store (h == std::numeric_limits<int32_t>::max() ? repriseHistorique : h + 1, std::memory_order_release);
            compteFenetre = 0;
            sommeAvant = sommeApres = 0.0;
        }
    }

    reductionBloc = std::max (reductionBloc, -reductionDb);
}

void Publication::fermerBloc (int n) noexcept
{
    positionAnneau.store (positionBloc, std::memory_order_release);

    if (std::isfinite (totalAvant) && std::isfinite (totalApres))
    {
        ajouter (energieAvant, totalAvant);
        ajouter (energieApres, totalApres);
        eleverAuMoins (reductionCrete, reductionBloc);
        nbEchantillons.fetch_add (n, std::memory_order_relaxed);
    }
}

#include "engine/Recul.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace debruiteur
{

namespace
{
    // Tuned on the quality benchmark (bench/QualiteBench.cpp).
    constexpr double dureeBloc = 1.5;         // s between two backward runs (the minima a run needs to rise after a step)
    constexpr double dureeElan = 0.5;         // s the backward run goes through before its block, to settle
    constexpr double demiDureeMoyenne = 0.5;  // s each side of the average over time
    // The fast tracker's estimate follows a noise whose level moves: over
    // half a second either side, a swing of 2 s was smeared (-0.17 dB);
    // 0.15 s gives the 2 s swing 0.03 to 0.09 dB more than 0.25 s did and
    // the 6 s swing 0.02 less (0.1 s: hum's residual slightly more peaked).
    constexpr double demiDureeMoyenneRapide = 0.15;
}

void Recul::preparer (const Decoupage& decoupage, MethodeSuivi suivi)
{
    d = decoupage;
    methode = suivi;
    // The running kind, run backwards, gives nothing its forward estimate
    // averaged over time does not: only the minima go back.
    revoir = methode == MethodeSuivi::minimums;
    retourMinimums = SuiviBruit {};
    if (revoir)
        retourMinimums.preparer (d);

    const auto trames = [this] (double secondes) { return (int32_t) std::lround (secondes / d.dureePas); };
    tramesBloc = std::max (1, trames (dureeBloc));
    tramesElan = std::max (0, trames (dureeElan));
    demiMoyenne = std::max (0, trames (revoir ? demiDureeMoyenne : demiDureeMoyenneRapide));

    // The gain frame's noise needs the combined estimate up to demiMoyenne +
    // tramesAvenir frames after it; that of a block is known tramesElan
    // frames after the block's end, which comes every tramesBloc frames
    // (without the backward run, as each frame comes).
    retardTrames = (revoir ? tramesElan + tramesBloc - 1 : 0) + demiMoyenne + tramesAvenir;
    capacite = retardTrames + demiMoyenne + 2;

    const auto K = (size_t) d.nbCases;
    spectresAttente.assign ((size_t) capacite, {});
    for (auto& s : spectresAttente)
        for (auto& canal : s)
            canal.assign (K, {});
    for (auto* anneau : { &puissances, &avants, &revises })
        anneau->assign ((size_t) capacite, std::vector<double> (K, 0.0));
    combines.assign (revoir ? (size_t) capacite : 0, std::vector<double> (K, 0.0));
    hausses.assign ((size_t) capacite, 1.0);
    pretsAvant.assign ((size_t) capacite, 0);
    silences.assign ((size_t) capacite, 0);
    somme.assign (K, 0.0);
    remettreAZero();
}

void Recul::remettreAZero() noexcept
{
    for (auto& s : spectresAttente)
        for (auto& canal : s)
            std::fill (canal.begin(), canal.end(), std::complex<float> {});
    nbRangees = combinesJusqua = revisesJusqua = sommeDebut = sommeFin = 0;
    std::fill (somme.begin(), somme.end(), 0.0);
}

void Recul::ranger (std::array<std::vector<std::complex<float>>, 2>& spectres, const std::vector<double>& puissanceTrame,
                    const std::vector<double>& suivi, double hausseBouffee, bool suiviPret, bool silence) noexcept
{
    const auto r = rang (nbRangees);
    for (size_t c = 0; c < spectres.size(); ++c)
        std::swap (spectres[c], spectresAttente[r][c]);
    std::copy (puissanceTrame.begin(), puissanceTrame.end(), puissances[r].begin());
    if (hausseBouffee == 1.0)
        std::copy (suivi.begin(), suivi.end(), avants[r].begin());
    else
        std::transform (suivi.begin(), suivi.end(), avants[r].begin(), [hausseBouffee] (double b) { return b / hausseBouffee; });
    hausses[r] = hausseBouffee;
    pretsAvant[r] = suiviPret ? 1 : 0;
    silences[r] = silence ? 1 : 0;
    ++nbRangees;

    // A block whose run-up has now been heard goes back over it.
    const int64_t fin = nbRangees - tramesElan;
    if (! revoir)
        combinesJusqua = nbRangees;
    else if (fin > 0 && fin % tramesBloc == 0)
        revenir (fin - tramesBloc, fin, nbRangees - 1);
    moyenner (combinesJusqua - demiMoyenne);

    if (trameDonnee())
    {
        const auto g = rang (trameGain());
        for (size_t c = 0; c < spectres.size(); ++c)
            std::swap (spectres[c], spectresAttente[g][c]);
    }
}

void Recul::revenir (int64_t debut, int64_t fin, int64_t depart) noexcept
{
    const auto K = (size_t) d.nbCases;
    if (! pretsAvant[rang (depart)])
    {
        // Nothing to start from yet: the forward estimate as it is.
        for (auto t = debut; t < fin; ++t)
            std::copy (avants[rang (t)].begin(), avants[rang (t)].end(), combines[rang (t)].begin());
        combinesJusqua = fin;
        return;
    }

    // Minima err low (they hold the quietest of the seconds they have seen,
    // and lag behind a rise): the larger of the two is nearer (the mean of
    // them on the 10 dB step 0.1 dB of SNR less, a steady noise the same).
    retourMinimums.amorcerDepuis (avants[rang (depart)]);
    for (auto t = depart; t >= debut; --t)
    {
        const auto r = rang (t);
        retourMinimums.suivre (puissances[r], silences[r] != 0);
        if (t >= fin)
            continue;
        const auto& arriere = retourMinimums.estimation();
        const auto& avant = avants[r];
        auto& combine = combines[r];
        if (pretsAvant[r])
            for (size_t k = 0; k < K; ++k)
                combine[k] = std::max (avant[k], arriere[k]);
        else
            std::copy (arriere.begin(), arriere.end(), combine.begin());
    }
    combinesJusqua = fin;
}

void Recul::moyenner (int64_t jusqua) noexcept
{
    const auto K = (size_t) d.nbCases;
    const auto& estimations = revoir ? combines : avants;
    for (; revisesJusqua < jusqua; ++revisesJusqua)
    {
        const auto t = revisesJusqua;
        const auto debut = std::max<int64_t> (0, t - demiMoyenne), fin = t + demiMoyenne + 1;

        if (t % tramesBloc == 0)
        {
            // Summed afresh now and then, so that the running sum does not
            // keep the rounding of loud frames long gone.
            std::fill (somme.begin(), somme.end(), 0.0);
            sommeDebut = sommeFin = debut;
        }
        for (; sommeFin < fin; ++sommeFin)
        {
            const auto& c = estimations[rang (sommeFin)];
            for (size_t k = 0; k < K; ++k)
                somme[k] += c[k];
        }
        for (; sommeDebut < debut; ++sommeDebut)
        {
            const auto& c = estimations[rang (sommeDebut)];
            for (size_t k = 0; k < K; ++k)
                somme[k] -= c[k];
        }

        const double echelle = 1.0 / (double) (fin - debut);
        auto& revise = revises[rang (t)];
        for (size_t k = 0; k < K; ++k)
            revise[k] = std::max (0.0, somme[k]) * echelle;
        if (const double h = hausses[rang (t)]; h != 1.0)
            for (size_t k = 0; k < K; ++k)
                revise[k] *= h;
    }
}

}  // namespace debruiteur

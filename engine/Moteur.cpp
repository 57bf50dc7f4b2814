#include "engine/Moteur.h"
#include "engine/Cible.h"
#include "engine/Rampe.h"

#include <algorithm>
#include <cmath>

namespace debruiteur
{

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr double frequenceParDefaut = 48000.0;

    // Input sanitising.
    constexpr float amplitudeMaximale = 1000.0f;

    // Overlap-add: four Hann products at hop N/4 sum to 2.
    constexpr float normalisationSynthese = 0.5f;
}

//==============================================================================
/** The block path and the frame, each compiled for both instruction sets
    (at the end of this file, after the always-inlined bodies). */
struct Moteur::Compilations
{
    static void blocs (Moteur& m, float* const* canaux, int nc, int nbEchantillons, const Reglages& reglages,
                       float* avant, float* apres) noexcept;
    static void trame (Moteur& m, const Reglages& reglages) noexcept;
#if DEBRUITEUR_DEUX_CIBLES
    DEBRUITEUR_AVX2 static void blocsAvx2 (Moteur& m, float* const* canaux, int nc, int nbEchantillons,
                                           const Reglages& reglages, float* avant, float* apres) noexcept;
    DEBRUITEUR_AVX2 static void trameAvx2 (Moteur& m, const Reglages& reglages) noexcept;
#endif
};

//==============================================================================
Moteur::Moteur()
{
    preparer (frequenceParDefaut, 2);
}

Moteur::~Moteur() = default;

void Moteur::preparer (double sampleRate, int numChannels)
{
    const auto nouveau = Decoupage::pour (sampleRate);

    if (prepare && methodeDemandee == methode && reculDemande == recul && nouveau.tailleFenetre == decoupage.tailleFenetre && nouveau.tailleFft == decoupage.tailleFft
        && std::abs (nouveau.frequence - decoupage.frequence) <= 1e-6)
    {
        nbCanaux = std::max (1, numChannels);
        remettreAZero();
        return;
    }

    // The other threads may be seeding or restoring a profile: hold the flag
    // while the framing changes under them.
    prendreVerrou();

    const auto ancien = decoupage;
    Profil estimationPrecedente;
    if (prepare && suiviPretActif())
        estimationPrecedente = profilDe (bruitSuiviActif(), ancien);

    nbCanaux = std::max (1, numChannels);
    decoupage = nouveau;
    construireFenetres();
    dimensionnerTampons();
    preparerEtages();
    reprendreProfilAppris();

    reprendreRequetes (ancien, estimationPrecedente);

    rendreVerrou();

    prepare = true;
    remettreAZero();
}

void Moteur::construireFenetres()
{
    const int n = decoupage.tailleFenetre;
    fft.preparer (decoupage.tailleFft);

    fenetre.resize ((size_t) n);
    fenetreSynthese.resize ((size_t) n);
    double energie = 0.0;
    for (int j = 0; j < n; ++j)
    {
        const double w = std::sqrt (0.5 - 0.5 * std::cos (2.0 * pi * j / n));
        fenetre[(size_t) j] = (float) w;
        fenetreSynthese[(size_t) j] = normalisationSynthese * (float) w;
        energie += w * w;
    }
    decoupage.energieFenetre = energie;
}

void Moteur::dimensionnerTampons()
{
    const auto n = (size_t) decoupage.tailleFenetre;
    const auto K = (size_t) decoupage.nbCases;
    trame.assign ((size_t) decoupage.tailleFft, 0.0f);
    for (size_t c = 0; c < spectres.size(); ++c)
    {
        spectres[c].assign (K, {});
        entrees[c].assign (n, 0.0f);
        sorties[c].assign (n, 0.0f);
        directs[c].assign (n, 0.0f);
    }
    puissance.assign (K, 0.0);
    bruitCourant.assign (K, 0.0);

    pasHzPublie = decoupage.pasHz();
    bruitUtilise.assign (K, 0.0f);
    bruitSuivi.assign (K, 0.0f);
    spectresPublies = false;
    suiviPret = false;
}

void Moteur::preparerEtages()
{
    // Only the tracker in use holds buffers; the other is emptied.
    methode = methodeDemandee;
    if (methode == MethodeSuivi::rapide)
    {
        suiviRapide.preparer (decoupage);
        suiviBruit = SuiviBruit {};
    }
    else
    {
        suiviBruit.preparer (decoupage);
        suiviRapide = SuiviRapide {};
    }
    gains.preparer (decoupage);
    preparerRecul();
    ronflement.preparer (decoupage);
    etageSortie.preparer (decoupage);
    apprentissage.preparer (decoupage);
    apprentissageEnCours = false;
    secondesApprises = 0.0f;
}

void Moteur::preparerRecul()
{
    // Only an engine with hindsight holds its rings.
    recul = reculDemande;
    if (! recul)
    {
        etageRecul = Recul {};
        for (auto& d : directsAvance)
            d = {};
        retardDirect = {};
        bruitsAvenir = {};
        return;
    }
    etageRecul.preparer (decoupage, methode);
    gains.preparerAvenir (Recul::tramesAvenir + 1);
    for (auto& d : directsAvance)
        d.assign ((size_t) decoupage.tailleFenetre, 0.0f);
    retardDirect.assign (2 * (size_t) etageRecul.retard(), 0.0f);
    bruitsAvenir.assign ((size_t) Recul::tramesAvenir + 1, std::vector<double> ((size_t) decoupage.nbCases, 0.0));
}

void Moteur::reprendreProfilAppris()
{
    // The published learned profile survives a change of rate, brought to the new bins.
    if (profilApprisPresent)
    {
        Profil precedent { profilApprisPasHz, profilAppris, profilApprisSecondes };
        profilAppris = reechantillonner (precedent, decoupage.pasHz(), decoupage.nbCases).dsp;
        profilApprisPasHz = decoupage.pasHz();
        apprentissage.reprendre (profilAppris);
    }
    else
    {
        profilAppris.assign ((size_t) decoupage.nbCases, 0.0f);
    }
}

void Moteur::viderTampons() noexcept
{
    for (size_t c = 0; c < spectres.size(); ++c)
    {
        std::fill (entrees[c].begin(), entrees[c].end(), 0.0f);
        std::fill (sorties[c].begin(), sorties[c].end(), 0.0f);
        std::fill (directs[c].begin(), directs[c].end(), 0.0f);
    }
    for (auto& d : directsAvance)
        std::fill (d.begin(), d.end(), 0.0f);
    std::fill (retardDirect.begin(), retardDirect.end(), 0.0f);
    positionRetard = 0;
    reculSuivi = false;
    if (recul)
        etageRecul.remettreAZero();

    position = 0;
    compteurPas = 0;
    echantillonsDirects = decoupage.tailleFenetre;  // both rings all zeros
    echantillonsEgaux = decoupage.tailleFenetre;
    entreesEnRetard = 0;
}

void Moteur::repartirAChaud() noexcept
{
    viderTampons();

    // The next frames see a partly empty buffer: the trackers skip them.
    suiviBruit.remettreAZero();
    suiviRapide.remettreAZero();
    gains.repartir();
    ronflement.retenir();
}

void Moteur::repartirAChaud (const Ronflement::RonflementEntendu& debut) noexcept
{
    repartirAChaud();
    ronflement.retenir (debut);
}

void Moteur::remettreAZero() noexcept
{
    viderTampons();

    suiviBruit.remettreAZero();
    suiviRapide.remettreAZero();
    gains.remettreAZero();
    etageSortie.remettreAZero();
    ronflement.remettreAZero();

    rampeEnCours = false;
    reductionDb = 0.0f;
}

void Moteur::caler (int64_t positionTimeline) noexcept
{
    const int64_t pas = decoupage.pas;
    compteurPas = (int32_t) (((positionTimeline % pas) + pas) % pas);
}

//==============================================================================
void Moteur::viserRampes (const Reglages& reglages) noexcept
{
    ronflement.cibler (reglages);

    const bool reductionDemandee = lireReglage (reglages.reduction, iReduction) > 0.0;
    const bool actif = ronflement.actif()
                       || ((reglages.adaptatif || apprentissage.actif()) && reductionDemandee);
    etageSortie.cibler (reglages, actif);

    rampeEnCours = etageSortie.inacheve() || ronflement.enFondu();
}

void Moteur::traiter (float* const* canaux, int nbCanauxAppel, int nbEchantillons,
                      const Reglages& reglages, float* avant, float* apres) noexcept
{
    if (nbEchantillons < 1 || canaux == nullptr || canaux[0] == nullptr)
        return;

    // The engine processes one or two channels.
    const int nc = std::min (2, std::max (1, nbCanauxAppel));
    if (nc >= 2 && canaux[1] == nullptr)
        return;

    if (nc != canauxTrame)
    {
        // A channel the last calls left alone may keep notch output in its
        // analysis ring: that ring is kept until a window has gone by.
        rattraperEntrees();
        echantillonsEgaux = 0;
    }
    canauxTrame = nc;
    viserRampes (reglages);

    DEBRUITEUR_SELON_CIBLE (Compilations::blocsAvx2 (*this, canaux, nc, nbEchantillons, reglages, avant, apres),
                            Compilations::blocs (*this, canaux, nc, nbEchantillons, reglages, avant, apres));
}

// The sample path, a stretch at a time; the frame at every hop, in the
// same instruction set.
template <bool large>
DEBRUITEUR_EN_LIGNE void Moteur::traiterBlocs (float* const* canaux, int nc, int nbEchantillons, const Reglages& reglages,
                                               float* avant, float* apres) noexcept
{
    const int N = decoupage.tailleFenetre;
    bool rampeSortie = etageSortie.inacheve();

    for (int debut = 0; debut < nbEchantillons; debut += tailleTroncon)
    {
        const int nb = std::min (tailleTroncon, nbEchantillons - debut);
        const Analyse analyse = entrerTroncon (canaux, nc, debut, nb);
        const bool filtre = analyse == Analyse::filtree;
        if (filtre)
            echantillonsDirects = 0;  // the whole stretch, wherever the notches began

        for (int i = 0; i < nb;)
        {
            int n = 1;
            if (rampeSortie)
            {
                // A ramp moves: one sample at a time.
                etageSortie.avancer();
                rampeSortie = etageSortie.inacheve();
            }
            else
            {
                // Settled: as far as the next frame or the end of the rings, in straight loops.
                n = std::min ({ nb - i, decoupage.pas - compteurPas, N - position });
            }
            if (analyse == Analyse::directe)
                traiterEchantillons<false> (canaux, nc, debut + i, i, n, propres.data(), avant, apres);
            else if (analyse == Analyse::propre)
                traiterEchantillons<true> (canaux, nc, debut + i, i, n, propres.data(), avant, apres);
            else
                traiterEchantillons<true> (canaux, nc, debut + i, i, n, filtres.data(), avant, apres);
            if (! filtre)
                echantillonsDirects = std::min (N, echantillonsDirects + n);
            i += n;

            if (compteurPas == decoupage.pas)
            {
                compteurPas = 0;
#if DEBRUITEUR_DEUX_CIBLES
                if constexpr (large)
                    Compilations::trameAvx2 (*this, reglages);
                else
#endif
                    Compilations::trame (*this, reglages);
            }
        }
    }

    rampeEnCours = rampeSortie || ronflement.enFondu();
}

DEBRUITEUR_EN_LIGNE Moteur::Analyse Moteur::entrerTroncon (float* const* canaux, int nc, int debut, int nb) noexcept
{
    // The sanitised input (both channels side by side), then the hum
    // notches on a copy of it for the analysis path, made only when they run.
    for (int c = 0; c < nc; ++c)
        for (int i = 0; i < nb; ++i)
        {
            const float x = canaux[c][debut + i];
            propres[(size_t) (2 * i + c)] = std::isfinite (x) ? borner (x, -amplitudeMaximale, amplitudeMaximale) : 0.0f;
        }
    if (nc == 1)
        for (int i = 0; i < nb; ++i)
            propres[(size_t) (2 * i + 1)] = 0.0f;

    const bool copie = ronflement.doitFiltrer();
    if (copie)
        for (int j = 0; j < 2 * nb; ++j)
            filtres[(size_t) j] = propres[(size_t) j];
    const bool filtre = ronflement.filtrerTroncon (propres.data(), filtres.data(), nc, nb);
    if (! recul)
    {
        // While no notch touched the last window, the analysis ring would
        // only repeat the dry delay line: it is read there instead, and
        // brought up to date where the notches start again.
        const int N = decoupage.tailleFenetre;
        const bool direct = ! filtre && echantillonsEgaux >= N;
        echantillonsEgaux = filtre ? 0 : std::min (N, echantillonsEgaux + nb);
        if (direct)
        {
            entreesEnRetard |= (1u << nc) - 1u;
            return Analyse::directe;
        }
        rattraperEntrees();
        return filtre ? Analyse::filtree : Analyse::propre;
    }

    // Hindsight hands `propres` the dry signal of earlier stretches: the
    // analysis keeps its own copy of this one.
    if (! copie)
        for (int j = 0; j < 2 * nb; ++j)
            filtres[(size_t) j] = propres[(size_t) j];
    retarderTroncon (nc, nb);
    return filtre ? Analyse::filtree : Analyse::copiee;
}

void Moteur::rattraperEntrees() noexcept
{
    for (size_t c = 0; c < entrees.size(); ++c)
        if ((entreesEnRetard >> c) & 1u)
            std::copy (directs[c].begin(), directs[c].end(), entrees[c].begin());
    entreesEnRetard = 0;
}

void Moteur::retarderTroncon (int nc, int nb) noexcept
{
    // The analysis takes the input as it comes; the dry signal waits as
    // long as the frames wait for their gains, so both leave together.
    const int N = decoupage.tailleFenetre;
    for (int c = 0; c < nc; ++c)
    {
        auto& avance = directsAvance[(size_t) c];
        for (int i = 0, j = position; i < nb; ++i, j = j + 1 == N ? 0 : j + 1)
            avance[(size_t) j] = propres[(size_t) (2 * i + c)];
    }

    const auto D = (int32_t) (retardDirect.size() / 2);
    if (D == 0)
        return;
    for (int i = 0; i < nb; ++i)
    {
        float* const attente = retardDirect.data() + 2 * (size_t) positionRetard;
        std::swap (propres[(size_t) (2 * i)], attente[0]);
        std::swap (propres[(size_t) (2 * i + 1)], attente[1]);
        if (++positionRetard == D)
            positionRetard = 0;
    }
}

template <bool ecrireAnalyse, typename Echantillon>
DEBRUITEUR_EN_LIGNE void Moteur::traiterEchantillons (float* const* canaux, int nc, int debut, int i0, int n,
                                                      const Echantillon* analyses, float* avant, float* apres) noexcept
{
    // n samples that neither wrap the rings nor pass a frame, with the
    // output stage's values fixed: one straight loop per channel.
    const EtageSortie& etage = etageSortie;

    std::array<double, tailleTroncon> sommesAvant, sommesApres;
    std::fill_n (sommesAvant.begin(), n, 0.0);
    std::fill_n (sommesApres.begin(), n, 0.0);

    for (int c = 0; c < nc; ++c)
    {
        const float* const propre = propres.data() + 2 * i0 + c;
        const Echantillon* const analyse = analyses + 2 * i0 + c;
        float* const direct = directs[(size_t) c].data() + position;
        float* const accumule = sorties[(size_t) c].data() + position;
        float* const entree = entrees[(size_t) c].data() + position;
        float* const sortie = canaux[c] + debut;

        for (int j = 0; j < n; ++j)
        {
            const double d = direct[j];
            direct[j] = propre[2 * j];
            const double w = accumule[j];
            accumule[j] = 0.0f;
            if constexpr (ecrireAnalyse)
                entree[j] = (float) analyse[2 * j];

            const double R = etage.traite (d, w);
            sortie[j] = (float) etage.sortie (d, R);

            sommesAvant[(size_t) j] += d;
            sommesApres[(size_t) j] += R;
        }
    }

    const double echelleMoyenne = 1.0 / nc;
    if (avant != nullptr)
        for (int j = 0; j < n; ++j)
            avant[debut + j] = (float) (sommesAvant[(size_t) j] * echelleMoyenne);
    if (apres != nullptr)
        for (int j = 0; j < n; ++j)
            apres[debut + j] = (float) (sommesApres[(size_t) j] * echelleMoyenne);

    position += n;
    if (position == decoupage.tailleFenetre)
        position = 0;
    compteurPas += n;
}

//==============================================================================
// One frame, step by step; each step is a stage or a loop of its own.
DEBRUITEUR_EN_LIGNE void Moteur::traiterTrame (const Reglages& reglages) noexcept
{
    if (requetes.load (std::memory_order_relaxed) != 0 && essayerVerrou())
    {
        appliquerRequetes();
        rendreVerrou();
    }

    gains.calculerParametres (reglages, apprentissage.actif());
    analyser();

    // The noise: learned, tracked, and the blend of both in use.
    apprendre (reglages);
    if (apprentissage.doitPublier())
        publierProfilAppris();
    const bool silence = entreeSilencieuse();
    if (methode == MethodeSuivi::rapide)
        suiviRapide.suivre (puissance, silence);
    else
        suiviBruit.suivre (puissance, silence);
    apprentissage.melanger (bruitSuiviActif(), gains.poidsSuivi(), bruitCourant);

    if (! recul)
    {
        gains.calculer (puissance, bruitCourant);
        synthetiser();
    }
    else if (gagnerAvecRecul (silence))
    {
        synthetiser();
    }

    reductionDb = (float) gains.reductionDb();
    bruitDb = (float) niveauBruitDb (bruitCourant, decoupage);
    publierSpectres();
}

DEBRUITEUR_EN_LIGNE void Moteur::analyser() noexcept
{
    const int N = decoupage.tailleFenetre;
    const int M = decoupage.tailleFft;
    const auto K = (size_t) decoupage.nbCases;

    // The last N samples, windowed, zero-padded to M.
    for (int c = 0; c < canauxTrame; ++c)
    {
        const auto& entree = ((entreesEnRetard >> c) & 1u) ? directs[(size_t) c] : entrees[(size_t) c];
        const int premiers = N - position;  // from `position` to the end, then the start

        for (int n = 0; n < premiers; ++n)
            trame[(size_t) n] = entree[(size_t) (position + n)] * fenetre[(size_t) n];
        for (int n = premiers; n < N; ++n)
            trame[(size_t) n] = entree[(size_t) (n - premiers)] * fenetre[(size_t) n];
        std::fill (trame.begin() + N, trame.begin() + M, 0.0f);

        fft.avant (trame.data(), spectres[(size_t) c].data());
    }

    // The channels' mean power; per channel count so that the loop vectorises
    // (the same sums in the same order as a loop over the channels; a power
    // is never -0, so starting the sum from 0 changes nothing).
    const double echelleCanaux = 1.0 / canauxTrame;
    const auto puissanceCase = [] (const float* x, size_t k) noexcept {
        return (double) (x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]);
    };
    const auto* x0 = reinterpret_cast<const float*> (spectres[0].data());
    const auto* x1 = reinterpret_cast<const float*> (spectres[1].data());
    auto* puissances = puissance.data();
    if (canauxTrame == 2)
        for (size_t k = 0; k < K; ++k)
            puissances[k] = (puissanceCase (x0, k) + puissanceCase (x1, k)) * echelleCanaux;
    else
        for (size_t k = 0; k < K; ++k)
            puissances[k] = puissanceCase (x0, k) * echelleCanaux;
}

DEBRUITEUR_EN_LIGNE bool Moteur::entreeSilencieuse() const noexcept
{
    // Judged on the input, never on what the hum notches made of it: after
    // sound their ring lasts seconds, and frames of digital silence would
    // pass for a noise fading away. While no notch touched the window, the
    // analysed frame is the input's own.
    if (echantillonsDirects >= decoupage.tailleFenetre)
        return trameSilencieuse (puissance.data(), decoupage);

    const auto& secs = recul ? directsAvance : directs;  // with hindsight, `directs` holds the dry signal late
    // One channel clearly over the whole frame's threshold decides it (twice
    // over it, so that no rounding of the exact sum could say otherwise).
    const double seuil = seuilSilence (decoupage) * canauxTrame;
    double somme = 0.0;
    for (int c = 0; c < canauxTrame; ++c)
    {
        const auto p = puissanceInterieure (secs[(size_t) c].data(), position, fenetre.data(), decoupage, 2.0 * seuil);
        if (p >= 2.0 * seuil)
            return false;
        somme += p;
    }
    return somme * (1.0 / canauxTrame) < seuilSilence (decoupage);
}

DEBRUITEUR_EN_LIGNE void Moteur::synthetiser() noexcept
{
    // Gains applied, back to time, overlap-added.
    const int N = decoupage.tailleFenetre;
    const auto K = (size_t) decoupage.nbCases;

    for (int c = 0; c < canauxTrame; ++c)
    {
        auto* spectre = spectres[(size_t) c].data();
        auto* reIm = reinterpret_cast<float*> (spectre);  // a real gain scales both parts; this form vectorises
        const double* gain = gains.gainsAppliques().data();
        for (size_t k = 0; k < K; ++k)
        {
            const auto g = (float) gain[k];
            reIm[2 * k] *= g;
            reIm[2 * k + 1] *= g;
        }

        fft.arriere (spectre, trame.data());

        auto& sortie = sorties[(size_t) c];
        const int premiers = N - position;
        for (int n = 0; n < premiers; ++n)
            sortie[(size_t) (position + n)] += trame[(size_t) n] * fenetreSynthese[(size_t) n];
        for (int n = premiers; n < N; ++n)
            sortie[(size_t) (n - premiers)] += trame[(size_t) n] * fenetreSynthese[(size_t) n];
    }
}

bool Moteur::gagnerAvecRecul (bool silence) noexcept
{
    // This frame joins the look-ahead; the one that leaves it gets its gains
    // (none during the first frames of a stream: they hold what came before it).
    etageRecul.ranger (spectres, puissance, bruitSuiviActif(), hausseBouffeeActive(), suiviPretActif(), silence);
    if (! etageRecul.trameDonnee())
    {
        reculSuivi = false;
        return false;
    }

    // As the frames go by, only the newest of the look-ahead is new to the
    // gain rule, unless the blend of learned and tracked noise moved.
    const int n = (int) bruitsAvenir.size();
    const double poids = gains.poidsSuivi();
    const int nouvelles = reculSuivi && poids == poidsRecul ? 1 : n;
    reculSuivi = true;
    poidsRecul = poids;

    std::array<const double*, Recul::tramesAvenir + 1> puissances {}, bruits {};
    for (int i = 0; i < n; ++i)
    {
        if (i == 0 || i >= n - nouvelles)
            apprentissage.melanger (etageRecul.bruit (i), poids, bruitsAvenir[(size_t) i]);
        puissances[(size_t) i] = etageRecul.puissance (i).data();
        bruits[(size_t) i] = bruitsAvenir[(size_t) i].data();
    }
    gains.calculerAvecAvenir (puissances.data(), bruits.data(), n, nouvelles);
    std::copy (bruitsAvenir[0].begin(), bruitsAvenir[0].end(), bruitCourant.begin());
    return true;
}

void Moteur::apprendre (const Reglages& reglages) noexcept
{
    switch (apprentissage.avancer (reglages.apprendre, puissance))
    {
        case Apprentissage::Issue::capture:
            apprentissageEnCours = true;
            secondesApprises = (float) apprentissage.secondesCapturees();
            break;

        case Apprentissage::Issue::retenue:
            apprentissageEnCours = false;
            apprisInstalle = true;
            if (reglages.adaptatif)
                amorcerSuivi (apprentissage.bruit());
            secondesApprises = 0.0f;
            break;

        case Apprentissage::Issue::ecartee:
            apprentissageEnCours = false;
            secondesApprises = 0.0f;
            break;

        case Apprentissage::Issue::rien:
            break;
    }
}

//==============================================================================
void Moteur::Compilations::blocs (Moteur& m, float* const* canaux, int nc, int nbEchantillons, const Reglages& reglages,
                                  float* avant, float* apres) noexcept
{
    m.traiterBlocs<false> (canaux, nc, nbEchantillons, reglages, avant, apres);
}

void Moteur::Compilations::trame (Moteur& m, const Reglages& reglages) noexcept { m.traiterTrame (reglages); }

#if DEBRUITEUR_DEUX_CIBLES
DEBRUITEUR_AVX2 void Moteur::Compilations::blocsAvx2 (Moteur& m, float* const* canaux, int nc, int nbEchantillons,
                                                      const Reglages& reglages, float* avant, float* apres) noexcept
{
    m.traiterBlocs<true> (canaux, nc, nbEchantillons, reglages, avant, apres);
}

DEBRUITEUR_AVX2 void Moteur::Compilations::trameAvx2 (Moteur& m, const Reglages& reglages) noexcept { m.traiterTrame (reglages); }
#endif

}  // namespace debruiteur

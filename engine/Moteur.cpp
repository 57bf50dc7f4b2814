#include "engine/Moteur.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sched.h>

namespace debruiteur
{

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Framing: a 32 ms window with 75 % overlap at every rate.
    constexpr double dureeFenetre = 0.032;
    constexpr double fractionPas = 0.25;
    constexpr int fenetreMinimale = 64;
    constexpr double rembourrageMinimal = 1.25;  // the FFT is at least 25 % longer than the window
    constexpr double frequenceParDefaut = 48000.0;
    constexpr double frequenceMinimale = 1000.0;

    // Input sanitising.
    constexpr float amplitudeMaximale = 1000.0f;

    // Overlap-add: four Hann products at hop N/4 sum to 2.
    constexpr float normalisationSynthese = 0.5f;

    // Noise tracking (minimum statistics).
    constexpr double constanteLente = 0.08;              // s, slow power average
    constexpr double constanteRapide = 0.02;             // s, fast power average
    constexpr double monteeDbParSeconde = 3.0;            // largest rise of the estimate
    constexpr double monteeDemarrageDbParSeconde = 20.0;  // the same during start-up
    constexpr double biaisMinimumConstant = 2.0892961308540396;  // 10^0.32: mean noise over its minimum (+3.2 dB)
    constexpr double constanteParametres = 0.04;         // s, smoothing of the frame parameters
    constexpr double dureeSousFenetre = 0.625;           // s, one minimum sub-window
    constexpr int nbSousFenetres = 8;                    // sub-windows remembered (about 5 s)
    constexpr double dureeDemarrage = 5.0;               // s of tracked frames at the fast rise
    constexpr double departBas = 0.001;                  // the first estimate starts 30 dB low
    constexpr double seuilSilence = 1e-14;               // per bin and window energy: digital silence
    constexpr double plancherEstimation = 1e-14;         // floor under the estimate before a rise
    constexpr double plancherLog = 1e-300;
    constexpr double chuteBrutale = 0.1;                 // fast average 10 dB under the slow one
    constexpr int tramesIgnoreesApresRemise = 4;         // frames whose input buffer is partly empty

    // Learn.
    constexpr double apprentissageMinimal = 0.25;  // s; shorter captures are dropped

    // Gain rule.
    constexpr double plancherNegligeable = 1e-20;  // noise or power negligible against the window energy
    constexpr double rapportMaximal = 1e8;
    constexpr double rapportPrioriMinimal = 1e-4;
    constexpr double sautRapport = 20.0;           // smoothed gamma above which xi follows at once
    constexpr double dbParPointSensibilite = 1.8;
    constexpr double accrochageParametres = 1e-4;
    constexpr double alphaMin = 0.9, alphaMax = 0.9995;

    // Hum notches.
    constexpr double fondamentale50 = 50.0, fondamentale60 = 60.0;
    constexpr double amortissementNotch = 1.0 / 60.0;  // quality factor 60
    constexpr double limiteNotch = 0.45;               // fraction of the rate below which a notch is designed

    // Output stage.
    constexpr double accrochageRampe = 1e-7;

    // Meters.
    constexpr double niveauNul = -150.0;
    constexpr double plancherBruit = 1e-30;

    constexpr int periodePublication = 4;  // spectra are published every 4 frames

    template <typename T>
    T borner (T v, T bas, T haut) { return v < bas ? bas : (v > haut ? haut : v); }

    double finiOu (float v, double defaut) { return std::isfinite (v) ? (double) v : defaut; }

    void approcher (double& courant, double cible, double coef) noexcept
    {
        courant += coef * (cible - courant);
        if (std::abs (cible - courant) <= accrochageRampe)
            courant = cible;
    }

    double coefficientUnPole (double secondes, double frequence)
    {
        return secondes > 0.0 ? 1.0 - std::exp (-1.0 / (secondes * frequence)) : 1.0;
    }
}

//==============================================================================
Moteur::Moteur()
{
    preparer (frequenceParDefaut, 2);
}

Moteur::~Moteur() = default;

void Moteur::prendreVerrou() const noexcept
{
    while (verrou.exchange (true, std::memory_order_acquire))
        sched_yield();
}

void Moteur::copierSpectres (SpectresBruit& dans) const
{
    prendreVerrou();
    dans.publies = spectresPublies;
    dans.suiviPret = suiviPret;
    dans.pasHz = pasHzPublie;
    dans.utilise.assign (bruitUtilise.begin(), bruitUtilise.end());
    dans.suivi.assign (bruitSuivi.begin(), bruitSuivi.end());
    rendreVerrou();
}

Profil Moteur::copierProfilAppris() const
{
    Profil profil;
    prendreVerrou();
    if (profilApprisPresent)
        profil = Profil { profilApprisPasHz, profilAppris, profilApprisSecondes };
    rendreVerrou();
    return profil;
}

Profil Moteur::copierSuivi() const
{
    Profil profil;
    prendreVerrou();
    if (suiviPret)
        profil = Profil { pasHzPublie, bruitSuivi, 0.0f };
    rendreVerrou();
    return profil;
}

//==============================================================================
void Moteur::preparer (double sampleRate, int numChannels)
{
    const double f = (std::isfinite (sampleRate) && sampleRate > frequenceMinimale) ? sampleRate : frequenceParDefaut;

    const auto h0 = (int32_t) std::lround (f * dureeFenetre * fractionPas);
    int32_t n = 4 * h0;
    if (n < fenetreMinimale + 1)
        n = fenetreMinimale;

    int32_t m = 64;
    while ((double) m < std::ceil (rembourrageMinimal * n))
        m *= 2;

    if (prepare && n == tailleFenetre && m == tailleFft && std::abs (f - frequence) <= 1e-6)
    {
        nbCanaux = std::max (1, numChannels);
        remettreAZero();
        return;
    }

    // The other threads may be seeding or restoring a profile: hold the flag
    // while the framing changes under them.
    prendreVerrou();

    Profil estimationPrecedente;
    if (prepare && ! nonInitialise)
    {
        estimationPrecedente.pasHz = frequence / tailleFft;
        estimationPrecedente.dsp.resize ((size_t) nbCases);
        for (size_t k = 0; k < (size_t) nbCases; ++k)
            estimationPrecedente.dsp[k] = (float) (bruitEstime[k] / (frequence * energieFenetre));
    }

    nbCanaux = std::max (1, numChannels);
    frequence = f;
    tailleFenetre = n;
    tailleFft = m;
    pas = n / 4;
    nbCases = m / 2 + 1;

    fft.preparer (m);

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
    energieFenetre = energie;

    const auto K = (size_t) nbCases;
    trame.assign ((size_t) m, 0.0f);
    for (int c = 0; c < 4; ++c)
    {
        spectres[(size_t) c].assign (K, {});
        entrees[(size_t) c].assign ((size_t) n, 0.0f);
        sorties[(size_t) c].assign ((size_t) n, 0.0f);
        directs[(size_t) c].assign ((size_t) n, 0.0f);
    }

    for (auto* v : { &puissance, &lisseLent, &lisseRapide, &minFenetre, &minHistorique, &bruitEstime,
                     &bruitAppris, &cumulAppris, &bruitCourant, &rapportPrecedent, &rapportPosteriori, &logMinima })
        v->assign (K, 0.0);
    gainWiener.assign (K, 1.0);
    gainLisse.assign (K, 1.0);
    historique.assign (K * nbSousFenetres, 0.0);
    amorce.assign (K, 0.0);

    // Time constants, from the hop in seconds.
    const double T = (double) pas / f;
    alphaLent = std::exp (-T / constanteLente);
    betaRapide = std::exp (-T / constanteRapide);
    montee = std::pow (10.0, monteeDbParSeconde * T / 10.0);
    monteeDemarrage = std::pow (10.0, monteeDemarrageDbParSeconde * T / 10.0);
    biaisMinimum = biaisMinimumConstant;
    coef40ms = 1.0 - std::exp (-T / constanteParametres);
    dureePas = T;
    trameChauffe = (int32_t) std::ceil (2.0 / (1.0 - alphaLent));
    tramesSousFenetre = std::max<int32_t> (1, (int32_t) std::lround (f * dureeSousFenetre / pas));
    seuilPuissanceNulle = (double) nbCases * energieFenetre * seuilSilence;
    lissageRelachement = -1.0;

    preparerRonflement();

    compteChauffe = compteSousFenetre = indexHistorique = nbMinima = compteDemarrage = compteApprentissage = 0;
    demarrage = true;
    nonInitialise = true;
    enApprentissage = false;
    apprentissageEnCours = false;
    secondesApprises = 0.0f;

    pasHzPublie = f / m;
    bruitUtilise.assign (K, 0.0f);
    bruitSuivi.assign (K, 0.0f);
    spectresPublies = false;
    suiviPret = false;
    apprisActif = false;

    if (profilApprisPresent)
    {
        Profil ancien { profilApprisPasHz, profilAppris, profilApprisSecondes };
        profilAppris = reechantillonner (ancien, f / m, nbCases).dsp;
        profilApprisPasHz = f / m;
        for (size_t k = 0; k < K; ++k)
            bruitAppris[k] = (double) profilAppris[k] * energieFenetre * f;
        apprisActif = true;
    }
    else
    {
        profilAppris.assign (K, 0.0f);
    }

    // A profile restored before this preparation (a project loaded before
    // playback) was still waiting to seed the tracker: it seeds it now.
    const bool restaurationEnAttente = commande.load() == installerAppris && apprisActif;
    commande = aucune;

    if (estimationPrecedente.estValide())
    {
        const auto r = reechantillonner (estimationPrecedente, f / m, nbCases);
        for (size_t k = 0; k < K; ++k)
            amorce[k] = (double) r.dsp[k] * energieFenetre * f;
        commande = amorcerSuivi;
    }
    else if (restaurationEnAttente)
    {
        std::copy (bruitAppris.begin(), bruitAppris.end(), amorce.begin());
        commande = amorcerSuivi;
    }

    rendreVerrou();

    prepare = true;
    remettreAZero();
}

void Moteur::preparerRonflement()
{
    const auto concevoir = [this] (std::array<Notch, nbNotches>& banque, double fondamentale)
    {
        for (int h = 0; h < nbNotches; ++h)
        {
            auto& notch = banque[(size_t) h];
            const double f = (h + 1) * fondamentale;

            if (limiteNotch * frequence > f)
            {
                notch.g = std::tan (pi * f / frequence);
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

void Moteur::remettreAZero() noexcept
{
    for (int c = 0; c < 4; ++c)
    {
        std::fill (entrees[(size_t) c].begin(), entrees[(size_t) c].end(), 0.0f);
        std::fill (sorties[(size_t) c].begin(), sorties[(size_t) c].end(), 0.0f);
        std::fill (directs[(size_t) c].begin(), directs[(size_t) c].end(), 0.0f);
    }
    position = 0;
    compteurPas = 0;

    for (auto* etats : { &etats50, &etats60 })
        for (auto& parCanal : *etats)
            parCanal.fill ({});

    tramesAIgnorer = tramesIgnoreesApresRemise;
    std::fill (gainWiener.begin(), gainWiener.end(), 1.0);
    std::fill (gainLisse.begin(), gainLisse.end(), 1.0);
    std::fill (rapportPrecedent.begin(), rapportPrecedent.end(), 0.0);

    coefRampe = coefficientUnPole (dureeRampe, frequence);
    coefActif = coefficientUnPole (2.0 * dureeRampe, frequence);
    coefPoids = coefficientUnPole (3.0 * dureeRampe, frequence);

    premiereTrame = true;
    premierBloc = true;
    rampeEnCours = false;
    ronflementEnTransition = false;
    reductionDb = 0.0f;
}

//==============================================================================
void Moteur::amorcer (const Profil& profil)
{
    if (! profil.estValide())
        return;

    prendreVerrou();
    const auto r = reechantillonner (profil, frequence / tailleFft, nbCases);
    amorce.resize ((size_t) nbCases);
    for (size_t k = 0; k < (size_t) nbCases; ++k)
        amorce[k] = (double) r.dsp[k] * energieFenetre * frequence;
    commande = amorcerSuivi;
    rendreVerrou();
}

void Moteur::restaurer (const Profil& profil)
{
    if (! profil.estValide())
        return;

    prendreVerrou();
    auto r = reechantillonner (profil, frequence / tailleFft, nbCases);
    amorce.resize ((size_t) nbCases);
    for (size_t k = 0; k < (size_t) nbCases; ++k)
        amorce[k] = (double) r.dsp[k] * energieFenetre * frequence;
    amorceSecondes = profil.secondes;
    profilAppris = std::move (r.dsp);
    profilApprisPasHz = frequence / tailleFft;
    profilApprisSecondes = profil.secondes;
    profilApprisPresent = true;
    apprisInstalle = true;
    commande = installerAppris;
    rendreVerrou();
}

void Moteur::oublier()
{
    prendreVerrou();
    profilApprisPresent = false;
    apprisInstalle = false;
    commande = oublierAppris;
    rendreVerrou();
}

//==============================================================================
void Moteur::calculerCibles (const Reglages& reglages) noexcept
{
    mixCible = borner (finiOu (reglages.mix, 100.0), 0.0, 100.0) / 100.0;

    const double sortieDb = borner (finiOu (reglages.sortie, 0.0), -12.0, 12.0);
    if (sortieDb != sortieDbCible)
    {
        sortieDbCible = sortieDb;
        sortieCible = std::pow (10.0, sortieDb / 20.0);
    }

    ecouteCible = reglages.ecoute ? 1.0 : 0.0;

    humActifCetAppel = false;
    const auto cibler = [this, &reglages] (std::array<Notch, nbNotches>& banque,
                                            std::array<double, nbNotches>& cibles, bool choisie)
    {
        for (int h = 0; h < nbNotches; ++h)
        {
            const bool active = choisie && banque[(size_t) h].g > 0.0 && (h == 0 || reglages.harmoniques >= h + 1);
            cibles[(size_t) h] = active ? 1.0 : 0.0;

            if (active)
            {
                banque[(size_t) h].enService = true;
                humActifCetAppel = true;
            }
        }
    };

    cibler (filtres50, cibles50, reglages.ronflement == 1);
    cibler (filtres60, cibles60, reglages.ronflement == 2);

    if (poids50 != cibles50 || poids60 != cibles60)
        ronflementEnTransition = true;

    const bool reductionDemandee = ! std::isfinite (reglages.reduction) || reglages.reduction > 0.0f;
    actifCible = (humActifCetAppel || ((reglages.adaptatif || apprisActif) && reductionDemandee)) ? 1.0 : 0.0;

    if (premierBloc)
    {
        mixCourant = mixCible;
        sortieCourante = sortieCible;
        ecouteCourante = ecouteCible;
        actifCourant = actifCible;
        poids50 = cibles50;
        poids60 = cibles60;
        retirerNotchesInutiles();
        ronflementEnTransition = false;
        premierBloc = false;
    }

    rampeEnCours = rampeInachevee();
}

void Moteur::retirerNotchesInutiles() noexcept
{
    const auto retirer = [] (std::array<Notch, nbNotches>& banque, std::array<std::array<EtatNotch, 4>, nbNotches>& etats,
                             const std::array<double, nbNotches>& poids, const std::array<double, nbNotches>& cibles)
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

bool Moteur::rampeInachevee() const noexcept
{
    return mixCourant != mixCible || sortieCourante != sortieCible || ecouteCourante != ecouteCible
           || actifCourant != actifCible || ronflementEnTransition;
}

void Moteur::avancerRampes() noexcept
{
    approcher (mixCourant, mixCible, coefRampe);
    approcher (sortieCourante, sortieCible, coefRampe);
    approcher (ecouteCourante, ecouteCible, coefRampe);
    approcher (actifCourant, actifCible, coefActif);

    if (ronflementEnTransition)
    {
        bool arrive = true;

        for (size_t h = 0; h < (size_t) nbNotches; ++h)
        {
            approcher (poids50[h], cibles50[h], coefPoids);
            approcher (poids60[h], cibles60[h], coefPoids);
            arrive = arrive && poids50[h] == cibles50[h] && poids60[h] == cibles60[h];
        }

        retirerNotchesInutiles();
        ronflementEnTransition = ! arrive;
    }

    rampeEnCours = rampeInachevee();
}

void Moteur::filtrerRonflement (double& x, int canal) noexcept
{
    const auto passer = [&x, canal] (const std::array<Notch, nbNotches>& banque,
                                     std::array<std::array<EtatNotch, 4>, nbNotches>& etats,
                                     const std::array<double, nbNotches>& poids)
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

//==============================================================================
void Moteur::traiter (float* const* canaux, int nbCanauxAppel, int nbEchantillons,
                      const Reglages& reglages, float* avant, float* apres) noexcept
{
    if (nbEchantillons < 1 || canaux == nullptr || canaux[0] == nullptr)
        return;

    // The engine processes one or two channels.
    const int nc = std::min (2, std::max (1, nbCanauxAppel));
    if (nc >= 2 && canaux[1] == nullptr)
        return;

    canauxTrame = nc;
    calculerCibles (reglages);

    const double echelleMoyenne = 1.0 / nc;
    const int N = tailleFenetre;

    for (int i = 0; i < nbEchantillons; ++i)
    {
        if (rampeEnCours)
            avancerRampes();

        const bool filtrer = humActifCetAppel || ronflementEnTransition;
        double sommeAvant = 0.0, sommeApres = 0.0;

        for (int c = 0; c < nc; ++c)
        {
            float x = canaux[c][i];
            x = std::isfinite (x) ? borner (x, -amplitudeMaximale, amplitudeMaximale) : 0.0f;

            auto& direct = directs[(size_t) c][(size_t) position];
            const double d = direct;
            direct = x;

            double filtre = x;
            if (filtrer)
                filtrerRonflement (filtre, c);

            auto& accumule = sorties[(size_t) c][(size_t) position];
            const double w = accumule;
            accumule = 0.0f;
            entrees[(size_t) c][(size_t) position] = (float) filtre;

            const double R = d + (w - d) * actifCourant;
            const double S = (d + (R - d) * mixCourant) * sortieCourante;
            const double y = ecouteCourante <= 0.0 ? S : S + ecouteCourante * ((d - R) - S);
            canaux[c][i] = (float) y;

            sommeAvant += d;
            sommeApres += R;
        }

        if (avant != nullptr)
            avant[i] = (float) (sommeAvant * echelleMoyenne);
        if (apres != nullptr)
            apres[i] = (float) (sommeApres * echelleMoyenne);

        if (++position == N)
            position = 0;

        if (++compteurPas == pas)
        {
            compteurPas = 0;
            traiterTrame (reglages);
        }
    }
}

//==============================================================================
void Moteur::traiterTrame (const Reglages& reglages) noexcept
{
    if (commande.load (std::memory_order_relaxed) != aucune && essayerVerrou())
    {
        traiterCommande();
        rendreVerrou();
    }

    calculerParametresTrame (reglages);

    const int N = tailleFenetre;
    const int M = tailleFft;
    const auto K = (size_t) nbCases;

    for (int c = 0; c < canauxTrame; ++c)
    {
        const auto& entree = entrees[(size_t) c];
        const int premiers = N - position;  // from `position` to the end, then the start

        for (int n = 0; n < premiers; ++n)
            trame[(size_t) n] = entree[(size_t) (position + n)] * fenetre[(size_t) n];
        for (int n = premiers; n < N; ++n)
            trame[(size_t) n] = entree[(size_t) (n - premiers)] * fenetre[(size_t) n];
        std::fill (trame.begin() + N, trame.begin() + M, 0.0f);

        fft.avant (trame.data(), spectres[(size_t) c].data());
    }

    const double echelleCanaux = 1.0 / canauxTrame;
    for (size_t k = 0; k < K; ++k)
    {
        double p = 0.0;
        for (int c = 0; c < canauxTrame; ++c)
        {
            const auto x = spectres[(size_t) c][k];
            p += (double) (x.real() * x.real() + x.imag() * x.imag());
        }
        puissance[k] = p * echelleCanaux;
    }

    apprendre (reglages);

    if (aPublier)
        publierProfilAppris();

    suivreBruit();

    if (apprisActif)
    {
        const double p = poidsAdaptatif;
        for (size_t k = 0; k < K; ++k)
            bruitCourant[k] = p * bruitEstime[k] + (1.0 - p) * bruitAppris[k];
    }
    else
    {
        std::copy (bruitEstime.begin(), bruitEstime.end(), bruitCourant.begin());
    }

    calculerGains();

    for (int c = 0; c < canauxTrame; ++c)
    {
        auto* spectre = spectres[(size_t) c].data();
        for (size_t k = 0; k < K; ++k)
            spectre[k] *= (float) gainLisse[k];

        fft.arriere (spectre, trame.data());

        auto& sortie = sorties[(size_t) c];
        const int premiers = N - position;
        for (int n = 0; n < premiers; ++n)
            sortie[(size_t) (position + n)] += trame[(size_t) n] * fenetreSynthese[(size_t) n];
        for (int n = premiers; n < N; ++n)
            sortie[(size_t) (n - premiers)] += trame[(size_t) n] * fenetreSynthese[(size_t) n];
    }

    mesurerEtPublier();
}

void Moteur::traiterCommande() noexcept
{
    switch (commande.load (std::memory_order_relaxed))
    {
        case installerAppris:
            std::copy (amorce.begin(), amorce.end(), bruitAppris.begin());
            apprisActif = true;
            apprisSecondes = amorceSecondes;
            aPublier = false;  // the caller has already written the published copy
            // A reopened project starts from its learned noise rather than warming up.
            amorcerSuiviDepuis (amorce);
            break;

        case amorcerSuivi:
            amorcerSuiviDepuis (amorce);
            break;

        case oublierAppris:
            apprisActif = false;
            break;

        default:
            break;
    }

    commande.store (aucune, std::memory_order_relaxed);
}

void Moteur::amorcerSuiviDepuis (const std::vector<double>& spectre) noexcept
{
    for (size_t k = 0; k < (size_t) nbCases; ++k)
    {
        const double s = spectre[k];
        lisseLent[k] = lisseRapide[k] = bruitEstime[k] = s;
        minFenetre[k] = minHistorique[k] = s / biaisMinimum;

        for (int slot = 0; slot < nbSousFenetres; ++slot)
            historique[(size_t) slot * (size_t) nbCases + k] = s / biaisMinimum;
    }

    nbMinima = nbSousFenetres;
    compteSousFenetre = 0;
    demarrage = false;
    nonInitialise = false;
}

//==============================================================================
void Moteur::apprendre (const Reglages& reglages) noexcept
{
    const auto K = (size_t) nbCases;

    if (reglages.apprendre)
    {
        if (! enApprentissage)
        {
            std::fill (cumulAppris.begin(), cumulAppris.end(), 0.0);
            compteApprentissage = 0;
            enApprentissage = true;
            apprentissageEnCours = true;
        }

        for (size_t k = 0; k < K; ++k)
            cumulAppris[k] += puissance[k];

        ++compteApprentissage;
        secondesApprises = (float) (dureePas * compteApprentissage);
        return;
    }

    if (! enApprentissage)
        return;

    enApprentissage = false;
    apprentissageEnCours = false;

    if (dureePas * compteApprentissage >= apprentissageMinimal)
    {
        // Average power, smoothed across three bins (mirrored at the ends).
        const auto& c = cumulAppris;
        const double echelle = 1.0 / compteApprentissage;

        for (size_t k = 0; k < K; ++k)
        {
            const double gauche = c[k == 0 ? 1 : k - 1];
            const double droite = c[k == K - 1 ? K - 2 : k + 1];
            bruitAppris[k] = (0.25 * gauche + 0.5 * c[k] + 0.25 * droite) * echelle;
        }

        apprisActif = true;
        apprisSecondes = (float) (dureePas * compteApprentissage);
        aPublier = true;
        apprisInstalle = true;

        if (reglages.adaptatif)
            amorcerSuiviDepuis (bruitAppris);
    }

    secondesApprises = 0.0f;
}

void Moteur::publierProfilAppris() noexcept
{
    if (! essayerVerrou())
        return;

    if (profilAppris.size() == (size_t) nbCases)
    {
        const double echelle = 1.0 / (energieFenetre * frequence);
        for (size_t k = 0; k < (size_t) nbCases; ++k)
            profilAppris[k] = (float) (bruitAppris[k] * echelle);

        profilApprisPasHz = frequence / tailleFft;
        profilApprisSecondes = apprisSecondes;
        profilApprisPresent = true;
        aPublier = false;
    }

    rendreVerrou();
}

//==============================================================================
void Moteur::suivreBruit() noexcept
{
    if (tramesAIgnorer > 0)
    {
        --tramesAIgnorer;
        return;
    }

    const auto K = (size_t) nbCases;
    const auto& P = puissance;

    double total = 0.0;
    for (size_t k = 1; k + 1 < K; ++k)
        total += P[k];

    if (total < seuilPuissanceNulle)
        return;  // digital silence freezes the estimate

    // Smoothed across frequency; logMinima serves as scratch until the estimate.
    auto& lisse = logMinima;
    for (size_t k = 0; k < K; ++k)
    {
        const double gauche = P[k == 0 ? 1 : k - 1];
        const double droite = P[k == K - 1 ? K - 2 : k + 1];
        lisse[k] = 0.25 * gauche + 0.5 * P[k] + 0.25 * droite;
    }

    double a = alphaLent;
    if (nonInitialise)
        a = std::min (alphaLent, 1.0 - 1.0 / (compteChauffe + 1));  // a running mean while warming up

    if (nonInitialise && compteChauffe == 0)
    {
        std::copy (lisse.begin(), lisse.end(), lisseLent.begin());
        std::copy (lisse.begin(), lisse.end(), lisseRapide.begin());
    }
    else
    {
        for (size_t k = 0; k < K; ++k)
        {
            lisseLent[k] = a * lisseLent[k] + (1.0 - a) * lisse[k];
            lisseRapide[k] = betaRapide * lisseRapide[k] + (1.0 - betaRapide) * lisse[k];
        }
    }

    // The slow average follows a drop of more than 10 dB at once.
    for (size_t k = 0; k < K; ++k)
        if (lisseRapide[k] < chuteBrutale * lisseLent[k])
            lisseLent[k] = lisseRapide[k] / chuteBrutale;

    if (nonInitialise)
    {
        ++compteChauffe;
        if (compteChauffe < trameChauffe)
            return;
    }

    // Minimum over the running sub-window, then over the last eight.
    if (compteSousFenetre == 0)
        std::copy (lisseLent.begin(), lisseLent.end(), minFenetre.begin());
    else
        for (size_t k = 0; k < K; ++k)
            minFenetre[k] = std::min (minFenetre[k], lisseLent[k]);

    if (++compteSousFenetre == tramesSousFenetre)
    {
        std::copy (minFenetre.begin(), minFenetre.end(), historique.begin() + (ptrdiff_t) ((size_t) indexHistorique * K));
        indexHistorique = (indexHistorique + 1) % nbSousFenetres;
        nbMinima = std::min (nbMinima, nbSousFenetres - 1) + 1;

        for (size_t k = 0; k < K; ++k)
        {
            double m = DBL_MAX;
            for (int slot = 0; slot < nbMinima; ++slot)
                m = std::min (m, historique[(size_t) slot * K + k]);
            minHistorique[k] = m;
        }

        compteSousFenetre = 0;
    }

    for (size_t k = 0; k < K; ++k)
    {
        const double m = nbMinima > 0 ? std::min (minHistorique[k], minFenetre[k]) : minFenetre[k];
        logMinima[k] = std::log (std::max (m, plancherLog));
    }

    const double r = demarrage ? monteeDemarrage : montee;
    const double plancher = energieFenetre * plancherEstimation;

    for (size_t b = 0; b < K; ++b)
    {
        // Geometric mean of the minima over five bins (fewer at the ends).
        const size_t debut = b >= 2 ? b - 2 : 0;
        const size_t fin = std::min (K - 1, b + 2);
        double somme = 0.0;
        for (size_t j = debut; j <= fin; ++j)
            somme += logMinima[j];

        const double E = biaisMinimum * std::exp (somme / (double) (fin - debut + 1));

        if (nonInitialise)
            bruitEstime[b] = departBas * E;  // start low so that start-up never removes voice
        else
            bruitEstime[b] = std::min (E, std::max (plancher, bruitEstime[b]) * r);
    }

    nonInitialise = false;

    if (demarrage)
    {
        ++compteDemarrage;
        if ((double) pas * compteDemarrage / frequence >= dureeDemarrage)
            demarrage = false;
    }
}

//==============================================================================
void Moteur::calculerParametresTrame (const Reglages& reglages) noexcept
{
    const double s = borner (finiOu (reglages.lissage, 50.0), 0.0, 100.0) / 100.0;
    const double Rt = (reglages.adaptatif || apprisActif) ? borner (finiOu (reglages.reduction, 12.0), 0.0, 40.0) : 0.0;
    const double St = (borner (finiOu (reglages.sensibilite, 5.0), 0.0, 10.0) - 5.0) * dbParPointSensibilite;
    const double At = (reglages.adaptatif || ! apprisActif) ? 1.0 : 0.0;

    if (premiereTrame)
    {
        reductionLissee = Rt;
        sensibiliteLissee = St;
        poidsAdaptatif = At;
        premiereTrame = false;
    }
    else
    {
        reductionLissee += coef40ms * (Rt - reductionLissee);
        sensibiliteLissee += coef40ms * (St - sensibiliteLissee);
        poidsAdaptatif += coef40ms * (At - poidsAdaptatif);

        if (std::abs (Rt - reductionLissee) < accrochageParametres)
            reductionLissee = Rt;
        if (std::abs (At - poidsAdaptatif) < accrochageParametres)
            poidsAdaptatif = At;
    }

    plancherGain = std::pow (10.0, -reductionLissee / 20.0);
    multiplicateurBruit = std::pow (10.0, sensibiliteLissee / 10.0);

    facteurDD = facteurDecision (plancherGain, s);

    if (s != lissageRelachement)
    {
        lissageRelachement = s;
        relachement = std::pow (10.0, -(300.0 - 240.0 * s) * dureePas / 20.0);
    }
}

double Moteur::facteurDecision (double plancherGain, double lissage) noexcept
{
    const double q = plancherGain / std::max (1.0 - plancherGain, 1e-6);
    const double a = 6.0 * lissage + 8.0;
    return borner (1.0 - std::min (std::sqrt (q / (a + 1.0)) / a, q / a), alphaMin, alphaMax);
}

void Moteur::calculerGains() noexcept
{
    const auto K = (size_t) nbCases;
    const double seuil = energieFenetre * plancherNegligeable;
    auto& gamma = rapportPosteriori;

    for (size_t k = 0; k < K; ++k)
    {
        const double bruit = bruitCourant[k] * multiplicateurBruit;
        gamma[k] = bruit > seuil ? std::min (puissance[k] / bruit, rapportMaximal) : -1.0;
    }

    const double g = plancherGain;
    const double alpha = facteurDD;
    const double rho = relachement;
    double E = 0.0, Eg = 0.0;

    for (size_t k = 0; k < K; ++k)
    {
        double G;

        if (gamma[k] >= 0.0)
        {
            const double gauche = gamma[k == 0 ? 1 : k - 1];
            const double droite = gamma[k == K - 1 ? K - 2 : k + 1];
            const double gs = (gauche >= 0.0 && droite >= 0.0) ? 0.25 * gauche + 0.5 * gamma[k] + 0.25 * droite : gamma[k];

            const double gw = gainWiener[k];
            const double xiDD = std::max (alpha * gw * gw * rapportPrecedent[k] + (1.0 - alpha) * std::max (0.0, gs - 1.0),
                                          rapportPrioriMinimal);
            const double xi = std::max (gs - sautRapport, xiDD);
            G = xi / (1.0 + xi);
            gainWiener[k] = G;
            rapportPrecedent[k] = gamma[k];
        }
        else
        {
            G = 1.0;
            gainWiener[k] = 1.0;
            rapportPrecedent[k] = rapportMaximal;
        }

        const double applique = std::min (1.0, std::max (gainLisse[k] * rho, std::max (g, G)));
        gainLisse[k] = applique;

        const double poids = (k == 0 || k == K - 1) ? 1.0 : 2.0;
        E += poids * puissance[k];
        Eg += poids * applique * applique * puissance[k];
    }

    sommePuissance = E;
    sommePuissanceGain = Eg;
}

void Moteur::mesurerEtPublier() noexcept
{
    const auto K = (size_t) nbCases;
    const double E = sommePuissance;

    if (std::isfinite (E) && E > energieFenetre * plancherNegligeable)
        reductionDb = (float) std::min (0.0, 10.0 * std::log10 (std::max (sommePuissanceGain, plancherLog) / E));
    else
        reductionDb = 0.0f;

    double B = 0.0;
    for (size_t k = 0; k < K; ++k)
        B += ((k == 0 || k == K - 1) ? 1.0 : 2.0) * bruitCourant[k];
    B /= (double) tailleFft * energieFenetre;
    bruitDb = B > plancherBruit ? (float) (10.0 * std::log10 (B)) : (float) niveauNul;

    if (comptePublication >= periodePublication - 1 && essayerVerrou())
    {
        const double echelle = 1.0 / (energieFenetre * frequence);
        for (size_t k = 0; k < K; ++k)
        {
            bruitUtilise[k] = (float) (bruitCourant[k] * echelle);
            bruitSuivi[k] = (float) (bruitEstime[k] * echelle);
        }
        pasHzPublie = frequence / tailleFft;
        spectresPublies = true;
        suiviPret = ! nonInitialise;
        rendreVerrou();
        comptePublication = 0;
    }
    else
    {
        ++comptePublication;
    }
}

} // namespace debruiteur

#pragma once

#include "engine/FFTReelle.h"
#include "engine/Profil.h"
#include "engine/Reglages.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <vector>

namespace debruiteur
{

/** The real-time spectral denoiser.

    Processes one or two channels in place. Every hop it windows the last N
    input samples (square-root Hann, 75 % overlap), transforms them, tracks the
    noise, computes one gain per bin and overlap-adds the result; mains-hum
    notches run on the time signal before it enters the analysis buffer. The
    output blends the processed signal with a dry copy delayed by N samples,
    so the engine's latency is its window length.

    Threads: traiter() and remettreAZero() run on one thread at a time (the
    audio thread, or an analysis worker for a private engine); preparer() is
    called when that thread is outside traiter(). Other threads only touch the
    shared members below, under the spin flag `verrou`, which the processing
    thread only ever tries once. */
class Moteur
{
public:
    Moteur();
    ~Moteur();

    Moteur (const Moteur&) = delete;
    Moteur& operator= (const Moteur&) = delete;

    /** Chooses the framing for the rate, builds tables and buffers. Allocates. */
    void preparer (double sampleRate, int numChannels);

    /** Restarts the audio path from silence; keeps everything learned about the noise. */
    void remettreAZero() noexcept;

    /** Processes nbEchantillons samples of max(1, nbCanaux) channels in place.
        avant/apres, when given, receive the mono dry and processed signals. */
    void traiter (float* const* canaux, int nbCanaux, int nbEchantillons,
                  const Reglages& reglages, float* avant, float* apres) noexcept;

    /** Seeds the adaptive tracker with a profile (taken up at the next frame). */
    void amorcer (const Profil& profil);

    /** Installs a profile as the learned noise, as when a project is reopened. */
    void restaurer (const Profil& profil);

    /** Drops the learned noise. */
    void oublier();

    /** The decision-directed smoothing factor for a gain floor (linear) and a
        smoothing fraction 0..1: slower where the floor is deep, so that the
        residual noise does not warble. */
    static double facteurDecision (double plancherGain, double lissage) noexcept;

    /** The noise spectra last published by the audio thread (densities, as
        Profil::dsp), copied in one hold of the spin flag. */
    struct SpectresBruit
    {
        bool publies = false;           ///< the spectra hold data since the last preparation
        bool suiviPret = false;         ///< the adaptive estimate existed at that publication
        double pasHz = 0.0;             ///< bin spacing, Hz
        std::vector<float> utilise;     ///< noise in use (tracked and learned blended)
        std::vector<float> suivi;       ///< the adaptive tracker's estimate
    };

    /** Copies the published spectra into `dans`, reusing its storage. Any thread but the audio one. */
    void copierSpectres (SpectresBruit& dans) const;

    /** The published learned profile; an invalid Profil when there is none. Any thread but the audio one. */
    Profil copierProfilAppris() const;

    /** The tracker's estimate as a profile, when it has one (invalid otherwise). Any thread but the audio one. */
    Profil copierSuivi() const;

    /** Latency in samples: the analysis window length. */
    int getLatence() const noexcept { return tailleFenetre; }

    //==============================================================================
    // Spin flag shared with other threads. Other threads spin with sched_yield;
    // the processing thread only tries once.
    void prendreVerrou() const noexcept;
    bool essayerVerrou() noexcept { return ! verrou.exchange (true, std::memory_order_acquire); }
    void rendreVerrou() const noexcept { verrou.store (false, std::memory_order_release); }

    //==============================================================================
    // Configuration and framing.
    double frequence = 48000.0;
    double energieFenetre = 1.0;
    int32_t tailleFenetre = 1536;
    int32_t tailleFft = 2048;
    int32_t pas = 384;
    int32_t nbCases = 1025;
    int32_t nbCanaux = 2;

    FFTReelle fft;
    std::vector<float> fenetre;
    std::vector<float> trame;
    std::array<std::vector<std::complex<float>>, 4> spectres;
    std::array<std::vector<float>, 4> entrees;
    std::array<std::vector<float>, 4> sorties;
    std::array<std::vector<float>, 4> directs;
    int32_t position = 0;
    int32_t compteurPas = 0;

    //==============================================================================
    // Hum removal.
    static constexpr int nbNotches = 12;

    struct Notch
    {
        double g = 0.0, k = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        bool enService = false;
    };

    struct EtatNotch
    {
        double ic1 = 0.0, ic2 = 0.0;
    };

    std::array<Notch, nbNotches> filtres50 {}, filtres60 {};
    std::array<std::array<EtatNotch, 4>, nbNotches> etats50 {}, etats60 {};
    std::array<double, nbNotches> poids50 {}, poids60 {};
    std::array<double, nbNotches> cibles50 {}, cibles60 {};
    double coefPoids = 1.0;
    bool ronflementEnTransition = false;

    //==============================================================================
    // Noise estimation and gains (K values each unless stated).
    std::vector<double> puissance, lisseLent, lisseRapide, minFenetre, minHistorique;
    std::vector<double> historique;  // 8 slots of K
    std::vector<double> bruitEstime, bruitAppris, cumulAppris, bruitCourant;
    std::vector<double> gainWiener, rapportPrecedent, rapportPosteriori, gainLisse, logMinima;

    int32_t compteSousFenetre = 0, indexHistorique = 0, nbMinima = 0, compteDemarrage = 0;
    int32_t compteApprentissage = 0, tramesAIgnorer = 4, compteChauffe = 0;

    double alphaLent = 0.0, betaRapide = 0.0, montee = 0.0, monteeDemarrage = 0.0, biaisMinimum = 0.0;

    bool demarrage = true, nonInitialise = true, enApprentissage = false, apprisActif = false;

    double reductionLissee = 0.0, sensibiliteLissee = 0.0, poidsAdaptatif = 0.0, coef40ms = 0.0;
    bool premiereTrame = true;

    //==============================================================================
    // Output stage.
    double mixCourant = 1.0, sortieCourante = 1.0, ecouteCourante = 0.0, actifCourant = 0.0;
    double mixCible = 1.0, sortieCible = 1.0, ecouteCible = 0.0, actifCible = 0.0;
    double dureeRampe = 0.005, coefRampe = 1.0, coefActif = 1.0;
    bool rampeEnCours = false, premierBloc = true, prepare = false;
    int32_t comptePublication = 0;

    //==============================================================================
    // Shared with other threads; the plain members are guarded by `verrou`.
    mutable std::atomic<bool> verrou { false };
    std::atomic<int32_t> commande { 0 };
    std::vector<double> amorce;
    float amorceSecondes = 0.0f;
    std::vector<float> profilAppris;
    std::vector<float> bruitUtilise;
    std::vector<float> bruitSuivi;
    double pasHzPublie = 0.0;
    double profilApprisPasHz = 0.0;
    float profilApprisSecondes = 0.0f;
    float apprisSecondes = 0.0f;
    bool profilApprisPresent = false, spectresPublies = false, suiviPret = false, aPublier = false;
    std::atomic<bool> apprisInstalle { false }, apprentissageEnCours { false };
    std::atomic<float> secondesApprises { 0.0f }, bruitDb { -150.0f }, reductionDb { 0.0f };

    /** Request codes carried by `commande`. */
    enum Commande : int32_t
    {
        aucune = 0,
        installerAppris = 1,
        amorcerSuivi = 2,
        oublierAppris = 3
    };

private:
    void preparerRonflement();
    void calculerCibles (const Reglages& reglages) noexcept;
    void retirerNotchesInutiles() noexcept;
    bool rampeInachevee() const noexcept;
    void avancerRampes() noexcept;
    void filtrerRonflement (double& x, int canal) noexcept;
    void traiterTrame (const Reglages& reglages) noexcept;
    void traiterCommande() noexcept;
    void apprendre (const Reglages& reglages) noexcept;
    void publierProfilAppris() noexcept;
    void suivreBruit() noexcept;
    void amorcerSuiviDepuis (const std::vector<double>& spectre) noexcept;
    void calculerParametresTrame (const Reglages& reglages) noexcept;
    void calculerGains() noexcept;
    void mesurerEtPublier() noexcept;

    // Derived once per preparation or per frame, kept to avoid recomputing.
    std::vector<float> fenetreSynthese;   // 0.5 x window: the overlap-add normalisation folded in
    double dureePas = 0.008;              // T, the hop in seconds
    int32_t trameChauffe = 22;            // warm-up length in frames
    int32_t tramesSousFenetre = 78;       // frames per minimum sub-window
    double seuilPuissanceNulle = 0.0;     // total frame power under which the input is digital silence
    int canauxTrame = 1;                  // channels of the current call
    bool humActifCetAppel = false;
    double sortieDbCible = 0.0;
    double plancherGain = 1.0, multiplicateurBruit = 1.0, facteurDD = 0.9;
    double relachement = 1.0, lissageRelachement = -1.0;
    double sommePuissance = 0.0, sommePuissanceGain = 0.0;
};

} // namespace debruiteur

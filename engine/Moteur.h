#pragma once

#include "engine/Apprentissage.h"
#include "engine/Decoupage.h"
#include "engine/EtageSortie.h"
#include "engine/MethodeSuivi.h"
#include "engine/FFTReelle.h"
#include "engine/Profil.h"
#include "engine/Recul.h"
#include "engine/Reglages.h"
#include "engine/RegleGain.h"
#include "engine/Ronflement.h"
#include "engine/Silence.h"
#include "engine/SuiviBruit.h"
#include "engine/SuiviRapide.h"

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

    The signal chain, one stage object each: Ronflement (hum notches) ->
    analysis frame -> SuiviBruit or SuiviRapide (tracking, one chosen at
    preparation) and Apprentissage (Learn, and the blend of learned and
    tracked noise) -> RegleGain (gains and meters) -> synthesis ->
    EtageSortie (Listen, Mix, Output). Every stage has the same life cycle:
    preparer (const Decoupage&) when the framing changes, remettreAZero()
    when the audio path restarts, then its per-call or per-frame work; the
    engine keeps the buffers between them (rings, frame, spectra) and the
    data it shares with other threads.

    Threads: traiter() and remettreAZero() run on one thread at a time (the
    audio thread, or an analysis worker for a private engine); preparer() is
    called when that thread is outside traiter(). Other threads only call
    amorcer(), restaurer(), oublier() and the copier...() functions, which
    take the spin flag `verrou` for their copy, and read the atomics. The
    processing thread only ever tries the flag once. */
class Moteur
{
public:
    Moteur();
    ~Moteur();

    Moteur (const Moteur&) = delete;
    Moteur& operator= (const Moteur&) = delete;

    /** Chooses the framing for the rate, builds tables and buffers. Allocates. */
    void preparer (double sampleRate, int numChannels);

    /** Picks the noise tracker that the next preparer() installs (the
        minimum-statistics one until told otherwise). A change of tracker
        hands the current estimate over, as a change of rate does. Call it
        where preparer() could be called. */
    void choisirSuivi (MethodeSuivi voulue) noexcept { methodeDemandee = voulue; }

    /** The noise tracker running since the last preparation. */
    MethodeSuivi getSuivi() const noexcept { return methode; }

    /** Hindsight, for a recording cleaned offline (never live): from the
        next preparation the gains of a frame wait for the next second and a
        half of the input, which revise its noise and its a-priori SNR
        (engine/Recul.h). The latency grows by that wait. Call it where
        preparer() could be called. */
    void choisirRecul (bool voulu) noexcept { reculDemande = voulu; }

    /** Hindsight runs since the last preparation. */
    bool getRecul() const noexcept { return recul; }

    /** Samples that hindsight adds to the latency (0 without it). */
    int getRetardRecul() const noexcept { return recul ? etageRecul.retard() : 0; }

    /** Restarts the audio path from silence; keeps everything learned about the noise. */
    void remettreAZero() noexcept;

    /** Starts a new stream after audio that must not be heard in it (a
        warm-up on the stream's own beginning): the analysis, overlap-add and
        delay buffers restart from silence, as in remettreAZero(), so nothing
        of the audio heard so far reaches the output; the noise tracker, the
        learned profile, the settings, the output ramps and the hum notches
        stay as that audio left them, while the gains start as after a pause
        in the noise (that audio may end in loud sound, whose gains would
        hold the stream's first frames up). The notches' states are held
        at rest while the new stream is digital silence (they would ring into
        it) and take over at its first sample of sound, rung on to that
        sample, so a hum that goes on in phase meets settled notches. */
    void repartirAChaud() noexcept;

    /** The same, when the hum at the new stream's start is known (`debut`,
        measured on the stream itself): at its first sample of sound the
        notches take the states that hum alone would have left them in
        rather than the ones the earlier audio left, whose ring (a voice
        heard before the jump) would reach the stream's first few tenths of a
        second. */
    void repartirAChaud (const Ronflement::RonflementEntendu& debut) noexcept;

    /** Places the frame grid on a timeline: the next sample is at `position`
        on it, and frames fall where a multiple of the hop is reached, as if
        the timeline had been processed from its sample 0. Nothing else
        moves (the rings, the estimates, the ramps). The latency is four
        hops, so an input position and an output position give the same
        grid. Real-time safe. */
    void caler (int64_t position) noexcept;

    /** Where the next sample falls in the frame grid: samples since the last frame, 0 to hop - 1. */
    int getPhase() const noexcept { return compteurPas; }

    /** Processes nbEchantillons samples of max(1, nbCanaux) channels in place.
        avant/apres, when given, receive the mono dry and processed signals. */
    void traiter (float* const* canaux, int nbCanaux, int nbEchantillons,
                  const Reglages& reglages, float* avant, float* apres) noexcept;

    /** The framing chosen by the last preparation. Read it where preparer() cannot run concurrently. */
    const Decoupage& getDecoupage() const noexcept { return decoupage; }

    /** Latency in samples: the analysis window length, and hindsight's wait when it runs. */
    int getLatence() const noexcept { return decoupage.tailleFenetre + getRetardRecul(); }

    //==============================================================================
    // Requests from other threads, taken up at the next frame. Each is kept
    // until then, whatever else is asked in between; they are applied in
    // the order forget, restore, seed.

    /** Seeds the adaptive tracker with a profile. */
    void amorcer (const Profil& profil);

    /** Installs a profile as the learned noise, as when a project is reopened;
        the tracker starts from it too. */
    void restaurer (const Profil& profil);

    /** Drops the learned noise. */
    void oublier();

    //==============================================================================
    // Snapshots for other threads, each taken in one hold of the spin flag.

    /** The noise spectra last published by the audio thread (densities, as Profil::dsp). */
    struct SpectresBruit
    {
        bool publies = false;           ///< the spectra hold data since the last preparation
        bool suiviPret = false;         ///< the adaptive estimate existed at that publication
        double pasHz = 0.0;             ///< bin spacing, Hz
        std::vector<float> utilise;     ///< noise in use (tracked and learned blended)
        std::vector<float> bruitSuivi;  ///< the adaptive tracker's estimate
    };

    /** Copies the published spectra into `dans`, reusing its storage. */
    void copierSpectres (SpectresBruit& dans) const;

    /** The published learned profile; an invalid Profil when there is none. */
    Profil copierProfilAppris() const;

    /** The tracker's published estimate as a profile; invalid until the tracker has one. */
    Profil copierSuivi() const;

    //==============================================================================
    // Single values written by the processing thread, read by any thread.
    std::atomic<bool> apprisInstalle { false };           ///< a learned profile is installed (Learn or restaurer)
    std::atomic<bool> apprentissageEnCours { false };     ///< Learn is capturing
    std::atomic<float> secondesApprises { 0.0f };         ///< seconds captured by the running Learn, 0 when idle
    std::atomic<float> bruitDb { (float) rienMesureDb };  ///< level of the noise in use, dB full scale
    std::atomic<float> reductionDb { 0.0f };              ///< power change of the last frame's gains, dB, <= 0

private:
    friend struct InspectionMoteur;  // white-box tests

    // Processing (Moteur.cpp): traiter() -> traiterBlocs(), the sample path
    // a stretch at a time -> traiterTrame() at every hop -> the stages. The
    // sample and frame paths are compiled twice, for the baseline and for
    // AVX2 (engine/Cible.h): traiter() picks one of the two block paths of
    // Compilations, once per call, and each calls the frame compiled as it is.
    struct Compilations;
    template <bool large>
    void traiterBlocs (float* const* canaux, int nc, int nbEchantillons, const Reglages& reglages,
                       float* avant, float* apres) noexcept;

    /** Where a stretch's analysis path comes from: nowhere (the `directs`
        ring holds it, entreesEnRetard), `propres` as it is (no notch ran),
        or `filtres` (the notches' output, or with hindsight a copy of the
        input, `propres` being then the dry signal's wait). */
    enum class Analyse
    {
        directe,
        propre,
        filtree,
        copiee
    };
    Analyse entrerTroncon (float* const* canaux, int nc, int debut, int nb) noexcept;
    template <bool ecrireAnalyse, typename Echantillon>
    void traiterEchantillons (float* const* canaux, int nc, int debut, int i0, int n, const Echantillon* analyses,
                              float* avant, float* apres) noexcept;
    void traiterTrame (const Reglages& reglages) noexcept;
    void rattraperEntrees() noexcept;
    bool gagnerAvecRecul (bool silence) noexcept;
    void retarderTroncon (int nc, int nb) noexcept;
    void analyser() noexcept;
    bool entreeSilencieuse() const noexcept;
    void synthetiser() noexcept;
    void construireFenetres();
    void dimensionnerTampons();
    void preparerEtages();
    void preparerRecul();
    void reprendreProfilAppris();
    void viserRampes (const Reglages& reglages) noexcept;
    void viderTampons() noexcept;
    void apprendre (const Reglages& reglages) noexcept;

    // Requests and publication (MoteurPartage.cpp).
    void prendreVerrou() const noexcept;
    bool essayerVerrou() const noexcept { return ! verrou.exchange (true, std::memory_order_acquire); }
    void rendreVerrou() const noexcept { verrou.store (false, std::memory_order_release); }
    void appliquerRequetes() noexcept;
    void reprendreRequetes (const Decoupage& ancien, const Profil& estimationPrecedente);
    void publierProfilAppris() noexcept;
    void publierSpectres() noexcept;
    std::vector<double> versPuissances (const Profil& profil) const;

    // The running tracker, whichever it is.
    bool suiviPretActif() const noexcept { return methode == MethodeSuivi::rapide ? suiviRapide.pret() : suiviBruit.pret(); }
    const std::vector<double>& bruitSuiviActif() const noexcept
    {
        return methode == MethodeSuivi::rapide ? suiviRapide.estimation() : suiviBruit.estimation();
    }
    double hausseBouffeeActive() const noexcept { return methode == MethodeSuivi::rapide ? suiviRapide.hausseBouffee() : 1.0; }
    void amorcerSuivi (const std::vector<double>& spectre) noexcept
    {
        if (methode == MethodeSuivi::rapide)
            suiviRapide.amorcerDepuis (spectre);
        else
            suiviBruit.amorcerDepuis (spectre);
    }

    //==============================================================================
    // Framing and the analysis/synthesis buffers.
    Decoupage decoupage;   ///< the framing for the prepared rate
    int32_t nbCanaux = 2;  ///< channels prepared for, 1 or more
    bool prepare = false;  ///< preparer() has run
    FFTReelle fft;
    std::vector<float> fenetre;                                ///< square-root Hann analysis window, N
    std::vector<float> fenetreSynthese;                        ///< 0.5 x window: the overlap-add normalisation folded in
    std::vector<float> trame;                                  ///< one windowed, zero-padded frame, M
    std::array<std::vector<std::complex<float>>, 2> spectres;  ///< per channel, K bins
    std::array<std::vector<float>, 2> entrees;                 ///< per channel: hum-filtered input ring, N (but entreesEnRetard)
    std::array<std::vector<float>, 2> sorties;                 ///< per channel: overlap-add accumulator ring, N
    std::array<std::vector<float>, 2> directs;                 ///< per channel: dry input delay line, N
    int32_t position = 0;                                      ///< next sample's slot in the rings
    int32_t compteurPas = 0;                                   ///< samples since the last frame
    int32_t echantillonsDirects = 0;                           ///< newest samples of `entrees` that no notch touched (up to N): those equal `directs`
    int32_t echantillonsEgaux = 0;                             ///< the same, counted only over calls of the present channel count (up to N)
    uint32_t entreesEnRetard = 0;                              ///< channels whose `entrees` is not kept: `directs` holds it (one bit each)
    int canauxTrame = 1;                                       ///< channels of the current call
    std::vector<double> puissance;                             ///< this frame's power spectrum, mean of the channels
    std::vector<double> bruitCourant;                          ///< the noise in use: tracked and learned, blended

    // The stages.
    Ronflement ronflement;
    SuiviBruit suiviBruit;                                  ///< the tracker when `methode` is minimums
    SuiviRapide suiviRapide;                                ///< the tracker when `methode` is rapide (each sized only while in use)
    MethodeSuivi methode = MethodeSuivi::minimums;          ///< the tracker running
    MethodeSuivi methodeDemandee = MethodeSuivi::minimums;  ///< the one the next preparation installs
    Apprentissage apprentissage;
    RegleGain gains;
    EtageSortie etageSortie;

    // Hindsight (offline only): the analysis sees the input as it comes,
    // the dry signal and the frames' gains wait etageRecul.retard() samples.
    bool recul = false;         ///< running since the last preparation
    bool reculDemande = false;  ///< the next preparation installs it
    Recul etageRecul;
    std::array<std::vector<float>, 2> directsAvance;  ///< per channel: the dry input as it comes, N (silence is judged on it)
    std::vector<float> retardDirect;                  ///< the dry input's wait, both channels interleaved
    int32_t positionRetard = 0;                       ///< next sample's slot in retardDirect
    std::vector<std::vector<double>> bruitsAvenir;    ///< the noise in use of the gain frame and the next ones
    bool reculSuivi = false;                          ///< the frame before was given its gains too
    double poidsRecul = 0.0;                          ///< the tracked noise's weight in the blend then
    bool rampeEnCours = false;                        ///< some ramp or hum weight is moving

    // A stretch of the current call's input: sanitised, and hum-filtered for
    // the analysis path where the notches run; two channels interleaved (x[2 i + c]).
    static constexpr int tailleTroncon = 128;
    std::array<float, 2 * tailleTroncon> propres {};
    std::array<double, 2 * tailleTroncon> filtres {};
    int32_t comptePublication = 0;  ///< frames since the spectra were last published

    //==============================================================================
    // Shared with other threads: guarded by `verrou`.
    mutable std::atomic<bool> verrou { false };

    enum Requete : uint32_t
    {
        requeteOubli = 1,         ///< drop the learned noise
        requeteRestauration = 2,  ///< install `restauration` as the learned noise and seed from it
        requeteAmorce = 4         ///< seed the tracker from `amorce`
    };
    std::atomic<uint32_t> requetes { 0 };  ///< pending requests, one bit each
    std::vector<double> amorce;            ///< seed waiting, engine powers, K
    std::vector<double> restauration;      ///< learned noise waiting, engine powers, K
    float restaurationSecondes = 0.0f;     ///< its learned seconds

    std::vector<float> profilAppris;  ///< published learned profile, densities
    double profilApprisPasHz = 0.0;
    float profilApprisSecondes = 0.0f;
    bool profilApprisPresent = false;
    std::vector<float> bruitUtilise;  ///< published noise in use, densities
    std::vector<float> bruitSuivi;    ///< published tracked noise, densities
    double pasHzPublie = 0.0;
    bool spectresPublies = false, suiviPret = false;
};

}  // namespace debruiteur

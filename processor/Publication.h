#pragma once

#include "engine/Niveaux.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What the processor publishes from the audio thread for the window and the
    measurement thread: the sample rings, the 10 ms level histories and the
    link's accumulators. Written by the audio thread alone, through the
    functions below, without locks; readers tolerate an entry being written
    as they read it. */
struct Publication
{
    Publication() noexcept;

    static constexpr int tailleAnneau = 8192;
    static constexpr int masqueAnneau = tailleAnneau - 1;
    static constexpr int tailleHistorique = 1024;
    static constexpr int masqueHistorique = tailleHistorique - 1;
    static constexpr float niveauNulDb = (float) debruiteur::rienMesureDb;  ///< a level where nothing was measured
    static constexpr float seuilSignal = 1e-4f;                             ///< input peak above which the track counts as playing

    // The link's accumulators, taken by the measurement thread with an exchange against 0.
    std::atomic<double> dernierSignalMs { 0.0 };
    std::atomic<float> creteEntree { 0.0f };
    std::atomic<float> reductionCrete { 0.0f };
    std::atomic<double> energieAvant { 0.0 };
    std::atomic<double> energieApres { 0.0 };
    std::atomic<int64_t> nbEchantillons { 0 };

    // The window's waveform: the sample written at count p sits in slot p & masqueAnneau.
    std::array<std::atomic<float>, tailleAnneau> anneauAvant;
    std::array<std::atomic<float>, tailleAnneau> anneauApres;
    std::atomic<int32_t> positionAnneau { 0 };

    // One entry per 10 ms window, the newest at (nbHistorique - 1) & masqueHistorique.
    std::array<std::atomic<float>, tailleHistorique> historiqueAvantDb;
    std::array<std::atomic<float>, tailleHistorique> historiqueApresDb;
    std::array<std::atomic<float>, tailleHistorique> historiqueBruitDb;
    std::atomic<int32_t> nbHistorique { 0 };

    //==============================================================================
    // The writer's side, on the audio thread (or where it stands for it).

    /** The 10 ms metering window for the rate; the window being filled is
        dropped, the rings, histories and accumulators carry on. */
    void preparer (double sampleRate) noexcept;

    /** A block's input peak (linear); `maintenantMs` is asked for the time
        when that peak says the track plays. */
    void publierEntree (float crete, double (*maintenantMs)()) noexcept;

    /** A block's publication: ouvrirBloc(), then publierMorceau() for each
        chunk the engine ran, in order, then fermerBloc(). */
    void ouvrirBloc() noexcept;

    /** One chunk of the engine's mono "before" and "after" signals (n
        samples) into the rings and the level histories, with the engine's
        noise level and last reduction as they stand after that chunk. */
    void publierMorceau (const float* avant, const float* apres, int n, float bruitDb, float reductionDb) noexcept;

    /** The block's energies, reduction peak and sample count (n) into the
        link's accumulators, unless an energy is not finite. */
    void fermerBloc (int n) noexcept;

private:
    // The metering window being filled.
    int32_t longueurFenetre = 480;
    int32_t compteFenetre = 0;
    double sommeAvant = 0.0, sommeApres = 0.0;

    // The block being published.
    int32_t positionBloc = 0;
    double totalAvant = 0.0, totalApres = 0.0;
    float reductionBloc = 0.0f;
};

#pragma once

#include "engine/Niveaux.h"

#include <array>
#include <atomic>
#include <cstdint>

/** What the processor publishes from the audio thread for the window and the
    measurement thread: the sample rings, the 10 ms level histories and the
    link's accumulators. Written by the audio thread alone, without locks;
    readers tolerate an entry being written as they read it. */
struct Publication
{
    Publication() noexcept;

    static constexpr int tailleAnneau = 8192;
    static constexpr int masqueAnneau = tailleAnneau - 1;
    static constexpr int tailleHistorique = 1024;
    static constexpr int masqueHistorique = tailleHistorique - 1;
    static constexpr float niveauNulDb = (float) debruiteur::rienMesureDb;  ///< a level where nothing was measured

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
};

inline Publication::Publication() noexcept
{
    for (auto& v : anneauAvant) v.store (0.0f);
    for (auto& v : anneauApres) v.store (0.0f);
    for (auto& v : historiqueAvantDb) v.store (niveauNulDb);
    for (auto& v : historiqueApresDb) v.store (niveauNulDb);
    for (auto& v : historiqueBruitDb) v.store (niveauNulDb);
}

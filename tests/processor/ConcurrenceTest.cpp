// The audio thread against the other threads that touch the engine: seeding,
// restoring and dropping profiles, copying the published spectra, saving and
// loading the state. Meant to be run under ThreadSanitizer as well.

#include "tests/Banc.h"
#include "tests/Signaux.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (Concurrence, AudioPendantLesAutresFils)
{
    essai::Banc b (48000.0, 2, 256);
    auto& p = *b.processeur;
    b.garderLesAccumulateurs();
    b.regler ("ronflement", 1.0f);

    const auto bruit = essai::bruitBlanc (48000, -40.0, 21);
    std::atomic<bool> fini { false };
    std::atomic<long> blocs { 0 };
    std::atomic<bool> sortieFinie { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> tampon (2, 256);
        juce::MidiBuffer midi;
        size_t lu = 0;
        while (! fini.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    tampon.setSample (c, i, bruit[(lu + (size_t) i) % bruit.size()]);
            lu += 256;

            p.processBlock (tampon, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (tampon.getSample (c, i)))
                        sortieFinie = false;
            ++blocs;
        }
    });

    debruiteur::Profil profil { 48000.0 / 2048, std::vector<float> (1025, 1e-9f), 2.0f };
    juce::MemoryBlock etat;
    p.getStateInformation (etat);

    std::thread autre ([&] {
        for (int tour = 0; tour < 300; ++tour)
        {
            switch (tour % 5)
            {
                case 0: essai::moteur (p).amorcer (profil); break;
                case 1: essai::moteur (p).restaurer (profil); break;
                case 2: essai::moteur (p).oublier(); break;
                case 3:
                {
                    debruiteur::Moteur::SpectresBruit copie;
                    essai::moteur (p).copierSpectres (copie);
                    break;
                }
                default:
                {
                    juce::MemoryBlock m;
                    p.getStateInformation (m);
                    p.setStateInformation (etat.getData(), (int) etat.getSize());
                    break;
                }
            }
            std::this_thread::yield();
        }
    });

    autre.join();
    while (blocs.load() < 400)
        std::this_thread::yield();
    fini = true;
    audio.join();

    EXPECT_TRUE (sortieFinie.load());
    EXPECT_GT (essai::publication (p).nbEchantillons.load(), 0);
}

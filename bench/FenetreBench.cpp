// Cost of one editor tick during playback: the 33 ms update (new spectra,
// parameters, noise curve, buttons) plus the paints it triggers, rendered by
// JUCE's software renderer into the window's image, 980 x 624. The 33 ms of
// audio between two ticks are processed outside the timing.

#include "bench/PairLogiciel.h"
#include "tests/SignalVoix.h"
#include "cli/HoteHorsLigne.h"
#include "editor/DebruiteurEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
    constexpr double frequence = 48000.0;
    constexpr int parTic = 1584;  // 33 ms of audio

    void ticFenetre (benchmark::State& etat)
    {
        // A noisy voice with hum, as the window shows it in use.
        static const auto entree = [] {
            banc::SignalVoix voix;
            auto x = voix.voix();
            const auto b = banc::bruit (banc::Couleur::blanc, x.size(), frequence, 5u);
            const auto r = banc::ronflement (x.size(), frequence, 50.0, 4, -50.0);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += 0.003f * b[i] + r[i];
            return x;
        }();

        DebruiteurProcessor processeur;
        velourin::HoteHorsLigne hote (processeur);
        hote.preparer (1, frequence, 512);
        hote.regler ("ronflement", 1.0f);

        std::unique_ptr<juce::AudioProcessorEditor> editeur (processeur.createEditor());
        auto& fenetre = dynamic_cast<DebruiteurEditor&> (*editeur);
        fenetre.stopTimer();  // the benchmark drives the ticks
        banc::FenetreLogicielle ecran;
        ecran.setBounds (fenetre.getLocalBounds());
        ecran.addAndMakeVisible (fenetre);
        ecran.addToDesktop (0);
        ecran.setVisible (true);
        auto* pair = ecran.getPeer();

        juce::AudioBuffer<float> tampon (1, parTic);
        juce::MidiBuffer midi;
        size_t lu = 0;
        auto jouer = [&] {
            for (int i = 0; i < parTic; ++i, ++lu)
                tampon.setSample (0, i, entree[lu % entree.size()]);
            processeur.processBlock (tampon, midi);
        };

        // Past the tracker's warm-up, with the display's averages filled.
        for (int i = 0; i < 60; ++i)
        {
            jouer();
            fenetre.timerCallback();
            pair->performAnyPendingRepaintsNow();
        }

        for (auto _ : etat)
        {
            etat.PauseTiming();
            jouer();
            etat.ResumeTiming();
            fenetre.timerCallback();
            pair->performAnyPendingRepaintsNow();
        }
        ecran.removeChildComponent (&fenetre);
    }
}

BENCHMARK (ticFenetre)->Name ("Fenetre/tic/980x624")->Unit (benchmark::kMillisecond)->UseRealTime();

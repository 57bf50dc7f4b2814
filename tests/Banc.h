#pragma once

// A small host for the tests: a processor prepared at a rate and layout, with
// parameters set as a host would, and helpers to run audio through it.

#include "processor/DebruiteurProcessor.h"
#include "tests/ProcesseurEssai.h"
#include "cli/HoteHorsLigne.h"

#include <memory>
#include <vector>

namespace essai
{
    struct Banc
    {
        std::unique_ptr<DebruiteurProcessor> processeur = std::make_unique<DebruiteurProcessor>();
        velourin::HoteHorsLigne hote { *processeur };

        Banc (double frequence = 48000.0, int nbCanaux = 2, int tailleBloc = 512)
        {
            hote.preparer (nbCanaux, frequence, tailleBloc);
        }

        void regler (const char* id, float valeur) { hote.regler (id, valeur); }

        /** The measurement thread takes the link accumulators every 300 ms;
            a test that reads them stops it first. */
        void garderLesAccumulateurs() { essai::filMesures (*processeur).stopThread (2000); }

        /** Runs the channels through processBlock in blocks of the given size, in place. */
        void traiter (std::vector<std::vector<float>>& canaux, int tailleBloc, bool contourne = false)
        {
            const int nb = (int) canaux.size();
            const int longueur = (int) canaux[0].size();
            juce::MidiBuffer midi;

            for (int debut = 0; debut < longueur; debut += tailleBloc)
            {
                const int n = std::min (tailleBloc, longueur - debut);
                std::vector<float*> pointeurs;
                for (auto& c : canaux)
                    pointeurs.push_back (c.data() + debut);
                juce::AudioBuffer<float> tampon (pointeurs.data(), nb, n);
                if (contourne)
                    processeur->processBlockBypassed (tampon, midi);
                else
                    processeur->processBlock (tampon, midi);
            }
        }

        /** Mono convenience: returns the processed copy. */
        std::vector<float> traiterMono (std::vector<float> x, int tailleBloc = 512)
        {
            std::vector<std::vector<float>> c { std::move (x) };
            traiter (c, tailleBloc);
            return c[0];
        }
    };
}

#pragma once

// The real editor on a prepared processor, with helpers to play sound
// through it, run the editor's ticks and render it as a person sees it.

#include "tests/Banc.h"
#include "tests/Signaux.h"
#include "editor/Bouton.h"
#include "editor/BoutonApprendre.h"
#include "editor/BoutonAuto.h"
#include "editor/DebruiteurEditor.h"
#include "editor/Ecran.h"
#include "editor/Interrupteur.h"
#include "editor/Selecteur.h"
#include "look/Fond.h"
#include "look/Suivi.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace essai
{
    /** A noisy voice: speech-like bursts with pauses, white noise at -50 dBFS
        and 50 Hz hum with two harmonics, mono. */
    inline std::vector<float> voixBruitee (double taux, double secondes, unsigned graine = 3)
    {
        const int n = (int) (taux * secondes);
        auto x = voix (taux, n, 0.5, [] (double t) { return std::fmod (t, 1.6) < 1.0; });
        ajouter (x, bruitBlanc (n, -50.0, graine));
        for (int h = 1; h <= 3; ++h)
            ajouter (x, sinus (50.0 * h, taux, n, 0.01 / h));
        return x;
    }

    struct Fenetre
    {
        Banc banc;
        std::unique_ptr<DebruiteurEditor> editeur;

        explicit Fenetre (double frequence = 48000.0)
            : banc (frequence, 1, 512),
              editeur (dynamic_cast<DebruiteurEditor*> (banc.processeur->createEditor()))
        {
        }

        DebruiteurProcessor& processeur() { return *banc.processeur; }
        DebruiteurEditor& e() { return *editeur; }

        /** Plays x through the processor in 512-sample blocks, one editor tick per 33 ms of audio. */
        void jouer (const std::vector<float>& x, bool avecTics = true)
        {
            const int parTic = (int) (processeur().getSampleRate() * 0.033);
            for (size_t debut = 0; debut < x.size(); debut += (size_t) parTic)
            {
                std::vector<float> morceau (x.begin() + (long) debut, x.begin() + (long) std::min (x.size(), debut + (size_t) parTic));
                banc.traiterMono (morceau);
                if (avecTics)
                    e().timerCallback();
            }
        }

        void tics (int n)
        {
            for (int i = 0; i < n; ++i)
                e().timerCallback();
        }

        juce::Image rendu (float echelle = 1.0f)
        {
            return e().createComponentSnapshot (e().getLocalBounds(), true, echelle);
        }

        /** x (editor coordinates) of a frequency on the spectrum plot. */
        float xFrequence (float hz) { return (float) e().ecran->getX() + e().ecran->xFrequence (hz); }
    };

    /** Colour distance: the largest difference of the three channels. */
    inline int ecart (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()) });
    }

    /** c drawn over `dessous` (opaque result). */
    inline juce::Colour sur (juce::Colour c, juce::Colour dessous) { return dessous.overlaidWith (c); }

    /** A click (press and release) at a point of a component, as the mouse would give it. */
    inline void cliquer (juce::Component& c, juce::Point<float> p)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto maintenant = juce::Time::getCurrentTime();
        juce::MouseEvent e (source, p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, maintenant, p, maintenant, 1, false);
        c.mouseDown (e);
        c.mouseUp (e);
    }

    inline float parametre (DebruiteurProcessor& p, const char* id)
    {
        return essai::parametres (p).getRawParameterValue (id)->load();
    }
}

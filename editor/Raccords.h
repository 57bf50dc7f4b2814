#pragma once

// What the editor reads of the Auto controller and of the link member, in one
// place: the window depends on these few calls only.

#include "processor/DebruiteurProcessor.h"

namespace raccords
{
    /** The Auto controller's states, as the editor shows them. */
    enum EtatAuto : int { repos = 0, ecoute = 1, calcul = 2, applique = 3, echec = 4 };

    inline int etatAuto (const DebruiteurProcessor& p) { return (int) p.reglageAuto.etat(); }
    inline float progressionAuto (const DebruiteurProcessor& p) { return p.reglageAuto.progression(); }
    inline juce::String messageAuto (const DebruiteurProcessor& p) { return p.reglageAuto.message(); }
    inline void cliquerAuto (DebruiteurProcessor& p) { p.reglageAuto.cliquer (p.parametres); }
    inline bool estRelie (const DebruiteurProcessor& p) { return p.membre.estRelie(); }
}

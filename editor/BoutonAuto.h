#pragma once

#include "editor/DebruiteurEditor.h"
#include "editor/Survolable.h"

#include <functional>

/** AUTO: starts, stops or undoes the automatic setting; shows the countdown
    and the capture's progress while it listens. */
class DebruiteurEditor::BoutonAuto : public Survolable
{
public:
    explicit BoutonAuto (Raccords&);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Reads the controller's state and progress and repaints what changed. */
    void majEtat();

    /** The label for a state and capture progress. */
    static juce::String libellePour (int etat, float progression);

    std::function<void()> surClic;

    const juce::String& libelleAffiche() const noexcept { return libelle; }

private:
    Raccords& raccords;
    juce::String libelle;
    int etatAffiche = 0;
    float progressionAffichee = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (BoutonAuto)
};

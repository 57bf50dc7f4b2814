#pragma once

#include "editor/DebruiteurEditor.h"

/** LEARN: toggles the "apprendre" parameter; shows the seconds captured while
    learning, then the seconds of noise learned. */
class DebruiteurEditor::BoutonApprendre : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit BoutonApprendre (Raccords&);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    /** From the editor's timer: the seconds to show. */
    void actualiser();

    bool estEnCours() const noexcept { return enCours; }
    float secondesAffichees() const noexcept { return secondes; }

private:
    Raccords& raccords;
    juce::ParameterAttachment attache;
    bool enCours = false;
    bool survole = false;
    float secondes = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (BoutonApprendre)
};

#pragma once

#include "editor/DebruiteurEditor.h"
#include "editor/Survolable.h"

/** LEARN: toggles the "apprendre" parameter; shows the seconds captured while
    learning, then the seconds of noise learned. */
class DebruiteurEditor::BoutonApprendre : public Survolable
{
public:
    explicit BoutonApprendre (Raccords&);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** From the editor's timer: the seconds to show. */
    void actualiser();

    bool estEnCours() const noexcept { return enCours; }
    float secondesAffichees() const noexcept { return secondes; }

private:
    Raccords& raccords;
    juce::ParameterAttachment attache;
    bool enCours = false;
    float secondes = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (BoutonApprendre)
};

#pragma once

#include "editor/DebruiteurEditor.h"
#include "editor/Survolable.h"

/** An on/off switch for a boolean parameter: title, a face with a dot and the
    state text, a sub-label that lights up when on. */
class DebruiteurEditor::Interrupteur : public Survolable
{
public:
    Interrupteur (juce::RangedAudioParameter& parametre, const juce::String& titre, const char* sousTitre);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    bool estActif() const noexcept { return actif; }
    const juce::String& titreAffiche() const noexcept { return titre; }

private:
    juce::ParameterAttachment attache;
    juce::String titre, sousTitre;
    bool actif = false;

    JUCE_DECLARE_NON_COPYABLE (Interrupteur)
};

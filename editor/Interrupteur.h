#pragma once

#include "editor/DebruiteurEditor.h"

/** An on/off switch for a boolean parameter: title, a face with a dot and the
    state text, a sub-label that lights up when on. */
class DebruiteurEditor::Interrupteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    Interrupteur (juce::RangedAudioParameter& parametre, const juce::String& titre, const char* sousTitre);

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

    bool estActif() const noexcept { return actif; }
    const juce::String& titreAffiche() const noexcept { return titre; }

private:
    juce::ParameterAttachment attache;
    juce::String titre, sousTitre;
    bool actif = false;
    bool survole = false;

    JUCE_DECLARE_NON_COPYABLE (Interrupteur)
};

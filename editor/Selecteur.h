#pragma once

#include "editor/DebruiteurEditor.h"

/** A row of segments for a choice parameter (HUM). */
class DebruiteurEditor::Selecteur : public juce::Component, public juce::SettableTooltipClient
{
public:
    Selecteur (juce::RangedAudioParameter& parametre, const juce::String& titre, juce::StringArray choix, const char* sousTitre);

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    int choixActuel() const noexcept { return choix; }
    const juce::String& titreAffiche() const noexcept { return titre; }
    const juce::StringArray& libellesAffiches() const noexcept { return libelles; }

private:
    /** The segment under a point of the band 22 <= y < 54, or -1. */
    int segmentA (juce::Point<float> p) const;

    juce::ParameterAttachment attache;
    juce::String titre;
    juce::StringArray libelles;
    juce::String sousTitre;
    int choix = 0;
    int survol = -1;

    JUCE_DECLARE_NON_COPYABLE (Selecteur)
};

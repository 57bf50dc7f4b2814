#pragma once

#include "editor/DebruiteurEditor.h"
#include "look/SansDessin.h"

#include <functional>

struct DescriptionParametre;

/** A rotary knob for a continuous or integer parameter. An inner slider,
    drawn by SansDessin, handles the mouse and the value; the knob paints
    everything itself. */
class DebruiteurEditor::Bouton : public juce::Component, public juce::SettableTooltipClient
{
public:
    /** vert: value arc in the accent green; neutre: a quieter arc (OUTPUT). */
    enum Couleur
    {
        vert = 0,
        neutre = 1
    };

    /** Titled and bounded as the parameter's row of the table says. */
    Bouton (juce::AudioProcessorValueTreeState& parametres, const DescriptionParametre& parametre,
            bool grand, Couleur couleur, std::function<juce::String (double)> texteValeur, const char* sousTitre);
    ~Bouton() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The inner slider takes the mouse over the knob itself: it carries the
        same tip, so the tip shows wherever the pointer is on the control. */
    void setTooltip (const juce::String& texte) override;

    /** Dimmed when the parameter has no effect (HARMONICS while HUM is Off); still operable. */
    void attenuer (bool oui);
    bool estAttenue() const noexcept { return attenue; }

    /** Words in place of the numbers at the ends of the arc (DRY, WET). */
    void nommerBornes (const juce::String& basse, const juce::String& haute);

    /** The value as the knob prints it. */
    juce::String texteAffiche() const;
    const juce::String& titreAffiche() const noexcept { return titre; }
    const juce::String& borneBasseAffichee() const noexcept { return texteMin; }
    const juce::String& borneHauteAffichee() const noexcept { return texteMax; }

    juce::Slider slider;

private:
    juce::SharedResourcePointer<SansDessin> sansDessin;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attache;
    juce::String titre, texteMin, texteMax, sousTitre;
    bool grand;
    bool attenue = false;
    Couleur couleur;
    std::function<juce::String (double)> texteValeur;

    JUCE_DECLARE_NON_COPYABLE (Bouton)
};

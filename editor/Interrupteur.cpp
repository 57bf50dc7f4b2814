#include "editor/Interrupteur.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Texte.h"

namespace
{
    /** The face reacts to the mouse; the title and the sub-label do not. */
    bool surLaFace (const juce::Component& c, juce::Point<int> p)
    {
        return p.x >= 0 && p.x < c.getWidth() && p.y >= 22 && p.y < 54;
    }
}

DebruiteurEditor::Interrupteur::Interrupteur (juce::RangedAudioParameter& parametre, const juce::String& t, const char* sous)
    : attache (parametre, [this] (float v) { actif = v > 0.5f; repaint(); }),
      titre (t), sousTitre (utf8 (sous))
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DebruiteurEditor::Interrupteur::mouseUp (const juce::MouseEvent& e)
{
    // The release point decides: a press dragged off the face before release changes nothing.
    if (surLaFace (*this, e.getPosition()))
        attache.setValueAsCompleteGesture (actif ? 0.0f : 1.0f);
}

void DebruiteurEditor::Interrupteur::paint (juce::Graphics& g)
{
    const auto& P = palette();
    const float w = (float) getWidth();

    g.setColour (P[5]);
    g.setFont (espacee (police (11.5f, true)));
    g.drawText (titre, juce::Rectangle<float> (0, 0, w, juce::jmin ((float) getHeight(), 16.0f)), juce::Justification::centred, true);

    g.setColour (survole ? P[4] : P[1]);
    g.fillRoundedRectangle (0, 22, w, 32, 7);
    g.setColour (actif ? P[26].withAlpha ((juce::uint8) 0xcc) : P[3]);
    g.drawRoundedRectangle (0.5f, 22.5f, juce::jmax (w - 1.0f, 0.0f), 31, 7, 1);

    if (actif)
    {
        g.setColour (P[33].withAlpha ((juce::uint8) 0x40));
        g.fillEllipse (9, 29, 18, 18);
    }
    g.setColour (actif ? P[33] : P[35]);
    g.fillEllipse (13.5f, 33.5f, 9, 9);

    g.setColour (actif ? P[5] : P[6]);
    g.setFont (police (12, true));
    g.drawText (actif ? juce::String ("En service") : utf8 ("Éteint"),
                juce::Rectangle<float> (31, 22, juce::jmax (w - 31.0f, 0.0f), 32), juce::Justification::centredLeft, true);

    g.setColour (actif ? P[29] : P[7]);
    g.setFont (police (10.5f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (-14, 58, w + 28, 13), juce::Justification::centred, true);
}

#include "editor/Selecteur.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Texte.h"

DebruiteurEditor::Selecteur::Selecteur (juce::RangedAudioParameter& parametre, const juce::String& t, juce::StringArray c, const char* sous)
    : attache (parametre, [this] (float v) { choix = juce::jlimit (0, juce::jmax (0, libelles.size() - 1), juce::roundToInt (v)); repaint(); }),
      titre (t), libelles (std::move (c)), sousTitre (utf8 (sous))
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

int DebruiteurEditor::Selecteur::segmentA (juce::Point<float> p) const
{
    const int n = libelles.size();
    if (n == 0 || p.y < 22.0f || p.y >= 54.0f)
        return -1;
    // At a width of 248 with three labels, e is 80: x = 84 falls in segment 1, since each segment
    // includes its left edge and excludes its right, and x = 2 is in the margin, giving -1.
    const float e = ((float) getWidth() - 8.0f) / (float) n;
    for (int i = 0; i < n; ++i)
        if (p.x >= 4.0f + (float) i * e && p.x < 4.0f + (float) (i + 1) * e)
            return i;
    return -1;
}

void DebruiteurEditor::Selecteur::mouseMove (const juce::MouseEvent& e)
{
    const int s = segmentA (e.position);
    if (s != survol)
    {
        survol = s;
        repaint();
    }
}

void DebruiteurEditor::Selecteur::mouseExit (const juce::MouseEvent&)
{
    survol = -1;
    repaint();
}

void DebruiteurEditor::Selecteur::mouseDown (const juce::MouseEvent& e)
{
    const int s = segmentA (e.position);
    // Sends the index as the parameter's own value, not as a 0..1 position.
    if (s >= 0)
        attache.setValueAsCompleteGesture ((float) s);
}

void DebruiteurEditor::Selecteur::paint (juce::Graphics& g)
{
    const auto& P = palette();
    const float w = (float) getWidth();
    const int n = libelles.size();
    const float e = n > 0 ? (w - 8.0f) / (float) n : 0.0f;

    g.setColour (P[5]);
    g.setFont (espacee (police (11.5f, true)));
    g.drawText (titre, juce::Rectangle<float> (0, 0, w, juce::jmin ((float) getHeight(), 16.0f)), juce::Justification::centred, true);

    g.setColour (P[1]);
    g.fillRoundedRectangle (4, 22, w - 8, 32, 7);

    g.setFont (espacee (police (11, true)));
    for (int i = 0; i < n; ++i)
    {
        const float x = 4.0f + (float) i * e;
        const juce::Rectangle<float> pastille (x + 2.0f, 24.0f, juce::jmax (e - 4.0f, 0.0f), 28.0f);
        juce::Colour texte = P[6];
        // Tested before the hover, so the chosen segment keeps its gradient under the mouse.
        if (i == choix)
        {
            g.setGradientFill (juce::ColourGradient (debruiteur::accentClair, x, 22, debruiteur::accentFonce, x + e, 54, false));
            g.fillRoundedRectangle (pastille, 5.5f);
            texte = debruiteur::texteSurVert;
        }
        else if (i == survol)
        {
            g.setColour (P[4].withAlpha ((juce::uint8) 0xb2));
            g.fillRoundedRectangle (pastille, 5.5f);
            texte = P[5];
        }
        g.setColour (texte);
        g.drawText (libelles[i].toUpperCase(), juce::Rectangle<float> (x, 22, e, 32), juce::Justification::centred, true);
    }

    g.setColour (P[3]);
    g.drawRoundedRectangle (4.5f, 22.5f, juce::jmax (w - 9.0f, 0.0f), 31, 7, 1);

    // Index 0 leaves the sub-label dim; a later choice lights it.
    g.setColour (choix > 0 ? P[29] : P[7]);
    g.setFont (police (10.5f, false));
    g.drawText (sousTitre, juce::Rectangle<float> (-2, 58, w + 4, 13), juce::Justification::centred, true);
}

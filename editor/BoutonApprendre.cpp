#include "editor/BoutonApprendre.h"
#include "editor/Libelles.h"
#include "editor/Pulsation.h"
#include "editor/Raccords.h"
#include "look/Texte.h"
#include "look/Palettes.h"
#include "look/Polices.h"

#include <cmath>

DebruiteurEditor::BoutonApprendre::BoutonApprendre (Raccords& r)
    : raccords (r),
      attache (*r.parametres().getParameter (libelles::rangee ("apprendre").id), [this] (float v) { enCours = v > 0.5f; repaint(); })
{
    attache.sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void DebruiteurEditor::BoutonApprendre::mouseUp (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Tests where the mouse is released, not where it was pressed. The 32 px band drawn as the
    // button counts; the title above and the caption below do not.
    if (p.x >= 0 && p.x < getWidth() && p.y >= 22 && p.y < 54)
        attache.setValueAsCompleteGesture (enCours ? 0.0f : 1.0f);
}

void DebruiteurEditor::BoutonApprendre::actualiser()
{
    if (enCours)
    {
        // The count rises while audio flows, and the button pulses: repaint every tick.
        secondes = raccords.secondesApprises();
        repaint();
        return;
    }

    const float appris = raccords.secondesDuProfilAppris();
    if (std::abs (appris - secondes) > 0.01f)
    {
        secondes = appris;
        repaint();
    }
}

void DebruiteurEditor::BoutonApprendre::paint (juce::Graphics& g)
{
    const auto& P = palette();
    const float W = (float) getWidth();
    const float pulse = enCours ? pulsation::maintenant() : 0.0f;

    g.setColour (P[5]);
    g.setFont (espacee (police (11.5f, true)));
    g.drawText (libelles::titre (libelles::rangee ("apprendre")), juce::Rectangle<float> (0, 0, W, juce::jmin ((float) getHeight(), 16.0f)), juce::Justification::centred, true);

    const juce::Rectangle<float> contour (0.5f, 22.5f, juce::jmax (W - 1.0f, 0.0f), 31.0f);
    if (enCours)
    {
        g.setGradientFill (juce::ColourGradient (debruiteur::accentVif, 0, 22, debruiteur::accentNuit, W, 54, false));
        g.fillRoundedRectangle (0, 22, W, 32, 7);
        g.setColour (debruiteur::accentClair.withAlpha (pulsation::alpha (0.4f * pulse + 0.5f)));
        g.drawRoundedRectangle (contour, 7, 1.2f);
        g.setColour (debruiteur::accentClair.withAlpha (pulsation::alpha (0.3f * pulse + 0.2f)));
        g.fillEllipse (9, 29, 18, 18);
    }
    else
    {
        g.setColour (survole ? P[4] : P[1]);
        g.fillRoundedRectangle (0, 22, W, 32, 7);
        g.setColour (P[3]);
        g.drawRoundedRectangle (contour, 7, 1.0f);
    }

    g.setColour (enCours ? debruiteur::accentClair : (secondes > 0.0f ? P[33].withAlpha ((juce::uint8) 0xb2) : P[35]));
    g.fillEllipse (13.5f, 33.5f, 9, 9);

    g.setFont (police (12, true));
    g.setColour (enCours ? P[32] : P[5]);
    g.drawText (enCours ? utf8 ("Apprend… ") + debruiteur::avecVirgule (juce::jmax (secondes, 0.0f), 1) + " s"
                        : juce::String ("Apprendre"),
                juce::Rectangle<float> (31, 22, juce::jmax (W - 31.0f, 0.0f), 32), juce::Justification::centredLeft, true);

    g.setFont (police (10.5f, false));
    juce::String sous;
    if (enCours)
    {
        g.setColour (P[29]);
        sous = "reclique pour garder ce bruit";
    }
    else if (secondes > 0.0f)
    {
        g.setColour (P[30]);
        sous = "bruit appris : " + debruiteur::avecVirgule (secondes, 1) + " s";
    }
    else
    {
        g.setColour (P[7]);
        sous = "sur un passage sans voix";
    }
    g.drawText (sous, juce::Rectangle<float> (-14, 58, W + 28, 13), juce::Justification::centred, true);
}

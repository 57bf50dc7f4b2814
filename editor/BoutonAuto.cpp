#include "editor/BoutonAuto.h"
#include "editor/Pulsation.h"
#include "editor/Raccords.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Texte.h"

#include <cmath>

namespace
{
    using Etat = kestrom::autoreglage::Auto::Etat;

    bool est (int etat, Etat e) noexcept { return etat == (int) e; }
}

DebruiteurEditor::BoutonAuto::BoutonAuto (Raccords& r) : raccords (r)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::String DebruiteurEditor::BoutonAuto::libellePour (int etat, float p)
{
    switch ((Etat) etat)
    {
        case Etat::applique: return "ANNULER L'AUTO";
        case Etat::calcul: return utf8 ("CALCUL…");
        case Etat::ecoute:
        {
            const int n = (int) std::ceil ((1.0f - p) * 6.0f);
            if (n < 1)
                return utf8 ("CALCUL…");
            if (p <= 0.0f)
                return utf8 ("LANCE LA LECTURE…");
            return utf8 ("ÉCOUTE… ") + juce::String (n) + " s";
        }
        case Etat::repos:
        case Etat::echec:
            break;
    }
    return "AUTO";
}

void DebruiteurEditor::BoutonAuto::majEtat()
{
    const int s = (int) raccords.etatAuto();
    const float p = raccords.progressionAuto();
    const auto nouveau = libellePour (s, p);

    const bool changement = nouveau != libelle || s != etatAffiche || std::abs (p - progressionAffichee) > 0.004f
                            || est (s, Etat::ecoute) || est (s, Etat::calcul);  // the pulse animates at the timer's rate
    libelle = nouveau;
    etatAffiche = s;
    progressionAffichee = p;
    if (changement)
        repaint();
}

void DebruiteurEditor::BoutonAuto::mouseUp (const juce::MouseEvent& e)
{
    if (! getLocalBounds().contains (e.getPosition()))
        return;
    raccords.cliquerAuto();
    majEtat();
    if (surClic)
        surClic();
}

void DebruiteurEditor::BoutonAuto::paint (juce::Graphics& g)
{
    const auto& P = palette();
    const float W = (float) getWidth(), H = (float) getHeight();
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (W - 1.0f, 0.0f), juce::jmax (H - 1.0f, 0.0f));
    const int s = etatAffiche;
    const bool enMarche = est (s, Etat::ecoute) || est (s, Etat::calcul);
    const float pulse = enMarche ? pulsation::maintenant() : 0.0f;

    if (est (s, Etat::applique))
    {
        g.setGradientFill (juce::ColourGradient (debruiteur::accentClair, 0.5f, 0.5f, debruiteur::accentFonce, W - 0.5f, H - 0.5f, false));
        g.fillRoundedRectangle (r, 7);
        if (survole)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
            g.fillRoundedRectangle (r, 7);
        }
    }
    else
    {
        g.setColour (survole ? P[4] : P[1]);
        g.fillRoundedRectangle (r, 7);
        if (est (s, Etat::echec))
            g.setColour (P[14].withAlpha ((juce::uint8) 0xcc));
        else
            g.setColour (P[26].withAlpha (pulsation::alpha (enMarche ? 0.4f * pulse + 0.55f : 0.7f)));
        g.drawRoundedRectangle (r, 7, 1);
    }

    const juce::Point<float> centre (18.5f, H / 2.0f);
    if (enMarche)
    {
        g.setColour (P[33].withAlpha (pulsation::alpha (0.25f * pulse + 0.15f)));
        g.fillEllipse (juce::Rectangle<float> (18, 18).withCentre (centre));
    }
    g.setColour (est (s, Etat::applique) ? debruiteur::texteSurVert
                                         : (enMarche ? P[33].interpolatedWith (P[34], pulse) : P[35]));
    g.fillEllipse (juce::Rectangle<float> (9, 9).withCentre (centre));

    g.setColour (est (s, Etat::applique) ? debruiteur::texteSurVert : P[5]);
    g.setFont (espacee (police (11.5f, true)));
    g.drawFittedText (libelle, { 34, 0, juce::jmax (getWidth() - 43, 0), getHeight() - 1 }, juce::Justification::centred, 1, 0.8f);

    if (est (s, Etat::ecoute))
    {
        const float largeur = W - 45.0f;
        g.setColour (P[3]);
        g.fillRoundedRectangle (34.5f, H - 6.5f, largeur, 2.5f, 1.2f);
        g.setColour (P[26]);
        g.fillRoundedRectangle (34.5f, H - 6.5f, juce::jlimit (0.0f, 1.0f, progressionAffichee) * largeur, 2.5f, 1.2f);
    }
}

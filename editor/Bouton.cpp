#include "editor/Bouton.h"
#include "editor/Libelles.h"
#include "look/Palettes.h"
#include "look/Polices.h"
#include "look/Texte.h"

#include <cmath>

namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float debutCourse = -0.75f * pi, finCourse = 0.75f * pi;

    /** The dimensions of one knob size. */
    struct Gabarit
    {
        float centreY, rayonCorps, rayonArc, tailleTitre, hauteurTitre, epaisseurArc;
        int nbIntervalles;
        float graduationDebut, graduationMajeure, graduationMineure, decalageBornes, tailleBornes;
        int nbStries;
        // degradeDe and degradeA are absolute heights equal to centreY minus and plus rayonCorps
        // (104 - 44 = 60 and 104 + 44 = 148 on the big knob), so a change to the centre or the
        // radius must be carried over to them.
        float degradeDe, degradeA, ombreAiguille, epaisseurAiguille, tailleValeur, valeurY, valeurHauteur;
        int cote;
        double glissement;
    };

    // Values match the fields by position: a field added or moved in Gabarit needs the same change
    // in both tables.
    constexpr Gabarit gabaritGrand { 104, 44, 58, 15, 20, 7, 20, 9, 16, 13, 20, 11, 72, 60, 148, 3.6f, 3.2f, 21, 178, 24, 126, 320 };
    constexpr Gabarit gabaritPetit { 58, 20, 28, 11.5f, 16, 4.5f, 10, 6, 11, 9, 13, 9.5f, 40, 38, 78, 2.6f, 2.4f, 12.5f, 96.5f, 15, 66, 240 };

    const Gabarit& gabarit (bool grand) { return grand ? gabaritGrand : gabaritPetit; }

    juce::Point<float> polaire (float cx, float cy, float rayon, float angle)
    {
        // Sine for x and minus cosine for y put angle 0 straight up and growing clockwise, as
        // addCentredArc does, so ticks and pointer line up with the arc.
        return { cx + rayon * std::sin (angle), cy - rayon * std::cos (angle) };
    }

    juce::Colour alphaMultiplie (juce::Colour c, float f)
    {
        // Scales the existing alpha instead of replacing it: 255 at 0.35 gives 89.
        return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * f)));
    }

    void trait (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, float epaisseur)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        g.strokePath (p, juce::PathStrokeType (epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    void arc (juce::Graphics& g, float cx, float cy, float rayon, float de, float a, float epaisseur)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, rayon, rayon, 0.0f, de, a, true);
        g.strokePath (p, juce::PathStrokeType (epaisseur, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    /** The value's and the arc origin's angles on the sweep. */
    struct Course
    {
        float valeur = 0.0f, origine = 0.0f;
        bool bipolaire = false;  ///< the range goes below and above zero: the arc starts at zero
        bool ecarte = false;     ///< the value is off the origin: an arc to draw
    };

    /** 4. The track, and 5. the value arc (with a glow on the big knob). */
    void peindreArc (juce::Graphics& g, const Palette& P, const Gabarit& m, bool grand, float cx, const Course& c, juce::Colour V)
    {
        const float cy = m.centreY, R = m.rayonArc;
        g.setColour (P[24]);
        arc (g, cx, cy, R, debutCourse, finCourse, m.epaisseurArc);
        if (! c.ecarte)
            return;
        const float de = juce::jmin (c.valeur, c.origine), a = juce::jmax (c.valeur, c.origine);
        if (grand)
        {
            g.setColour (V.withAlpha ((juce::uint8) 0x1a));
            arc (g, cx, cy, R, de, a, 22.0f);
            g.setColour (V.withAlpha ((juce::uint8) 0x2e));
            arc (g, cx, cy, R, de, a, 13.0f);
        }
        g.setColour (V);
        arc (g, cx, cy, R, de, a, m.epaisseurArc);
    }

    /** 6. Ticks: majors at both ends, and at the centre of a bipolar range. */
    void peindreGraduations (juce::Graphics& g, const Palette& P, const Gabarit& m, float cx, bool bipolaire)
    {
        const float cy = m.centreY, R = m.rayonArc;
        const int N = m.nbIntervalles;
        for (int i = 0; i <= N; ++i)
        {
            const float angle = (float) i * 1.5f * pi / (float) N - 0.75f * pi;
            const bool majeure = i == 0 || i == N || (bipolaire && 2 * i == N);
            g.setColour (majeure ? P[6] : P[11]);
            g.drawLine ({ polaire (cx, cy, R + m.graduationDebut, angle),
                          polaire (cx, cy, R + (majeure ? m.graduationMajeure : m.graduationMineure), angle) },
                        majeure ? 1.6f : 1.0f);
        }
    }

    /** 8. The body with its shadow, 9. its knurling and 10. its cap. */
    void peindreCorps (juce::Graphics& g, const Gabarit& m, float cx)
    {
        const float cy = m.centreY, k = m.rayonCorps;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        const float diametreOmbre = 2.15f * k;
        g.fillEllipse (juce::Rectangle<float> (diametreOmbre, diametreOmbre).withCentre ({ cx, cy + 0.14f * k }));
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff343a33), cx - k, m.degradeDe,
                                                 juce::Colour (0xff050605), cx + k, m.degradeA, false));
        g.fillEllipse (cx - k, cy - k, 2.0f * k, 2.0f * k);

        for (int j = 0; j < m.nbStries; ++j)
        {
            const float angle = (float) j * 2.0f * pi / (float) m.nbStries;
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (j % 2 == 0 ? 0x1c : 0x08)));
            g.drawLine ({ polaire (cx, cy, 0.84f * k, angle), polaire (cx, cy, 0.985f * k, angle) }, 1.0f);
        }

        const float c = 0.78f * k;
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0xb2));
        g.drawEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c, 1.2f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3d443b), cx - 0.35f * c, cy - 0.45f * c,
                                                 juce::Colour (0xff0b0e0b), cx + 0.6f * c, cy + 0.7f * c, true));
        g.fillEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x14));
        g.fillEllipse (juce::Rectangle<float> (0.9f * c, 0.5f * c).withCentre ({ cx - 0.3f * c, cy - 0.45f * c }));
    }

    /** 11. The pointer, with a glow on the big knob when off its origin. */
    void peindreAiguille (juce::Graphics& g, const Gabarit& m, bool grand, float cx, const Course& c, juce::Colour K)
    {
        const float cy = m.centreY, k = m.rayonCorps;
        const auto debut = polaire (cx, cy, 0.24f * k, c.valeur), fin = polaire (cx, cy, 0.92f * k, c.valeur);
        if (grand && c.ecarte)
        {
            g.setColour (K.withAlpha ((juce::uint8) 0x59));
            trait (g, debut, fin, 7.0f);
        }
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
        trait (g, debut + juce::Point<float> (0.8f, 0.8f), fin + juce::Point<float> (0.8f, 0.8f), m.ombreAiguille);
        g.setColour (c.ecarte ? K.interpolatedWith (juce::Colours::white, 0.45f) : juce::Colour (0xfff2f5f0));
        trait (g, debut, fin, m.epaisseurAiguille);
    }
}

DebruiteurEditor::Bouton::Bouton (juce::AudioProcessorValueTreeState& parametres, const DescriptionParametre& d,
                                  bool g, Couleur c, std::function<juce::String (double)> texte, const char* sous)
    : titre (libelles::titre (d)),
      texteMin (libelles::borneBasse (d)),
      texteMax (libelles::borneHaute (d)),
      sousTitre (utf8 (sous != nullptr ? sous : "")),
      grand (g), couleur (c), texteValeur (std::move (texte))
{
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    slider.setLookAndFeel (&sansDessin.getObject());
    slider.setMouseDragSensitivity ((int) gabarit (grand).glissement);
    slider.onValueChange = [this] { repaint(); };

    if (auto* p = parametres.getParameter (d.id))
        slider.setDoubleClickReturnValue (true, p->convertFrom0to1 (p->getDefaultValue()));

    addAndMakeVisible (slider);
    attache = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (parametres, d.id, slider);
}

void DebruiteurEditor::Bouton::nommerBornes (const juce::String& basse, const juce::String& haute)
{
    texteMin = basse;
    texteMax = haute;
    repaint();
}

// Members are destroyed in reverse order of declaration, so sansDessin goes before the slider; the
// slider must drop its look-and-feel pointer first. The attachment is released while the slider it
// listens to is still alive.
DebruiteurEditor::Bouton::~Bouton()
{
    attache.reset();
    slider.setLookAndFeel (nullptr);
}

void DebruiteurEditor::Bouton::setTooltip (const juce::String& texte)
{
    juce::SettableTooltipClient::setTooltip (texte);
    slider.setTooltip (texte);
}

void DebruiteurEditor::Bouton::attenuer (bool oui)
{
    if (attenue == oui)
        return;
    attenue = oui;
    repaint();
}

juce::String DebruiteurEditor::Bouton::texteAffiche() const
{
    const double v = slider.getValue();
    return texteValeur ? texteValeur (v) : juce::String (v);
}

void DebruiteurEditor::Bouton::resized()
{
    const auto& m = gabarit (grand);
    const float cx = (float) getWidth() / 2.0f;
    const int cote = m.cote;
    // The square just covers the arc: on the big knob it reaches 63 px from the centre, against 58
    // + 7 / 2 = 61.5 for the stroke's outer edge.
    slider.setBounds (juce::roundToInt (cx - (float) cote / 2.0f), juce::roundToInt (m.centreY - (float) cote / 2.0f), cote, cote);
}

void DebruiteurEditor::Bouton::paint (juce::Graphics& g)
{
    const auto& P = palette();
    const auto& m = gabarit (grand);
    const float largeur = (float) getWidth();
    const float cx = largeur / 2.0f;

    // 1. Where the value and the arc's origin lie on the 270-degree sweep.
    const double valeur = slider.getValue();
    const float p = (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (valeur));
    Course course;
    course.valeur = p * 1.5f * pi - 0.75f * pi;
    course.bipolaire = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    course.origine = course.bipolaire ? (float) juce::jlimit (0.0, 1.0, slider.valueToProportionOfLength (0.0)) * 1.5f * pi - 0.75f * pi
                                      : debutCourse;
    course.ecarte = std::abs (course.valeur - course.origine) >= 0.01f;

    // 2. Colours, dimmed when the parameter does nothing.
    const float f = attenue ? 0.35f : 1.0f;
    const auto V = alphaMultiplie (couleur == vert ? P[26] : P[28], f);
    const auto K = alphaMultiplie (couleur == vert ? debruiteur::accent : debruiteur::accentClair, f);
    const auto couleurTitre = attenue ? P[7] : P[5];

    // 3. Title.
    g.setColour (couleurTitre);
    g.setFont (espacee (police (m.tailleTitre, true)));
    g.drawText (titre, juce::Rectangle<float> (0, 0, largeur, juce::jmin ((float) getHeight(), m.hauteurTitre)),
                juce::Justification::centred, true);

    peindreArc (g, P, m, grand, cx, course, V);
    peindreGraduations (g, P, m, cx, course.bipolaire);

    // 7. Range ends, 14 px outside the arc's ends.
    const float cy = m.centreY;
    const float d = (m.rayonArc + m.decalageBornes) * 0.7071f;
    g.setColour (P[7]);
    g.setFont (police (m.tailleBornes, true));
    g.drawText (texteMin, juce::Rectangle<float> (cx - d - 44.0f, cy + d + 1.0f, 60.0f, 14.0f), juce::Justification::centred, false);
    g.drawText (texteMax, juce::Rectangle<float> (cx + d - 16.0f, cy + d + 1.0f, 60.0f, 14.0f), juce::Justification::centred, false);

    peindreCorps (g, m, cx);
    peindreAiguille (g, m, grand, cx, course, K);

    // 12. Value text.
    g.setColour (couleur == vert ? V : couleurTitre);
    g.setFont (chasse (m.tailleValeur, true));
    g.drawText (texteAffiche(),
                juce::Rectangle<float> (0, m.valeurY, largeur, m.valeurHauteur), juce::Justification::centred, true);

    // 13. Sub-label (the big knob only).
    if (sousTitre.isNotEmpty())
    {
        g.setColour (P[7]);
        g.setFont (police (11.5f, false));
        g.drawText (sousTitre, juce::Rectangle<float> (0, 204, largeur, 14), juce::Justification::centred, true);
    }
}

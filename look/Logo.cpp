#include "look/Logo.h"
#include "look/TraceMarque.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace debruiteur
{
namespace
{
    /** One bar of the icon: 7 units wide, fully rounded ends, from the centre
        of its top cap to the centre of its bottom cap. */
    struct Barre
    {
        float gauche, haut, bas;
    };

    juce::String svgBarres (std::initializer_list<Barre> barres)
    {
        juce::String d;
        for (const auto& b : barres)
            d << "M" << b.gauche << " " << b.haut << " A3.5 3.5 0 0 1 " << (b.gauche + 7.0f) << " " << b.haut
              << " V" << b.bas << " A3.5 3.5 0 0 1 " << b.gauche << " " << b.bas << " Z ";
        return d;
    }

    /** The three outlines in design units (y down, icon centre at y = 50). */
    struct Traces
    {
        juce::Path hautes, basses, marque;

        Traces()
        {
            // Short stubs alternating with tall bars.
            // clang-format off
            hautes = juce::Drawable::parseSVGPath (svgBarres ({
                { 4.5f, 81.5f, 86.5f }, { 15.0f, 27.5f, 86.5f }, { 25.5f, 81.5f, 86.5f },
                { 36.0f, 13.5f, 86.5f }, { 46.5f, 81.5f, 86.5f }, { 57.0f, 31.5f, 86.5f },
                { 67.5f, 81.5f, 86.5f }, { 78.0f, 43.5f, 86.5f }, { 88.5f, 81.5f, 86.5f } }));
            basses = juce::Drawable::parseSVGPath (svgBarres ({
                { 4.5f, 59.5f, 71.5f }, { 25.5f, 55.5f, 71.5f }, { 46.5f, 57.5f, 71.5f },
                { 67.5f, 59.5f, 71.5f }, { 88.5f, 61.5f, 71.5f } }));
            // clang-format on
            marque = juce::Drawable::parseSVGPath (traceMarque);
        }
    };

    const Traces& traces()
    {
        static const Traces t;  // parsed once, kept for the life of the process
        return t;
    }
}

void dessinerLogo (juce::Graphics& g, juce::Point<float> ancre, float c, juce::Colour couleurMarque,
                   float, juce::Colour debut, juce::Colour fin)
{
    const auto& t = traces();
    const float k = 1.5f * c / 80.0f;
    const auto icone = juce::AffineTransform::scale (k).translated (ancre.x - 4.5f * k, ancre.y - 50.0f * k);

    auto hautes = t.hautes, basses = t.basses;
    hautes.applyTransform (icone);
    basses.applyTransform (icone);

    const auto zone = hautes.getBounds().getUnion (basses.getBounds());
    juce::ColourGradient degrade (debut, zone.getBottomLeft(), fin, zone.getTopRight(), false);

    juce::Graphics::ScopedSaveState etat (g);
    g.setGradientFill (degrade);
    g.setOpacity (1.0f);
    g.fillPath (hautes);
    g.setOpacity (0.38f);
    g.fillPath (basses);

    // The outline starts 73 units in; that offset is taken back so the letters
    // begin 0.35 cap heights after the icon.
    const float e = c / 750.0f;
    const float gauche = ancre.x + 91.0f * k + 0.35f * c - 73.0f * e;
    g.setOpacity (1.0f);
    g.setColour (couleurMarque);
    g.fillPath (t.marque, juce::AffineTransform::scale (e).translated (gauche, ancre.y + c * 0.5f));
}

}  // namespace debruiteur

#include "look/Fond.h"

#include <cmath>

namespace kestrom::decor
{

// Keeps the pointer alone, so the bytes must still exist when composer first decodes them.
Fond::Fond (const void* d, size_t t) : donnees (d), taille (t) {}

void Fond::definirPanneaux (std::vector<Panneau> nouveaux)
{
    panneaux = std::move (nouveaux);
    cache = {};
}

void Fond::dessiner (juce::Graphics& g, int largeur, int hauteur)
{
    const float s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int lp = juce::roundToInt ((float) largeur * s);
    const int hp = juce::roundToInt ((float) hauteur * s);
    if (lp < 1 || hp < 1)
        return;

    if (! cache.isValid() || cache.getWidth() != lp || cache.getHeight() != hp)
        composer (lp, hp, s);

    g.setOpacity (1.0f);
    if (lp == largeur && hp == hauteur)
        g.drawImageAt (cache, 0, 0);
    else
        g.drawImageTransformed (cache, juce::AffineTransform::scale ((float) largeur / (float) lp, (float) hauteur / (float) hp));
}

void Fond::composer (int lp, int hp, float s)
{
    if (! image.isValid() && donnees != nullptr && taille > 0)
        image = juce::ImageCache::getFromMemory (donnees, (int) taille);

    cache = juce::Image (juce::Image::ARGB, lp, hp, false);
    juce::Graphics g (cache);

    if (image.isValid())
    {
        // Cover the whole target, centred: the image's aspect is kept, the excess cropped.
        const float e = juce::jmax ((float) lp / (float) image.getWidth(), (float) hp / (float) image.getHeight());
        // Zero on the axis that sets e: a 200 x 100 image in a 300 x 300 target gives e = 3, dx =
        // -150, dy = 0.
        const float dx = ((float) lp - e * (float) image.getWidth()) * 0.5f;
        const float dy = ((float) hp - e * (float) image.getHeight()) * 0.5f;
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImageTransformed (image, juce::AffineTransform::scale (e).translated (dx, dy));
    }
    else
    {
        g.fillAll (juce::Colour (couleurSecours));
    }

    // Set after the image, which is placed in physical pixels; the panels are in logical units.
    g.addTransform (juce::AffineTransform::scale (s));
    const juce::DropShadow ombre (juce::Colours::black.withAlpha ((juce::uint8) 0x6b), 20, { 0, 6 });
    for (const auto& p : panneaux)
    {
        juce::Path contour;
        contour.addRoundedRectangle (p.x, p.y, p.largeur, p.hauteur, p.rayon);
        ombre.drawForPath (g, contour);
    }
}

}  // namespace kestrom::decor

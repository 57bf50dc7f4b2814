#include "look/Polices.h"

#if JUCE_WINDOWS
 #include "PolicesDejaVu.h"
#endif

#if JUCE_WINDOWS
namespace
{
/** The faces JUCE finds on Linux (DejaVu Sans and DejaVu Sans Mono, from
    Debian's fonts-dejavu-core), built into the Windows binaries: Windows'
    own defaults (Verdana, Lucida Console) are wider and would not fit the
    window's layout. Made once, on first use. */
juce::Typeface::Ptr face (bool mono, bool gras)
{
    static const juce::Typeface::Ptr faces[] = {
        juce::Typeface::createSystemTypefaceFor (policesdejavu::DejaVuSans_ttf, policesdejavu::DejaVuSans_ttfSize),
        juce::Typeface::createSystemTypefaceFor (policesdejavu::DejaVuSansBold_ttf, policesdejavu::DejaVuSansBold_ttfSize),
        juce::Typeface::createSystemTypefaceFor (policesdejavu::DejaVuSansMono_ttf, policesdejavu::DejaVuSansMono_ttfSize),
        juce::Typeface::createSystemTypefaceFor (policesdejavu::DejaVuSansMonoBold_ttf, policesdejavu::DejaVuSansMonoBold_ttfSize)
    };
    return faces[(mono ? 2 : 0) + (gras ? 1 : 0)];
}
}

juce::Font police (float hauteur, bool gras)
{
    return juce::Font (face (false, gras)).withHeight (hauteur);
}

juce::Font chasse (float hauteur, bool gras)
{
    return juce::Font (face (true, gras)).withHeight (juce::jlimit (0.1f, 10000.0f, hauteur));
}
#else
juce::Font police (float hauteur, bool gras)
{
    return juce::Font (hauteur, gras ? juce::Font::bold : juce::Font::plain);
}

juce::Font chasse (float hauteur, bool gras)
{
    return juce::Font (juce::Font::getDefaultMonospacedFontName(), gras ? "Bold" : "Regular",
                       juce::jlimit (0.1f, 10000.0f, hauteur));
}
#endif

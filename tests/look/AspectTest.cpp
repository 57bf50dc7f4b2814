// The look's pieces that need no window: number texts and palettes.

#include "look/Palettes.h"
#include "look/Signe.h"

#include <gtest/gtest.h>

TEST (Aspect, SigneArrondiLesMoitiesLoinDeZeroEtOteLeSigneDeZero)
{
    const std::tuple<double, int, const char*> cas[] = {
        { 1.25, 1, "+1,3" },
        { -0.04, 1, "0,0" },
        { 0.04, 1, "0,0" },
        { -0.05, 1, "\u22120,1" },
        { -62.4, 0, "\u221262" },
        { 0.0, 1, "0,0" },
        { 12.0, 1, "+12,0" },
        { -3.0, 1, "\u22123,0" },
        { 2.5, 0, "+3" },
        { -2.5, 0, "\u22123" },
    };
    for (const auto& [valeur, decimales, attendu] : cas)
        EXPECT_EQ (signe (valeur, decimales), juce::String::fromUTF8 (attendu)) << valeur << " " << decimales;
}

TEST (Aspect, LesPalettesGardentLeursCouleursEtLaClaireEstActuelle)
{
    const std::tuple<int, juce::uint32, juce::uint32> cas[] = {
        { 0, 0xff070807, 0xfff4f3f8 },
        { 7, 0x8ce9eee6, 0xff6d6a80 },
        { 14, 0xfff59e0b, 0xff9a5a08 },
        { 21, 0x17a6cc8f, 0x1f17151f },
        { 26, 0xffa6cc8f, 0xff437332 },
        { 31, 0xf01c2a17, 0xf0e8f2e1 },
        { 38, 0xff74a05f, 0xff3e5a31 },
    };
    for (const auto& [i, sombre, clair] : cas)
    {
        EXPECT_EQ (SOMBRE[i].getARGB(), sombre) << i;
        EXPECT_EQ (CLAIR[i].getARGB(), clair) << i;
    }
    EXPECT_EQ (paletteActuelle, &CLAIR);
}

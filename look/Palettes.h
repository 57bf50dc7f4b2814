#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The 39 colours the editor's components draw with; entry meanings are in
    the table of Palettes.cpp. */
struct Palette
{
    std::array<juce::Colour, 39> couleurs;

    const juce::Colour& operator[] (int i) const noexcept { return couleurs[(size_t) i]; }
};

extern const Palette SOMBRE;
extern const Palette CLAIR;

/** The palette every component draws with. Shared by all editors of the process. */
extern const Palette* paletteActuelle;

inline const Palette& palette() noexcept { return *paletteActuelle; }

namespace debruiteur
{
extern const juce::Colour accentClair;
extern const juce::Colour accent;
extern const juce::Colour accentFonce;
extern const juce::Colour accentVif;
extern const juce::Colour accentNuit;

/** Dark text on the light-green gradients (selected segment, applied Auto). */
extern const juce::Colour texteSurVert;
}

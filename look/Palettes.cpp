#include "look/Palettes.h"

namespace
{
constexpr std::array<juce::uint32, 39> valeursSombre {
    0xff070807, 0xff101410, 0xff1d241c, 0xff2c362b, 0xff2c362b,  //  0 -  4: -, button face, card outline, button outline, face under pointer
    0xffe9eee6, 0xffc3cdbf, 0x8ce9eee6, 0x73e9eee6, 0x80e9eee6,  //  5 -  9: text 1/2/3, level labels, frequency labels
    0x99e9eee6, 0x80e9eee6, 0xff22c55e, 0xffef4444, 0xfff59e0b,  // 10 - 14: section titles, minor ticks, -, -, amber
    0xff141914, 0xff0a0d0a, 0xff000000, 0xffffffff, 0xff0c100c,  // 15 - 19: knob card top/bottom, dividers, highlights, screen top
    0xff040504, 0x17a6cc8f, 0x30a6cc8f, 0xff9aa597, 0xff1c231b,  // 20 - 24: screen bottom, grid, 0 dB line, incoming sound, knob track
    0xfff3eedb, 0xffa6cc8f, 0xffd6eac6, 0xffd6eac6, 0xe6d6eac6,  // 25 - 29: noise, accent, remaining sound, neutral arc, active sub-label
    0xbfd6eac6, 0xf01c2a17, 0xffe9eee6, 0xffa6cc8f, 0xffd6eac6,  // 30 - 34: learned text, hint fill, Learn label, dot on, pulse partner
    0xff253023, 0xffffffff, 0xffd6eac6, 0xff74a05f               // 35 - 38: dot off, wordmark, logo gradient start/end
};

constexpr std::array<juce::uint32, 39> valeursClair {
    0xfff4f3f8, 0xffffffff, 0xffdddbe6, 0xffcbc8d8, 0xfff3f1f7,
    0xff17151f, 0xff4b485e, 0xff6d6a80, 0xff6d6a80, 0xff6d6a80,
    0xff5c596f, 0xffb3afc2, 0xff177a43, 0xffc93a45, 0xff9a5a08,
    0xffffffff, 0xfffaf9fc, 0xffb9b6c6, 0xffffffff, 0xffffffff,
    0xfffaf9fc, 0x1f17151f, 0x4d437332, 0xff747d71, 0xffe6e4ee,
    0xff5a5040, 0xff437332, 0xff2f5f22, 0xff4b485e, 0xff437332,
    0xff437332, 0xf0e8f2e1, 0xffffffff, 0xff74a05f, 0xffa6cc8f,
    0xffcfccd9, 0xff17151f, 0xff74a05f, 0xff3e5a31
};

Palette construire (const std::array<juce::uint32, 39>& valeurs)
{
    Palette p;
    for (size_t i = 0; i < valeurs.size(); ++i)
        p.couleurs[i] = juce::Colour (valeurs[i]);
    return p;
}
}

const Palette SOMBRE = construire (valeursSombre);
const Palette CLAIR = construire (valeursClair);
const Palette* paletteActuelle = &CLAIR;

namespace debruiteur
{
const juce::Colour accentClair { 0xffd6eac6 };
const juce::Colour accent { 0xffa6cc8f };
const juce::Colour accentFonce { 0xff74a05f };
const juce::Colour accentVif { 0xff587f45 };
const juce::Colour accentNuit { 0xff1c2a17 };
const juce::Colour texteSurVert { 0xff0d140b };
}

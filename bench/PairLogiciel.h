#pragma once

// A window that exists only in memory: it collects the areas its component
// asks to repaint and, when told, paints them with JUCE's software renderer
// into an image of the window's size, as the Linux window does before it
// copies the image to the screen. Lets the benchmark time the real paints of a
// tick without a display server in the measurement.

#include <juce_gui_basics/juce_gui_basics.h>

namespace banc
{
    class PairLogiciel : public juce::ComponentPeer
    {
    public:
        PairLogiciel (juce::Component& c, int styles) : juce::ComponentPeer (c, styles) {}

        void repaint (const juce::Rectangle<int>& zone) override { aPeindre.add (zone.getIntersection (limites.withZeroOrigin())); }

        void performAnyPendingRepaintsNow() override
        {
            if (aPeindre.isEmpty())
                return;
            if (image.getWidth() != limites.getWidth() || image.getHeight() != limites.getHeight())
                image = juce::Image (juce::Image::ARGB, limites.getWidth(), limites.getHeight(), true, juce::SoftwareImageType());
            juce::LowLevelGraphicsSoftwareRenderer contexte (image);
            contexte.clipToRectangleList (aPeindre);
            handlePaint (contexte);
            aPeindre.clear();
        }

        void* getNativeHandle() const override { return nullptr; }
        void setVisible (bool) override {}
        void setTitle (const juce::String&) override {}
        void setBounds (const juce::Rectangle<int>& r, bool) override { limites = r; }
        juce::Rectangle<int> getBounds() const override { return limites; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + limites.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - limites.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override {}
        bool isMinimised() const override { return false; }
        void setFullScreen (bool) override {}
        bool isFullScreen() const override { return false; }
        void setIcon (const juce::Image&) override {}
        bool contains (juce::Point<int> p, bool) const override { return limites.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
        juce::BorderSize<int> getFrameSize() const override { return {}; }
        bool setAlwaysOnTop (bool) override { return false; }
        void toFront (bool) override {}
        void toBehind (juce::ComponentPeer*) override {}
        bool isFocused() const override { return false; }
        void grabFocus() override {}
        void setAlpha (float) override {}
        juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> limites;
        juce::RectangleList<int> aPeindre;
        juce::Image image;
    };

    /** The top-level component that lives in a PairLogiciel. */
    class FenetreLogicielle : public juce::Component
    {
    public:
        juce::ComponentPeer* createNewPeer (int styles, void*) override { return new PairLogiciel (*this, styles); }
    };
}

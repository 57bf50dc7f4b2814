#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace kestrom::decor
{

/** The window's backdrop: the embedded image scaled to cover the window, with
    the soft shadows of the panels that lie on it, composed once per size and
    physical scale so that each paint draws a single image. */
class Fond
{
public:
    struct Panneau
    {
        float x = 0, y = 0, largeur = 0, hauteur = 0, rayon = 0;
    };

    Fond (const void* donnees, size_t taille);

    /** The panels that cast a shadow; a new list drops the composed image. */
    void definirPanneaux (std::vector<Panneau> nouveaux);

    /** Draws the backdrop over (0, 0, largeur, hauteur) of g. */
    void dessiner (juce::Graphics& g, int largeur, int hauteur);

    /** The composed image (invalid before the first drawing or after a layout change). */
    const juce::Image& imageComposee() const noexcept { return cache; }

    static constexpr juce::uint32 couleurSecours = 0xff1a1a22;

private:
    void composer (int largeurPhysique, int hauteurPhysique, float echelle);

    const void* donnees;
    size_t taille;
    juce::Image image, cache;
    std::vector<Panneau> panneaux;
};

}  // namespace kestrom::decor

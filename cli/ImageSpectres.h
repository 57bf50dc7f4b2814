#pragma once

#include "cli/Spectrogramme.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <cstdint>
#include <vector>

namespace velourin
{

class FichierSortie;

/** The picture of what was removed: the input's and the output's
    spectrograms over time, and between them what the cleaning took away,
    drawn as the window draws its live spectrum (its palette, its words, its
    green for what is removed), with a frequency axis, a time axis and the
    levels before and after. Gathered while the recording streams through
    the command, in memory that does not grow with the file. */
class ImageSpectres
{
public:
    ImageSpectres (double frequence, int64_t longueur);

    /** Input as it is read: samples from `position` in the recording (a
        range already seen, as after the warm-up, is not taken twice). */
    void entree (const juce::AudioBuffer<float>& tampon, int64_t position, int n);

    /** Output in order, the next `n` samples from `debut` in the buffer. */
    void sortie (const juce::AudioBuffer<float>& tampon, int debut, int n);

    /** A whole recording and its output, taken side by side. */
    void enregistrements (const juce::AudioBuffer<float>& lu, const juce::AudioBuffer<float>& ecrit);

    /** What the picture says besides the spectra. */
    struct Legendes
    {
        juce::String entree, sortie;  ///< the files' names
        juce::String description;     ///< "48 000 Hz, 1 canal, 9,7 s"
        std::vector<float> reglages;  ///< the parameters' plain values, in the table's order
    };

    /** The picture (finishes the last frames first). */
    juce::Image dessiner (const Legendes& legendes);

    /** Draws and writes the PNG into `fichier`, opened here on `nom`; the
        caller's `terminer` puts it in place. False with the reason otherwise. */
    bool ecrire (const juce::String& nom, const Legendes& legendes, FichierSortie& fichier, juce::String& erreur);

    /** How far the noise drops between phrases over the whole recording, in
        dB (positive: lowered); nothing when too few quiet frames were heard. */
    std::optional<double> reductionEntrePhrases() const;

    /** The picture's size and where its panels lie, for whoever checks it. */
    static constexpr int largeur = 1600, hauteur = 1000;
    enum Panneau
    {
        avant,
        apres,
        retire
    };
    static juce::Rectangle<float> zoneSpectre (Panneau p);
    static juce::Rectangle<float> zoneNiveaux();

    /** Height in a spectrum panel of frequency `f`, for a recording at `frequence`. */
    static float yFrequence (Panneau p, double f, double frequence);

    /** The colour a level (dB) takes in a panel. */
    static juce::Colour couleurNiveau (Panneau p, float db);

private:
    double frequence;
    int64_t longueur;
    Spectrogramme spectreAvant, spectreApres;
    int64_t vusEnEntree = 0;
    bool fini = false;

    // Frames paired by number: the input's levels wait here until the output's frame comes.
    static constexpr int64_t tailleAttente = 1 << 14;
    std::vector<float> attenteAvant;
    int64_t tramesAvant = 0;

    // Between-phrase reduction: the frames by their input level (0.5 dB
    // steps from -150 dB), with the sum of their drops.
    static constexpr int nbCases = 300;
    std::array<int64_t, nbCases> compte {};
    std::array<double, nbCases> baisse {};

    void finir();
};

}  // namespace velourin

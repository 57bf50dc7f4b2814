#pragma once

#include "engine/FFTReelle.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace velourin
{

/** A recording's spectrogram gathered while it streams by, in a fixed grid
    whatever its length: at most `colonnesMax` columns over time, each the
    mean power of the frames that fall in it, and `nbLignes` rows on the
    window's logarithmic frequency axis (20 Hz up to 20 kHz or the Nyquist
    frequency). Memory does not grow with the file: a two-hour recording
    fills the same grid as a ten-second one.

    Powers are in the window's scale: a full-scale sine reads 1 (0 dB). */
class Spectrogramme
{
public:
    Spectrogramme (double frequence, int64_t longueur, int colonnesMax, int nbLignes);

    /** The next `n` samples, from `debut` in the buffer, channels averaged. */
    void ajouter (const juce::AudioBuffer<float>& tampon, int debut, int n);

    /** The last frame, still short, is taken with silence after it. */
    void finir();

    int nbColonnes() const noexcept { return colonnes; }
    int nbLignes() const noexcept { return lignes; }

    /** Row `ligne` (0 at the bottom) of column `colonne`; 0 where no frame fell. */
    float puissance (int colonne, int ligne) const noexcept { return grille[(size_t) colonne * (size_t) lignes + (size_t) ligne]; }

    /** The column's mean square of the samples, as the window's level history. */
    float niveau (int colonne) const noexcept { return niveaux[(size_t) colonne]; }

    /** The frequency the axis ends at: 20 kHz, or the Nyquist frequency below it. */
    double frequenceHaute() const noexcept { return haute; }

    /** Told each frame's mean square as it is computed, with the frame's
        number, to pair the frames of two recordings of the same length. */
    std::function<void (int64_t trame, float niveau)> surTrame;

    int64_t nbTrames() const noexcept { return trames; }

private:
    void analyser();

    const int ordre, taille, pas;
    const int64_t trames;
    const int colonnes, lignes;
    const double haute;
    debruiteur::FFTReelle fft;  // the engine's own: several times faster than the framework's fallback
    std::vector<float> fenetre, tamponTrame, travail;
    std::vector<debruiteur::FFTReelle::Complexe> spectre;
    int remplis = 0;  // samples waiting in tamponTrame
    int64_t trameCourante = 0;
    std::vector<float> grille, niveaux;
    std::vector<int> parColonne;  // frames added into each column

    /** For each row: the bins it takes (a mean over k0..k1, or between k0
        and k0 + 1 at fraction a when the row is narrower than a bin). */
    struct Ligne
    {
        int k0 = 1, k1 = 1;
        float a = 0.0f;
        bool interpolee = false;
    };
    std::vector<Ligne> lignesFft;
    float normalisation = 1.0f;
};

/** Frequency f on the picture's axis, 0 at 20 Hz and 1 at `haute`. */
double positionFrequence (double f, double haute);

}  // namespace velourin

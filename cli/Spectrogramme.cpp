#include "cli/Spectrogramme.h"

#include <algorithm>
#include <cmath>

namespace velourin
{

namespace
{
    constexpr double frequenceBasse = 20.0;

    /** About 43 ms whatever the rate (2048 samples at 44.1 and 48 kHz): fine
        enough in frequency to part the hum's harmonics, short enough for syllables. */
    int ordrePour (double frequence)
    {
        return std::clamp ((int) std::lround (std::log2 (std::max (1.0, 0.0427 * frequence))), 8, 14);
    }

    double frequenceHautePour (double frequence) { return std::max (2.0 * frequenceBasse, std::min (20000.0, 0.5 * frequence)); }
}

double positionFrequence (double f, double haute)
{
    return std::log (f / frequenceBasse) / std::log (haute / frequenceBasse);
}

Spectrogramme::Spectrogramme (double frequence, int64_t longueur, int colonnesMax, int nbLignes)
    : ordre (ordrePour (frequence)),
      taille (1 << ordre),
      pas (taille / 2),
      trames (longueur > 0 ? (longueur + pas - 1) / pas : 0),
      colonnes ((int) std::clamp<int64_t> (trames, 1, std::max (1, colonnesMax))),
      lignes (std::max (1, nbLignes)),
      haute (frequenceHautePour (frequence)),
      fft (1 << ordre),
      fenetre ((size_t) taille),
      tamponTrame ((size_t) taille, 0.0f),
      travail ((size_t) taille, 0.0f),
      spectre ((size_t) (taille / 2 + 1)),
      grille ((size_t) colonnes * (size_t) lignes, 0.0f),
      niveaux ((size_t) colonnes, 0.0f),
      parColonne ((size_t) colonnes, 0),
      lignesFft ((size_t) lignes)
{
    for (int i = 0; i < taille; ++i)
        fenetre[(size_t) i] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) i / (float) taille);

    // A full-scale sine's bin: the amplitude times half the window's sum.
    const float demiSomme = 0.25f * (float) taille;
    normalisation = 1.0f / (demiSomme * demiSomme);

    // Each row's bins, as the window maps its columns: a bin interpolated
    // where the row is narrower than one, the mean of its bins otherwise.
    const int dernier = taille / 2 - 1;
    for (int j = 0; j < lignes; ++j)
    {
        const double f0 = frequenceBasse * std::pow (haute / frequenceBasse, (double) j / lignes);
        const double f1 = frequenceBasse * std::pow (haute / frequenceBasse, (double) (j + 1) / lignes);
        const double b0 = f0 * taille / frequence, b1 = f1 * taille / frequence;
        auto& l = lignesFft[(size_t) j];
        if (b1 - b0 < 1.0)
        {
            const double h = std::clamp (std::sqrt (f0 * f1) * taille / frequence, 1.0, (double) dernier - 1.0);
            l.interpolee = true;
            l.k0 = (int) h;
            l.a = (float) (h - l.k0);
        }
        else
        {
            l.k0 = std::min (dernier, std::max (1, (int) std::floor (b0)));
            l.k1 = std::min (dernier, std::max (1, (int) std::ceil (b1)));
        }
    }
}

void Spectrogramme::ajouter (const juce::AudioBuffer<float>& tampon, int debut, int n)
{
    const int nbCanaux = tampon.getNumChannels();
    if (nbCanaux <= 0)
        return;
    const float part = 1.0f / (float) nbCanaux;
    for (int i = 0; i < n && trameCourante < trames;)
    {
        const int pris = std::min (n - i, taille - remplis);
        auto* vers = tamponTrame.data() + remplis;
        std::fill (vers, vers + pris, 0.0f);
        for (int c = 0; c < nbCanaux; ++c)
        {
            const auto* de = tampon.getReadPointer (c, debut + i);
            for (int s = 0; s < pris; ++s)
                vers[s] += part * de[s];
        }
        remplis += pris;
        i += pris;
        if (remplis == taille)
            analyser();
    }
}

void Spectrogramme::finir()
{
    while (trameCourante < trames)
    {
        std::fill (tamponTrame.begin() + remplis, tamponTrame.end(), 0.0f);
        remplis = taille;
        analyser();
    }
}

void Spectrogramme::analyser()
{
    double carres = 0.0;
    for (int i = 0; i < taille; ++i)
    {
        const float x = std::isfinite (tamponTrame[(size_t) i]) ? tamponTrame[(size_t) i] : 0.0f;
        carres += (double) x * x;
        travail[(size_t) i] = x * fenetre[(size_t) i];
    }
    fft.avant (travail.data(), spectre.data());

    const auto colonne = (size_t) ((trameCourante * colonnes) / trames);
    auto* ligne = grille.data() + colonne * (size_t) lignes;
    const auto carre = [this] (int k) { return std::norm (spectre[(size_t) k]); };
    for (int j = 0; j < lignes; ++j)
    {
        const auto& l = lignesFft[(size_t) j];
        float p = 0.0f;
        if (l.interpolee)
            p = (1.0f - l.a) * carre (l.k0) + l.a * carre (l.k0 + 1);
        else if (l.k1 >= l.k0)
        {
            for (int k = l.k0; k <= l.k1; ++k)
                p += carre (k);
            p /= (float) (l.k1 - l.k0 + 1);
        }
        ligne[j] += p * normalisation;
    }
    const auto niveau = (float) (carres / taille);
    niveaux[colonne] += niveau;
    ++parColonne[colonne];

    // The mean over the column once its last frame is in.
    const bool derniere = trameCourante + 1 == trames || (size_t) (((trameCourante + 1) * colonnes) / trames) != colonne;
    if (derniere)
    {
        const float inverse = 1.0f / (float) parColonne[colonne];
        for (int j = 0; j < lignes; ++j)
            ligne[j] *= inverse;
        niveaux[colonne] *= inverse;
    }
    if (surTrame)
        surTrame (trameCourante, niveau);

    ++trameCourante;
    std::copy (tamponTrame.begin() + pas, tamponTrame.end(), tamponTrame.begin());
    remplis = taille - pas;
}

}  // namespace velourin

#pragma once

#include "editor/DebruiteurEditor.h"
#include "processor/Publication.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

struct Palette;

/** The live display: on the left the spectrum of the incoming sound (grey),
    of what remains (green line) and, filled between them, what is removed,
    with the noise curve in use and the hum markers; on the right the last
    three seconds of level before and after. It runs its own FFT on the
    processor's rings, on the message thread, once per editor tick. */
class DebruiteurEditor::Ecran : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit Ecran (Raccords&);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Pulls new audio, parameters and the noise curve; repaints when something shown changed. */
    void actualiser();

    /** The hint shown at the top of the plot (empty for none), in its order of precedence. */
    static juce::String conseil (bool apprendre, bool ecoute, bool adaptatif, bool apprisInstalle, float secondesApprises);

    /** The average drop of the before level to the after level over the quiet
        entries of the last 150 history columns of an m-column panel; 0 when
        fewer than ten are quiet. */
    float reductionEntrePhrases (int m) const;

    /** x of a frequency in the spectrum plot. */
    float xFrequence (float hz) const;

    // The displayed data, one value per column (read by the tests).
    std::vector<float> dbAvant, dbApres, dbBruit;
    bool sonPresent = false;
    bool courbePresente = false;

    juce::Rectangle<float> zoneSpectre, zoneHistorique;

    static constexpr int ordreFft = 12;
    static constexpr int tailleFft = 1 << ordreFft;
    static constexpr int nbTrames = 4;

private:
    /** Where a column takes its power: interpolated between two bins, or the mean of a bin range. */
    struct Colonne
    {
        bool interpolee = false;
        int k = 0;
        float a = 0.0f;
        int k0 = 1, k1 = 0;
    };

    void preparerColonnes (double frequence);
    void analyserAnneau (const std::array<std::atomic<float>, Publication::tailleAnneau>& anneau, int position,
                         std::array<std::vector<double>, nbTrames>& historique, std::vector<double>& puissance);
    void versDb (const std::vector<double>& puissance, std::vector<float>& db);
    bool actualiserCourbeBruit (double frequence);

    void peindreCarte (juce::Graphics&);
    void peindreGrille (juce::Graphics&);
    void peindreMarqueurs (juce::Graphics&, int modeRonflement, int nbHarmoniques);
    void peindreCourbes (juce::Graphics&, bool ecouteActive);
    void peindreHistorique (juce::Graphics&);
    /** Fills `chemin` stroked in dashes of `trait` pixels with gaps of `espace`. */
    void peindrePointilles (juce::Graphics&, float epaisseur, float trait, float espace, juce::Colour);
    void peindreLegende (juce::Graphics&, bool adaptatifActif, float reduction);
    void peindreConseils (juce::Graphics&, bool apprendreActif, bool ecouteActive, bool adaptatifActif);
    float yNiveau (float db) const;

    Raccords& raccords;
    const Publication& publie;
    juce::dsp::FFT fft;
    std::vector<float> fenetre;
    double sommeFenetre2 = 0.0;
    std::vector<float> travail;

    std::vector<double> puissanceAvant, puissanceApres;
    std::array<std::vector<double>, nbTrames> historiqueAvant, historiqueApres;
    int emplacement = 0;
    int dernierePosition = -1;
    int ticsImmobiles = 0;
    int derniereFenetre = -1;
    bool apprisInstalle = false;

    // Copies of the settings drawn, to repaint when one changes.
    int modeRonflement = 0, harmoniques = 6;
    bool adaptatif = true, ecoute = false, apprendre = false;

    std::vector<Colonne> colonnes;
    double frequenceColonnes = 0.0;
    std::vector<float> bruitUtilise;  ///< the engine's noise density in use, as last copied

    juce::Path chemin, cheminRetire, pointilles;
    juce::Image fondFixe;
    const Palette* paletteFondFixe = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Ecran)
};

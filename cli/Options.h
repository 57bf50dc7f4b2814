#pragma once

#include "engine/MethodeSuivi.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>
#include <vector>

namespace velourin
{

/** What the command line was asked to do. */
struct Options
{
    juce::String entree, sortie;

    /** Parameter values to set, as (identifier, plain value), in the order given. */
    std::vector<std::pair<juce::String, float>> parametres;

    int tailleBloc = 512;
    int bitsSortie = 32;  // 16, 24 or 32 (float)
    bool garderLatence = false;
    bool contourner = false;  // run the bypassed path
    bool info = false;
    bool aide = false;
    bool version = false;  // print the name and version, nothing else
    bool progression = false;

    bool autoReglage = false;                                                  // analyse an excerpt and apply the proposed settings first
    bool analyseSeule = false;                                                 // print the analysis and the proposal, write no audio
    bool json = false;                                                         // the analysis as one JSON object
    bool autoStricte = false;                                                  // an Auto error ends the run with a failure
    bool tempsReel = false;                                                    // play at the audio's own pace with the message loop running, as a live host
    bool demarrageFroid = false;                                               // no warm start: the processor hears the file from its first sample only
    bool recul = true;                                                         // hindsight: each frame cleaned knowing the next seconds (files only; --causal turns it off)
    debruiteur::MethodeSuivi methodeSuivi = debruiteur::MethodeSuivi::rapide;  // the engine's noise tracker (the plug-in's is minimums)

    std::optional<std::pair<double, double>> apprendre;  // seconds: Learn on at first, off at second
    juce::String etatACharger, etatAEnregistrer;
    juce::String image;  // a PNG of the spectra before and after, and of what was removed

    juce::String dossierSortie;  // many inputs, each cleaned into this folder under its own name
    juce::StringArray entrees;   // those inputs
    int nbTaches = 0;            // files cleaned at once (0: one per processor)

    /** Where a run of the batch tells its progress (its fraction done, one
        line at a time), -1 for none: set by the batch, not an option. */
    int descripteurAvancement = -1;

    juce::StringArray donnees;  // the options the user gave, by their long names, once each
};

/** Parses the arguments (without the program name). On a bad argument
    returns nothing and puts one line explaining why into `erreur`. */
std::optional<Options> lireOptions (const juce::StringArray& arguments, juce::String& erreur);

/** One line per option that does nothing in this combination, for the
    user to be told (the run goes on). */
juce::StringArray avertissementsOptions (const Options& options);

/** Settings as the command line takes them, e.g. "--reduction 19,5 --hum 50";
    identifiers without an option are left out. */
juce::String enOptions (const std::vector<std::pair<juce::String, double>>& reglages);

/** The usage text. */
juce::String texteAide();

/** "velourin 1.0.0": what --version prints. */
juce::String texteVersion();

/** The manual page (roff, French): its options are the parser's own, with
    the same help texts, so the page and --help always agree. */
juce::String pageManuel();

/** A bash completion script for velourin: its options, the words a choice
    takes, files after the options that read or write one. */
juce::String completionBash();

}  // namespace velourin

// The parameter table is the one statement of each parameter: the host's
// parameters, the engine's defaults, the command line and the README agree
// with it.

#include "cli/Options.h"
#include "engine/EtageSortie.h"
#include "engine/Reglages.h"
#include "engine/RegleGain.h"
#include "processor/DebruiteurProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace
{
    /** The engine's default for a parameter, as the plain value the host would hold. */
    float defautMoteur (const char* id)
    {
        const debruiteur::Reglages r;
        const std::map<std::string, float> defauts {
            { "reduction", r.reduction },
            { "sensibilite", r.sensibilite },
            { "lissage", r.lissage },
            { "ronflement", (float) r.ronflement },
            { "harmoniques", (float) r.harmoniques },
            { "adaptatif", r.adaptatif ? 1.0f : 0.0f },
            { "apprendre", r.apprendre ? 1.0f : 0.0f },
            { "ecoute", r.ecoute ? 1.0f : 0.0f },
            { "mix", r.mix },
            { "sortie", r.sortie },
        };
        return defauts.at (id);
    }

    /** The gain rule's reading of the settings at its first frame, where they jump to their values. */
    debruiteur::RegleGain gainsPour (const debruiteur::Reglages& r)
    {
        debruiteur::RegleGain regle;
        regle.preparer (debruiteur::Decoupage::pour (48000.0));
        regle.calculerParametres (r, false);
        return regle;
    }

    /** The output stage's targets for the settings. */
    debruiteur::EtageSortie sortiePour (const debruiteur::Reglages& r)
    {
        debruiteur::EtageSortie etage;
        etage.cibler (r, true);
        return etage;
    }

    juce::String nombreAnglais (float v, bool signe)
    {
        return (signe && v > 0.0f ? "+" : "") + juce::String (v);
    }
}

TEST (TableParametres, ParametresDuProcesseurEtDefautsDuMoteur)
{
    DebruiteurProcessor p;
    ASSERT_EQ (p.getParameters().size(), (int) TABLE_PARAMETRES.size());

    for (size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
    {
        const auto& d = TABLE_PARAMETRES[i];
        SCOPED_TRACE (d.id);
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[(int) i]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), d.id);
        EXPECT_EQ (param->getName (64), d.nom);
        EXPECT_EQ (param->getNormalisableRange().start, d.minimum);
        EXPECT_EQ (param->getNormalisableRange().end, d.maximum);
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), d.defaut);
        EXPECT_EQ (defautMoteur (d.id), d.defaut);
        EXPECT_EQ (descriptionDe (d.id), &d);
    }
    EXPECT_EQ (descriptionDe ("inconnu"), nullptr);
}

// The engine reads each decimal setting through the table: a value that is
// not finite takes the table's default, and the table's range clamps it.
TEST (TableParametres, LeMoteurLitLesReglagesParLaTable)
{
    struct Lecture
    {
        IndexParametre index;
        float debruiteur::Reglages::*champ;
        double (*lu) (const debruiteur::Reglages&);  // the value the engine works with, in the parameter's unit
    };

    const Lecture lectures[] {
        { iReduction, &debruiteur::Reglages::reduction, [] (const debruiteur::Reglages& r) { return gainsPour (r).reductionCourante(); } },
        { iSensibilite, &debruiteur::Reglages::sensibilite,
          [] (const debruiteur::Reglages& r) { return gainsPour (r).decalageSensibiliteDb() / 1.8 + 5.0; } },
        { iLissage, &debruiteur::Reglages::lissage, [] (const debruiteur::Reglages& r) { return gainsPour (r).lissageCourant() * 100.0; } },
        { iMix, &debruiteur::Reglages::mix, [] (const debruiteur::Reglages& r) { return sortiePour (r).mixVise() * 100.0; } },
        { iSortie, &debruiteur::Reglages::sortie, [] (const debruiteur::Reglages& r) { return sortiePour (r).sortieDbVisee(); } },
    };

    for (const auto& l : lectures)
    {
        const auto& d = TABLE_PARAMETRES[(size_t) l.index];
        SCOPED_TRACE (d.id);
        ASSERT_EQ (d.genre, GenreParametre::decimal);

        const float milieu = d.minimum + std::round ((d.maximum - d.minimum) / 3.0f / d.pas) * d.pas;
        const std::pair<float, float> cas[] {
            { std::numeric_limits<float>::quiet_NaN(), d.defaut },
            { std::numeric_limits<float>::infinity(), d.defaut },
            { d.minimum - 1.0f, d.minimum },
            { d.maximum + 1.0f, d.maximum },
            { d.minimum, d.minimum },
            { d.maximum, d.maximum },
            { milieu, milieu },
        };
        for (const auto& [donnee, attendue] : cas)
        {
            debruiteur::Reglages r;
            r.*l.champ = donnee;
            EXPECT_NEAR (l.lu (r), attendue, 1e-9) << "avec " << donnee;
        }
    }
}

TEST (TableParametres, AideEtReadmeDisentLaTable)
{
    const auto aide = velourin::texteAide();
    const auto readme = juce::File (VELOURIN_RACINE).getChildFile ("README.md").loadFileAsString();
    ASSERT_TRUE (readme.isNotEmpty());

    for (const auto& d : TABLE_PARAMETRES)
    {
        if (d.option == nullptr)
            continue;
        SCOPED_TRACE (d.option);

        EXPECT_TRUE (aide.contains (juce::String (d.option) + " " + d.valeurOption));

        // The README's row: | `--option VALUE` | what it does, MIN to MAX unit (default D) |
        const auto entete = "| `" + juce::String (d.option) + " " + juce::String (d.valeurOption).replace ("|", "\\|") + "` |";
        const auto debut = readme.indexOf (entete);
        ASSERT_GE (debut, 0) << entete;
        const auto ligne = readme.substring (debut, readme.indexOfChar (debut, '\n'));

        juce::String defaut;
        if (d.genre == GenreParametre::choix)
            defaut = CHOIX_RONFLEMENT_OPTION[(size_t) d.defaut];
        else if (d.genre == GenreParametre::interrupteur)
            defaut = d.defaut > 0.5f ? "on" : "off";
        else
        {
            const bool signe = d.minimum < 0.0f;
            const auto plage = nombreAnglais (d.minimum, signe) + " to " + nombreAnglais (d.maximum, signe);
            EXPECT_TRUE (ligne.contains (plage)) << ligne << " / " << plage;
            defaut = nombreAnglais (d.defaut, false);
        }
        EXPECT_TRUE (ligne.contains ("(default " + defaut + ")")) << ligne;
    }
}

// The manual page and the completion come from the parser: every setting is
// there with what it takes, the choices with their words.
TEST (TableParametres, PageDeManuelEtCompletionDisentLaTable)
{
    const auto page = velourin::pageManuel();
    const auto completion = velourin::completionBash();
    EXPECT_TRUE (page.startsWith (".TH VELOURIN 1"));
    EXPECT_TRUE (page.contains (velourin::texteVersion().replace ("-", "\\-")));

    for (const auto& d : TABLE_PARAMETRES)
    {
        if (d.option == nullptr)
            continue;
        SCOPED_TRACE (d.option);
        const juce::String option (d.option);
        EXPECT_TRUE (page.contains ("\\fB" + option.replace ("-", "\\-") + "\\fR \\fI" + juce::String (d.valeurOption) + "\\fR"));
        EXPECT_TRUE (completion.contains (" " + option + " ") || completion.contains ("|" + option + "|"));
        if (juce::String (d.valeurOption).contains ("|"))
        {
            EXPECT_TRUE (completion.contains (option + ") mots=\"" + juce::String (d.valeurOption).replace ("|", " ") + "\""));
        }
    }
}

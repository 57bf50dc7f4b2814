// The parameter table is the one statement of each parameter: the host's
// parameters, the engine's defaults, the command line and the README agree
// with it.

#include "cli/Options.h"
#include "engine/Reglages.h"
#include "processor/DebruiteurProcessor.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    /** The engine's default for a parameter, as the plain value the host would hold. */
    float defautMoteur (const char* id)
    {
        const debruiteur::Reglages r;
        const std::map<std::string, float> defauts {
            { "reduction", r.reduction }, { "sensibilite", r.sensibilite }, { "lissage", r.lissage },
            { "ronflement", (float) r.ronflement }, { "harmoniques", (float) r.harmoniques },
            { "adaptatif", r.adaptatif ? 1.0f : 0.0f }, { "apprendre", r.apprendre ? 1.0f : 0.0f },
            { "ecoute", r.ecoute ? 1.0f : 0.0f }, { "mix", r.mix }, { "sortie", r.sortie },
        };
        return defauts.at (id);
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

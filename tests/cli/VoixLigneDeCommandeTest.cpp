// How the command line speaks: French numbers both ways, the help's layout,
// and the warnings for options that would do nothing.

#include "cli/Options.h"
#include "engine/TableParametres.h"
#include "look/Texte.h"

#include <gtest/gtest.h>

namespace
{
    std::optional<velourin::Options> lire (const juce::StringArray& arguments)
    {
        juce::String erreur;
        auto o = velourin::lireOptions (arguments, erreur);
        EXPECT_TRUE (o.has_value()) << erreur;
        return o;
    }
}

TEST (VoixLigneDeCommande, NombresALaFrancaise)
{
    // What the program prints (comma decimal, U+2212) is taken back as typed.
    const struct
    {
        const char* option;
        const char* texte;
        const char* id;
        float valeur;
    } cas[] = {
        { "--reduction", "19,5", "reduction", 19.5f },
        { "--reduction", "19.5", "reduction", 19.5f },
        { "--output", "\u22123,5", "sortie", -3.5f },
        { "--output", "-12", "sortie", -12.0f },
        { "--sensitivity", "0,1", "sensibilite", 0.1f },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.option) + " " + utf8 (c.texte));
        const auto o = lire ({ c.option, utf8 (c.texte), "a.wav", "b.wav" });
        ASSERT_TRUE (o.has_value());
        ASSERT_EQ (o->parametres.size(), 1u);
        EXPECT_EQ (o->parametres[0].first, c.id);
        EXPECT_FLOAT_EQ (o->parametres[0].second, c.valeur);
    }

    const auto plage = lire ({ "--learn", "0,5:2,25", "a.wav", "b.wav" });
    ASSERT_TRUE (plage.has_value());
    EXPECT_EQ (plage->apprendre, std::make_optional (std::make_pair (0.5, 2.25)));

    juce::String erreur;
    EXPECT_FALSE (velourin::lireOptions ({ "--output", utf8 ("\u221213"), "a", "b" }, erreur).has_value());
    EXPECT_FALSE (velourin::lireOptions ({ "--reduction", "1,2,3", "a", "b" }, erreur).has_value());
}

TEST (VoixLigneDeCommande, ReglagesProposesRelusTelsQuels)
{
    // The proposal line names the options, and pasted back it sets the same values.
    const std::vector<std::pair<juce::String, double>> reglages {
        { "reduction", 19.5 },
        { "sensibilite", 2.0 },
        { "lissage", 50.0 },
        { "ronflement", 2.0 },
        { "adaptatif", 1.0 },
        { "apprendre", 0.0 },
        { "ecoute", 0.0 },
        { "mix", 100.0 },
        { "sortie", -1.5 },
        { "harmoniques", 3.0 },
    };
    const auto texte = velourin::enOptions (reglages);
    EXPECT_TRUE (texte.contains ("--reduction 19,5")) << texte;
    EXPECT_TRUE (texte.contains ("--hum 60")) << texte;
    EXPECT_TRUE (texte.contains (utf8 ("--output \u22121,5"))) << texte;
    EXPECT_FALSE (texte.contains ("reduction=") || texte.contains ("sensibilite") || texte.contains ("apprendre")) << texte;

    auto arguments = juce::StringArray::fromTokens (texte, " ", "");
    arguments.add ("a.wav");
    arguments.add ("b.wav");
    const auto o = lire (arguments);
    ASSERT_TRUE (o.has_value());
    for (const auto& [id, valeur] : o->parametres)
    {
        const auto attendu = std::find_if (reglages.begin(), reglages.end(), [&id = id] (const auto& r) { return r.first == id; });
        ASSERT_NE (attendu, reglages.end()) << id;
        EXPECT_FLOAT_EQ (valeur, (float) attendu->second) << id;
    }
    EXPECT_EQ (o->parametres.size(), reglages.size() - 1);  // Learn has no option
}

TEST (VoixLigneDeCommande, AideEnColonnes)
{
    // Every option's text starts in the same column, counted in characters
    // (accented value names such as DÉBUT:FIN included), and no English heading is left.
    const auto aide = velourin::texteAide();
    EXPECT_FALSE (aide.contains ("Usage") || aide.contains ("Options:") || aide.contains ("Positionals")) << aide;

    int colonne = -1;
    for (const auto& ligne : juce::StringArray::fromLines (aide))
    {
        if (! ligne.startsWith ("  -"))
            continue;
        // juce::String indexes characters, not bytes.
        const int apresNom = ligne.indexOf (2, "  ");
        ASSERT_GE (apresNom, 0) << ligne;
        const auto reste = ligne.substring (apresNom);
        const int position = apresNom + (reste.length() - reste.trimStart().length());
        if (colonne < 0)
            colonne = position;
        EXPECT_EQ (position, colonne) << ligne;
    }
    EXPECT_GT (colonne, 0);
}

TEST (VoixLigneDeCommande, AvertitDesOptionsSansEffet)
{
    const struct
    {
        juce::StringArray arguments;
        std::vector<const char*> avertissements;
    } cas[] = {
        { { "a.wav", "b.wav" }, {} },
        { { "--auto", "--strict-auto", "a.wav", "b.wav" }, {} },
        { { "--strict-auto", "a.wav", "b.wav" }, { "--strict-auto" } },
        { { "--info", "--state", "s.etat", "a.wav" }, { "--state ne sert pas avec --info" } },
        { { "--info", "--reduction", "3", "--bypass", "a.wav" }, { "--reduction", "--bypass" } },
        { { "--analyse", "--json", "--strict-auto", "--state", "s.etat", "a.wav" }, {} },
        { { "--analyse", "--save-state", "s.etat", "a.wav" }, { "--save-state ne sert pas avec --analyse" } },
        { { "--adaptive", "off", "a.wav", "b.wav" }, { "--adaptive off" } },
        { { "--adaptive", "off", "--learn", "0:1", "a.wav", "b.wav" }, {} },
        { { "--adaptive", "off", "--state", "s.etat", "a.wav", "b.wav" }, {} },
        { { "--adaptive", "off", "--adaptive", "on", "a.wav", "b.wav" }, {} },
        { { "--realtime", "--cold-start", "a.wav", "b.wav" }, { "--cold-start ne sert pas avec --realtime" } },
        { { "--cold-start", "a.wav", "b.wav" }, {} },
        { { "--realtime", "--hindsight", "a.wav", "b.wav" }, { "--hindsight ne sert pas avec --realtime" } },
        { { "--analyse", "--hindsight", "a.wav" }, { "--hindsight ne sert pas avec --analyse" } },
        { { "--hindsight", "--cold-start", "--keep-latency", "a.wav", "b.wav" }, {} },
        { { "--realtime", "--causal", "a.wav", "b.wav" }, { "--causal ne sert pas avec --realtime" } },
        { { "--causal", "--cold-start", "a.wav", "b.wav" }, {} },
        // One rule for every mode: what it leaves unused is named, what it uses is not.
        { { "--analyse", "--tracking", "fast", "--block", "64", "--progress", "a.wav" }, {} },
        { { "--analyse", "--cold-start", "--bits", "16", "a.wav" },
          { "--cold-start ne sert pas avec --analyse", "--bits ne sert pas avec --analyse" } },
        { { "--info", "--tracking", "fast", "--block", "64", "--progress", "a.wav" },
          { "--tracking ne sert pas avec --info", "--block ne sert pas avec --info", "--progress ne sert pas avec --info" } },
        { { "--info", "--analyse", "a.wav" }, { "--analyse ne sert pas avec --info" } },
        { { "--realtime", "--tracking", "fast", "--block", "64", "--progress", "a.wav", "b.wav" }, {} },
        { { "--realtime", "--auto", "--strict-auto", "--learn", "0:1", "--bits", "16", "a.wav", "b.wav" }, {} },
        { { "--tracking", "fast", "--block", "64", "--progress", "--keep-latency", "a.wav", "b.wav" }, {} },
        // A name the writer does not know gets a WAV, the others their format.
        { { "a.wav", "sortie.m4a" }, { "sortie.m4a : c'est un fichier WAV qui est" } },
        { { "a.wav", "sortie.mp3" }, {} },
        { { "--bits", "16", "a.wav", "sortie.opus" }, { "--bits ne sert pas avec une sortie Opus" } },
        { { "a.wav", "dossier.x/sortie.M4A" }, { "sortie.M4A" } },
        { { "a.wav", "dossier.x/sortie.FLAC" }, {} },
        { { "-j", "2", "a.wav", "b.wav" }, { "--jobs ne sert qu'avec --output-dir" } },
        { { "a.wav", "sortie.WAV" }, {} },
        { { "a.wav", "sortie.wave" }, {} },
        { { "a.wav", "sortie" }, {} },
        { { "a.wav", ".cachee" }, {} },
        { { "a.wav", "-" }, {} },
        { { "--info", "a.mp3" }, {} },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        const auto o = lire (c.arguments);
        ASSERT_TRUE (o.has_value());
        const auto avertissements = velourin::avertissementsOptions (*o);
        ASSERT_EQ ((size_t) avertissements.size(), c.avertissements.size()) << avertissements.joinIntoString ("\n");
        for (size_t i = 0; i < c.avertissements.size(); ++i)
            EXPECT_TRUE (avertissements[(int) i].contains (utf8 (c.avertissements[i]))) << avertissements[(int) i];
    }
}

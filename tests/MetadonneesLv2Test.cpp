// The LV2 bundle as a host reads it (through lilv): every parameter with the
// table's name, a value type by its kind (so that hosts step Hum and
// Harmonics and toggle the switches) and its range in literals of that type,
// no port property on parameters, the choices' points at the plain values
// the plug-in labels; a class of its own, a licence and a stable version; a
// named preset and a maintainer without a file-like e-mail.

#include "engine/TableParametres.h"

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{
    const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const std::string atom = "http://lv2plug.in/ns/ext/atom#";
    const std::string doap = "http://usefulinc.com/ns/doap#";

    /** Whole values: the choice, the integer and the switches. */
    bool entier (const DescriptionParametre& d) { return d.genre != GenreParametre::decimal; }

    bool litteralDuGenre (const LilvNode* n, bool enEntier) { return enEntier ? lilv_node_is_int (n) : lilv_node_is_float (n); }

    /** The built bundle, or the one named by VELOURIN_LV2_BUNDLE. */
    std::string dossierBundle()
    {
        if (const char* autre = std::getenv ("VELOURIN_LV2_BUNDLE"))
            return autre;
        return VELOURIN_LV2_BUNDLE;
    }

    struct Monde
    {
        LilvWorld* monde = lilv_world_new();
        const LilvPlugin* plugin = nullptr;

        /** With every bundle of the system too when `tout`: lv2core's classes. */
        explicit Monde (bool tout = false)
        {
            if (tout)
                lilv_world_load_all (monde);
            auto* chemin = lilv_new_file_uri (monde, nullptr, (dossierBundle() + "/").c_str());
            lilv_world_load_bundle (monde, chemin);
            lilv_node_free (chemin);

            auto* uri = lilv_new_uri (monde, VELOURIN_LV2_URI);
            plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (monde), uri);
            lilv_node_free (uri);
            if (plugin != nullptr)
                lilv_node_free (lilv_plugin_get_name (plugin));  // loads dsp.ttl
        }

        ~Monde() { lilv_world_free (monde); }

        /** An owned node. */
        using Noeud = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;
        Noeud noeud (LilvNode* n) const { return Noeud (n, &lilv_node_free); }
        Noeud uri (const std::string& u) const { return noeud (lilv_new_uri (monde, u.c_str())); }

        /** The one value of a property; null when there is none. */
        Noeud valeur (const LilvNode* sujet, const std::string& propriete) const
        {
            return noeud (lilv_world_get (monde, sujet, uri (propriete).get(), nullptr));
        }

        int nombre (const LilvNode* sujet, const std::string& propriete) const
        {
            auto* noeuds = lilv_world_find_nodes (monde, sujet, uri (propriete).get(), nullptr);
            const int n = noeuds != nullptr ? (int) lilv_nodes_size (noeuds) : 0;
            lilv_nodes_free (noeuds);
            return n;
        }

        /** value -> label of the scale points of a parameter. */
        std::map<float, std::string> points (const LilvNode* parametre, bool enEntier) const
        {
            std::map<float, std::string> resultat;
            auto* noeuds = lilv_world_find_nodes (monde, parametre, uri (lv2 + "scalePoint").get(), nullptr);
            LILV_FOREACH (nodes, i, noeuds)
            {
                const auto* point = lilv_nodes_get (noeuds, i);
                const auto v = valeur (point, rdf + "value");
                const auto etiquette = valeur (point, rdfs + "label");
                EXPECT_TRUE (v != nullptr && litteralDuGenre (v.get(), enEntier)) << "a point's value is not a literal of the parameter's type";
                if (v != nullptr && etiquette != nullptr)
                    resultat[lilv_node_as_float (v.get())] = lilv_node_as_string (etiquette.get());
            }
            lilv_nodes_free (noeuds);
            return resultat;
        }
    };
}

TEST (MetadonneesLv2, ParametresCommeLaTable)
{
    Monde m;
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();
    EXPECT_EQ (std::string (VELOURIN_LV2_URI).rfind ("https://", 0), 0u);

    for (const auto& d : TABLE_PARAMETRES)
    {
        SCOPED_TRACE (d.id);
        const auto parametre = m.uri (std::string (VELOURIN_LV2_URI) + ":" + d.id);
        EXPECT_TRUE (lilv_world_ask (m.monde, parametre.get(), m.uri (rdf + "type").get(), m.uri (lv2 + "Parameter").get()));

        const auto nom = m.valeur (parametre.get(), rdfs + "label");
        ASSERT_NE (nom, nullptr);
        EXPECT_STREQ (lilv_node_as_string (nom.get()), d.nom);

        const auto type = d.genre == GenreParametre::interrupteur ? "Bool" : entier (d) ? "Int" : "Float";
        const auto portee = m.valeur (parametre.get(), rdfs + "range");
        ASSERT_NE (portee, nullptr);
        EXPECT_EQ (lilv_node_as_uri (portee.get()), atom + type);

        // Literals of the parameter's type (lv2lint checks them); the values are the plain ones.
        const std::pair<const char*, float> bornes[] = { { "minimum", d.minimum }, { "maximum", d.maximum }, { "default", d.defaut } };
        for (const auto& [propriete, attendue] : bornes)
        {
            const auto v = m.valeur (parametre.get(), lv2 + propriete);
            ASSERT_NE (v, nullptr) << propriete;
            EXPECT_TRUE (litteralDuGenre (v.get(), entier (d))) << propriete << " " << lilv_node_as_string (v.get());
            EXPECT_FLOAT_EQ (lilv_node_as_float (v.get()), attendue) << propriete;
        }

        EXPECT_EQ (m.nombre (parametre.get(), lv2 + "portProperty"), 0);

        // The host sends plain values; the label at each point is the plug-in's own.
        std::map<float, std::string> attendus;
        if (d.genre == GenreParametre::choix)
            for (size_t i = 0; i < CHOIX_RONFLEMENT.size(); ++i)
                attendus[d.minimum + (float) i * d.pas] = CHOIX_RONFLEMENT[i];
        else if (d.genre == GenreParametre::interrupteur)
            attendus = { { 0.0f, "Off" }, { 1.0f, "On" } };
        EXPECT_EQ (m.points (parametre.get(), entier (d)), attendus);
    }
}

TEST (MetadonneesLv2, PresetEtAuteur)
{
    Monde m;
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();

    // The one preset carries the program's name.
    auto* presets = lilv_plugin_get_related (m.plugin, m.uri ("http://lv2plug.in/ns/ext/presets#Preset").get());
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (lilv_nodes_size (presets), 1u);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (m.monde, preset);
        const auto etiquette = m.valeur (preset, rdfs + "label");
        ASSERT_NE (etiquette, nullptr);
        EXPECT_STREQ (lilv_node_as_string (etiquette.get()), "Défaut");
    }
    lilv_nodes_free (presets);

    // The maintainer's e-mail, when there is one, is a mailto: address.
    const auto plugin = m.uri (VELOURIN_LV2_URI);
    const auto mainteneur = m.valeur (plugin.get(), "http://usefulinc.com/ns/doap#maintainer");
    ASSERT_NE (mainteneur, nullptr);
    if (const auto courriel = m.valeur (mainteneur.get(), "http://xmlns.com/foaf/0.1/mbox"))
        EXPECT_EQ (std::string (lilv_node_as_uri (courriel.get())).rfind ("mailto:", 0), 0u) << lilv_node_as_uri (courriel.get());
}

TEST (MetadonneesLv2, ClasseLicenceEtVersion)
{
    Monde m (true);
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();

    // The class a host files the plug-in under: a real one, not the base class.
    const auto* classe = lilv_plugin_get_class (m.plugin);
    EXPECT_STREQ (lilv_node_as_uri (lilv_plugin_class_get_uri (classe)), (lv2 + "SpectralPlugin").c_str());

    const auto plugin = m.uri (VELOURIN_LV2_URI);
    const auto licence = m.valeur (plugin.get(), doap + "license");
    ASSERT_NE (licence, nullptr);
    EXPECT_TRUE (lilv_node_is_uri (licence.get()));

    // Even and above zero: LV2 calls anything else a development version.
    const auto mineure = m.valeur (plugin.get(), lv2 + "minorVersion");
    const auto micro = m.valeur (plugin.get(), lv2 + "microVersion");
    ASSERT_NE (mineure, nullptr);
    ASSERT_NE (micro, nullptr);
    EXPECT_GT (lilv_node_as_int (mineure.get()), 0);
    EXPECT_EQ (lilv_node_as_int (mineure.get()) % 2, 0);
    EXPECT_EQ (lilv_node_as_int (micro.get()) % 2, 0);
}

// The LV2 bundle as a host reads it (through lilv): every parameter an input
// control port after the wrapper's own, in the table's order, with the
// table's name, range and default, stepped, listed or toggled by its kind
// (Hum's points at the plain values the plug-in labels), its unit with the
// symbol hosts show, and no property beside it; the wrapper's own control
// ports set apart; a class of its own, a licence and a stable version; the
// default and the factory presets, named, each setting the ten ports inside
// their bounds; and a maintainer without a file-like e-mail.

#include "engine/TableParametres.h"
#include "processor/Prereglages.h"
#include "tests/processor/BundleLv2.h"

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    const std::string lv2 = "http://lv2plug.in/ns/lv2core#";
    const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
    const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const std::string doap = "http://usefulinc.com/ns/doap#";
    const std::string units = "http://lv2plug.in/ns/extensions/units#";
    const std::string pg = "http://lv2plug.in/ns/ext/port-groups#";

    using essai::dossierBundle;

    struct Monde
    {
        LilvWorld* monde = lilv_world_new();
        const LilvPlugin* plugin = nullptr;

        /** With every bundle of the system too when `tout`: lv2core's classes. */
        explicit Monde (bool tout = false)
        {
            if (tout)
                lilv_world_load_all (monde);
            plugin = essai::chargerPlugin (monde);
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
    };
}

TEST (MetadonneesLv2, ParametresCommeLaTable)
{
    Monde m;
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();
    EXPECT_EQ (std::string (VELOURIN_LV2_URI).rfind ("https://", 0), 0u);

    // Every parameter once: a port, and no property beside it.
    const auto plugin = m.uri (VELOURIN_LV2_URI);
    EXPECT_EQ (m.nombre (plugin.get(), "http://lv2plug.in/ns/ext/patch#writable"), 0);
    EXPECT_EQ (m.nombre (plugin.get(), "http://lv2plug.in/ns/ext/patch#readable"), 0);

    // The ports come after the wrapper's own, in the table's order.
    const auto nombrePorts = lilv_plugin_get_num_ports (m.plugin);
    ASSERT_GE (nombrePorts, TABLE_PARAMETRES.size());
    const auto premier = nombrePorts - (uint32_t) TABLE_PARAMETRES.size();

    const auto entree = m.uri (lv2 + "InputPort");
    const auto controle = m.uri (lv2 + "ControlPort");
    for (size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
    {
        const auto& d = TABLE_PARAMETRES[i];
        SCOPED_TRACE (d.id);
        EXPECT_FALSE (lilv_world_ask (m.monde, m.uri (std::string (VELOURIN_LV2_URI) + ":" + d.id).get(),
                                      m.uri (rdf + "type").get(), m.uri (lv2 + "Parameter").get()));

        const auto symbole = m.noeud (lilv_new_string (m.monde, d.id));
        const auto* port = lilv_plugin_get_port_by_symbol (m.plugin, symbole.get());
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (lilv_port_get_index (m.plugin, port), premier + (uint32_t) i);
        EXPECT_TRUE (lilv_port_is_a (m.plugin, port, entree.get()));
        EXPECT_TRUE (lilv_port_is_a (m.plugin, port, controle.get()));

        const auto nom = m.noeud (lilv_port_get_name (m.plugin, port));
        ASSERT_NE (nom, nullptr);
        EXPECT_STREQ (lilv_node_as_string (nom.get()), d.nom);

        LilvNode* bornes[3] {};
        lilv_port_get_range (m.plugin, port, &bornes[0], &bornes[1], &bornes[2]);
        const std::pair<const char*, float> attendues[] { { "default", d.defaut }, { "minimum", d.minimum }, { "maximum", d.maximum } };
        for (size_t k = 0; k < 3; ++k)
        {
            const auto v = m.noeud (bornes[k]);
            ASSERT_NE (v, nullptr) << attendues[k].first;
            EXPECT_TRUE (lilv_node_is_float (v.get())) << attendues[k].first << " " << lilv_node_as_string (v.get());
            EXPECT_FLOAT_EQ (lilv_node_as_float (v.get()), attendues[k].second) << attendues[k].first;
        }

        // What a host steps, toggles or lists, by the parameter's kind.
        const auto propriete = [&] (const char* nomPropriete) { return lilv_port_has_property (m.plugin, port, m.uri (lv2 + nomPropriete).get()); };
        EXPECT_EQ (propriete ("integer"), d.genre == GenreParametre::choix || d.genre == GenreParametre::entier);
        EXPECT_EQ (propriete ("enumeration"), d.genre == GenreParametre::choix);
        EXPECT_EQ (propriete ("toggled"), d.genre == GenreParametre::interrupteur);

        // The host shows the plug-in's own label at each of Hum's plain values.
        std::map<float, std::string> points, attendus;
        if (d.genre == GenreParametre::choix)
            for (size_t k = 0; k < CHOIX_RONFLEMENT.size(); ++k)
                attendus[d.minimum + (float) k * d.pas] = CHOIX_RONFLEMENT[k];
        auto* echelle = lilv_port_get_scale_points (m.plugin, port);
        LILV_FOREACH (scale_points, k, echelle)
        {
            const auto* point = lilv_scale_points_get (echelle, k);
            points[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (echelle);
        EXPECT_EQ (points, attendus);

        // The unit's symbol, its rendering, and what Audacity 3.2 shows
        // (the unit's LV2 symbol: "%" cannot be one).
        const std::string unite = d.unite;
        const auto uniteLv2 = m.valeur (lilv_port_get_node (m.plugin, port), units + "unit");
        if (unite.empty())
            EXPECT_EQ (uniteLv2, nullptr);
        else
        {
            ASSERT_NE (uniteLv2, nullptr);
            const auto symbole = m.valeur (uniteLv2.get(), units + "symbol");
            const auto rendu = m.valeur (uniteLv2.get(), units + "render");
            ASSERT_NE (symbole, nullptr);
            ASSERT_NE (rendu, nullptr);
            EXPECT_EQ (lilv_node_as_string (symbole.get()), unite);
            EXPECT_NE (std::string (lilv_node_as_string (rendu.get())).find (unite == "%" ? "%%" : unite), std::string::npos);
            const auto montre = m.noeud (lilv_world_get_symbol (m.monde, uniteLv2.get()));
            ASSERT_NE (montre, nullptr);
            EXPECT_STREQ (lilv_node_as_string (montre.get()), unite == "%" ? "pourcent" : unite.c_str());
        }
    }
}

TEST (MetadonneesLv2, LesPortsDuWrapperALEcartDesParametres)
{
    Monde m;
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();

    // The wrapper's control ports (latency, free-wheeling, enabled): off
    // generic interfaces, optional, and in a group of their own, which
    // Audacity shows after its default one, where the parameters are.
    const auto controle = m.uri (lv2 + "ControlPort");
    const auto pasAffiche = m.uri ("http://lv2plug.in/ns/ext/port-props#notOnGUI");
    const auto optionnel = m.uri (lv2 + "connectionOptional");
    int autres = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (m.plugin); ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (m.plugin, i);
        if (! lilv_port_is_a (m.plugin, port, controle.get()))
            continue;
        const std::string symbole = lilv_node_as_string (lilv_port_get_symbol (m.plugin, port));
        SCOPED_TRACE (symbole);
        const auto groupe = m.valeur (lilv_port_get_node (m.plugin, port), pg + "group");
        bool parametre = false;
        for (const auto& d : TABLE_PARAMETRES)
            parametre = parametre || symbole == d.id;
        if (parametre)
        {
            EXPECT_EQ (groupe, nullptr);
            continue;
        }
        ++autres;
        EXPECT_TRUE (lilv_port_has_property (m.plugin, port, pasAffiche.get()));
        EXPECT_TRUE (lilv_port_has_property (m.plugin, port, optionnel.get()));
        ASSERT_NE (groupe, nullptr);
        const auto nom = m.valeur (groupe.get(), lv2 + "name");
        ASSERT_NE (nom, nullptr);
        EXPECT_STREQ (lilv_node_as_string (nom.get()), "Réservé à l'hôte");
        EXPECT_GT (std::string (lilv_node_as_string (nom.get())), "Effect Settings");
    }
    EXPECT_EQ (autres, 3);
}

TEST (MetadonneesLv2, PresetsEtAuteur)
{
    Monde m;
    ASSERT_NE (m.plugin, nullptr) << dossierBundle();

    // The ten ports' bounds as the bundle states them, by symbol.
    const auto nombrePorts = lilv_plugin_get_num_ports (m.plugin);
    std::vector<float> minimums (nombrePorts), maximums (nombrePorts);
    lilv_plugin_get_port_ranges_float (m.plugin, minimums.data(), maximums.data(), nullptr);
    std::map<std::string, std::pair<float, float>> bornes;
    for (uint32_t i = 0; i < nombrePorts; ++i)
        bornes[lilv_node_as_string (lilv_port_get_symbol (m.plugin, lilv_plugin_get_port_by_index (m.plugin, i)))] = { minimums[i], maximums[i] };

    // The default (the program's name, every parameter at its default) and
    // the factory presets, each setting all ten ports inside their bounds.
    std::map<std::string, const Prereglage*> attendus { { "Défaut", nullptr } };
    for (const auto& p : PREREGLAGES)
        attendus[p.nom] = &p;
    auto* presets = lilv_plugin_get_related (m.plugin, m.uri ("http://lv2plug.in/ns/ext/presets#Preset").get());
    ASSERT_NE (presets, nullptr);
    EXPECT_EQ (lilv_nodes_size (presets), attendus.size());
    EXPECT_GE (lilv_nodes_size (presets), 5u);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (m.monde, preset);
        const auto etiquette = m.valeur (preset, rdfs + "label");
        ASSERT_NE (etiquette, nullptr);
        const std::string nom = lilv_node_as_string (etiquette.get());
        ASSERT_EQ (attendus.count (nom), 1u) << nom;
        const auto* prereglage = attendus[nom];
        attendus.erase (nom);

        std::map<std::string, float> valeurs;
        auto* ports = lilv_world_find_nodes (m.monde, preset, m.uri (lv2 + "port").get(), nullptr);
        LILV_FOREACH (nodes, k, ports)
        {
            const auto* port = lilv_nodes_get (ports, k);
            const auto symbole = m.valeur (port, lv2 + "symbol");
            const auto valeur = m.valeur (port, "http://lv2plug.in/ns/ext/presets#value");
            ASSERT_TRUE (symbole != nullptr && valeur != nullptr) << nom;
            valeurs[lilv_node_as_string (symbole.get())] = lilv_node_as_float (valeur.get());
        }
        lilv_nodes_free (ports);
        ASSERT_EQ (valeurs.size(), TABLE_PARAMETRES.size()) << nom;
        for (std::size_t r = 0; r < TABLE_PARAMETRES.size(); ++r)
        {
            const auto* id = TABLE_PARAMETRES[r].id;
            ASSERT_EQ (valeurs.count (id), 1u) << nom << " " << id;
            const float v = valeurs[id];
            EXPECT_GE (v, bornes.at (id).first) << nom << " " << id;
            EXPECT_LE (v, bornes.at (id).second) << nom << " " << id;
            EXPECT_EQ (v, prereglage != nullptr ? valeurDe (*prereglage, r) : TABLE_PARAMETRES[r].defaut) << nom << " " << id;
        }
    }
    lilv_nodes_free (presets);
    EXPECT_TRUE (attendus.empty()) << attendus.size() << " preset(s) not listed";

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

// The built LV2 plug-in run as an LV2 host runs it (through lilv): every
// port connected, blocks processed while the host moves the parameters'
// control ports, and the values the plug-in then holds read back from the
// state it saves; each preset of the bundle applied as hosts apply it.
// Without allocating on the audio thread.

#include "engine/TableParametres.h"
#include "processor/Prereglages.h"
#include "tests/Allocations.h"
#include "tests/processor/BundleLv2.h"
#include "tests/processor/EtatJuceLv2.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
    using essai::dossierBundle;

    using essai::Carte;

    /** One instance of the built bundle, every port connected to buffers of its own. */
    struct Hote
    {
        static constexpr int32_t blocMax = 512;

        Carte carte;
        LilvWorld* monde = lilv_world_new();
        const LilvPlugin* plugin = nullptr;
        LilvInstance* instance = nullptr;

        int32_t tailleBloc = blocMax;
        LV2_Options_Option options[2] {};
        LV2_Feature fCarte { LV2_URID__map, &carte.carte };
        LV2_Feature fOptions { LV2_OPTIONS__options, options };
        LV2_Feature fBorne { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[4] { &fCarte, &fOptions, &fBorne, nullptr };

        std::vector<std::vector<float>> audio;
        std::vector<float> controles;           ///< one per port, by index
        std::map<std::string, uint32_t> index;  ///< port index by symbol
        std::vector<uint64_t> entree, sortie;   ///< the atom sequences
        uint32_t portEntree = UINT32_MAX, portSortie = UINT32_MAX;
        LV2_URID uridSequence = carte (LV2_ATOM__Sequence), uridMorceau = carte (LV2_ATOM__Chunk);

        explicit Hote (double frequence = 48000.0)
        {
            options[0] = { LV2_OPTIONS_INSTANCE, 0, carte (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), carte (LV2_ATOM__Int), &tailleBloc };
            options[1] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };

            plugin = essai::chargerPlugin (monde);
            if (plugin == nullptr)
                return;
            instance = lilv_plugin_instantiate (plugin, frequence, features);
            if (instance == nullptr)
                return;

            const auto n = lilv_plugin_get_num_ports (plugin);
            controles.assign (n, 0.0f);
            audio.assign (n, std::vector<float> (blocMax, 0.0f));
            entree.assign (2048, 0);
            sortie.assign (2048, 0);
            auto* classeAudio = lilv_new_uri (monde, LV2_CORE__AudioPort);
            auto* classeAtome = lilv_new_uri (monde, LV2_ATOM__AtomPort);
            auto* classeEntree = lilv_new_uri (monde, LV2_CORE__InputPort);
            std::vector<float> defauts (n, 0.0f);
            lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defauts.data());
            for (uint32_t i = 0; i < n; ++i)
            {
                const auto* port = lilv_plugin_get_port_by_index (plugin, i);
                index[lilv_node_as_string (lilv_port_get_symbol (plugin, port))] = i;
                if (lilv_port_is_a (plugin, port, classeAudio))
                    lilv_instance_connect_port (instance, i, audio[i].data());
                else if (lilv_port_is_a (plugin, port, classeAtome))
                {
                    const bool estEntree = lilv_port_is_a (plugin, port, classeEntree);
                    (estEntree ? portEntree : portSortie) = i;
                    lilv_instance_connect_port (instance, i, (estEntree ? entree : sortie).data());
                }
                else
                {
                    controles[i] = std::isnan (defauts[i]) ? 0.0f : defauts[i];
                    lilv_instance_connect_port (instance, i, &controles[i]);
                }
            }
            lilv_node_free (classeAudio);
            lilv_node_free (classeAtome);
            lilv_node_free (classeEntree);
            lilv_instance_activate (instance);
        }

        ~Hote()
        {
            if (instance != nullptr)
            {
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
            }
            lilv_world_free (monde);
        }

        float& port (const char* symbole) { return controles[index.at (symbole)]; }

        /** One block of noise, the atom sequences made ready as a host does. */
        /** A time:Position event as a host writes it: the speed, then the frame. */
        struct Position
        {
            int64_t temps = 0;
            LV2_Atom atome {};
            LV2_Atom_Object_Body objet {};
            LV2_Atom_Property_Body cleVitesse {};
            float vitesse = 0.0f;
            uint32_t bourrage = 0;
            LV2_Atom_Property_Body cleTrame {};
            int64_t trame = 0;
        };
        static_assert (sizeof (Position) == 72);

        /** A block after which the host's sequence holds a position. */
        void traiterA (int64_t trame, float vitesse, uint32_t n = blocMax, unsigned graine = 1)
        {
            Position p;
            p.atome = { (uint32_t) (sizeof (Position) - sizeof (int64_t) - sizeof (LV2_Atom)), carte (LV2_ATOM__Object) };
            p.objet = { 0, carte (LV2_TIME__Position) };
            p.cleVitesse = { carte (LV2_TIME__speed), 0, { sizeof (float), carte (LV2_ATOM__Float) } };
            p.vitesse = vitesse;
            p.cleTrame = { carte (LV2_TIME__frame), 0, { sizeof (int64_t), carte (LV2_ATOM__Long) } };
            p.trame = trame;
            traiter (n, graine, &p);
        }

        void traiter (uint32_t n = blocMax, unsigned graine = 1, const Position* position = nullptr)
        {
            std::mt19937 alea (graine);
            std::uniform_real_distribution<float> u (-0.1f, 0.1f);
            for (auto& canal : audio)
                for (auto& x : canal)
                    x = u (alea);
            auto* e = reinterpret_cast<LV2_Atom_Sequence*> (entree.data());
            e->atom.size = sizeof (LV2_Atom_Sequence_Body);
            e->atom.type = uridSequence;
            e->body.unit = 0;
            e->body.pad = 0;
            if (position != nullptr)
            {
                std::memcpy (e + 1, position, sizeof (Position));
                e->atom.size += (uint32_t) sizeof (Position);
            }
            auto* s = reinterpret_cast<LV2_Atom_Sequence*> (sortie.data());
            s->atom.size = (uint32_t) (sortie.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
            s->atom.type = uridMorceau;
            lilv_instance_run (instance, n);
        }

        const LV2_State_Interface* etat() const
        {
            return static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        }

        /** The state the plug-in saves, as the host stores it. */
        std::string sauver()
        {
            std::string texte;
            struct Rangement
            {
                Carte* carte;
                std::string* texte;
            } r { &carte, &texte };
            etat()->save (
                lilv_instance_get_handle (instance),
                [] (LV2_State_Handle h, uint32_t, const void* valeur, size_t taille, uint32_t, uint32_t) -> LV2_State_Status {
                    static_cast<Rangement*> (h)->texte->assign (static_cast<const char*> (valeur), strnlen (static_cast<const char*> (valeur), taille));
                    return LV2_STATE_SUCCESS;
                },
                &r, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
            return texte;
        }

        void restaurer (const std::string& texte)
        {
            struct Lecture
            {
                const std::string* texte;
                LV2_URID chaine;
            } l { &texte, carte (LV2_ATOM__String) };
            etat()->restore (
                lilv_instance_get_handle (instance),
                [] (LV2_State_Handle h, uint32_t, size_t* taille, uint32_t* type, uint32_t* drapeaux) -> const void* {
                    auto* lecture = static_cast<Lecture*> (h);
                    *taille = lecture->texte->size() + 1;
                    *type = lecture->chaine;
                    *drapeaux = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return lecture->texte->c_str();
                },
                &l, 0, features);
        }

        /** Each parameter's value in the plug-in, by identifier, from its saved state. */
        std::map<std::string, float> valeurs() { return essai::valeursDansEtat (sauver()); }
    };

    /** A value of each parameter away from its default, inside its range. */
    float autreValeur (const DescriptionParametre& d)
    {
        if (d.genre == GenreParametre::decimal)
            return d.minimum + std::round (0.3f * (d.maximum - d.minimum) / d.pas) * d.pas;
        return d.defaut == d.maximum ? d.minimum : d.maximum;
    }

    void attendreValeurs (Hote& h, const std::map<std::string, float>& attendues, const char* quand)
    {
        const auto valeurs = h.valeurs();
        ASSERT_EQ (valeurs.size(), TABLE_PARAMETRES.size()) << quand;
        for (const auto& [id, v] : attendues)
            EXPECT_NEAR (valeurs.at (id), v, 1e-4f) << id << " " << quand;
    }
}

TEST (InstanceLv2, LePremierBlocDonneAuPluginChaquePortCommeLHoteLeTient)
{
    Hote h;
    ASSERT_NE (h.instance, nullptr) << dossierBundle();

    // Ports at their defaults, but for the ones a host set before the first block.
    std::map<std::string, float> attendues;
    for (const auto& d : TABLE_PARAMETRES)
        attendues[d.id] = h.port (d.id);
    for (const char* id : { "reduction", "ronflement", "ecoute" })
        attendues[id] = h.port (id) = autreValeur (*descriptionDe (id));

    h.traiter();
    attendreValeurs (h, attendues, "after the first block");
}

TEST (InstanceLv2, LePortDeLatenceLaTientDesSaConnexion)
{
    // Audacity 3.2 connects the port to the value it reads, connects it again
    // to a scratch value of its own, runs a block and only then reads: the
    // latency must be in every buffer the port was given, as the block reports it.
    const struct
    {
        double frequence;
        float latence;
    } cas[] { { 44100.0, 1412.0f }, { 48000.0, 1536.0f }, { 96000.0, 3072.0f } };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.frequence);
        Hote h (c.frequence);
        ASSERT_NE (h.instance, nullptr) << dossierBundle();
        EXPECT_EQ (h.port ("latency"), c.latence) << "connected, no block run";

        float luParLHote = -1.0f, brouillon = -1.0f;
        lilv_instance_connect_port (h.instance, h.index.at ("latency"), &luParLHote);
        lilv_instance_connect_port (h.instance, h.index.at ("latency"), &brouillon);
        h.traiter();
        EXPECT_EQ (luParLHote, c.latence);
        EXPECT_EQ (brouillon, c.latence) << "as the block reports it";
    }
}

TEST (InstanceLv2, LaMemePositionAChaqueBlocNeDeplacePasLesTrames)
{
    // Audacity 3.2 renders with frame 0, playing, given with every block: the
    // frames stay where the first position placed them, as for a host that
    // tells the position once and plays on.
    Hote chaqueBloc, uneFois;
    ASSERT_NE (chaqueBloc.instance, nullptr) << dossierBundle();
    ASSERT_NE (uneFois.instance, nullptr);
    const auto gauche = chaqueBloc.index.at ("audio_out_1"), droite = chaqueBloc.index.at ("audio_out_2");
    for (unsigned b = 0; b < 40; ++b)
    {
        chaqueBloc.traiterA (0, 1.0f, Hote::blocMax, b + 1);
        if (b == 0)
            uneFois.traiterA (0, 1.0f, Hote::blocMax, b + 1);
        else
            uneFois.traiter (Hote::blocMax, b + 1);
        ASSERT_EQ (chaqueBloc.audio[gauche], uneFois.audio[gauche]) << "block " << b;
        ASSERT_EQ (chaqueBloc.audio[droite], uneFois.audio[droite]) << "block " << b;
    }
}

TEST (InstanceLv2, ChaquePortChangeEntreDeuxBlocsAtteintLePlugin)
{
    Hote h;
    ASSERT_NE (h.instance, nullptr) << dossierBundle();
    h.traiter();

    // One port at a time, then all of them in one block, at varied block sizes.
    std::map<std::string, float> attendues;
    for (const auto& d : TABLE_PARAMETRES)
        attendues[d.id] = d.defaut;
    uint32_t n = 1;
    for (const auto& d : TABLE_PARAMETRES)
    {
        attendues[d.id] = h.port (d.id) = autreValeur (d);
        h.traiter (n);
        n = n * 3 % Hote::blocMax + 1;
        attendreValeurs (h, attendues, d.id);
    }
    for (const auto& d : TABLE_PARAMETRES)
        attendues[d.id] = h.port (d.id) = d.defaut;
    h.traiter (0);
    attendreValeurs (h, attendues, "all back to their defaults in an empty block");
}

TEST (InstanceLv2, UnPortNonConnecteOuSansNombreNeChangeRien)
{
    Hote h;
    ASSERT_NE (h.instance, nullptr) << dossierBundle();
    h.traiter();

    h.port ("reduction") = 30.0f;
    h.port ("mix") = 40.0f;
    h.traiter();
    lilv_instance_connect_port (h.instance, h.index.at ("reduction"), nullptr);
    h.port ("mix") = std::numeric_limits<float>::quiet_NaN();
    h.port ("sortie") = -6.0f;
    h.traiter();
    attendreValeurs (h, { { "reduction", 30.0f }, { "mix", 40.0f }, { "sortie", -6.0f } }, "one port left unconnected, one NaN");
}

TEST (InstanceLv2, UnEtatRestaureGardeSesValeursPuisLesPortsReprennentLaMain)
{
    Hote a;
    ASSERT_NE (a.instance, nullptr) << dossierBundle();
    std::map<std::string, float> sauvees;
    for (const auto& d : TABLE_PARAMETRES)
        sauvees[d.id] = a.port (d.id) = autreValeur (d);
    sauvees["apprendre"] = 0.0f;  // a state never reopens in the middle of a capture
    a.traiter();
    const auto etat = a.sauver();
    const auto dansLEtat = sauvees;

    // A host that kept no port value (a session saved before the ports
    // existed) restores the state into an instance with its ports at the
    // defaults: the state's values stand.
    Hote b;
    ASSERT_NE (b.instance, nullptr);
    b.restaurer (etat);
    b.traiter();
    b.traiter();
    attendreValeurs (b, sauvees, "after the restore");

    // The next change of a port is the host's.
    sauvees["lissage"] = b.port ("lissage") = 80.0f;
    b.traiter();
    attendreValeurs (b, sauvees, "after a port moved");

    // So is a port the host sets after the restore and before the next block
    // (as a host applies a state's port values, or its own automation).
    Hote c;
    ASSERT_NE (c.instance, nullptr);
    c.traiter();
    c.restaurer (etat);
    auto attendues = dansLEtat;
    attendues["reduction"] = c.port ("reduction") = 7.0f;
    c.traiter();
    attendreValeurs (c, attendues, "a port set between the restore and the next block");
}

TEST (InstanceLv2, LesBlocsNAllouentRienPendantQueLesPortsBougent)
{
    // The counter sees the plug-in's own allocations (else this test shows nothing).
    long aLaCreation = 0;
    std::unique_ptr<Hote> h;
    {
        essai::CompteurAllocations compteur;
        h = std::make_unique<Hote>();
        aLaCreation = compteur.compte();
    }
    ASSERT_NE (h->instance, nullptr) << dossierBundle();
    EXPECT_GT (aLaCreation, 100) << "the plug-in's instantiation allocates through the test's operator new";

    for (int i = 0; i < 8; ++i)
        h->traiter();

    long pendant = 0;
    {
        essai::CompteurAllocations compteur;
        for (int bloc = 0; bloc < 400; ++bloc)
        {
            const auto& d = TABLE_PARAMETRES[(size_t) bloc % TABLE_PARAMETRES.size()];
            float& p = h->port (d.id);
            p = p == d.defaut ? autreValeur (d) : d.defaut;
            h->traiter ((uint32_t) (1 + bloc * 37 % Hote::blocMax), (unsigned) bloc);
        }
        pendant = compteur.compte();
    }
    EXPECT_EQ (pendant, 0);
}

TEST (InstanceLv2, ChaquePresetChargeParLilvDonneSesValeursAuPlugin)
{
    Hote h;
    ASSERT_NE (h.instance, nullptr) << dossierBundle();
    // Away from every preset's values first, as a user's session would be.
    for (const auto& d : TABLE_PARAMETRES)
        h.port (d.id) = autreValeur (d);
    h.traiter();

    std::map<std::string, const Prereglage*> attendus { { "Défaut", nullptr } };
    for (const auto& p : PREREGLAGES)
        attendus[p.nom] = &p;
    auto* classe = lilv_new_uri (h.monde, LV2_PRESETS__Preset);
    auto* etiquette = lilv_new_uri (h.monde, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (h.plugin, classe);
    size_t charges = 0;
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (h.monde, preset);
        auto* nom = lilv_world_get (h.monde, preset, etiquette, nullptr);
        ASSERT_NE (nom, nullptr);
        const std::string texte = lilv_node_as_string (nom);
        lilv_node_free (nom);
        ASSERT_EQ (attendus.count (texte), 1u) << texte;

        // As hosts apply a preset: lilv's state, its ports written, then a block.
        auto* etat = lilv_state_new_from_world (h.monde, &h.carte.carte, preset);
        ASSERT_NE (etat, nullptr) << texte;
        lilv_state_restore (
            etat, h.instance,
            [] (const char* symbole, void* hote, const void* valeur, uint32_t taille, uint32_t type) {
                auto* moi = static_cast<Hote*> (hote);
                if (taille == sizeof (float) && type == moi->carte (LV2_ATOM__Float))
                    moi->port (symbole) = *static_cast<const float*> (valeur);
            },
            &h, 0, h.features);
        lilv_state_free (etat);
        h.traiter();
        h.traiter();

        std::map<std::string, float> valeurs;
        for (size_t r = 0; r < TABLE_PARAMETRES.size(); ++r)
            valeurs[TABLE_PARAMETRES[r].id] = attendus[texte] != nullptr ? valeurDe (*attendus[texte], r) : TABLE_PARAMETRES[r].defaut;
        attendreValeurs (h, valeurs, texte.c_str());
        ++charges;
    }
    lilv_nodes_free (presets);
    lilv_node_free (etiquette);
    lilv_node_free (classe);
    EXPECT_EQ (charges, attendus.size());
}

// The LV2 plug-in's entry points, around JUCE's. JUCE 7.0.5's LV2 wrapper
// shows the parameters to hosts as patch properties, answers no request for
// their values and announces only what changes inside the plug-in, so hosts
// that keep such properties on their own side (Ardour among them) show
// values the plug-in does not have. Here every parameter is an input control
// port, the way every LV2 host reads a value and its default; the ports come
// after JUCE's own, and JUCE keeps doing everything else (audio, state,
// latency, the window).
//
// A port the host changed reaches JUCE as a patch:Set in its input sequence,
// at the block's start, so JUCE applies it as any host change. A change made
// inside the plug-in (the window, Auto, the link) goes the other way: JUCE
// announces it in its output sequence, and the UI, while it is open, writes
// the port through the host's write function, so the host's control follows.
//
// Built into the LV2 target alone: JUCE's own descriptors are renamed there
// at compile time (CMakeLists.txt) and reached through the names below.

#include "engine/TableParametres.h"

// The LV2 headers' macros trip GCC's -Wparentheses, in their own inline functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* descripteurLv2Juce (uint32_t index);
extern "C" const LV2UI_Descriptor* descripteurLv2UiJuce (uint32_t index);

namespace
{
constexpr uint32_t nombreParametres = (uint32_t) TABLE_PARAMETRES.size();

// JUCE's wrapper numbers the audio ports first (two in, two out: the
// processor's stereo buses), then its atom input and output, latency,
// free-wheeling and enabled. The bundle's description (written by
// scripts/corriger-ttl-lv2.sh after JUCE's last port) and these indices
// are checked against each other by velourin_tests_lv2.
constexpr uint32_t portSequenceEntree = 4;
constexpr uint32_t portSequenceSortie = 5;
constexpr uint32_t premierPortParametre = 9;

// Room for the host's own events (a transport position, rarely more)
// beside the ten patch:Set events; a block whose events would not fit
// goes through untouched and the ports are handed over on the next one.
constexpr uint32_t capaciteSequence = 64 * 1024;

const void* donneeDe (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/** One plug-in instance: JUCE's, and what stands between it and the host. */
struct InstanceLv2
{
    const LV2_Descriptor* juce = nullptr;
    LV2_Handle poignee = nullptr;

    LV2_Atom_Forge forge {};
    LV2_URID uridSequence = 0, uridObjet = 0, uridSet = 0, uridPropriete = 0, uridValeur = 0;
    std::array<LV2_URID, nombreParametres> proprietes {};

    std::array<const float*, nombreParametres> ports {};
    std::array<float, nombreParametres> transmises {};  ///< the port values JUCE was last given
    bool premierBloc = true;
    /** A restored state's values stand over the ports as the host held
            them then (a session saves both, in agreement; one saved before
            the ports existed has only the state): the ports' values at the
            restore are taken as handed over (NaN for a port not connected
            then: its value at the next block), so that only what the host
            changes afterwards reaches JUCE. */
    std::array<float, nombreParametres> portsAuRetour {};
    std::atomic<bool> etatRestaure { false };

    const LV2_Atom_Sequence* entreeHote = nullptr;
    const LV2_Atom_Sequence* sortieHote = nullptr;
    std::vector<uint64_t> sequence;  ///< 8-byte aligned, as atoms are

    /** Read by the UI: each parameter's value in the plug-in as far as
            the ports and JUCE's announcements tell, the port's value at the
            last block, and how many announcements were seen. */
    std::array<std::atomic<float>, nombreParametres> valeursPlugin {};
    std::array<std::atomic<float>, nombreParametres> valeursPorts {};
    std::array<std::atomic<uint32_t>, nombreParametres> annonces {};

    InstanceLv2 (const LV2_Descriptor* j, LV2_Handle h, const LV2_URID_Map& carte)
        : juce (j), poignee (h), sequence (capaciteSequence / sizeof (uint64_t))
    {
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&carte));
        const auto associer = [&] (const char* uri) { return carte.map (carte.handle, uri); };
        uridSequence = associer (LV2_ATOM__Sequence);
        uridObjet = associer (LV2_ATOM__Object);
        uridSet = associer (LV2_PATCH__Set);
        uridPropriete = associer (LV2_PATCH__property);
        uridValeur = associer (LV2_PATCH__value);
        // JUCE's name for a parameter: the plug-in's URI, a colon, the identifier.
        for (uint32_t i = 0; i < nombreParametres; ++i)
            proprietes[i] = associer ((std::string (JucePlugin_LV2URI) + ":" + TABLE_PARAMETRES[i].id).c_str());

        for (uint32_t i = 0; i < nombreParametres; ++i)
        {
            transmises[i] = TABLE_PARAMETRES[i].defaut;
            valeursPlugin[i].store (TABLE_PARAMETRES[i].defaut);
            valeursPorts[i].store (TABLE_PARAMETRES[i].defaut);
        }
    }

    void connecter (uint32_t port, void* donnees)
    {
        if (port >= premierPortParametre && port < premierPortParametre + nombreParametres)
        {
            ports[port - premierPortParametre] = static_cast<const float*> (donnees);
            return;
        }
        if (port == portSequenceEntree)
            entreeHote = static_cast<const LV2_Atom_Sequence*> (donnees);  // handed to JUCE in run
        else
        {
            if (port == portSequenceSortie)
                sortieHote = static_cast<const LV2_Atom_Sequence*> (donnees);
            juce->connect_port (poignee, port, donnees);
        }
    }

    /** The host's sequence with a patch:Set in front for every port that
            changed; the host's own when none did (or when they would not fit). */
    const LV2_Atom_Sequence* sequencePourJuce()
    {
        const bool restaure = etatRestaure.exchange (false, std::memory_order_acquire);
        // Each port read once: a host may write its buffers while a block runs.
        std::array<uint32_t, nombreParametres> changes {};
        std::array<float, nombreParametres> valeurs {};
        uint32_t n = 0;
        for (uint32_t i = 0; i < nombreParametres; ++i)
        {
            // An unconnected port, or a value that is no number, tells nothing.
            if (ports[i] == nullptr)
                continue;
            const float v = *ports[i];
            if (! std::isfinite (v))
                continue;
            if (restaure)
            {
                transmises[i] = std::isnan (portsAuRetour[i]) ? v : portsAuRetour[i];
                valeursPorts[i].store (transmises[i], std::memory_order_relaxed);
            }
            if ((premierBloc && ! restaure) || v != transmises[i])
            {
                valeurs[n] = v;
                changes[n++] = i;
            }
        }
        premierBloc = false;
        if (n == 0)
            return entreeHote;

        const bool sequenceHote = entreeHote != nullptr && entreeHote->atom.type == uridSequence
                                  && entreeHote->atom.size >= sizeof (LV2_Atom_Sequence_Body);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence.data()), capaciteSequence);
        LV2_Atom_Forge_Frame cadre;
        bool ok = lv2_atom_forge_sequence_head (&forge, &cadre, sequenceHote ? entreeHote->body.unit : 0) != 0;
        for (uint32_t k = 0; k < n && ok; ++k)
        {
            const auto i = changes[k];
            // Frame 0 (a beat time of 0.0 has the same bytes).
            LV2_Atom_Forge_Frame objet;
            ok = lv2_atom_forge_frame_time (&forge, 0) != 0
                 && lv2_atom_forge_object (&forge, &objet, 0, uridSet) != 0
                 && lv2_atom_forge_key (&forge, uridPropriete) != 0
                 && lv2_atom_forge_urid (&forge, proprietes[i]) != 0
                 && lv2_atom_forge_key (&forge, uridValeur) != 0
                 && lv2_atom_forge_float (&forge, valeurs[k]) != 0;
            if (ok)
                lv2_atom_forge_pop (&forge, &objet);
        }
        if (ok && sequenceHote && entreeHote->atom.size > sizeof (LV2_Atom_Sequence_Body))
            ok = lv2_atom_forge_raw (&forge, &entreeHote->body + 1, entreeHote->atom.size - (uint32_t) sizeof (LV2_Atom_Sequence_Body)) != 0;
        if (! ok)
            return entreeHote;
        lv2_atom_forge_pop (&forge, &cadre);

        for (uint32_t k = 0; k < n; ++k)
        {
            const auto i = changes[k];
            transmises[i] = valeurs[k];
            valeursPorts[i].store (transmises[i], std::memory_order_relaxed);
            valeursPlugin[i].store (transmises[i], std::memory_order_relaxed);
        }
        return reinterpret_cast<const LV2_Atom_Sequence*> (sequence.data());
    }

    /** The values JUCE announced in its output: changes made inside the plug-in. */
    void lireAnnonces()
    {
        if (sortieHote == nullptr || sortieHote->atom.type != uridSequence)
            return;
        for (auto* evenement = lv2_atom_sequence_begin (&sortieHote->body);
             ! lv2_atom_sequence_is_end (&sortieHote->body, sortieHote->atom.size, evenement);
             evenement = lv2_atom_sequence_next (evenement))
        {
            if (evenement->body.type != uridObjet)
                continue;
            const auto* objet = reinterpret_cast<const LV2_Atom_Object*> (&evenement->body);
            if (objet->body.otype != uridSet)
                continue;
            const LV2_Atom* propriete = nullptr;
            const LV2_Atom* valeur = nullptr;
            lv2_atom_object_get (objet, uridPropriete, &propriete, uridValeur, &valeur, 0);
            if (propriete == nullptr || valeur == nullptr || propriete->type != forge.URID || valeur->type != forge.Float)
                continue;
            const auto urid = reinterpret_cast<const LV2_Atom_URID*> (propriete)->body;
            for (uint32_t i = 0; i < nombreParametres; ++i)
                if (proprietes[i] == urid)
                {
                    valeursPlugin[i].store (reinterpret_cast<const LV2_Atom_Float*> (valeur)->body, std::memory_order_relaxed);
                    annonces[i].fetch_add (1, std::memory_order_release);
                }
        }
    }

    void traiter (uint32_t echantillons)
    {
        juce->connect_port (poignee, portSequenceEntree, const_cast<LV2_Atom_Sequence*> (sequencePourJuce()));
        juce->run (poignee, echantillons);
        lireAnnonces();
    }
};

const LV2_State_Interface* etatJuce()
{
    return static_cast<const LV2_State_Interface*> (descripteurLv2Juce (0)->extension_data (LV2_STATE__interface));
}

const LV2_State_Interface etatVelourin {
    [] (LV2_Handle h, LV2_State_Store_Function ranger, LV2_State_Handle poignee, uint32_t drapeaux,
        const LV2_Feature* const* features) -> LV2_State_Status {
        return etatJuce()->save (static_cast<InstanceLv2*> (h)->poignee, ranger, poignee, drapeaux, features);
    },
    [] (LV2_Handle h, LV2_State_Retrieve_Function lire, LV2_State_Handle poignee, uint32_t drapeaux,
        const LV2_Feature* const* features) -> LV2_State_Status {
        auto* instance = static_cast<InstanceLv2*> (h);
        const auto statut = etatJuce()->restore (instance->poignee, lire, poignee, drapeaux, features);
        if (statut == LV2_STATE_SUCCESS)
        {
            // Not called while a block runs (the state interface is not thread-safe).
            for (uint32_t i = 0; i < nombreParametres; ++i)
            {
                const auto* port = instance->ports[i];
                instance->portsAuRetour[i] = port != nullptr && std::isfinite (*port) ? *port : std::nanf ("");
            }
            instance->etatRestaure.store (true, std::memory_order_release);
        }
        return statut;
    }
};

//==============================================================================
/** The UI: JUCE's, given JUCE's instance, and the ports kept up with the plug-in. */
struct InterfaceLv2
{
    const LV2UI_Descriptor* juce = nullptr;
    LV2UI_Handle poignee = nullptr;
    InstanceLv2* instance = nullptr;
    LV2UI_Write_Function ecrire = nullptr;
    LV2UI_Controller controleur = nullptr;
    std::array<uint32_t, nombreParametres> annoncesVues {};

    /** Each value the plug-in announced and the host's port does not hold
            is written to the port, once per announcement. */
    void suivre()
    {
        for (uint32_t i = 0; i < nombreParametres; ++i)
        {
            const auto vue = instance->annonces[i].load (std::memory_order_acquire);
            if (vue == annoncesVues[i])
                continue;
            annoncesVues[i] = vue;
            const float v = instance->valeursPlugin[i].load (std::memory_order_relaxed);
            if (v != instance->valeursPorts[i].load (std::memory_order_relaxed))
                ecrire (controleur, premierPortParametre + i, sizeof (float), 0, &v);
        }
    }
};

template <typename Extension>
const Extension* extensionUiJuce (const char* uri)
{
    return static_cast<const Extension*> (descripteurLv2UiJuce (0)->extension_data (uri));
}

const LV2UI_Idle_Interface ralentiVelourin {
    [] (LV2UI_Handle h) -> int {
        auto* ui = static_cast<InterfaceLv2*> (h);
        const int r = extensionUiJuce<LV2UI_Idle_Interface> (LV2_UI__idleInterface)->idle (ui->poignee);
        ui->suivre();
        return r;
    }
};

const LV2UI_Resize tailleVelourin {
    nullptr,
    [] (LV2UI_Feature_Handle h, int largeur, int hauteur) -> int {
        return extensionUiJuce<LV2UI_Resize> (LV2_UI__resize)->ui_resize (static_cast<InterfaceLv2*> (h)->poignee, largeur, hauteur);
    }
};

const LV2_Options_Interface optionsVelourin {
    [] (LV2_Handle h, LV2_Options_Option* options) -> uint32_t {
        return extensionUiJuce<LV2_Options_Interface> (LV2_OPTIONS__interface)->get (static_cast<InterfaceLv2*> (h)->poignee, options);
    },
    [] (LV2_Handle h, const LV2_Options_Option* options) -> uint32_t {
        return extensionUiJuce<LV2_Options_Interface> (LV2_OPTIONS__interface)->set (static_cast<InterfaceLv2*> (h)->poignee, options);
    }
};
}

//==============================================================================
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2_Descriptor descripteur {
        descripteurLv2Juce (0)->URI,
        [] (const LV2_Descriptor*, double frequence, const char* bundle, const LV2_Feature* const* features) -> LV2_Handle {
            const auto* juce = descripteurLv2Juce (0);
            const auto* carte = static_cast<const LV2_URID_Map*> (donneeDe (features, LV2_URID__map));
            if (carte == nullptr)
                return nullptr;
            auto* poignee = juce->instantiate (juce, frequence, bundle, features);
            if (poignee == nullptr)
                return nullptr;
            return new InstanceLv2 (juce, poignee, *carte);
        },
        [] (LV2_Handle h, uint32_t port, void* donnees) { static_cast<InstanceLv2*> (h)->connecter (port, donnees); },
        [] (LV2_Handle h) {
            auto* instance = static_cast<InstanceLv2*> (h);
            if (instance->juce->activate != nullptr)
                instance->juce->activate (instance->poignee);
        },
        [] (LV2_Handle h, uint32_t echantillons) { static_cast<InstanceLv2*> (h)->traiter (echantillons); },
        [] (LV2_Handle h) {
            auto* instance = static_cast<InstanceLv2*> (h);
            if (instance->juce->deactivate != nullptr)
                instance->juce->deactivate (instance->poignee);
        },
        [] (LV2_Handle h) {
            std::unique_ptr<InstanceLv2> instance (static_cast<InstanceLv2*> (h));
            instance->juce->cleanup (instance->poignee);
        },
        [] (const char* uri) -> const void* {
            // The state is JUCE's, reached through this instance; the rest
            // (the description writer's hook) needs no instance.
            if (std::strcmp (uri, LV2_STATE__interface) == 0)
                return &etatVelourin;
            return descripteurLv2Juce (0)->extension_data (uri);
        }
    };
    return &descripteur;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    if (index != 0)
        return nullptr;

    static const LV2UI_Descriptor descripteur {
        descripteurLv2UiJuce (0)->URI,
        [] (const LV2UI_Descriptor*, const char* uriPlugin, const char* bundle, LV2UI_Write_Function ecrire,
            LV2UI_Controller controleur, LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle {
            // JUCE's window talks to JUCE's instance: the host's access to
            // this instance is replaced by an access to the one inside.
            auto* instance = static_cast<InstanceLv2*> (const_cast<void*> (donneeDe (features, LV2_INSTANCE_ACCESS_URI)));
            if (instance == nullptr)
                return nullptr;
            const LV2_Feature acces { LV2_INSTANCE_ACCESS_URI, instance->poignee };
            std::vector<const LV2_Feature*> pourJuce;
            for (auto f = features; *f != nullptr; ++f)
                pourJuce.push_back (std::strcmp ((*f)->URI, LV2_INSTANCE_ACCESS_URI) == 0 ? &acces : *f);
            pourJuce.push_back (nullptr);

            const auto* juce = descripteurLv2UiJuce (0);
            auto* poignee = juce->instantiate (juce, uriPlugin, bundle, ecrire, controleur, widget, pourJuce.data());
            if (poignee == nullptr)
                return nullptr;
            auto ui = std::make_unique<InterfaceLv2>();
            ui->juce = juce;
            ui->poignee = poignee;
            ui->instance = instance;
            ui->ecrire = ecrire;
            ui->controleur = controleur;
            return ui.release();
        },
        [] (LV2UI_Handle h) {
            std::unique_ptr<InterfaceLv2> ui (static_cast<InterfaceLv2*> (h));
            ui->juce->cleanup (ui->poignee);
        },
        [] (LV2UI_Handle h, uint32_t port, uint32_t taille, uint32_t format, const void* donnees) {
            // The window follows the plug-in itself, not the ports.
            auto* ui = static_cast<InterfaceLv2*> (h);
            if (port < premierPortParametre && ui->juce->port_event != nullptr)
                ui->juce->port_event (ui->poignee, port, taille, format, donnees);
        },
        [] (const char* uri) -> const void* {
            // JUCE's extensions take JUCE's UI: each is reached through this one.
            if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
                return &ralentiVelourin;
            if (std::strcmp (uri, LV2_UI__resize) == 0)
                return &tailleVelourin;
            if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
                return &optionsVelourin;
            return nullptr;
        }
    };
    return &descripteur;
}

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
// Hosts differ in what they connect and promise: every port JUCE reads is
// connected to a buffer of this instance from the instantiation on, and
// the host's buffers are used once connected; JUCE gets the longest block
// as a plain integer and the bound it requires. JUCE's run hands the
// events over and the audio is processed here, in pieces of at most the
// longest block the processor was prepared for.
//
// Built into the LV2 target alone: JUCE's own descriptors are renamed there
// at compile time (CMakeLists.txt) and reached through the names below.

#include "engine/TableParametres.h"
#include "processor/LectureEtat.h"
#include "processor/PortsLv2.h"
#include "processor/ProcesseurCree.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The LV2 headers' macros trip GCC's -Wparentheses, in their own inline functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

extern "C" const LV2_Descriptor* descripteurLv2Juce (uint32_t index);
extern "C" const LV2UI_Descriptor* descripteurLv2UiJuce (uint32_t index);

namespace
{
constexpr uint32_t nombreParametres = (uint32_t) TABLE_PARAMETRES.size();

// JUCE's ports, as its helper numbers them (checked against the bundle's
// description at every build).
using portsLv2::nombreEntreesAudio;
using portsLv2::nombrePortsAudio;
constexpr uint32_t portSequenceEntree = portsLv2::sequenceEntree;
constexpr uint32_t portSequenceSortie = portsLv2::sequenceSortie;
constexpr uint32_t portLatence = portsLv2::latence;
constexpr uint32_t portRoueLibre = portsLv2::roueLibre;
constexpr uint32_t portActif = portsLv2::actif;
constexpr uint32_t premierPortParametre = portsLv2::premierParametre;

// The longest block the processor is prepared for: the host's, at most
// this (JUCE's wrapper refuses a host that does not promise a bound);
// longer blocks are cut into pieces.
constexpr int64_t blocMaxJuce = 8192;
// For a host that gives no usable longest block.
constexpr int64_t blocParDefaut = 4096;

// The sequence JUCE reads: the patch:Set events of the ports first, then
// as many of the host's events JUCE uses as fit; and the one it writes.
constexpr uint32_t capaciteSequence = 64 * 1024;

// Rates the engine is made for; outside them an instance is refused.
constexpr double frequenceMin = 1.0;
constexpr double frequenceMax = 10.0e6;

const void* donneeDe (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

/** The plug-in's own names for URIs, for a host that gives none (lv2apply):
        JUCE needs them to name its events and properties, which such a
        host never reads. Used at instantiation only, never on the audio
        thread; shared by every instance, which it outlives. */
LV2_URID_Map& cartePrivee()
{
    struct Carte
    {
        std::mutex verrou;
        std::map<std::string, LV2_URID> uris;
    };
    static Carte carte;
    static LV2_URID_Map fonction { &carte, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID {
                                      auto& c = *static_cast<Carte*> (h);
                                      if (uri == nullptr)
                                          return 0;
                                      const std::lock_guard<std::mutex> garde (c.verrou);
                                      return c.uris.emplace (uri, (LV2_URID) c.uris.size() + 1).first->second;
                                  } };
    return fonction;
}

/** An instance the host cannot have, and why (the host may show nothing else). */
LV2_Handle refuser (const char* raison)
{
    std::fprintf (stderr, "Velourin (LV2) : instance refusée, %s\n", raison);
    return nullptr;
}

/** An option's number whatever form the host gave it: atom:Int or
        atom:Long of 4 or 8 bytes (some hosts give an atom:Int 8 bytes long),
        atom:Float or atom:Double; nothing for another type or size, or for a
        value that is no finite number. */
std::optional<double> nombreOption (const LV2_Options_Option& option, const LV2_URID_Map& carte)
{
    const auto associer = [&] (const char* uri) { return carte.map (carte.handle, uri); };
    const bool entier = option.type == associer (LV2_ATOM__Int) || option.type == associer (LV2_ATOM__Long);
    const bool flottant = option.type == associer (LV2_ATOM__Float) || option.type == associer (LV2_ATOM__Double);
    double v = 0.0;
    if (entier && option.size == sizeof (int32_t))
    {
        int32_t x;
        std::memcpy (&x, option.value, sizeof x);
        v = x;
    }
    else if (entier && option.size == sizeof (int64_t))
    {
        int64_t x;
        std::memcpy (&x, option.value, sizeof x);
        v = (double) x;
    }
    else if (flottant && option.size == sizeof (float))
    {
        float x;
        std::memcpy (&x, option.value, sizeof x);
        v = x;
    }
    else if (flottant && option.size == sizeof (double))
        std::memcpy (&v, option.value, sizeof v);
    else
        return {};
    if (! std::isfinite (v))
        return {};
    return v;
}

/** The options and features JUCE's instantiate reads, made from the host's:
        the longest block a 4-byte atom:Int within what JUCE is prepared for
        (whatever size and type the host gave it, or a default when it gave
        none), and the bound on blocks promised, since the run keeps it. */
struct FeaturesPourJuce
{
    int32_t bloc = (int32_t) blocParDefaut;
    std::vector<LV2_Options_Option> options;
    LV2_Feature fOptions { LV2_OPTIONS__options, nullptr };
    LV2_Feature fBorne { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature fCarte { LV2_URID__map, nullptr };
    std::vector<const LV2_Feature*> features;

    FeaturesPourJuce (const LV2_Feature* const* hote, const LV2_URID_Map& carte)
    {
        const auto cleBloc = carte.map (carte.handle, LV2_BUF_SIZE__maxBlockLength);
        const auto* optionsHote = static_cast<const LV2_Options_Option*> (donneeDe (hote, LV2_OPTIONS__options));
        for (auto o = optionsHote; o != nullptr && o->key != 0 && o->value != nullptr; ++o)
        {
            if (o->key != cleBloc)
                options.push_back (*o);
            else if (const auto v = nombreOption (*o, carte); v && *v >= 1.0)
                bloc = (int32_t) std::min (*v, (double) blocMaxJuce);
        }
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, cleBloc, sizeof (int32_t), carte.map (carte.handle, LV2_ATOM__Int), &bloc });
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        fOptions.data = options.data();
        fCarte.data = const_cast<LV2_URID_Map*> (&carte);

        for (auto f = hote; f != nullptr && *f != nullptr; ++f)
            if ((*f)->URI != nullptr && std::strcmp ((*f)->URI, LV2_OPTIONS__options) != 0 && std::strcmp ((*f)->URI, LV2_URID__map) != 0
                && std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) != 0)
                features.push_back (*f);
        features.push_back (&fCarte);
        features.push_back (&fOptions);
        features.push_back (&fBorne);
        features.push_back (nullptr);
    }
};

/** A host's control port, or what stands for it when the host did not
        connect it or wrote no number into it. */
float valeurPort (const float* port, float parDefaut)
{
    if (port == nullptr)
        return parDefaut;
    const float v = *port;
    return std::isfinite (v) ? v : parDefaut;
}

/** One plug-in instance: JUCE's, and what stands between it and the host. */
struct InstanceLv2
{
    const LV2_Descriptor* juce = nullptr;
    LV2_Handle poignee = nullptr;
    const uint32_t morceauMax;  ///< the longest piece of a block the processor is given

    LV2_Atom_Forge forge {}, forgeSortie {};
    LV2_URID uridSequence = 0, uridObjet = 0, uridVide = 0, uridMorceau = 0, uridSet = 0, uridPosition = 0,
             uridPropriete = 0, uridValeur = 0, uridEntier = 0, uridChaine = 0, uridEtatTexte = 0, uridProgramme = 0;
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

    // The host's ports; JUCE's own are always connected to what stands
    // here, from the instantiation on, so that a port the host leaves
    // unconnected (filter-chains connect no atom port) or a run before
    // every port is connected finds a buffer.
    std::array<float*, nombrePortsAudio> audioHote {};
    const LV2_Atom_Sequence* entreeHote = nullptr;
    LV2_Atom_Sequence* sortieHote = nullptr;
    float* latenceHote = nullptr;
    const float* roueLibreHote = nullptr;
    const float* actifHote = nullptr;

    juce::AudioProcessor& processeur;
    std::array<std::vector<float>, nombreEntreesAudio> travail;  ///< a piece of the block, processed in place
    juce::MidiBuffer midiVide;
    float latence = 0.0f, roueLibre = 0.0f, actif = 1.0f;
    std::vector<uint64_t> sequence;     ///< what JUCE reads; 8-byte aligned, as atoms are
    std::vector<uint64_t> sortieJuce;   ///< what JUCE writes
    LV2_Atom_Sequence sequenceVide {};  ///< what JUCE reads after a block's first piece

    /** The host's time:Position of the block before, when it gave one (a
            size of 0 otherwise). The very same position again in the next
            block tells nothing: a host tells the position when it changes,
            and one whose transport does not advance (Audacity 3.2 gives
            frame 0 with every block it renders) would have the frame grid
            placed anew at every block. */
    std::array<uint8_t, 128> positionPrecedente {};
    uint32_t taillePositionPrecedente = 0;

    /** Read by the UI: each parameter's value in the plug-in as far as
            the ports and JUCE's announcements tell, the port's value at the
            last block, and how many announcements were seen. */
    std::array<std::atomic<float>, nombreParametres> valeursPlugin {};
    std::array<std::atomic<float>, nombreParametres> valeursPorts {};
    std::array<std::atomic<uint32_t>, nombreParametres> annonces {};

    InstanceLv2 (const LV2_Descriptor* j, LV2_Handle h, juce::AudioProcessor& p, const LV2_URID_Map& carte, uint32_t bloc)
        : juce (j),
          poignee (h),
          morceauMax (bloc),
          processeur (p),
          sequence (capaciteSequence / sizeof (uint64_t)),
          sortieJuce (capaciteSequence / sizeof (uint64_t))
    {
        lv2_atom_forge_init (&forge, const_cast<LV2_URID_Map*> (&carte));
        lv2_atom_forge_init (&forgeSortie, const_cast<LV2_URID_Map*> (&carte));
        const auto associer = [&] (const char* uri) { return carte.map (carte.handle, uri); };
        uridSequence = associer (LV2_ATOM__Sequence);
        uridObjet = associer (LV2_ATOM__Object);
        uridVide = associer (LV2_ATOM__Blank);
        uridMorceau = associer (LV2_ATOM__Chunk);
        uridSet = associer (LV2_PATCH__Set);
        uridPosition = associer (LV2_TIME__Position);
        uridPropriete = associer (LV2_PATCH__property);
        uridValeur = associer (LV2_PATCH__value);
        uridEntier = associer (LV2_ATOM__Int);
        uridChaine = associer (LV2_ATOM__String);
        // JUCE's names: the plug-in's URI, a colon, then the identifier.
        const std::string prefixe = std::string (JucePlugin_LV2URI) + ":";
        uridEtatTexte = associer ((prefixe + "StateString").c_str());
        uridProgramme = associer ((prefixe + "Program").c_str());
        for (uint32_t i = 0; i < nombreParametres; ++i)
            proprietes[i] = associer ((prefixe + TABLE_PARAMETRES[i].id).c_str());

        for (uint32_t i = 0; i < nombreParametres; ++i)
        {
            transmises[i] = TABLE_PARAMETRES[i].defaut;
            valeursPlugin[i].store (TABLE_PARAMETRES[i].defaut);
            valeursPorts[i].store (TABLE_PARAMETRES[i].defaut);
        }

        sequenceVide.atom = { sizeof (LV2_Atom_Sequence_Body), uridSequence };
        for (auto& canal : travail)
            canal.assign (bloc, 0.0f);
        for (uint32_t port = 0; port < nombrePortsAudio; ++port)
            juce->connect_port (poignee, port, travail[port % nombreEntreesAudio].data());
        juce->connect_port (poignee, portSequenceEntree, &sequenceVide);
        juce->connect_port (poignee, portSequenceSortie, sortieJuce.data());
        juce->connect_port (poignee, portLatence, &latence);
        juce->connect_port (poignee, portRoueLibre, &roueLibre);
        juce->connect_port (poignee, portActif, &actif);
        // Known from here on: JUCE prepared the processor when it instantiated.
        latence = (float) processeur.getLatencySamples();
    }

    void connecter (uint32_t port, void* donnees)
    {
        if (port >= premierPortParametre && port < premierPortParametre + nombreParametres)
            ports[port - premierPortParametre] = static_cast<const float*> (donnees);
        else if (port < nombrePortsAudio)
            audioHote[port] = static_cast<float*> (donnees);
        else if (port == portSequenceEntree)
            entreeHote = static_cast<const LV2_Atom_Sequence*> (donnees);
        else if (port == portSequenceSortie)
            sortieHote = static_cast<LV2_Atom_Sequence*> (donnees);
        else if (port == portLatence)
        {
            // The latency in the buffer from its connection on: Audacity 3.2
            // reads the one it connects first, after its first block, but
            // connects the port again to a scratch value of its own before
            // running anything.
            latenceHote = static_cast<float*> (donnees);
            if (latenceHote != nullptr)
                *latenceHote = latence;
        }
        else if (port == portRoueLibre)
            roueLibreHote = static_cast<const float*> (donnees);
        else if (port == portActif)
            actifHote = static_cast<const float*> (donnees);
    }

    /** The events of the host's sequence JUCE acts on: patch:Set (a
            property of JUCE's) and time:Position (the play head). The rest
            (MIDI, which the plug-in does not take, above all) would only
            fill JUCE's buffers. */
    bool utileAJuce (const LV2_Atom_Event& evenement) const
    {
        if ((evenement.body.type != uridObjet && evenement.body.type != uridVide)
            || evenement.body.size < sizeof (LV2_Atom_Object_Body))
            return false;
        const auto otype = reinterpret_cast<const LV2_Atom_Object*> (&evenement.body)->body.otype;
        return otype == uridSet || otype == uridPosition;
    }

    /** What JUCE reads for a block: a patch:Set for every port that
            changed, first, so that a change is never crowded out; then the
            host's events JUCE acts on, in their order, as long as they fit
            (the rest is dropped: the play head's last position, at worst). */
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
        // Ten events take far less than the sequence holds.
        if (! ok)
            return &sequenceVide;
        for (uint32_t k = 0; k < n; ++k)
        {
            const auto i = changes[k];
            transmises[i] = valeurs[k];
            valeursPorts[i].store (transmises[i], std::memory_order_relaxed);
            valeursPlugin[i].store (transmises[i], std::memory_order_relaxed);
        }

        uint32_t taillePosition = 0;
        if (sequenceHote)
        {
            const auto* fin = reinterpret_cast<const uint8_t*> (&entreeHote->body) + entreeHote->atom.size;
            for (auto* evenement = lv2_atom_sequence_begin (&entreeHote->body); ! lv2_atom_sequence_is_end (&entreeHote->body, entreeHote->atom.size, evenement); evenement = lv2_atom_sequence_next (evenement))
            {
                // An event running past the sequence's end ends it.
                const auto taille = (uint32_t) sizeof (LV2_Atom) + evenement->body.size;
                if (reinterpret_cast<const uint8_t*> (&evenement->body) + taille > fin)
                    break;
                if (! utileAJuce (*evenement))
                    continue;
                if (reinterpret_cast<const LV2_Atom_Object*> (&evenement->body)->body.otype == uridPosition
                    && taille <= positionPrecedente.size())
                {
                    const bool repetee = taille == taillePositionPrecedente && std::memcmp (&evenement->body, positionPrecedente.data(), taille) == 0;
                    std::memcpy (positionPrecedente.data(), &evenement->body, taille);
                    taillePosition = taille;
                    if (repetee)
                        continue;
                }
                if (forge.offset + sizeof (evenement->time) + lv2_atom_pad_size (taille) > forge.size)
                    break;
                lv2_atom_forge_raw (&forge, &evenement->time, sizeof (evenement->time));
                lv2_atom_forge_write (&forge, &evenement->body, taille);
            }
        }
        taillePositionPrecedente = taillePosition;
        lv2_atom_forge_pop (&forge, &cadre);
        return reinterpret_cast<const LV2_Atom_Sequence*> (sequence.data());
    }

    /** JUCE's events, copied into the host's output sequence as long as
            they fit; the host's left alone when it gave no room. */
    void recopierSortie()
    {
        if (sortieHote == nullptr || sortieHote->atom.size < sizeof (LV2_Atom_Sequence_Body))
            return;
        lv2_atom_forge_set_buffer (&forgeSortie, reinterpret_cast<uint8_t*> (sortieHote), sizeof (LV2_Atom) + sortieHote->atom.size);
        LV2_Atom_Forge_Frame cadre;
        if (lv2_atom_forge_sequence_head (&forgeSortie, &cadre, 0) == 0)
            return;
        const auto* s = reinterpret_cast<const LV2_Atom_Sequence*> (sortieJuce.data());
        if (s->atom.type == uridSequence)
            for (auto* evenement = lv2_atom_sequence_begin (&s->body); ! lv2_atom_sequence_is_end (&s->body, s->atom.size, evenement);
                 evenement = lv2_atom_sequence_next (evenement))
            {
                const auto taille = (uint32_t) sizeof (LV2_Atom) + evenement->body.size;
                if (forgeSortie.offset + sizeof (evenement->time) + lv2_atom_pad_size (taille) > forgeSortie.size)
                    break;
                lv2_atom_forge_raw (&forgeSortie, &evenement->time, sizeof (evenement->time));
                lv2_atom_forge_write (&forgeSortie, &evenement->body, taille);
            }
        lv2_atom_forge_pop (&forgeSortie, &cadre);
    }

    /** The values JUCE announced in its output: changes made inside the plug-in. */
    void lireAnnonces()
    {
        const auto* s = reinterpret_cast<const LV2_Atom_Sequence*> (sortieJuce.data());
        if (s->atom.type != uridSequence)
            return;
        for (auto* evenement = lv2_atom_sequence_begin (&s->body); ! lv2_atom_sequence_is_end (&s->body, s->atom.size, evenement); evenement = lv2_atom_sequence_next (evenement))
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

    /** A block: JUCE's run, given no samples, hands the ports' changes
            and the host's events over and announces what changed inside;
            then the audio goes to the processor as JUCE's run gives it, in
            pieces of at most the length it was prepared for. JUCE's run
            does not do the audio itself: its buffer takes each block's
            length and is made again (an allocation) whenever a block is
            longer than the one before. */
    void traiter (uint32_t echantillons)
    {
        juce->connect_port (poignee, portSequenceEntree, const_cast<LV2_Atom_Sequence*> (sequencePourJuce()));
        roueLibre = valeurPort (roueLibreHote, 0.0f);
        actif = valeurPort (actifHote, 1.0f);
        auto* s = reinterpret_cast<LV2_Atom_Sequence*> (sortieJuce.data());
        s->atom = { capaciteSequence - (uint32_t) sizeof (LV2_Atom), uridMorceau };
        juce->run (poignee, 0);
        juce->connect_port (poignee, portSequenceEntree, &sequenceVide);
        lireAnnonces();
        recopierSortie();
        if (latenceHote != nullptr)
            *latenceHote = latence;

        for (uint32_t fait = 0; fait < echantillons;)
        {
            const auto n = std::min (echantillons - fait, morceauMax);
            std::array<float*, nombreEntreesAudio> canaux {};
            for (uint32_t c = 0; c < nombreEntreesAudio; ++c)
            {
                canaux[c] = travail[c].data();
                if (audioHote[c] != nullptr)
                    std::copy_n (audioHote[c] + fait, n, canaux[c]);
                else
                    std::fill_n (canaux[c], n, 0.0f);
            }
            juce::AudioBuffer<float> morceau (canaux.data(), (int) nombreEntreesAudio, (int) n);
            {
                // As JUCE's run does (the processor has no bypass parameter):
                // the processor's callback lock, which nothing else takes
                // while it plays, held around its processing.
                const juce::ScopedLock verrou (processeur.getCallbackLock());
                processeur.setNonRealtime (roueLibre > 0.5f);
                if (processeur.isSuspended())
                    morceau.clear();
                else if (actif > 0.5f)
                    processeur.processBlock (morceau, midiVide);
                else
                    processeur.processBlockBypassed (morceau, midiVide);
            }
            for (uint32_t c = 0; c < nombreEntreesAudio; ++c)
                if (auto* sortie = audioHote[nombreEntreesAudio + c])
                    std::copy_n (canaux[c], n, sortie + fait);
            fait += n;
        }
    }

    /** Whether JUCE's restore would hand the processor a state it refuses:
            JUCE reports success whatever the processor does with it, and the
            processor changes nothing then, so the host would be told a state
            was restored that was not. */
    LV2_State_Status verifierEtat (LV2_State_Retrieve_Function lire, LV2_State_Handle poigneeEtat) const
    {
        size_t taille = 0;
        uint32_t type = 0, drapeaux = 0;
        // A program number is JUCE's to apply.
        if (lire (poigneeEtat, uridProgramme, &taille, &type, &drapeaux) != nullptr && type == uridEntier && taille == sizeof (int32_t))
            return LV2_STATE_SUCCESS;
        const auto* texte = static_cast<const char*> (lire (poigneeEtat, uridEtatTexte, &taille, &type, &drapeaux));
        // A missing or mistyped text JUCE reports itself.
        if (texte == nullptr || type != uridChaine)
            return LV2_STATE_SUCCESS;
        // JUCE's text form of the longest block the processor reads: its
        // size, a dot, six bits a character, the final zero.
        constexpr size_t texteMax = 16 + ((size_t) lectureEtat::tailleMaxTexte + lectureEtat::tailleEntete + 1) * 4 / 3 + 2;
        if (taille > texteMax)
            return LV2_STATE_ERR_UNKNOWN;
        // Decoded as JUCE decodes it, read as the processor reads it.
        juce::MemoryBlock bloc;
        bloc.fromBase64Encoding (juce::String (texte, taille));
        return lectureEtat::lire (bloc.getData(), bloc.getSize()).accepte() ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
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
        // A refused state leaves the instance as it was, and the host is told.
        if (const auto refus = instance->verifierEtat (lire, poignee); refus != LV2_STATE_SUCCESS)
            return refus;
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
            if (carte == nullptr || carte->map == nullptr)
                carte = &cartePrivee();
            if (! (frequence >= frequenceMin && frequence <= frequenceMax))
                return refuser ("fréquence d'échantillonnage hors de 1 Hz à 10 MHz");
            FeaturesPourJuce pourJuce (features, *carte);
            prendreProcesseurCree();
            auto* poignee = juce->instantiate (juce, frequence, bundle, pourJuce.features.data());
            auto* processeur = prendreProcesseurCree();
            if (poignee == nullptr || processeur == nullptr)
            {
                if (poignee != nullptr)
                    juce->cleanup (poignee);
                return refuser ("JUCE n'a pas pu créer le plug-in");
            }
            return new InstanceLv2 (juce, poignee, *processeur, *carte, (uint32_t) pourJuce.bloc);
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

// The built LV2 plug-in in the hands of careless hosts: loaded with dlopen
// and driven through the LV2 C API alone (no lilv between), with ports left
// unconnected, odd or missing options, blocks longer than announced, an
// input sequence full of the host's own events, hostile values and refused
// states. Nothing may crash or hang, the output stays finite and quiet, a
// port change always reaches the plug-in, and the new paths of the run
// allocate nothing, neither through operator new nor through malloc.

#include "engine/TableParametres.h"
#include "processor/PortsLv2.h"
#include "tests/Allocations.h"
#include "tests/processor/BundleLv2.h"
#include "tests/processor/EtatJuceLv2.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Every allocation of this thread is counted while asked, malloc's too (JUCE's
// audio buffers come from malloc, not operator new); the sanitizers keep
// malloc for themselves.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define VELOURIN_COMPTE_MALLOC 1
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
}
namespace
{
    thread_local bool compterMalloc = false;
    thread_local long nombreMalloc = 0;
    void compter()
    {
        if (compterMalloc)
            ++nombreMalloc;
    }
}
extern "C"
{
    void* malloc (size_t taille)
    {
        compter();
        return __libc_malloc (taille);
    }
    void* calloc (size_t n, size_t taille)
    {
        compter();
        return __libc_calloc (n, taille);
    }
    void* realloc (void* p, size_t taille)
    {
        compter();
        return __libc_realloc (p, taille);
    }
    void* aligned_alloc (size_t alignement, size_t taille)
    {
        compter();
        return __libc_memalign (alignement, taille);
    }
    int posix_memalign (void** p, size_t alignement, size_t taille)
    {
        compter();
        *p = __libc_memalign (alignement, taille);
        return *p != nullptr ? 0 : 12;  // ENOMEM
    }
}
#endif

namespace
{
    using portsLv2::nombrePortsAudio;  // two inputs, two outputs
    constexpr uint32_t portEntree = portsLv2::sequenceEntree, portSortie = portsLv2::sequenceSortie;
    constexpr uint32_t portLatence = portsLv2::latence, portRoueLibre = portsLv2::roueLibre, portActif = portsLv2::actif;
    constexpr uint32_t premierControle = portsLv2::premierParametre;
    constexpr uint32_t blocMax = 65536;

    /** The plug-in's descriptor, from a bundle loaded once and never unloaded. */
    const LV2_Descriptor* descripteur()
    {
        static const LV2_Descriptor* d = []() -> const LV2_Descriptor* {
            void* so = dlopen ((essai::dossierBundle() + "/libVelourin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (so == nullptr)
                return nullptr;
            const auto entree = reinterpret_cast<LV2_Descriptor_Function> (dlsym (so, "lv2_descriptor"));
            return entree != nullptr ? entree (0) : nullptr;
        }();
        return d;
    }

    using essai::Carte;

    /** One option as a host writes it: its key, type, size and bytes. */
    struct Option
    {
        const char* cle;
        const char* type;
        uint32_t taille;
        std::array<uint8_t, 8> octets {};

        template <typename T>
        static Option de (const char* cle, const char* type, T valeur)
        {
            Option o { cle, type, sizeof (T) };
            std::memcpy (o.octets.data(), &valeur, sizeof (T));
            return o;
        }
    };

    const std::vector<Option> optionsHabituelles { Option::de (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 512) };

    /** What the host gives at instantiation. */
    struct Instanciation
    {
        std::optional<std::vector<Option>> options = optionsHabituelles;  ///< none: no options feature
        bool carte = true;
        bool borne = true;
        double frequence = 48000.0;
    };

    /** One instance and every buffer a host could connect to it. */
    struct Hote
    {
        Carte carte;
        const LV2_Descriptor* d = descripteur();
        LV2_Handle h = nullptr;

        std::vector<Option> valeursOptions;
        std::vector<LV2_Options_Option> options;
        LV2_Feature fCarte { LV2_URID__map, &carte.carte };
        LV2_Feature fOptions { LV2_OPTIONS__options, nullptr };
        LV2_Feature fBorne { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        std::vector<const LV2_Feature*> features;

        std::array<std::vector<float>, nombrePortsAudio> audio;
        std::vector<uint64_t> entree = std::vector<uint64_t> (1024), sortie = std::vector<uint64_t> (1024);
        std::array<float, TABLE_PARAMETRES.size()> controles {};
        float latence = -1.0f, roueLibre = 0.0f, actif = 1.0f;
        std::mt19937 alea { 7 };
        const LV2_URID uridSequence = carte (LV2_ATOM__Sequence), uridMorceau = carte (LV2_ATOM__Chunk);

        explicit Hote (const Instanciation& i = {})
        {
            if (d == nullptr)
                return;
            if (i.options)
            {
                valeursOptions = *i.options;
                for (auto& o : valeursOptions)
                    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, carte (o.cle), o.taille, carte (o.type), o.octets.data() });
                options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
                fOptions.data = options.data();
                features.push_back (&fOptions);
            }
            if (i.carte)
                features.push_back (&fCarte);
            if (i.borne)
                features.push_back (&fBorne);
            features.push_back (nullptr);
            for (auto& canal : audio)
                canal.assign (blocMax, 0.0f);
            for (size_t k = 0; k < controles.size(); ++k)
                controles[k] = TABLE_PARAMETRES[k].defaut;
            h = d->instantiate (d, i.frequence, essai::dossierBundle().c_str(), features.data());
            if (h != nullptr && d->activate != nullptr)
                d->activate (h);
        }

        ~Hote()
        {
            if (h != nullptr)
            {
                if (d->deactivate != nullptr)
                    d->deactivate (h);
                d->cleanup (h);
            }
        }

        void connecterTout()
        {
            for (uint32_t p = 0; p < nombrePortsAudio; ++p)
                d->connect_port (h, p, audio[p].data());
            d->connect_port (h, portEntree, entree.data());
            d->connect_port (h, portSortie, sortie.data());
            d->connect_port (h, portLatence, &latence);
            d->connect_port (h, portRoueLibre, &roueLibre);
            d->connect_port (h, portActif, &actif);
            for (uint32_t k = 0; k < controles.size(); ++k)
                d->connect_port (h, premierControle + k, &controles[k]);
        }

        float& port (const char* id) { return controles[(size_t) (descriptionDe (id) - TABLE_PARAMETRES.data())]; }

        /** The input sequence emptied and the output given its room, as a host does before each block. */
        void preparerSequences()
        {
            auto* e = reinterpret_cast<LV2_Atom_Sequence*> (entree.data());
            e->atom = { sizeof (LV2_Atom_Sequence_Body), uridSequence };
            e->body = { 0, 0 };
            auto* s = reinterpret_cast<LV2_Atom_Sequence*> (sortie.data());
            s->atom = { (uint32_t) (sortie.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), uridMorceau };
        }

        /** A block of noise at -20 dBFS or so in both inputs. */
        void bruit (uint32_t n)
        {
            std::uniform_real_distribution<float> u (-0.1f, 0.1f);
            for (uint32_t c = 0; c < 2; ++c)
                for (uint32_t j = 0; j < n; ++j)
                    audio[c][j] = u (alea);
        }

        void traiter (uint32_t n, bool sequences = true)
        {
            bruit (n);
            if (sequences)
                preparerSequences();
            d->run (h, n);
        }

        /** The largest magnitude in both outputs' first n samples; infinite when one is no finite number. */
        float crete (uint32_t n) const
        {
            float m = 0.0f;
            for (uint32_t c = 2; c < 4; ++c)
                for (uint32_t j = 0; j < n; ++j)
                {
                    if (! std::isfinite (audio[c][j]))
                        return std::numeric_limits<float>::infinity();
                    m = std::max (m, std::abs (audio[c][j]));
                }
            return m;
        }

        const LV2_State_Interface* etat() const { return static_cast<const LV2_State_Interface*> (d->extension_data (LV2_STATE__interface)); }

        std::string sauver()
        {
            std::string texte;
            etat()->save (
                h,
                [] (LV2_State_Handle p, uint32_t, const void* valeur, size_t taille, uint32_t, uint32_t) -> LV2_State_Status {
                    static_cast<std::string*> (p)->assign (static_cast<const char*> (valeur), strnlen (static_cast<const char*> (valeur), taille));
                    return LV2_STATE_SUCCESS;
                },
                &texte, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.data());
            return texte;
        }

        /** Hands the plug-in its state key holding these bytes of this type. */
        LV2_State_Status restaurer (const std::string& octets, const char* type = LV2_ATOM__String)
        {
            struct Lecture
            {
                const std::string* octets;
                LV2_URID cle, type;
            } l { &octets, carte ((std::string (VELOURIN_LV2_URI) + ":StateString").c_str()), carte (type) };
            return etat()->restore (
                h,
                [] (LV2_State_Handle p, uint32_t cle, size_t* taille, uint32_t* type, uint32_t* drapeaux) -> const void* {
                    auto* lecture = static_cast<Lecture*> (p);
                    if (cle != lecture->cle)
                        return nullptr;
                    *taille = lecture->octets->size() + 1;
                    *type = lecture->type;
                    *drapeaux = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                    return lecture->octets->c_str();
                },
                &l, 0, features.data());
        }

        std::map<std::string, float> valeurs() { return essai::valeursDansEtat (sauver()); }
    };

    /** A parameter's value away from its default, inside its range. */
    float autreValeur (const DescriptionParametre& d)
    {
        if (d.genre == GenreParametre::decimal)
            return d.minimum + std::round (0.3f * (d.maximum - d.minimum) / d.pas) * d.pas;
        return d.defaut == d.maximum ? d.minimum : d.maximum;
    }

    // The output of noise at -20 dBFS stays below this whatever the settings (+12 dB at most).
    constexpr float creteMax = 1.0f;
}

TEST (HoteNegligent, ChaqueFormeDeLOptionDuBlocLePlusLongDonneUneInstance)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    using O = Option;
    const char* max = LV2_BUF_SIZE__maxBlockLength;
    const struct
    {
        const char* nom;
        Instanciation instanciation;
    } cas[] = {
        { "4-byte atom:Int", { std::vector { O::de (max, LV2_ATOM__Int, (int32_t) 512) } } },
        { "8-byte atom:Int, as Audacity gives it, with min and nominal",
          { std::vector { O::de (max, LV2_ATOM__Int, (int64_t) 1048576), O::de (LV2_BUF_SIZE__minBlockLength, LV2_ATOM__Int, (int64_t) 1),
                          O::de (LV2_BUF_SIZE__nominalBlockLength, LV2_ATOM__Int, (int64_t) 8192) } } },
        { "8-byte atom:Long", { std::vector { O::de (max, LV2_ATOM__Long, (int64_t) 4096) } } },
        { "4-byte atom:Long", { std::vector { O::de (max, LV2_ATOM__Long, (int32_t) 4096) } } },
        { "atom:Float", { std::vector { O::de (max, LV2_ATOM__Float, 1000.0f) } } },
        { "atom:Double", { std::vector { O::de (max, LV2_ATOM__Double, 2048.0) } } },
        { "-1", { std::vector { O::de (max, LV2_ATOM__Int, (int32_t) -1) } } },
        { "0", { std::vector { O::de (max, LV2_ATOM__Int, (int32_t) 0) } } },
        { "1", { std::vector { O::de (max, LV2_ATOM__Int, (int32_t) 1) } } },
        { "INT32_MAX", { std::vector { O::de (max, LV2_ATOM__Int, std::numeric_limits<int32_t>::max()) } } },
        { "2^40 as a Long", { std::vector { O::de (max, LV2_ATOM__Long, (int64_t) 1 << 40) } } },
        { "NaN as a Float", { std::vector { O::de (max, LV2_ATOM__Float, std::nanf ("")) } } },
        { "a 2-byte atom:Int", { std::vector { O::de (max, LV2_ATOM__Int, (int16_t) 512) } } },
        { "a string", { std::vector { O { max, LV2_ATOM__String, 4, { '5', '1', '2', 0 } } } } },
        { "absent from the options", { std::vector<Option> {} } },
        { "no options feature", { std::nullopt } },
        { "no bound on blocks", { optionsHabituelles, true, false } },
        { "no URID map, no options, no bound", { std::nullopt, false, false } },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Hote h (c.instanciation);
        ASSERT_NE (h.h, nullptr);
        h.connecterTout();
        for (uint32_t n : { 0u, 1u, 512u, 4096u, 8193u, 65536u })
        {
            h.traiter (n);
            EXPECT_LE (h.crete (n), creteMax) << n << " samples";
        }
        EXPECT_EQ (h.latence, 1536.0f);
    }
}

TEST (HoteNegligent, UneFrequenceAbsurdeEstRefuseeSansPlantage)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    for (double f : { 0.0, -48000.0, 0.5, 1.0e9, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        Instanciation i;
        i.frequence = f;
        Hote h (i);
        EXPECT_EQ (h.h, nullptr) << f << " Hz";
    }
    for (double f : { 1.0, 8000.0, 192000.0 })
    {
        Instanciation i;
        i.frequence = f;
        Hote h (i);
        ASSERT_NE (h.h, nullptr) << f << " Hz";
        h.connecterTout();
        h.traiter (512);
        EXPECT_LE (h.crete (512), creteMax) << f << " Hz";
    }
}

TEST (HoteNegligent, UnPortLaisseSansBufferNeFaitPasPlanter)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    const struct
    {
        const char* nom;
        std::vector<uint32_t> nuls;  ///< ports connected to NULL after all were connected
        bool rienConnecte = false;
    } cas[] = {
        { "run before any connect_port", {}, true },
        { "audio inputs NULL", { 0, 1 } },
        { "audio outputs NULL", { 2, 3 } },
        { "atom input NULL", { portEntree } },
        { "atom output NULL (a filter-chain)", { portEntree, portSortie } },
        { "latency, free-wheeling, enabled NULL", { portLatence, portRoueLibre, portActif } },
        { "the ten controls NULL", { 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 } },
        { "every port NULL", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 } },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Hote h;
        ASSERT_NE (h.h, nullptr);
        if (! c.rienConnecte)
            h.connecterTout();
        for (auto p : c.nuls)
            h.d->connect_port (h.h, p, nullptr);
        for (uint32_t n : { 512u, 0u, 100000u % blocMax, 512u })
            h.traiter (n);
        EXPECT_LE (h.crete (512), creteMax);

        // Connected afterwards, everything works as usual.
        h.connecterTout();
        h.traiter (512);
        EXPECT_LE (h.crete (512), creteMax);
        EXPECT_EQ (h.latence, 1536.0f);
    }
}

TEST (HoteNegligent, SansPortsAtomeLaSortieEstCelleDUnHoteQuiLesConnecte)
{
    // A filter-chain connects audio and control ports only: same sound.
    Hote complet, filtre;
    ASSERT_NE (complet.h, nullptr) << essai::dossierBundle();
    ASSERT_NE (filtre.h, nullptr);
    complet.connecterTout();
    for (uint32_t p : { 0u, 1u, 2u, 3u })
        filtre.d->connect_port (filtre.h, p, filtre.audio[p].data());
    for (uint32_t k = 0; k < filtre.controles.size(); ++k)
        filtre.d->connect_port (filtre.h, premierControle + k, &filtre.controles[k]);
    for (auto* h : { &complet, &filtre })
        h->port ("reduction") = 18.0f;
    for (int bloc = 0; bloc < 200; ++bloc)
    {
        if (bloc == 100)
            for (auto* h : { &complet, &filtre })
                h->port ("mix") = 50.0f;  // a live change (pw-cli set-param)
        complet.traiter (256);
        filtre.traiter (256, false);
        ASSERT_EQ (std::memcmp (complet.audio[2].data(), filtre.audio[2].data(), 256 * sizeof (float)), 0) << "block " << bloc;
        ASSERT_EQ (std::memcmp (complet.audio[3].data(), filtre.audio[3].data(), 256 * sizeof (float)), 0) << "block " << bloc;
    }
    EXPECT_GT (complet.crete (256), 0.0f);
}

TEST (HoteNegligent, DesBlocsPlusLongsQueLAnnonceDonnentLaMemeSortie)
{
    // Announced 64 at most, the host runs blocks of up to 65536: the plug-in
    // cuts them and sounds exactly as with blocks it was told about.
    Instanciation petit;
    petit.options = std::vector { Option::de (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, (int32_t) 64) };
    Hote coupe (petit), reference;
    ASSERT_NE (coupe.h, nullptr) << essai::dossierBundle();
    ASSERT_NE (reference.h, nullptr);
    coupe.connecterTout();
    reference.connecterTout();

    std::mt19937 alea (3);
    std::uniform_real_distribution<float> u (-0.1f, 0.1f);
    std::vector<float> signal (200000);
    for (auto& x : signal)
        x = u (alea);
    std::vector<float> sortieCoupee, sortieReference;
    for (size_t debut = 0, k = 0; debut < signal.size(); ++k)
    {
        const uint32_t n = (uint32_t) std::min<size_t> ({ (size_t) (k % 3 == 0 ? 65536 : k % 3 == 1 ? 1000
                                                                                                    : 3),
                                                          signal.size() - debut });
        std::copy_n (signal.begin() + (long) debut, n, coupe.audio[0].begin());
        std::copy_n (signal.begin() + (long) debut, n, coupe.audio[1].begin());
        coupe.preparerSequences();
        coupe.d->run (coupe.h, n);
        sortieCoupee.insert (sortieCoupee.end(), coupe.audio[2].begin(), coupe.audio[2].begin() + n);
        debut += n;
    }
    for (size_t debut = 0; debut < signal.size(); debut += 512)
    {
        const uint32_t n = (uint32_t) std::min<size_t> (512, signal.size() - debut);
        std::copy_n (signal.begin() + (long) debut, n, reference.audio[0].begin());
        std::copy_n (signal.begin() + (long) debut, n, reference.audio[1].begin());
        reference.preparerSequences();
        reference.d->run (reference.h, n);
        sortieReference.insert (sortieReference.end(), reference.audio[2].begin(), reference.audio[2].begin() + n);
    }
    ASSERT_EQ (sortieCoupee.size(), sortieReference.size());
    EXPECT_TRUE (sortieCoupee == sortieReference);
}

namespace
{
    /** The host's input sequence filled up with events of its own, as many as `octets` hold. */
    void remplirSequence (Hote& h, std::vector<uint64_t>& tampon, const char* genre)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &h.carte.carte);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (tampon.data()), tampon.size() * sizeof (uint64_t));
        LV2_Atom_Forge_Frame cadre;
        lv2_atom_forge_sequence_head (&forge, &cadre, 0);
        const auto midi = h.carte (LV2_MIDI__MidiEvent);
        for (int64_t t = 0;; ++t)
        {
            if (forge.offset + 64 > forge.size)
                break;
            lv2_atom_forge_frame_time (&forge, t % 64);
            if (std::strcmp (genre, "midi") == 0)
            {
                const uint8_t note[3] = { 0x90, 60, 100 };
                lv2_atom_forge_atom (&forge, 3, midi);
                lv2_atom_forge_write (&forge, note, 3);
            }
            else if (std::strcmp (genre, "position") == 0)
            {
                LV2_Atom_Forge_Frame objet;
                lv2_atom_forge_object (&forge, &objet, 0, h.carte (LV2_TIME__Position));
                lv2_atom_forge_key (&forge, h.carte (LV2_TIME__frame));
                lv2_atom_forge_long (&forge, t);
                lv2_atom_forge_key (&forge, h.carte (LV2_TIME__speed));
                lv2_atom_forge_float (&forge, 1.0f);
                lv2_atom_forge_pop (&forge, &objet);
            }
            else
                lv2_atom_forge_int (&forge, (int32_t) t);
        }
        lv2_atom_forge_pop (&forge, &cadre);
    }
}

TEST (HoteNegligent, UnPortChangeAtteintLePluginQuelQueSoitLeNombreDEvenementsDeLHote)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    for (const char* genre : { "midi", "position", "int" })
        for (size_t octets : { (size_t) 64 * 1024, (size_t) 1 << 20 })
        {
            SCOPED_TRACE (std::string (genre) + ", " + std::to_string (octets) + " bytes");
            Hote h;
            ASSERT_NE (h.h, nullptr);
            h.entree.assign (octets / sizeof (uint64_t), 0);
            h.connecterTout();
            h.traiter (512);

            std::map<std::string, float> attendues;
            for (const auto& d : TABLE_PARAMETRES)
                attendues[d.id] = d.defaut;
            attendues["apprendre"] = 0.0f;  // learning is left alone here
            for (const auto& d : TABLE_PARAMETRES)
            {
                if (std::string (d.id) == "apprendre")
                    continue;
                attendues[d.id] = h.port (d.id) = autreValeur (d);
                remplirSequence (h, h.entree, genre);
                h.bruit (512);
                h.d->run (h.h, 512);
                EXPECT_LE (h.crete (512), creteMax);
                const auto valeurs = h.valeurs();
                ASSERT_EQ (valeurs.size(), TABLE_PARAMETRES.size());
                for (const auto& [id, v] : attendues)
                    EXPECT_NEAR (valeurs.at (id), v, 1e-4f) << id << " after " << d.id << " changed";
            }
        }
}

TEST (HoteNegligent, DesValeursEtUnSonHostilesDonnentUneSortieFinieEtCalme)
{
    Hote h;
    ASSERT_NE (h.h, nullptr) << essai::dossierBundle();
    h.connecterTout();
    const float hostiles[] = { std::nanf (""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               1e30f, -1e30f, 1e-42f, -0.0f };
    for (float v : hostiles)
    {
        for (auto& c : h.controles)
            c = v;
        h.roueLibre = v;
        h.actif = v;
        h.traiter (512);
        EXPECT_LE (h.crete (512), creteMax) << "controls at " << v;
    }
    for (size_t k = 0; k < h.controles.size(); ++k)
        h.controles[k] = TABLE_PARAMETRES[k].defaut;
    h.actif = 1.0f;
    for (float v : hostiles)
    {
        for (int bloc = 0; bloc < 8; ++bloc)
        {
            h.bruit (512);
            for (uint32_t j = 0; j < 512; j += 7)
                h.audio[0][j] = h.audio[1][j] = v;
            h.preparerSequences();
            h.d->run (h.h, 512);
            // The engine clamps samples to +-1000 (1e30 gets through as that).
            for (uint32_t c = 2; c < 4; ++c)
                for (uint32_t j = 0; j < 512; ++j)
                    ASSERT_TRUE (std::isfinite (h.audio[c][j]) && std::abs (h.audio[c][j]) <= 4000.0f) << "input " << v;
        }
    }
}

TEST (HoteNegligent, UnEtatRefuseEstSignaleEtNeChangeRien)
{
    Hote source;
    ASSERT_NE (source.h, nullptr) << essai::dossierBundle();
    source.connecterTout();
    for (const auto& d : TABLE_PARAMETRES)
        source.port (d.id) = autreValeur (d);
    source.port ("apprendre") = 0.0f;
    source.traiter (512);
    const auto valable = source.sauver();

    std::mt19937 alea (11);
    std::string aleatoire (4096, '\0');
    for (auto& c : aleatoire)
        c = (char) (alea() % 255 + 1);
    const auto bloc = essai::decoderJuce (valable);
    const struct
    {
        const char* nom;
        std::string octets;
        const char* type = LV2_ATOM__String;
    } refuses[] = {
        { "an empty string", "" },
        { "16 MB of text", std::string (16 << 20, 'a') },
        { "16 MB of digits and a dot", std::string (16 << 20, '9') + "." },
        { "random bytes", aleatoire },
        { "JUCE's text of random bytes", "4096." + std::string (5462, 'k') },
        { "the state cut in half", valable.substr (0, valable.size() / 2) },
        { "the state as an atom:Int", valable, LV2_ATOM__Int },
    };

    Hote h;
    ASSERT_NE (h.h, nullptr);
    h.connecterTout();
    h.port ("reduction") = 33.0f;
    h.traiter (512);
    const auto avant = h.valeurs();
    ASSERT_EQ (avant.at ("reduction"), 33.0f);
    for (const auto& r : refuses)
    {
        SCOPED_TRACE (r.nom);
        EXPECT_NE (h.restaurer (r.octets, r.type), LV2_STATE_SUCCESS);
        h.traiter (512);
        EXPECT_EQ (h.valeurs(), avant);
        EXPECT_LE (h.crete (512), creteMax);
    }

    // A state the plug-in wrote is taken.
    EXPECT_EQ (h.restaurer (valable), LV2_STATE_SUCCESS);
    h.traiter (512);
    EXPECT_NE (h.valeurs(), avant);
}

TEST (HoteNegligent, InstancesCreeesEtDetruitesALaSuite)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    for (int i = 0; i < 50; ++i)
    {
        Hote h;
        ASSERT_NE (h.h, nullptr) << i;
        if (i % 2 == 0)
            h.connecterTout();
        h.traiter ((uint32_t) (i * 997) % 9000);
    }
}

TEST (HoteNegligent, LesBlocsNAllouentRien)
{
    ASSERT_NE (descripteur(), nullptr) << essai::dossierBundle();
    const struct
    {
        const char* nom;
        int32_t annonce;       ///< maxBlockLength
        uint32_t pas, modulo;  ///< block lengths: (block * pas) % modulo + 1
        bool atomesAbsents;    ///< every third block without atom ports, else a host sequence full of MIDI
    } cas[] = {
        { "blocks of varying length within the announced maximum", 512, 37, 512, false },
        { "blocks longer than announced, atom ports absent or crowded", 64, 7919, 20000, true },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        Instanciation i;
        i.options = std::vector { Option::de (LV2_BUF_SIZE__maxBlockLength, LV2_ATOM__Int, c.annonce) };
        Hote h (i);
        ASSERT_NE (h.h, nullptr);
        h.connecterTout();
        std::vector<uint64_t> plein (64 * 1024 / sizeof (uint64_t));
        remplirSequence (h, plein, "midi");
        for (int k = 0; k < 8; ++k)
            h.traiter ((uint32_t) c.annonce);

        long nouveaux = 0, mallocs = 0;
        {
            essai::CompteurAllocations compteur;
#ifdef VELOURIN_COMPTE_MALLOC
            compterMalloc = true;
            nombreMalloc = 0;
#endif
            for (uint32_t bloc = 0; bloc < 60; ++bloc)
            {
                const auto& d = TABLE_PARAMETRES[bloc % TABLE_PARAMETRES.size()];
                float& p = h.port (d.id);
                p = p == d.defaut ? autreValeur (d) : d.defaut;
                if (c.atomesAbsents)
                {
                    const bool sansAtomes = bloc % 3 == 0;
                    h.d->connect_port (h.h, portEntree, sansAtomes ? nullptr : plein.data());
                    h.d->connect_port (h.h, portSortie, sansAtomes ? nullptr : h.sortie.data());
                }
                else
                    h.preparerSequences();
                auto* s = reinterpret_cast<LV2_Atom_Sequence*> (h.sortie.data());
                s->atom = { (uint32_t) (h.sortie.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), h.uridMorceau };
                h.d->run (h.h, bloc * c.pas % c.modulo + 1);
            }
#ifdef VELOURIN_COMPTE_MALLOC
            compterMalloc = false;
            mallocs = nombreMalloc;
#endif
            nouveaux = compteur.compte();
        }
        EXPECT_EQ (nouveaux, 0);
        EXPECT_EQ (mallocs, 0);
    }
}

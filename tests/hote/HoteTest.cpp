// The built plug-ins as a host sees them: the VST3 and LV2 bundles loaded
// through JUCE's own hosting, with what a DAW relies on checked on both:
// the parameters, the saved state, processing at any block size and rate,
// bypass, hostile input, concurrent automation, and the editor; and the
// VST3 preset files as a VST3 host reads them.

#include "engine/TableParametres.h"
#include "processor/Prereglages.h"
#include "tests/PortsEssai.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <thread>
#if ! defined(_WIN32)
 #include <dirent.h>
 #include <dlfcn.h>
 #include <sys/socket.h>
 #include <sys/stat.h>
 #include <sys/un.h>
 #include <unistd.h>
#endif

// JUCE's own step of its message loop (what runDispatchLoopUntil repeats,
// without the modal loops that would need).
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** X errors seen by the process. JUCE installs its X error handler only
        in its own applications; a host has one, without it Xlib's default
        handler ends the process at the first error. */
    std::atomic<int> erreursX { 0 };

    /** What a desktop session has and a fresh Xvfb lacks: the window
        manager's atoms (JUCE looks them up without creating them), kept
        alive by a connection held open; and an error handler. */
    void preparerX()
    {
#if ! defined(_WIN32)
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;

        using Ouvrir = void* (*) (const char*);
        using Atome = unsigned long (*) (void*, const char*, int);
        using Gestionnaire = int (*) (void*, void*);
        using Installer = Gestionnaire (*) (Gestionnaire);
        auto ouvrir = (Ouvrir) dlsym (x11, "XOpenDisplay");
        auto atome = (Atome) dlsym (x11, "XInternAtom");
        auto installer = (Installer) dlsym (x11, "XSetErrorHandler");
        if (ouvrir == nullptr || atome == nullptr || installer == nullptr)
            return;

        installer ([] (void*, void*) { ++erreursX; return 0; });
        static void* const ecran = ouvrir (nullptr);
        if (ecran != nullptr)
            for (const char* nom : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                     "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                atome (ecran, nom, 0);
#endif
    }

    struct Format
    {
        const char* nom;  ///< JUCE's name of the format
        const char* bundle;
        /** VST3 carries the plug-in's value texts, units, steps and order to
            the host; an LV2 host shows the plain values as numbers, Hum by
            the labels and the switches, toggles in the bundle's description,
            as on or off (the units are in the description too, checked
            through lilv by velourin_tests_lv2). */
        bool textesDuPlugin;
        /** Whether a block longer than prepareToPlay's maximum is tried. VST3
            forbids it to hosts, and JUCE 7.0.5's VST3 wrapper (compiled into
            the plug-in) copies such a block into scratch buffers sized for
            the maximum, overrunning the heap before the processor is called. */
        bool blocsAuDelaDuMaximum;
    };

    /** The built bundle, or an installed one named in the environment. */
    const char* bundle (const char* variable, const char* construit)
    {
        const char* installe = std::getenv (variable);
        return installe != nullptr && *installe != '\0' ? installe : construit;
    }

#if defined(_WIN32)  // the VST3 alone is built for Windows
    const Format FORMATS[] { { "VST3", bundle ("VELOURIN_VST3_BUNDLE", VELOURIN_VST3), true, false } };
#else
    const Format FORMATS[] { { "VST3", bundle ("VELOURIN_VST3_BUNDLE", VELOURIN_VST3), true, false },
                             { "LV2", bundle ("VELOURIN_LV2_BUNDLE", VELOURIN_LV2), false, true } };
#endif

    void PrintTo (const Format& f, std::ostream* os)
    {
        *os << f.nom;
    }

    std::string nomDuFormat (const testing::TestParamInfo<Format>& info) { return info.param.nom; }

    /** Made once, and gone before JUCE shuts down (main). */
    std::unique_ptr<juce::AudioPluginFormatManager> gestion;

    juce::AudioPluginFormatManager& formats()
    {
        if (gestion == nullptr)
        {
            gestion = std::make_unique<juce::AudioPluginFormatManager>();
            gestion->addDefaultFormats();
        }
        return *gestion;
    }

    juce::AudioPluginFormat* formatNomme (const juce::String& nom)
    {
        for (auto* f : formats().getFormats())
            if (f->getName() == nom)
                return f;
        return nullptr;
    }

    /** The plug-in's description in a built bundle, as a host's scan finds it. */
    std::unique_ptr<juce::PluginDescription> decrire (const Format& format, juce::String& erreur)
    {
        const juce::File bundle (format.bundle);
        if (! bundle.isDirectory())
        {
            erreur = "bundle introuvable (construire d'abord) : " + bundle.getFullPathName();
            return nullptr;
        }

        auto* f = formatNomme (format.nom);
        if (f == nullptr)
        {
            erreur = juce::String ("pas d'hôte ") + format.nom + " dans ce JUCE";
            return nullptr;
        }

        juce::OwnedArray<juce::PluginDescription> types;
        if (juce::String (format.nom) == "LV2")
        {
            // LV2 plug-ins are found by URI once their folder is scanned.
            const auto uris = f->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
            if (! uris.contains (VELOURIN_LV2_URI))
            {
                erreur = "le bundle LV2 ne décrit pas " VELOURIN_LV2_URI " : " + bundle.getFullPathName();
                return nullptr;
            }
            f->findAllTypesForFile (types, VELOURIN_LV2_URI);
        }
        else
        {
#if defined(_WIN32)
            // JUCE 7.0.5 hosts a Windows VST3 by its module, inside the bundle, as Windows DAWs once did.
            f->findAllTypesForFile (types, bundle.getChildFile ("Contents/x86_64-win").getChildFile (bundle.getFileName()).getFullPathName());
#else
            f->findAllTypesForFile (types, bundle.getFullPathName());
#endif
        }

        if (types.size() != 1)
        {
            erreur = juce::String (types.size()) + " plug-ins dans " + bundle.getFullPathName();
            return nullptr;
        }
        return std::unique_ptr<juce::PluginDescription> (types.removeAndReturn (0));
    }

    std::unique_ptr<juce::AudioPluginInstance> charger (const Format& format, juce::String& erreur)
    {
        const auto description = decrire (format, erreur);
        if (description == nullptr)
            return nullptr;
        auto instance = formats().createPluginInstance (*description, 48000.0, 512, erreur);
        if (instance != nullptr)
            instance->enableAllBuses();
        return instance;
    }

    /** Delivers everything pending, and returns once nothing is. */
    void vider()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
    }

    /** The plug-in's own parameter (not the wrapper's bypass) of a name. */
    juce::AudioProcessorParameter* parametre (juce::AudioPluginInstance& p, const char* nom)
    {
        for (auto* q : p.getParameters())
            if (q->getName (100) == nom && q != p.getBypassParameter())
                return q;
        return nullptr;
    }

    /** The text a host shows for a plain value, as the plug-in writes it. */
    juce::String texteAttendu (const DescriptionParametre& d, float valeur)
    {
        switch (d.texte)
        {
            case TexteValeur::uneDecimale: return juce::String (valeur, 1);
            case TexteValeur::entier: return juce::String (juce::roundToInt (valeur));
            case TexteValeur::signeUneDecimale: return (valeur > 0.04f ? "+" : "") + juce::String (valeur, 1);
            case TexteValeur::parDefaut: break;
        }
        switch (d.genre)
        {
            case GenreParametre::choix: return CHOIX_RONFLEMENT[(size_t) juce::roundToInt (valeur)];
            case GenreParametre::interrupteur: return valeur > 0.5f ? "On" : "Off";
            default: return juce::String (juce::roundToInt (valeur));
        }
    }

    float normaliser (const DescriptionParametre& d, float valeur)
    {
        return (valeur - d.minimum) / (d.maximum - d.minimum);
    }

    /** White noise, the same for a given seed. */
    void remplirBruit (juce::AudioBuffer<float>& b, float amplitude, unsigned graine)
    {
        std::mt19937 alea (graine);
        std::uniform_real_distribution<float> u (-amplitude, amplitude);
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (c, i, u (alea));
    }

    juce::AudioBuffer<float> silence (int n)
    {
        juce::AudioBuffer<float> b (2, n);
        b.clear();
        return b;
    }

    bool toutFini (const juce::AudioBuffer<float>& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;
        return true;
    }

    /** Runs `entree` through the plug-in in blocks, returns what came out. */
    juce::AudioBuffer<float> traiter (juce::AudioPluginInstance& p, const juce::AudioBuffer<float>& entree, int bloc)
    {
        juce::AudioBuffer<float> sortie (entree);
        juce::MidiBuffer midi;
        for (int debut = 0; debut < sortie.getNumSamples(); debut += bloc)
        {
            const int n = std::min (bloc, sortie.getNumSamples() - debut);
            juce::AudioBuffer<float> vue (sortie.getArrayOfWritePointers(), sortie.getNumChannels(), debut, n);
            p.processBlock (vue, midi);
        }
        return sortie;
    }

    /** Lets the message thread deliver what the wrapper posted (parameter
        echoes, LV2 state, the editor's painting). */
    void pomper (int ms)
    {
        const auto fin = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        while (juce::Time::getMillisecondCounter() < fin)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    class Hote : public testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> nouvelle()
        {
            juce::String erreur;
            auto p = charger (GetParam(), erreur);
            EXPECT_NE (p, nullptr) << GetParam().nom << " : " << erreur;
            return p;
        }

        /** A loaded instance prepared for stereo at a rate and block size. */
        std::unique_ptr<juce::AudioPluginInstance> prete (double frequence = 48000.0, int bloc = 512)
        {
            auto p = nouvelle();
            if (p != nullptr)
                preparer (*p, frequence, bloc);
            return p;
        }

        /** As a host starts playback: prepare, one block of silence, then the
            wrapper's news (latency, parameter echoes) delivered. */
        static void preparer (juce::AudioPluginInstance& p, double frequence, int bloc)
        {
            p.setPlayConfigDetails (2, 2, frequence, bloc);
            p.prepareToPlay (frequence, bloc);
            juce::AudioBuffer<float> silence (2, bloc);
            silence.clear();
            juce::MidiBuffer midi;
            p.processBlock (silence, midi);
            pomper (50);
        }
    };
}

TEST_P (Hote, SeChargeEnEffetStereoAvecSaLatence)
{
    auto p = prete();
    ASSERT_NE (p, nullptr);
    EXPECT_EQ (p->getName(), "Velourin");
    EXPECT_EQ (p->getTotalNumInputChannels(), 2);
    EXPECT_EQ (p->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_EQ (p->getLatencySamples(), 1536) << "one 32 ms window at 48 kHz";
}

TEST_P (Hote, LesDixParametresGardentNomsPlagesDefautsEtTextes)
{
    auto p = nouvelle();
    ASSERT_NE (p, nullptr);

    int propres = 0;
    for (auto* q : p->getParameters())
        propres += q != p->getBypassParameter() ? 1 : 0;
    EXPECT_EQ (propres, (int) TABLE_PARAMETRES.size()) << "the ten, plus the wrapper's bypass at most";

    for (size_t i = 0; i < TABLE_PARAMETRES.size(); ++i)
    {
        const auto& d = TABLE_PARAMETRES[i];
        SCOPED_TRACE (d.id);
        auto* q = parametre (*p, d.nom);
        ASSERT_NE (q, nullptr) << "no parameter named " << d.nom;
        EXPECT_NEAR (q->getDefaultValue(), normaliser (d, d.defaut), 1e-4f);
        EXPECT_NEAR (q->getValue(), normaliser (d, d.defaut), 1e-4f);

        // Both ends of the range and the default, as the host shows them.
        const std::pair<float, float> points[] { { 0.0f, d.minimum }, { 1.0f, d.maximum }, { q->getDefaultValue(), d.defaut } };
        for (const auto& [normalise, plain] : points)
        {
            const auto texte = q->getText (normalise, 100);
            if (GetParam().textesDuPlugin)
                EXPECT_EQ (texte, texteAttendu (d, plain));
            else if (d.genre == GenreParametre::interrupteur)
                EXPECT_EQ (texte, plain > 0.5f ? "On" : "Off") << "a switch is a toggle to an LV2 host";
            else if (d.genre == GenreParametre::choix)
                EXPECT_EQ (texte, CHOIX_RONFLEMENT[(size_t) juce::roundToInt (plain)]) << "Hum's labels are the plug-in's to an LV2 host";
            else
            {
                EXPECT_TRUE (texte.containsOnly ("0123456789.-+e")) << texte;
                EXPECT_NEAR (texte.getDoubleValue(), plain, d.pas / 2) << texte;
            }
        }

        if (GetParam().textesDuPlugin)
        {
            EXPECT_EQ (q->getParameterIndex(), (int) i) << "the host's order is the table's";
            EXPECT_EQ (q->getLabel(), d.unite);
            // Choices and switches step; Harmonics, a whole number, is a plain range to a VST3 host.
            if (d.genre == GenreParametre::choix || d.genre == GenreParametre::interrupteur)
                EXPECT_EQ (q->getNumSteps(), juce::roundToInt ((d.maximum - d.minimum) / d.pas) + 1);
        }
        else
        {
            // An LV2 host steps the choice, the switches and the whole number, and nothing else.
            EXPECT_EQ (q->isDiscrete(), d.genre != GenreParametre::decimal);
            if (d.genre != GenreParametre::decimal)
                EXPECT_EQ (q->getNumSteps(), juce::roundToInt ((d.maximum - d.minimum) / d.pas) + 1);
        }
    }
}

TEST_P (Hote, UnEtatSauveParLEnveloppeRendChaqueParametreEtLeBruitAppris)
{
    auto a = prete();
    ASSERT_NE (a, nullptr);

    // Settings away from their defaults, Adaptive off so the learned noise is the one used.
    // clang-format off
    const std::pair<const char*, float> reglages[] { { "Reduction", 23.4f }, { "Sensitivity", 7.2f }, { "Smoothing", 31.0f },
                                                     { "Hum", 1.0f }, { "Harmonics", 9.0f }, { "Adaptive", 0.0f },
                                                     { "Listen", 0.0f }, { "Mix", 87.0f }, { "Output", -3.5f } };
    // clang-format on
    for (const auto& [nom, valeur] : reglages)
    {
        const auto* d = [&] { for (const auto& e : TABLE_PARAMETRES) if (juce::String (e.nom) == nom) return &e; return (const DescriptionParametre*) nullptr; }();
        ASSERT_NE (d, nullptr);
        parametre (*a, nom)->setValueNotifyingHost (normaliser (*d, valeur));
    }

    // Learn on two seconds of noise.
    juce::AudioBuffer<float> bruit (2, 96000);
    remplirBruit (bruit, 0.05f, 1);
    auto* apprendre = parametre (*a, "Learn");
    apprendre->setValueNotifyingHost (1.0f);
    traiter (*a, bruit, 512);
    apprendre->setValueNotifyingHost (0.0f);
    traiter (*a, silence (2048), 512);
    pomper (100);

    juce::MemoryBlock etat;
    a->getStateInformation (etat);
    ASSERT_GT (etat.getSize(), 0u);

    auto b = prete();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (etat.getData(), (int) etat.getSize());
    traiter (*b, silence (512), 512);
    pomper (100);

    for (const auto& d : TABLE_PARAMETRES)
        EXPECT_EQ (parametre (*b, d.nom)->getCurrentValueAsText(), parametre (*a, d.nom)->getCurrentValueAsText()) << d.nom;

    // The same noisy input through the saving instance and the restored one,
    // both restarted, and one with the settings but without the learned noise.
    b->releaseResources();
    preparer (*b, 48000.0, 512);
    auto sansProfil = prete();
    ASSERT_NE (sansProfil, nullptr);
    for (const auto& d : TABLE_PARAMETRES)
        parametre (*sansProfil, d.nom)->setValueNotifyingHost (parametre (*a, d.nom)->getValue());
    pomper (100);

    a->releaseResources();
    preparer (*a, 48000.0, 512);

    juce::AudioBuffer<float> entree (2, 48000);
    remplirBruit (entree, 0.05f, 2);
    for (int i = 0; i < entree.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            entree.addSample (c, i, 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f));

    const auto sortieA = traiter (*a, entree, 512);
    const auto sortieB = traiter (*b, entree, 512);
    const auto sortieSans = traiter (*sansProfil, entree, 512);

    float ecartAB = 0.0f, ecartSans = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < entree.getNumSamples(); ++i)
        {
            ecartAB = std::max (ecartAB, std::abs (sortieA.getSample (c, i) - sortieB.getSample (c, i)));
            ecartSans = std::max (ecartSans, std::abs (sortieA.getSample (c, i) - sortieSans.getSample (c, i)));
        }
    EXPECT_LT (ecartAB, 1e-5f) << "the restored instance processes as the one that learned";
    EXPECT_GT (ecartSans, 1e-3f) << "the learned noise makes a difference (else this test shows nothing)";
}

TEST_P (Hote, TouteTailleDeBlocMemePlusGrandeQuAnnonceeDonneUneSortieFinie)
{
    auto p = prete (48000.0, 256);
    ASSERT_NE (p, nullptr);
    juce::MidiBuffer midi;

    std::vector<int> tailles { 0, 1, 7, 255, 256, 1, 0 };
    if (GetParam().blocsAuDelaDuMaximum)
        tailles.insert (tailles.begin() + 5, { 257, 1024, 4096 });

    for (const int n : tailles)
    {
        SCOPED_TRACE (n);
        juce::AudioBuffer<float> b (2, std::max (n, 1));
        remplirBruit (b, 0.1f, (unsigned) n);
        juce::AudioBuffer<float> vue (b.getArrayOfWritePointers(), 2, 0, n);
        p->processBlock (vue, midi);
        EXPECT_TRUE (toutFini (b));
    }
}

TEST_P (Hote, LesFrequencesDe8A192kHzGardentUneSortieFinieEtUneFenetreDeLatence)
{
    auto p = nouvelle();
    ASSERT_NE (p, nullptr);

    for (const double frequence : { 48000.0, 8000.0, 192000.0, 44100.0, 96000.0, 22050.0, 176400.0, 11025.0 })
    {
        SCOPED_TRACE (frequence);
        p->releaseResources();
        preparer (*p, frequence, 512);

        juce::AudioBuffer<float> b (2, (int) (frequence / 4));
        remplirBruit (b, 0.1f, 3);
        EXPECT_TRUE (toutFini (traiter (*p, b, 512)));

        // The window is 32 ms whatever the rate (a power of two of samples or so).
        const double ms = 1000.0 * p->getLatencySamples() / frequence;
        EXPECT_GT (ms, 20.0);
        EXPECT_LT (ms, 50.0);
    }
}

TEST_P (Hote, LeContournementRendLEntreeRetardeeDeLaLatenceAnnoncee)
{
    auto p = prete();
    ASSERT_NE (p, nullptr);
    auto* contournement = p->getBypassParameter();
    ASSERT_NE (contournement, nullptr) << "a host needs a bypass parameter to bypass in place";

    parametre (*p, "Output")->setValueNotifyingHost (1.0f);  // +12 dB, so processing would show
    contournement->setValueNotifyingHost (1.0f);
    pomper (50);

    juce::AudioBuffer<float> entree (2, 24000);
    remplirBruit (entree, 0.2f, 4);
    const auto sortie = traiter (*p, entree, 480);
    const int latence = p->getLatencySamples();
    ASSERT_GT (latence, 0);

    float ecart = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = latence; i < entree.getNumSamples(); ++i)
            ecart = std::max (ecart, std::abs (sortie.getSample (c, i) - entree.getSample (c, i - latence)));
    EXPECT_LT (ecart, 1e-6f);
}

namespace
{
    /** A host's transport, as the harness hands it to the wrapper. */
    struct TeteFactice : juce::AudioPlayHead
    {
        int64_t position = 0;
        bool joue = false;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (position);
            info.setIsPlaying (joue);
            return info;
        }
    };
}

// A render of one range, through each wrapper, after whatever the host ran
// since the preparation (its pre-roll: blocks of silence, the transport
// playing towards the range or standing at its start): the same bits every
// time, as the frames fall on the timeline's places.
TEST_P (Hote, UnRenduNeDependPasDuPrerouleQuandLHoteDonneSaPosition)
{
    const int longueur = 48000 * 2;
    juce::AudioBuffer<float> piste (2, longueur);
    remplirBruit (piste, 0.01f, 11);
    for (int i = 0; i < longueur; ++i)
        for (int c = 0; c < 2; ++c)
            if ((i / 9000) % 2 == 1)
                piste.addSample (c, i, 0.2f * std::sin (2.0f * juce::MathConstants<float>::pi * 310.0f * (float) i / 48000.0f));

    struct Rendu
    {
        int bloc, blocsAvant;
        bool joueAvant;
    };
    const Rendu rendus[] { { 512, 0, true }, { 512, 1, true }, { 512, 5, false }, { 1024, 3, true }, { 333, 7, true }, { 2048, 1, false } };

    // One instance held over the renders, so that the bundle is not unloaded
    // and loaded again elsewhere between them (ThreadSanitizer would then
    // name none of its frames, and its suppressions for JUCE would miss).
    const auto gardee = nouvelle();
    std::vector<float> premier;
    for (const auto& r : rendus)
    {
        SCOPED_TRACE (testing::Message() << "block " << r.bloc << ", " << r.blocsAvant << " blocks of pre-roll"
                                         << (r.joueAvant ? " playing" : " stopped"));
        auto p = nouvelle();
        ASSERT_NE (p, nullptr);
        // The session's settings, then its preparation (a block standing at the range's start).
        const std::pair<const char*, float> reglages[] { { "Reduction", 18.0f / 40.0f }, { "Hum", 0.5f }, { "Mix", 0.9f } };
        for (const auto& [nom, valeur] : reglages)
            parametre (*p, nom)->setValueNotifyingHost (valeur);
        TeteFactice tete;
        p->setPlayHead (&tete);
        preparer (*p, 48000.0, r.bloc);
        const int latence = p->getLatencySamples();

        juce::MidiBuffer midi;
        tete.joue = r.joueAvant;
        for (int k = 0; k < r.blocsAvant; ++k)
        {
            tete.position = r.joueAvant ? -(int64_t) (r.blocsAvant - k) * r.bloc : 0;
            auto b = silence (r.bloc);
            p->processBlock (b, midi);
        }

        juce::AudioBuffer<float> sortie (2, longueur + latence);
        sortie.clear();
        sortie.copyFrom (0, 0, piste, 0, 0, longueur);
        sortie.copyFrom (1, 0, piste, 1, 0, longueur);
        tete.joue = true;
        for (int debut = 0; debut < sortie.getNumSamples(); debut += r.bloc)
        {
            const int n = std::min (r.bloc, sortie.getNumSamples() - debut);
            tete.position = debut;
            juce::AudioBuffer<float> vue (sortie.getArrayOfWritePointers(), 2, debut, n);
            p->processBlock (vue, midi);
        }
        p->setPlayHead (nullptr);

        std::vector<float> rendu (sortie.getReadPointer (0) + latence, sortie.getReadPointer (0) + latence + longueur);
        rendu.insert (rendu.end(), sortie.getReadPointer (1) + latence, sortie.getReadPointer (1) + latence + longueur);
        if (premier.empty())
        {
            premier = rendu;
            EXPECT_GT (std::abs (rendu[(size_t) longueur / 2] - piste.getSample (0, longueur / 2)), 0.0f) << "processed";
            continue;
        }
        int differents = 0;
        for (size_t i = 0; i < rendu.size(); ++i)
            differents += rendu[i] != premier[i] ? 1 : 0;
        EXPECT_EQ (differents, 0);
    }
}

TEST_P (Hote, LesNaNEtLesInfinisNAtteignentJamaisLaSortie)
{
    auto p = prete();
    ASSERT_NE (p, nullptr);
    parametre (*p, "Hum")->setValueNotifyingHost (0.5f);

    juce::AudioBuffer<float> b (2, 48000);
    remplirBruit (b, 0.1f, 5);
    const float hostiles[] { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1e38f };
    for (int i = 0; i < 4096; ++i)
        b.setSample (i % 2, 1000 + i * 3, hostiles[i % 4]);

    const auto sortie = traiter (*p, b, 512);
    EXPECT_TRUE (toutFini (sortie));

    // And the plug-in recovers: clean input afterwards gives sound again.
    juce::AudioBuffer<float> propre (2, 48000);
    remplirBruit (propre, 0.1f, 6);
    const auto apres = traiter (*p, propre, 512);
    EXPECT_TRUE (toutFini (apres));
    EXPECT_GT (apres.getRMSLevel (0, 24000, 24000), 0.001f);
    EXPECT_LT (apres.getMagnitude (24000, 24000), 0.5f) << "no ringing left from the hostile block";
}

TEST_P (Hote, ParametresChangesDUnAutreFilPendantLeTraitement)
{
    auto p = prete();
    ASSERT_NE (p, nullptr);

    std::atomic<bool> fini { false };
    std::vector<juce::AudioProcessorParameter*> propres;
    for (const auto& d : TABLE_PARAMETRES)
        propres.push_back (parametre (*p, d.nom));

    std::thread automation ([&] {
        std::mt19937 alea (7);
        std::uniform_real_distribution<float> u (0.0f, 1.0f);
        while (! fini.load())
        {
            propres[alea() % propres.size()]->setValueNotifyingHost (u (alea));
            std::this_thread::yield();
        }
    });

    juce::AudioBuffer<float> b (2, 256);
    juce::MidiBuffer midi;
    bool finiPartout = true;
    for (int bloc = 0; bloc < 1500; ++bloc)
    {
        remplirBruit (b, 0.1f, (unsigned) bloc);
        p->processBlock (b, midi);
        finiPartout = finiPartout && toutFini (b);
        if (bloc % 100 == 0)
            pomper (1);
    }
    fini.store (true);
    automation.join();
    EXPECT_TRUE (finiPartout);
}

TEST_P (Hote, LaFenetreSOuvreEtSeFermePlusieursFois)
{
    auto p = prete();
    ASSERT_NE (p, nullptr);
    ASSERT_TRUE (p->hasEditor());

    const int erreursAvant = erreursX.load();
    for (int fois = 0; fois < 4; ++fois)
    {
        SCOPED_TRACE (fois);
        std::unique_ptr<juce::AudioProcessorEditor> editeur (p->createEditorIfNeeded());
        ASSERT_NE (editeur, nullptr);
        editeur->addToDesktop (0);
        editeur->setVisible (true);
        pomper (300);
        EXPECT_EQ (p->getActiveEditor(), editeur.get());
        EXPECT_EQ (editeur->getWidth(), 980);
        EXPECT_EQ (editeur->getHeight(), 624);

        // Audio keeps running while it is open.
        juce::AudioBuffer<float> b (2, 4800);
        remplirBruit (b, 0.1f, (unsigned) fois);
        EXPECT_TRUE (toutFini (traiter (*p, b, 480)));

        // JUCE 7.0.5's XEmbedComponent (the host's side of the window) answers
        // a resize by posting a call that holds a raw pointer to itself: it
        // must be delivered before the window goes, or it runs on freed memory.
        pomper (50);
        vider();
        editeur.reset();
        pomper (50);
        EXPECT_EQ (p->getActiveEditor(), nullptr);
    }
    EXPECT_EQ (erreursX.load(), erreursAvant) << "X errors while the editor came and went";
}

#if ! defined(_WIN32)  // X servers and LV2: Linux's
namespace
{
    /** The process's open connections to an X server (sockets whose peer
        is bound under /tmp/.X11-unix, abstract or not). */
    int connexionsX()
    {
        int n = 0;
        if (auto* dossier = opendir ("/proc/self/fd"))
        {
            while (auto* e = readdir (dossier))
            {
                const int fd = std::atoi (e->d_name);
                struct stat st
                {};
                if (fd <= 2 || fstat (fd, &st) != 0 || ! S_ISSOCK (st.st_mode))
                    continue;
                sockaddr_un pair {};
                socklen_t longueur = sizeof (pair);
                if (getpeername (fd, reinterpret_cast<sockaddr*> (&pair), &longueur) != 0 || pair.sun_family != AF_UNIX)
                    continue;
                const auto debut = longueur > sizeof (sa_family_t) && pair.sun_path[0] == '\0' ? 1 : 0;
                if (std::string (pair.sun_path + debut).rfind ("/tmp/.X11-unix/", 0) == 0)
                    ++n;
            }
            closedir (dossier);
        }
        return n;
    }

    /** Whether an X server answers on ":0". */
    bool zeroRepond()
    {
        const int s = socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse {};
        adresse.sun_family = AF_UNIX;
        std::strcpy (adresse.sun_path, "/tmp/.X11-unix/X0");
        const bool repond = connect (s, reinterpret_cast<sockaddr*> (&adresse), sizeof (adresse)) == 0;
        close (s);
        return repond;
    }

    /** An X server on ":0", the display the framework falls back to when
        DISPLAY is unset, started here when none answers there. */
    struct ServeurZero
    {
        juce::ChildProcess xvfb;
        bool lance = false;

        ServeurZero()
        {
            if (zeroRepond() || ! xvfb.start (juce::StringArray { "Xvfb", ":0", "-nolisten", "tcp", "-screen", "0", "640x480x24" }, 0))
                return;
            for (int i = 0; i < 100 && xvfb.isRunning() && ! zeroRepond(); ++i)
                juce::Thread::sleep (50);
            lance = xvfb.isRunning() && zeroRepond();
        }

        void arreter()
        {
            if (! lance)
                return;
            // Killed outright, the server leaves its socket and lock behind.
            xvfb.kill();
            xvfb.waitForProcessToFinish (5000);
            unlink ("/tmp/.X11-unix/X0");
            unlink ("/tmp/.X0-lock");
            lance = false;
        }

        ~ServeurZero() { arreter(); }
    };
}

// A render host without a desktop: DISPLAY unset. The plug-in loads,
// processes, saves and restores its state without holding a connection to
// an X server, so that a server on ":0" coming and going (a leftover virtual
// display on a build machine) cannot take the host down with it. Run by
// CTest without DISPLAY (it is skipped when a display is set).
TEST_P (Hote, SansBureauNiConnexionX)
{
    if (std::getenv ("DISPLAY") != nullptr)
        GTEST_SKIP() << "DISPLAY is set";

    ServeurZero serveur;
    const int avant = connexionsX();

    auto a = prete();
    ASSERT_NE (a, nullptr);
    pomper (200);
    EXPECT_EQ (connexionsX(), avant) << "an X connection is held with no editor open";

    // The server goes away: the host lives on.
    serveur.arreter();

    parametre (*a, "Reduction")->setValueNotifyingHost (0.6f);
    parametre (*a, "Listen")->setValueNotifyingHost (1.0f);
    juce::AudioBuffer<float> bruit (2, 48000);
    remplirBruit (bruit, 0.05f, 8);
    EXPECT_TRUE (toutFini (traiter (*a, bruit, 512)));

    juce::MemoryBlock etat;
    a->getStateInformation (etat);
    auto b = prete();
    ASSERT_NE (b, nullptr);
    b->setStateInformation (etat.getData(), (int) etat.getSize());
    EXPECT_TRUE (toutFini (traiter (*b, bruit, 512)));
    pomper (100);
    for (const char* nom : { "Reduction", "Listen" })
        EXPECT_EQ (parametre (*b, nom)->getCurrentValueAsText(), parametre (*a, nom)->getCurrentValueAsText()) << nom;
    EXPECT_EQ (connexionsX(), avant);
}

// A value that changes inside the LV2 plug-in while its window is open
// reaches the host's parameter: the window writes the port. Here the change
// is a state restored without port values, as a session saved before the
// parameters were ports holds them; the state's values stand, and the host
// is told them.
TEST (HoteLv2, UneValeurChangeeDansLePluginFenetreOuverteRejointLeParametreDeLHote)
{
    const auto& format = FORMATS[1];
    ASSERT_STREQ (format.nom, "LV2");
    juce::String erreur;
    auto a = charger (format, erreur);
    ASSERT_NE (a, nullptr) << erreur;
    a->setPlayConfigDetails (2, 2, 48000.0, 512);
    a->prepareToPlay (48000.0, 512);

    // clang-format off
    const std::pair<const char*, float> reglages[] { { "Reduction", 23.4f }, { "Hum", 2.0f }, { "Harmonics", 3.0f },
                                                     { "Adaptive", 0.0f }, { "Mix", 64.0f }, { "Output", -4.5f } };
    // clang-format on
    for (const auto& [nom, valeur] : reglages)
        for (const auto& d : TABLE_PARAMETRES)
            if (juce::String (d.nom) == nom)
                parametre (*a, nom)->setValueNotifyingHost (normaliser (d, valeur));
    traiter (*a, silence (2048), 512);
    pomper (50);
    juce::MemoryBlock bloc;
    a->getStateInformation (bloc);
    const auto etat = bloc.toString();
    ASSERT_TRUE (etat.contains ("\tlv2:port [") && etat.contains ("\tstate:state")) << etat;
    juce::File ("/tmp/etat-lv2.txt").replaceWithText (etat);
    const auto sansPorts = etat.upToFirstOccurrenceOf ("\tlv2:port [", false, false) + etat.fromFirstOccurrenceOf ("\tstate:state", true, false);

    auto b = charger (format, erreur);
    ASSERT_NE (b, nullptr) << erreur;
    b->setPlayConfigDetails (2, 2, 48000.0, 512);
    b->prepareToPlay (48000.0, 512);
    traiter (*b, silence (512), 512);
    std::unique_ptr<juce::AudioProcessorEditor> editeur (b->createEditorIfNeeded());
    ASSERT_NE (editeur, nullptr);
    editeur->addToDesktop (0);
    editeur->setVisible (true);
    pomper (300);

    b->setStateInformation (sansPorts.toRawUTF8(), (int) sansPorts.getNumBytesAsUTF8());
    const auto suivis = [&] {
        for (const auto& [nom, valeur] : reglages)
            if (parametre (*b, nom)->getCurrentValueAsText() != parametre (*a, nom)->getCurrentValueAsText())
                return false;
        return true;
    };
    for (int i = 0; i < 150 && ! suivis(); ++i)
    {
        traiter (*b, silence (512), 512);
        pomper (20);
    }
    for (const auto& [nom, valeur] : reglages)
        EXPECT_EQ (parametre (*b, nom)->getCurrentValueAsText(), parametre (*a, nom)->getCurrentValueAsText()) << nom;

    pomper (50);
    vider();
    editeur.reset();
    pomper (50);
}
#endif

#if ! defined(_WIN32)  // the presets are made for the Linux installation
// Each VST3 preset file made for the installation, read as a VST3 host
// reads one: a header naming the plug-in's class, a chunk list whose "Comp"
// chunk is the component's state and "Cont" the controller's; the chunks
// handed to the loaded plug-in give it the preset's values.
TEST (HoteVst3, ChaqueFichierPresetNommeLePluginEtLuiDonneSesValeurs)
{
    const auto& format = FORMATS[0];
    ASSERT_STREQ (format.nom, "VST3");
    juce::String erreur;
    const auto description = decrire (format, erreur);
    ASSERT_NE (description, nullptr) << erreur;
    const juce::File dossier (bundle ("VELOURIN_VST3_PRESETS", VELOURIN_PRESETS_VST3));

    std::map<juce::String, const Prereglage*> attendus { { juce::String::fromUTF8 ("Défaut"), nullptr } };
    for (const auto& p : PREREGLAGES)
        attendus[juce::String::fromUTF8 (p.nom)] = &p;
    const auto fichiers = dossier.findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_EQ ((size_t) fichiers.size(), attendus.size()) << dossier.getFullPathName();

    for (const auto& [nom, prereglage] : attendus)
    {
        juce::MemoryBlock octets;
        ASSERT_TRUE (dossier.getChildFile (nom + ".vstpreset").loadFileAsData (octets)) << nom;
        const auto* d = static_cast<const char*> (octets.getData());
        const auto taille = (juce::int64) octets.getSize();
        ASSERT_GE (taille, 48) << nom;
        ASSERT_EQ (std::memcmp (d, "VST3", 4), 0) << nom;
        EXPECT_EQ (juce::ByteOrder::littleEndianInt (d + 4), 1u) << nom;

        // The class ID as a host matches it to a plug-in (JUCE's hash of its four words).
        const juce::String idClasse (d + 8, 32);
        juce::uint32 empreinte = 0;
        for (int i = 0; i < 4; ++i)
            empreinte = empreinte * 31 + (juce::uint32) idClasse.substring (8 * i, 8 * i + 8).getHexValue32();
        EXPECT_EQ ((int) empreinte, description->uniqueId) << nom << " : " << idClasse;

        const auto liste = (juce::int64) juce::ByteOrder::littleEndianInt64 (d + 40);
        ASSERT_TRUE (liste >= 48 && liste + 8 <= taille && std::memcmp (d + liste, "List", 4) == 0) << nom;
        const auto entrees = (juce::int64) juce::ByteOrder::littleEndianInt (d + liste + 4);
        ASSERT_LE (liste + 8 + 20 * entrees, taille) << nom;
        std::map<std::string, juce::MemoryBlock> morceaux;
        for (juce::int64 i = 0; i < entrees; ++i)
        {
            const auto* e = d + liste + 8 + 20 * i;
            const auto debut = (juce::int64) juce::ByteOrder::littleEndianInt64 (e + 4);
            const auto longueur = (juce::int64) juce::ByteOrder::littleEndianInt64 (e + 12);
            ASSERT_TRUE (debut >= 48 && longueur >= 0 && debut + longueur <= liste) << nom;
            morceaux[std::string (e, 4)] = juce::MemoryBlock (d + debut, (size_t) longueur);
        }
        ASSERT_EQ (morceaux.count ("Comp"), 1u) << nom;
        ASSERT_EQ (morceaux.count ("Cont"), 1u) << nom;

        // Loaded into an instance whose values are all elsewhere, as JUCE's
        // host hands a component's and a controller's states to a VST3 plug-in.
        auto p = charger (format, erreur);
        ASSERT_NE (p, nullptr) << erreur;
        p->setPlayConfigDetails (2, 2, 48000.0, 512);
        p->prepareToPlay (48000.0, 512);
        for (const auto& t : TABLE_PARAMETRES)
            parametre (*p, t.nom)->setValueNotifyingHost (t.defaut == t.maximum ? 0.0f : 1.0f);
        traiter (*p, silence (512), 512);
        pomper (20);
        juce::XmlElement etatHote ("VST3PluginState");
        etatHote.createNewChildElement ("IComponent")->addTextElement (morceaux["Comp"].toBase64Encoding());
        etatHote.createNewChildElement ("IEditController")->addTextElement (morceaux["Cont"].toBase64Encoding());
        juce::MemoryBlock etat;
        juce::AudioProcessor::copyXmlToBinary (etatHote, etat);
        p->setStateInformation (etat.getData(), (int) etat.getSize());
        traiter (*p, silence (512), 512);
        pomper (50);
        for (size_t r = 0; r < TABLE_PARAMETRES.size(); ++r)
        {
            const auto& t = TABLE_PARAMETRES[r];
            const float v = prereglage != nullptr ? valeurDe (*prereglage, r) : t.defaut;
            EXPECT_EQ (parametre (*p, t.nom)->getCurrentValueAsText(), texteAttendu (t, v)) << nom << " " << t.nom;
        }
    }
}
#endif

INSTANTIATE_TEST_SUITE_P (Paquets, Hote, testing::ValuesIn (FORMATS), nomDuFormat);

int main (int argc, char** argv)
{
    // The plug-in joins the link: ports of its own per test process, as the
    // other tests do, in the same blocks (an offset block overlapped the next).
    essai::reserverPortsLien();

    // A plug-in of the same URI installed in ~/.lv2 would be loaded in place of
    // the build's: the host scans a home of its own.
#if defined(_WIN32)
    const auto maison = juce::File::createTempFile ("velourin-hote");
#else
    const auto maison = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("velourin-hote-" + juce::String (getpid()));
    maison.createDirectory();
    setenv ("HOME", maison.getFullPathName().toRawUTF8(), 1);
#endif

    testing::InitGoogleTest (&argc, argv);
    preparerX();
    int resultat = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        resultat = RUN_ALL_TESTS();
        gestion.reset();
    }
    maison.deleteRecursively();
    return resultat;
}

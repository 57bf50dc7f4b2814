// The command line: the option parser in-process, and the `velourin` program
// run on WAV files in a temporary folder.

#include "engine/Decoupage.h"
#include "engine/Profil.h"
#include "tests/ProcesseurEssai.h"
#include "tests/Lien.h"
#include "tests/Signaux.h"
#include "cli/EntreeStandard.h"
#include "cli/FichiersWav.h"
#include "cli/HoteHorsLigne.h"
#include "cli/ImageSpectres.h"
#include "cli/Options.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <thread>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using Canaux = std::vector<std::vector<float>>;

    /** A working folder for one test, and a second one for the program's console output. */
    struct Dossier
    {
        // The process's number in the name: tests run side by side would
        // otherwise both find the same name free and share the folder.
        const juce::File racine = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                      .getNonexistentChildFile ("velourin-essai-" + juce::String ((int) ::getpid()), "", false);
        const juce::File travail = racine.getChildFile ("travail");
        const juce::File journaux = racine.getChildFile ("journaux");

        Dossier()
        {
            travail.createDirectory();
            journaux.createDirectory();
        }

        ~Dossier() { racine.deleteRecursively(); }

        juce::File operator/ (const char* nom) const { return travail.getChildFile (nom); }

        std::set<juce::String> contenu() const
        {
            std::set<juce::String> noms;
            for (const auto& f : travail.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
                noms.insert (f.getRelativePathFrom (travail));
            return noms;
        }
    };

    /** Writes a test input with the command line's own writer. */
    void ecrireWav (const juce::File& fichier, const Canaux& canaux, double frequence, int bits = 32)
    {
        velourin::Enregistrement e;
        e.frequence = frequence;
        e.audio.setSize ((int) canaux.size(), (int) canaux[0].size());
        for (size_t c = 0; c < canaux.size(); ++c)
            e.audio.copyFrom ((int) c, 0, canaux[c].data(), (int) canaux[c].size());
        juce::String erreur;
        ASSERT_TRUE (velourin::ecrireWav (fichier, e, bits, erreur)) << erreur;
    }

    /** What the program wrote, read back with the framework's reader rather
        than the program's own, with the format it was written in. */
    struct Wav
    {
        Canaux canaux;
        double frequence = 0.0;
        unsigned bits = 0;
        bool flottant = false;
    };

    std::optional<Wav> lireWav (const juce::File& fichier)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (fichier.createInputStream().release(), true));
        if (lecteur == nullptr)
            return std::nullopt;

        juce::AudioBuffer<float> tampon ((int) lecteur->numChannels, (int) lecteur->lengthInSamples);
        lecteur->read (&tampon, 0, tampon.getNumSamples(), 0, true, true);

        Wav w;
        w.frequence = lecteur->sampleRate;
        w.bits = lecteur->bitsPerSample;
        w.flottant = lecteur->usesFloatingPointData;
        for (int c = 0; c < tampon.getNumChannels(); ++c)
            w.canaux.emplace_back (tampon.getReadPointer (c), tampon.getReadPointer (c) + tampon.getNumSamples());
        return w;
    }

    Canaux signal (double frequence, int nbCanaux, int longueur, double niveauBruitDb = -20.0)
    {
        Canaux canaux;
        for (int c = 0; c < nbCanaux; ++c)
        {
            auto x = essai::bruitBlanc (longueur, niveauBruitDb, 30u + (unsigned) c);
            essai::ajouter (x, essai::sinus (220.0 * (c + 1), frequence, longueur, 0.25));
            canaux.push_back (x);
        }
        return canaux;
    }

    /** Speech where `parle` says, over white noise at -45 dBFS and a 50 Hz
        hum with two harmonics, mono. */
    template <typename Parle>
    std::vector<float> voixEtRonflement (double frequence, int longueur, Parle parle, unsigned graine)
    {
        auto x = essai::voix (frequence, longueur, 0.3, parle);
        essai::ajouter (x, essai::bruitBlanc (longueur, -45.0, graine));
        for (int h = 1; h <= 3; ++h)
            essai::ajouter (x, essai::sinus (50.0 * h, frequence, longueur, 0.02 / h));
        return x;
    }

    struct Execution
    {
        int code = -1;
        juce::String sortie, erreurs;
    };

    /** Runs the program in the working folder with the arguments as given to a shell. */
    Execution lancer (const Dossier& d, const juce::String& arguments, const juce::String& enveloppe = {})
    {
        const auto sortie = d.journaux.getChildFile ("sortie.txt");
        const auto erreurs = d.journaux.getChildFile ("erreurs.txt");
        const auto commande = "cd " + d.travail.getFullPathName().quoted ('\'') + " && " + enveloppe + " " + juce::String (VELOURIN_CLI).quoted ('\'')
                              + " " + arguments + " > " + sortie.getFullPathName().quoted ('\'')
                              + " 2> " + erreurs.getFullPathName().quoted ('\'');
        const int statut = std::system (commande.toRawUTF8());

        Execution e;
        e.code = WIFEXITED (statut) ? WEXITSTATUS (statut) : -1;
        e.sortie = sortie.loadFileAsString();
        e.erreurs = erreurs.loadFileAsString();
        return e;
    }

    /** A run that wrote a WAV: what it said, and the file read back. */
    struct Traitement : Execution
    {
        Wav wav;
    };

    /** Runs the program on arguments it must accept and reads back the WAV it
        wrote, named by the last argument. Empty, with the failure recorded,
        when the run fails or leaves nothing readable: the caller asserts on it. */
    std::optional<Traitement> traiter (const Dossier& d, const juce::String& arguments)
    {
        const auto e = lancer (d, arguments);
        EXPECT_EQ (e.code, 0) << arguments << " " << e.erreurs;
        if (e.code != 0)
            return std::nullopt;
        const auto fichier = arguments.fromLastOccurrenceOf (" ", false, false);
        auto w = lireWav (d.travail.getChildFile (fichier));
        EXPECT_TRUE (w.has_value()) << fichier;
        if (! w.has_value())
            return std::nullopt;
        return Traitement { e, std::move (*w) };
    }

    std::unique_ptr<DebruiteurProcessor> chargerEtat (const juce::File& fichier)
    {
        juce::MemoryBlock octets;
        EXPECT_TRUE (fichier.loadFileAsData (octets)) << fichier.getFullPathName();
        auto p = std::make_unique<DebruiteurProcessor>();
        p->setStateInformation (octets.getData(), (int) octets.getSize());
        return p;
    }

    debruiteur::Profil profilDe (DebruiteurProcessor& p)
    {
        return essai::moteur (p).copierProfilAppris();
    }

    /** A WAV file with the format fields given (`code` 0xfffe: extensible,
        with `sousFormat`) around the data bytes; `trames` frames announced. */
    juce::MemoryBlock wavFormat (int code, int canaux, int frequence, int bits, int octetsParTrame, const juce::MemoryBlock& donnees,
                                 int sousFormat = 1)
    {
        juce::MemoryOutputStream f;
        const int tailleFmt = code == 0xfffe ? 40 : 16;
        f.write ("RIFF", 4);
        f.writeInt ((int) ((size_t) (20 + tailleFmt) + donnees.getSize()));
        f.write ("WAVEfmt ", 8);
        f.writeInt (tailleFmt);
        f.writeShort ((short) code);
        f.writeShort ((short) canaux);
        f.writeInt (frequence);
        f.writeInt (frequence * octetsParTrame);
        f.writeShort ((short) octetsParTrame);
        f.writeShort ((short) bits);
        if (code == 0xfffe)
        {
            f.writeShort (22);
            f.writeShort ((short) bits);
            f.writeInt (0);
            f.writeInt (sousFormat);
            const unsigned char reste[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
            f.write (reste, sizeof (reste));
        }
        f.write ("data", 4);
        f.writeInt ((int) donnees.getSize());
        f.write (donnees.getData(), donnees.getSize());
        return f.getMemoryBlock();
    }

    /** A WAV whose data is a hole: as long as asked, nothing on disk. */
    void wavCreux (const juce::File& fichier, int canaux, juce::int64 trames)
    {
        juce::MemoryBlock vide;
        auto entete = wavFormat (1, canaux, 48000, 16, 2 * canaux, vide);
        const auto octets = trames * 2 * canaux;
        juce::uint32 taille = (juce::uint32) std::min<juce::int64> (0xffffffffLL, 36 + octets);
        std::memcpy (static_cast<char*> (entete.getData()) + 4, &taille, 4);
        taille = (juce::uint32) std::min<juce::int64> (0xffffffffLL, octets);
        std::memcpy (static_cast<char*> (entete.getData()) + 40, &taille, 4);
        ASSERT_TRUE (fichier.replaceWithData (entete.getData(), entete.getSize()));
        ASSERT_EQ (::truncate (fichier.getFullPathName().toRawUTF8(), (off_t) (entete.getSize() + (size_t) octets)), 0);
    }

    /** How the caller starts the program: signals it ignores, as nohup, trap ''
        and a script's background job leave them, and a program run before it. */
    struct Lanceur
    {
        std::vector<int> ignores;
        const char* enveloppe = nullptr;  // e.g. "nohup", given the program's path
    };

    /** Runs the program directly, without a shell, in the working folder. */
    pid_t demarrer (const Dossier& d, const std::vector<std::string>& arguments, int entree = -1, const char* tmpdir = nullptr,
                    const Lanceur& lanceur = {})
    {
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            if (::chdir (d.travail.getFullPathName().toRawUTF8()) != 0)
                ::_exit (127);
            for (const int numero : lanceur.ignores)
                std::signal (numero, SIG_IGN);
            if (entree >= 0)
                ::dup2 (entree, STDIN_FILENO);
            if (tmpdir != nullptr)
                ::setenv ("TMPDIR", tmpdir, 1);
            const int nul = ::open ("/dev/null", O_WRONLY);
            ::dup2 (nul, STDOUT_FILENO);
            ::dup2 (nul, STDERR_FILENO);
            std::vector<char*> argv;
            if (lanceur.enveloppe != nullptr)
                argv.push_back (const_cast<char*> (lanceur.enveloppe));
            argv.push_back (const_cast<char*> (VELOURIN_CLI));
            for (const auto& a : arguments)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            ::execvp (argv[0], argv.data());
            ::_exit (127);
        }
        return pid;
    }

    /** True when process `pid` holds a file open under `dossier`, other than
        `sauf`: named or not (an unnamed file shows as "dossier/#inode (deleted)"). */
    bool ouvertDans (pid_t pid, const juce::File& dossier, const juce::File& sauf = {})
    {
        const auto fds = "/proc/" + std::to_string (pid) + "/fd";
        const auto prefixe = dossier.getFullPathName().toStdString() + "/";
        const auto exclu = sauf.getFullPathName().toStdString();
        bool trouve = false;
        if (auto* rep = ::opendir (fds.c_str()))
        {
            while (auto* entree = ::readdir (rep))
            {
                char cible[4096];
                const auto n = ::readlink ((fds + "/" + entree->d_name).c_str(), cible, sizeof (cible) - 1);
                if (n <= 0)
                    continue;
                const std::string chemin (cible, (size_t) n);
                trouve = trouve || (chemin.rfind (prefixe, 0) == 0 && chemin != exclu);
            }
            ::closedir (rep);
        }
        return trouve;
    }

    /** True once process `pid` has a handler for signal `numero`: the
        program's own code runs (a sanitizer's runtime, before it, may open
        a temporary file of its own in TMPDIR). */
    bool intercepte (pid_t pid, int numero)
    {
        std::ifstream etat ("/proc/" + std::to_string (pid) + "/status");
        for (std::string ligne; std::getline (etat, ligne);)
            if (ligne.rfind ("SigCgt:", 0) == 0)
                return ((std::stoull (ligne.substr (7), nullptr, 16) >> (numero - 1)) & 1) != 0;
        return false;
    }

    /** Waits up to 20 s for `condition`. */
    template <typename Condition>
    bool attendre (Condition condition)
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (! condition() && std::chrono::steady_clock::now() < fin)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return condition();
    }

    /** True when the file system under `dossier` makes unnamed files: nothing
        is left there even after SIGKILL. */
    bool fichiersSansNom (const juce::File& dossier)
    {
        const int fd = ::open (dossier.getFullPathName().toRawUTF8(), O_TMPFILE | O_WRONLY, 0600);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }
}

namespace
{
    /** `source` written again by libsndfile in `format`: to a lossless one
        as 16-bit integers, which it keeps exactly; to a lossy one as floats
        (libsndfile 1.2's MP3 encoder scales 16-bit integers wrongly). */
    void convertir (const juce::File& source, const juce::File& destination, int format)
    {
        SF_INFO info {};
        SNDFILE* entree = sf_open (source.getFullPathName().toRawUTF8(), SFM_READ, &info);
        ASSERT_NE (entree, nullptr) << sf_strerror (nullptr);
        SF_INFO voulu = info;
        voulu.format = format;
        SNDFILE* sortie = sf_open (destination.getFullPathName().toRawUTF8(), SFM_WRITE, &voulu);
        ASSERT_NE (sortie, nullptr) << sf_strerror (nullptr) << " " << destination.getFileName();
        const auto copier = [&] (auto echantillon, auto lire, auto ecrire) {
            std::vector<decltype (echantillon)> tampon (4096 * (size_t) info.channels);
            for (sf_count_t n; (n = lire (entree, tampon.data(), 4096)) > 0;)
                ASSERT_EQ (ecrire (sortie, tampon.data(), n), n);
        };
        const auto genre = format & SF_FORMAT_SUBMASK;
        if (genre == SF_FORMAT_PCM_16 || genre == SF_FORMAT_PCM_24)
            copier ((short) 0, sf_readf_short, sf_writef_short);
        else
            copier (0.0f, sf_readf_float, sf_writef_float);
        sf_close (entree);
        sf_close (sortie);
    }

    /** A file read back by libsndfile: its format and its samples. */
    struct Son
    {
        int format = 0;
        int frequence = 0;
        Canaux canaux;
    };

    std::optional<Son> lireSon (const juce::File& fichier)
    {
        SF_INFO info {};
        SNDFILE* f = sf_open (fichier.getFullPathName().toRawUTF8(), SFM_READ, &info);
        if (f == nullptr)
            return std::nullopt;
        std::vector<float> tout ((size_t) info.frames * (size_t) info.channels);
        const auto lus = sf_readf_float (f, tout.data(), info.frames);
        sf_close (f);
        Son s { info.format, info.samplerate, Canaux ((size_t) info.channels) };
        for (sf_count_t i = 0; i < lus; ++i)
            for (int c = 0; c < info.channels; ++c)
                s.canaux[(size_t) c].push_back (tout[(size_t) (i * info.channels + c)]);
        return s;
    }

    /** How far `y` is from `reference`, relative to it: the root mean square of the difference over the reference's. */
    double ecartRelatif (const Canaux& y, const Canaux& reference)
    {
        double difference = 0.0, energie = 0.0;
        for (size_t c = 0; c < reference.size(); ++c)
            for (size_t i = 0; i < reference[c].size(); ++i)
            {
                const double r = reference[c][i], v = c < y.size() && i < y[c].size() ? y[c][i] : 0.0;
                difference += (v - r) * (v - r);
                energie += r * r;
            }
        return std::sqrt (difference / std::max (energie, 1e-30));
    }

    /** A file's bytes. */
    juce::MemoryBlock octetsDe (const juce::File& fichier)
    {
        juce::MemoryBlock octets;
        EXPECT_TRUE (fichier.loadFileAsData (octets)) << fichier.getFullPathName();
        return octets;
    }
}

//==============================================================================
TEST (LigneDeCommandeOptions, ArgumentsValides)
{
    using P = std::vector<std::pair<juce::String, float>>;
    struct Cas
    {
        juce::StringArray arguments;
        std::function<void (const velourin::Options&)> verifier;
    };

    const Cas cas[] = {
        { { "in.wav", "out.wav" }, [] (const velourin::Options& o) {
             EXPECT_EQ (o.entree, "in.wav");
             EXPECT_EQ (o.sortie, "out.wav");
             EXPECT_TRUE (o.parametres.empty());
             EXPECT_EQ (o.tailleBloc, 512);
             EXPECT_EQ (o.bitsSortie, 32);
             EXPECT_FALSE (o.garderLatence || o.contourner || o.info || o.aide || o.progression || o.apprendre);
             EXPECT_TRUE (o.etatACharger.isEmpty() && o.etatAEnregistrer.isEmpty());
         } },
        // Every setting, in the order given, as plain values of the parameters.
        // clang-format off
        { { "--reduction", "6.5", "--sensitivity", "10", "--smoothing", "0", "--hum", "60", "--harmonics", "12",
            "--adaptive", "off", "--listen", "on", "--mix", "0", "--output", "-12", "--hum", "off", "in.wav", "out.wav" },
          [] (const velourin::Options& o)
          {
              const P attendu { { "reduction", 6.5f }, { "sensibilite", 10.0f }, { "lissage", 0.0f }, { "ronflement", 2.0f },
                                { "harmoniques", 12.0f }, { "adaptatif", 0.0f }, { "ecoute", 1.0f }, { "mix", 0.0f },
                                { "sortie", -12.0f }, { "ronflement", 0.0f } };
              EXPECT_EQ (o.parametres, attendu);
          } },
        { { "--reduction", "40", "--output", "12", "--hum", "50", "--adaptive", "on", "--listen", "off", "a", "b" },
          [] (const velourin::Options& o)
          {
              const P attendu { { "reduction", 40.0f }, { "sortie", 12.0f }, { "ronflement", 1.0f }, { "adaptatif", 1.0f }, { "ecoute", 0.0f } };
              EXPECT_EQ (o.parametres, attendu);
          } },
        // clang-format on
        // Options anywhere among the file names.
        { { "in.wav", "--block", "64", "out.wav", "--bits", "16", "--keep-latency", "--bypass", "--progress" }, [] (const velourin::Options& o) {
             EXPECT_EQ (o.entree, "in.wav");
             EXPECT_EQ (o.sortie, "out.wav");
             EXPECT_EQ (o.tailleBloc, 64);
             EXPECT_EQ (o.bitsSortie, 16);
             EXPECT_TRUE (o.garderLatence && o.contourner && o.progression);
         } },
        { { "--block", "1048576", "--bits", "24", "--block", "1", "a", "b" }, [] (const velourin::Options& o) {
             EXPECT_EQ (o.tailleBloc, 1);
             EXPECT_EQ (o.bitsSortie, 24);
         } },
        { { "--learn", "0:1.5", "--state", "a.etat", "--save-state", "b.etat", "in.wav", "out.wav" }, [] (const velourin::Options& o) {
             ASSERT_TRUE (o.apprendre.has_value());
             EXPECT_EQ (o.apprendre->first, 0.0);
             EXPECT_EQ (o.apprendre->second, 1.5);
             EXPECT_EQ (o.etatACharger, "a.etat");
             EXPECT_EQ (o.etatAEnregistrer, "b.etat");
         } },
        { { "--learn", "2.25:2.5", "a", "b" }, [] (const velourin::Options& o) {
             EXPECT_EQ (o.apprendre, std::make_optional (std::make_pair (2.25, 2.5)));
         } },
        { { "--info", "in.wav" }, [] (const velourin::Options& o) {
             EXPECT_TRUE (o.info);
             EXPECT_EQ (o.entree, "in.wav");
         } },
        { { "--realtime", "--auto", "--learn", "0:1", "a", "b" }, [] (const velourin::Options& o) {
             EXPECT_TRUE (o.tempsReel && o.autoReglage);
             EXPECT_TRUE (o.apprendre.has_value());
         } },
        { { "a", "b" }, [] (const velourin::Options& o) {
             EXPECT_FALSE (o.tempsReel || o.demarrageFroid);
             EXPECT_TRUE (o.recul);
             EXPECT_EQ (o.methodeSuivi, debruiteur::MethodeSuivi::rapide);
         } },
        { { "--hindsight", "a", "b" }, [] (const velourin::Options& o) { EXPECT_TRUE (o.recul); } },
        { { "a", "b", "--causal" }, [] (const velourin::Options& o) { EXPECT_FALSE (o.recul); } },
        { { "a", "--cold-start", "b" }, [] (const velourin::Options& o) { EXPECT_TRUE (o.demarrageFroid); } },
        { { "--tracking", "fast", "a", "b" }, [] (const velourin::Options& o) { EXPECT_EQ (o.methodeSuivi, debruiteur::MethodeSuivi::rapide); } },
        { { "--tracking", "steady", "--tracking", "fast", "a", "b" }, [] (const velourin::Options& o) { EXPECT_EQ (o.methodeSuivi, debruiteur::MethodeSuivi::rapide); } },
        { { "--tracking", "fast", "--tracking", "steady", "a", "b" }, [] (const velourin::Options& o) { EXPECT_EQ (o.methodeSuivi, debruiteur::MethodeSuivi::minimums); } },
        // "--" ends the options: a file may then start with a dash.
        { { "--reduction", "3", "--", "--entree.wav", "-" }, [] (const velourin::Options& o) {
             EXPECT_EQ (o.entree, "--entree.wav");
             EXPECT_EQ (o.sortie, "-");
             EXPECT_EQ (o.parametres.size(), 1u);
         } },
        { { "in.wav", "--", "-sortie.wav" }, [] (const velourin::Options& o) { EXPECT_EQ (o.sortie, "-sortie.wav"); } },
        { { "--help" }, [] (const velourin::Options& o) { EXPECT_TRUE (o.aide); } },
        { { "--version" }, [] (const velourin::Options& o) { EXPECT_TRUE (o.version && ! o.aide); } },
        { { "a", "-h", "b", "c" }, [] (const velourin::Options& o) { EXPECT_TRUE (o.aide); } },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments.joinIntoString (" "));
        juce::String erreur;
        const auto o = velourin::lireOptions (c.arguments, erreur);
        ASSERT_TRUE (o.has_value()) << erreur;
        EXPECT_TRUE (erreur.isEmpty());
        c.verifier (*o);
    }
}

TEST (LigneDeCommandeOptions, ArgumentsRefuses)
{
    const std::pair<juce::StringArray, const char*> cas[] = {
        { {}, "entrée" },
        { { "in.wav" }, "sortie" },
        { { "a", "b", "c" }, "trop" },
        { { "--bidule", "a", "b" }, "--bidule" },
        { { "a", "b", "--reduction" }, "--reduction" },
        { { "a", "b", "--state" }, "--state" },
        { { "--reduction", "50", "a", "b" }, "50" },
        { { "--reduction", "-0.1", "a", "b" }, "-0.1" },
        { { "--reduction", "douze", "a", "b" }, "douze" },
        { { "--reduction", "12dB", "a", "b" }, "12dB" },
        { { "--reduction", "nan", "a", "b" }, "nan" },
        { { "--reduction", "inf", "a", "b" }, "inf" },
        { { "--reduction", "0x10", "a", "b" }, "0x10" },
        { { "--block", "0x10", "a", "b" }, "bloc" },
        { { "--learn", "0x1:2", "a", "b" }, "--learn" },
        { { "--reduction", "", "a", "b" }, "--reduction" },
        { { "--output", "12.5", "a", "b" }, "--output" },
        { { "--harmonics", "0", "a", "b" }, "--harmonics" },
        { { "--harmonics", "13", "a", "b" }, "--harmonics" },
        { { "--mix", "101", "a", "b" }, "--mix" },
        { { "--hum", "70", "a", "b" }, "70" },
        { { "--hum", "on", "a", "b" }, "--hum" },
        { { "--adaptive", "yes", "a", "b" }, "--adaptive" },
        { { "--listen", "1", "a", "b" }, "--listen" },
        { { "--block", "0", "a", "b" }, "bloc" },
        { { "--block", "1.5", "a", "b" }, "bloc" },
        { { "--block", "1048577", "a", "b" }, "bloc" },
        { { "--bits", "8", "a", "b" }, "--bits" },
        { { "--learn", "2:1", "a", "b" }, "2:1" },
        { { "--learn", "1:1", "a", "b" }, "--learn" },
        { { "--learn", "-1:2", "a", "b" }, "--learn" },
        { { "--learn", "1.5", "a", "b" }, "--learn" },
        { { "--learn", ":2", "a", "b" }, "--learn" },
        { { "--learn", "1:", "a", "b" }, "--learn" },
        { { "--info" }, "--info" },
        { { "--info", "a", "b", "c" }, "--info" },
        { { "--realtime", "--analyse", "a" }, "--realtime" },
        { { "--realtime", "--info", "a" }, "--realtime" },
        { { "--tracking", "slow", "a", "b" }, "slow" },
        { { "a", "b", "--tracking" }, "--tracking" },
        { { "--causal", "--hindsight", "a", "b" }, "s'excluent" },
        // Refusals worded by the option library are said in French too.
        { { "--auto=oui", "a", "b" }, "--auto ne prend pas de valeur" },
        { { "--cold-start=peut-etre", "a", "b" }, "--cold-start ne prend pas de valeur" },
        { { "--reduction=", "a", "b" }, "--reduction" },
        { { "-x", "a", "b" }, "-x" },
        { { "a", "--", "b", "--reduction" }, "trop" },
    };

    for (const auto& [arguments, motCle] : cas)
    {
        SCOPED_TRACE (arguments.joinIntoString (" "));
        juce::String erreur;
        EXPECT_FALSE (velourin::lireOptions (arguments, erreur).has_value());
        EXPECT_TRUE (erreur.contains (utf8 (motCle))) << erreur;
        EXPECT_FALSE (erreur.containsChar ('\n')) << erreur;
        for (const char* anglais : { "Could", "convert", "xpected", "required", "was not", "allowed", "should", "Should",
                                     "inputs", "received", "following" })
            EXPECT_FALSE (erreur.contains (anglais)) << erreur;
    }
}

//==============================================================================
// With nothing to do (Reduction 0, or Adaptive off and nothing learned) the
// program gives back its input, sample for sample, in the same format.
TEST (LigneDeCommande, SansTraitementRendLEntree)
{
    Dossier d;
    for (const double frequence : { 44100.0, 48000.0 })
        for (const int nbCanaux : { 1, 2 })
            for (const char* reglage : { "--reduction 0", "--adaptive off", "--bypass", "--reduction 0 --block 300" })
            {
                SCOPED_TRACE (juce::String (frequence) + " Hz, " + juce::String (nbCanaux) + " channel(s), " + reglage);
                const int longueur = (int) (0.7 * frequence) + 13;
                const auto entree = signal (frequence, nbCanaux, longueur);
                ecrireWav (d / "entree.wav", entree, frequence);

                const auto e = traiter (d, juce::String (reglage) + " entree.wav sortie.wav");
                ASSERT_TRUE (e.has_value());
                // Adaptive off with nothing learned does nothing: the user is told so.
                if (juce::String (reglage) == "--adaptive off")
                    EXPECT_TRUE (e->erreurs.startsWith ("velourin : attention, --adaptive off") && e->erreurs.trim().indexOf ("\n") < 0) << e->erreurs;
                else
                    EXPECT_TRUE (e->erreurs.isEmpty()) << e->erreurs;
                EXPECT_EQ (e->sortie, utf8 ("écrit : ") + (d / "sortie.wav").getFullPathName() + " ("
                                          + (frequence == 48000.0 ? utf8 ("48\u00a0000") : utf8 ("44\u00a0100"))
                                          + " Hz, " + juce::String (nbCanaux) + (nbCanaux > 1 ? " canaux, " : " canal, ")
                                          + juce::String ((double) longueur / frequence, 1).replaceCharacter ('.', ',') + " s)\n");

                const auto& sortie = e->wav;
                EXPECT_EQ (sortie.frequence, frequence);
                EXPECT_EQ (sortie.bits, 32u);
                EXPECT_TRUE (sortie.flottant);
                ASSERT_EQ (sortie.canaux.size(), (size_t) nbCanaux);
                for (int c = 0; c < nbCanaux; ++c)
                {
                    ASSERT_EQ (sortie.canaux[(size_t) c].size(), (size_t) longueur);
                    for (int i = 0; i < longueur; ++i)
                        ASSERT_EQ (sortie.canaux[(size_t) c][(size_t) i], entree[(size_t) c][(size_t) i]) << "channel " << c << " sample " << i;
                }
            }
}

TEST (LigneDeCommande, LatenceGardee)
{
    Dossier d;
    for (const auto& [frequence, latence] : { std::pair { 44100.0, 1412 }, std::pair { 48000.0, 1536 } })
    {
        SCOPED_TRACE (frequence);
        const int longueur = 20000;
        const auto entree = signal (frequence, 1, longueur);
        ecrireWav (d / "entree.wav", entree, frequence);

        // With hindsight too: the delay kept is the plug-in's, not its wait.
        for (const char* options : { "", "--hindsight " })
        {
            SCOPED_TRACE (options);
            const auto e = traiter (d, juce::String (options) + "--reduction 0 --keep-latency --block 300 entree.wav sortie.wav");
            ASSERT_TRUE (e.has_value());
            const auto& y = e->wav.canaux[0];
            ASSERT_EQ (y.size(), (size_t) longueur);
            for (int i = 0; i < longueur; ++i)
                ASSERT_EQ (y[(size_t) i], i < latence ? 0.0f : entree[0][(size_t) (i - latence)]) << "sample " << i;
        }
    }
}

TEST (LigneDeCommande, Info)
{
    Dossier d;
    ecrireWav (d / "entree.wav", signal (48000.0, 2, 24000), 48000.0);

    const auto avant = d.contenu();
    const auto e = lancer (d, "--info entree.wav");
    ASSERT_EQ (e.code, 0) << e.erreurs;
    EXPECT_TRUE (e.sortie.contains ("N=1536 H=384 M=2048 K=1025")) << e.sortie;
    EXPECT_TRUE (e.sortie.contains ("latence : 1536")) << e.sortie;
    EXPECT_TRUE (e.sortie.contains ("canaux : 2")) << e.sortie;
    EXPECT_TRUE (e.erreurs.isEmpty()) << e.erreurs;
    EXPECT_EQ (d.contenu(), avant);
}

// Every failure: one line on stderr, a non-zero status, and nothing written.
TEST (LigneDeCommande, ErreursSansRienEcrire)
{
    Dossier d;
    ecrireWav (d / "bon.wav", signal (48000.0, 1, 9600), 48000.0);
    ecrireWav (d / "trois.wav", signal (48000.0, 3, 9600), 48000.0);
    (d / "texte.wav").replaceWithText ("ceci n'est pas un fichier WAV\n");
    (d / "vide.wav").create();

    const char* cas[] = {
        "absent.wav sortie.wav",
        "texte.wav sortie.wav",
        "vide.wav sortie.wav",
        "trois.wav sortie.wav",
        "--bidule bon.wav sortie.wav",
        "--hum 70 bon.wav sortie.wav",
        "--reduction 50 bon.wav sortie.wav",
        "--block 0 bon.wav sortie.wav",
        "--learn 2:1 bon.wav sortie.wav",
        "bon.wav sortie.wav --reduction",
        "bon.wav",
        "bon.wav nulle/part/sortie.wav",
        "bon.wav .",
        "--state absent.etat bon.wav sortie.wav",
        "--state texte.wav bon.wav sortie.wav",
        "--info",
        "--info absent.wav",
    };

    const auto avant = d.contenu();
    for (const char* arguments : cas)
    {
        SCOPED_TRACE (arguments);
        const auto e = lancer (d, arguments);
        EXPECT_NE (e.code, 0);
        EXPECT_TRUE (e.erreurs.isNotEmpty());
        EXPECT_TRUE (e.erreurs.endsWithChar ('\n')) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        EXPECT_TRUE (e.sortie.isEmpty()) << e.sortie;
        EXPECT_EQ (d.contenu(), avant);
    }
}

//==============================================================================
TEST (LigneDeCommande, EtatEnregistrePuisRecharge)
{
    Dossier d;
    const double frequence = 48000.0;
    const int longueur = 3 * 48000;
    auto x = essai::bruitBlanc (longueur, -40.0, 11);
    auto voix = essai::sinus (440.0, frequence, longueur, 0.2);
    std::fill (voix.begin(), voix.begin() + 2 * 48000, 0.0f);  // the voice only comes in at 2 s
    essai::ajouter (x, voix);
    ecrireWav (d / "entree.wav", { x }, frequence);

    auto e = lancer (d, "--reduction 20 --sensitivity 7 --hum 50 --mix 80 --learn 0:1.5 --save-state s.etat entree.wav a.wav");
    ASSERT_EQ (e.code, 0) << e.erreurs;

    {
        auto p = chargerEtat (d / "s.etat");
        // clang-format off
        const std::pair<int, float> attendus[] = { { iReduction, 20.0f }, { iSensibilite, 7.0f }, { iLissage, 50.0f },
                                                   { iRonflement, 1.0f }, { iHarmoniques, 6.0f }, { iAdaptatif, 1.0f },
                                                   { iApprendre, 0.0f }, { iEcoute, 0.0f }, { iMix, 80.0f }, { iSortie, 0.0f } };
        // clang-format on
        for (const auto& [i, v] : attendus)
            EXPECT_FLOAT_EQ (p->valeur ((size_t) i), v) << IDS[(size_t) i];

        const auto profil = profilDe (*p);
        ASSERT_TRUE (profil.estValide());
        EXPECT_EQ (profil.pasHz, 48000.0 / 2048.0);
        EXPECT_EQ (profil.dsp.size(), 1025u);
        EXPECT_NEAR (profil.secondes, 1.5f, 0.01f);
        // White noise at -40 dBFS, measured over 20 Hz..20 kHz of a 24 kHz band.
        EXPECT_NEAR (debruiteur::niveauProfilDb (profil), -40.0 + 10.0 * std::log10 (19980.0 / 24000.0), 1.0);
    }

    // Reloaded, the same state gives the same output every time, and the
    // learned noise is removed from the first second on.
    const auto b = traiter (d, "--state s.etat entree.wav b.wav");
    const auto c = traiter (d, "--state s.etat entree.wav c.wav");
    ASSERT_TRUE (b && c);
    EXPECT_EQ (b->wav.canaux, c->wav.canaux);
    EXPECT_LT (essai::niveauDb (b->wav.canaux[0], 4800, 48000), essai::niveauDb (x, 4800, 48000) - 6.0);

    // Options given with --state apply over it; the profile travels on.
    e = lancer (d, "--state s.etat --mix 100 --save-state s2.etat entree.wav d.wav");
    ASSERT_EQ (e.code, 0) << e.erreurs;
    auto p = chargerEtat (d / "s2.etat");
    EXPECT_FLOAT_EQ (p->valeur (iMix), 100.0f);
    EXPECT_FLOAT_EQ (p->valeur (iReduction), 20.0f);
    auto initial = chargerEtat (d / "s.etat");
    EXPECT_EQ (profilDe (*p).secondes, profilDe (*initial).secondes);
    const auto dspInitial = profilDe (*initial).dsp;
    const auto dspRecopie = profilDe (*p).dsp;
    ASSERT_EQ (dspRecopie.size(), dspInitial.size());
    for (size_t k = 0; k < dspInitial.size(); ++k)
        ASSERT_NEAR (dspRecopie[k], dspInitial[k], 1e-5f * dspInitial[k]) << "bin " << k;
}

// Inputs that lie, cannot be read or would be destroyed: one clear line each,
// nothing written over, memory bounded by what the file really holds.
TEST (LigneDeCommande, FichiersHostiles)
{
    Dossier d;

    /** A 16-bit PCM WAV whose header says what it is told, holding `presents` frames of a tone. */
    const auto wavBrut = [&d] (const char* nom, juce::uint32 frequence, juce::uint16 canaux, juce::uint32 presents,
                               juce::uint32 annonces, std::optional<juce::uint32> tailles = {}) {
        juce::MemoryOutputStream f;
        // `tailles`: the RIFF and data sizes a writer into a pipe leaves, not knowing the length.
        const juce::uint32 octetsAnnonces = tailles ? *tailles : annonces * canaux * 2u;
        f.write ("RIFF", 4);
        f.writeInt ((int) (tailles ? *tailles : 36u + octetsAnnonces));
        f.write ("WAVEfmt ", 8);
        f.writeInt (16);
        f.writeShort (1);
        f.writeShort ((short) canaux);
        f.writeInt ((int) frequence);
        f.writeInt ((int) (frequence * canaux * 2u));
        f.writeShort ((short) (canaux * 2));
        f.writeShort (16);
        f.write ("data", 4);
        f.writeInt ((int) octetsAnnonces);
        for (juce::uint32 i = 0; i < presents * canaux; ++i)
            f.writeShort ((short) (8000.0 * std::sin (0.05 * i)));
        ASSERT_TRUE ((d / nom).replaceWithData (f.getData(), f.getDataSize()));
    };

    wavBrut ("bon.wav", 48000, 1, 9600, 9600);
    wavBrut ("menteur.wav", 48000, 1, 9600, 1000000000u);  // claims 2 GB in 19 KB
    wavBrut ("coupe.wav", 48000, 1, 4000, 9600);
    wavBrut ("rapide.wav", 2147483647u, 1, 2000, 2000);
    wavBrut ("canaux.wav", 48000, 65535, 1, 1);
    wavBrut ("flux-ffffffff.wav", 48000, 1, 9600, 0, 0xffffffffu);
    wavBrut ("flux-zero.wav", 48000, 1, 9600, 0, 0u);
    wavBrut ("ferme.wav", 48000, 1, 9600, 9600);
    (d / "ferme.wav").setReadOnly (true);
    ASSERT_EQ (::chmod ((d / "ferme.wav").getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_TRUE ((d / "bon.wav").createSymbolicLink (d / "lien.wav", true));
    const juce::MemoryBlock zeros (4096, true);
    for (const auto& [nom, wav] : { std::pair { "flottant16.wav", wavFormat (3, 1, 48000, 16, 2, zeros) },
                                    std::pair { "adpcm.wav", wavFormat (2, 1, 48000, 4, 256, zeros) },
                                    std::pair { "ulaw.wav", wavFormat (7, 1, 8000, 8, 1, zeros) },
                                    std::pair { "alaw.wav", wavFormat (6, 2, 8000, 8, 2, zeros) },
                                    std::pair { "gsm.wav", wavFormat (0x31, 1, 8000, 0, 65, zeros) },
                                    std::pair { "code-inconnu.wav", wavFormat (0x1234, 1, 48000, 16, 2, zeros) },
                                    std::pair { "etendu.wav", wavFormat (0xfffe, 1, 48000, 16, 2, zeros, 0x55) } })
        ASSERT_TRUE ((d / nom).replaceWithData (wav.getData(), wav.getSize()));

    // Found by the fuzzer: chunks that the framework's reader walks otherwise
    // than ours, so that it sees a 31233-channel frame, wider than its reading
    // buffer, and looped forever on it.
    ASSERT_TRUE (juce::File (VELOURIN_RACINE).getChildFile ("tests/fuzz/corpus/wav/deux-fmt-boucle.wav").copyFileTo (d / "deux-fmt.wav"));

    // A "cue " chunk after the samples that claims 2 GB and 2^31 cue points,
    // in a 19 KB file: the framework's reader, walking the chunks itself,
    // allocated the claimed size and looped over the points for minutes.
    {
        juce::MemoryBlock octets;
        ASSERT_TRUE ((d / "bon.wav").loadFileAsData (octets));
        juce::MemoryOutputStream f;
        f.write (octets.getData(), 4);
        f.writeInt ((int) 0xfffffff0u);
        f.write (static_cast<const char*> (octets.getData()) + 8, octets.getSize() - 8);
        f.write ("cue ", 4);
        f.writeInt (0x7ff00000);
        f.writeInt (0x7fffffff);
        f.writeRepeatedByte (0, 24);
        ASSERT_TRUE ((d / "repere-immense.wav").replaceWithData (f.getData(), f.getDataSize()));
    }

    // Root reads any file: the unreadable input is tried as an ordinary user.
    const juce::String commeUtilisateur = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";

    struct Cas
    {
        const char* arguments;
        const char* message;     // expected in the one line on stderr
        int echantillonsSortie;  // -1: the run fails and writes nothing
        juce::String enveloppe = {};
    };
    const Cas cas[] = {
        { "ferme.wav sortie.wav", "lecture impossible", -1, commeUtilisateur },
        { "--info ferme.wav", "lecture impossible", -1, commeUtilisateur },
        { "--analyse ferme.wav", "lecture impossible", -1, commeUtilisateur },
        { "menteur.wav sortie.wav", "9600 échantillons sur 1000000000", 9600 },
        { "coupe.wav sortie.wav", "4000 échantillons sur 9600", 4000 },
        { "--info rapide.wav", "2147483647 Hz", -1 },
        { "rapide.wav sortie.wav", "2147483647 Hz", -1 },
        { "--info canaux.wav", "65535 canaux", -1 },
        { "bon.wav bon.wav", "la sortie écraserait l'entrée", -1 },
        { "bon.wav lien.wav", "la sortie écraserait l'entrée", -1 },
        { "--save-state bon.wav bon.wav sortie.wav", "l'état écraserait l'entrée", -1 },
        { "--save-state sortie.wav bon.wav sortie.wav", "même chemin", -1 },
        { "flottant16.wav sortie.wav", "WAV flottant 16 bits non pris en charge", -1 },
        // Compressed encodings, said by name.
        { "--analyse adpcm.wav", "WAV compressé en ADPCM Microsoft non pris en charge", -1 },
        { "ulaw.wav sortie.wav", "WAV compressé en µ-law", -1 },
        { "alaw.wav sortie.wav", "WAV compressé en A-law", -1 },
        { "--info gsm.wav", "WAV compressé en GSM 6.10", -1 },
        { "etendu.wav sortie.wav", "WAV compressé en MP3", -1 },
        { "code-inconnu.wav sortie.wav", "format WAV non pris en charge (code 4660)", -1 },
        // Streamed with the sizes left unknown: read to the end, nothing to warn of.
        { "flux-ffffffff.wav sortie.wav", "", 9600 },
        { "flux-zero.wav sortie.wav", "", 9600 },
        { "deux-fmt.wav sortie.wav", "en-têtes WAV contradictoires", -1, "timeout -k 1 60" },
        { "repere-immense.wav sortie.wav", "", 9600, "timeout -k 1 60" },
    };

    juce::MemoryBlock bonAvant;
    ASSERT_TRUE ((d / "bon.wav").loadFileAsData (bonAvant));
    const auto avant = d.contenu();
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments);
        const auto e = lancer (d, c.arguments, c.enveloppe);
        EXPECT_TRUE (e.erreurs.contains (utf8 (c.message))) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        if (*c.message == '\0')
        {
            EXPECT_TRUE (e.erreurs.isEmpty()) << e.erreurs;
        }

        if (c.echantillonsSortie < 0)
        {
            EXPECT_EQ (e.code, 1);
            EXPECT_EQ (d.contenu(), avant);
        }
        else
        {
            EXPECT_EQ (e.code, 0);
            const auto w = lireWav (d / "sortie.wav");
            ASSERT_TRUE (w.has_value());
            EXPECT_EQ ((int) w->canaux[0].size(), c.echantillonsSortie);
            (d / "sortie.wav").deleteFile();
        }
        juce::MemoryBlock bon;
        ASSERT_TRUE ((d / "bon.wav").loadFileAsData (bon));
        EXPECT_EQ (bon, bonAvant);
    }
}

// What other programs write is read as they mean it: 64-bit float, samples
// narrower than their containers, the extensible header, 8-bit.
TEST (LigneDeCommande, FormatsLus)
{
    Dossier d;
    const int n = 4800;
    const auto x = essai::sinus (440.0, 48000.0, n, 0.7);

    struct Cas
    {
        const char* nom;
        int code, bits, octets;  // format code, valid bits, container bytes
        double pas;              // the format's step: what reading may differ by
        int sousFormat = 1;
    };
    const Cas cas[] = {
        { "flottant 64 bits", 3, 64, 8, 1e-7 },
        { "12 bits sur 16", 1, 12, 2, 1.0 / 2048 },
        { "20 bits sur 24", 1, 20, 3, 1.0 / 524288 },
        { "24 bits sur 32", 1, 24, 4, 1.0 / 8388608 },
        { "8 bits", 1, 8, 1, 1.0 / 128 },
        { "16 bits étendu", 0xfffe, 16, 2, 1.0 / 32768 },
        { "flottant 32 bits étendu", 0xfffe, 32, 4, 1e-7, 3 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (utf8 (c.nom));
        const bool flottant = c.code == 3 || c.sousFormat == 3;
        juce::MemoryOutputStream donnees;
        for (const float v : x)
        {
            if (flottant && c.octets == 8)
                donnees.writeDouble (v);
            else if (flottant)
                donnees.writeFloat (v);
            else
            {
                // The sample in its valid bits, left-justified in the container.
                const auto valeur = (juce::int64) std::lround (v * std::ldexp (1.0, c.bits - 1)) * ((juce::int64) 1 << (8 * c.octets - c.bits));
                const auto mot = c.octets == 1 ? (juce::uint64) (valeur + 128) : (juce::uint64) valeur;
                for (int b = 0; b < c.octets; ++b)
                    donnees.writeByte ((char) ((mot >> (8 * b)) & 0xff));
            }
        }
        const auto wav = wavFormat (c.code, 1, 48000, c.bits, c.octets, donnees.getMemoryBlock(), c.sousFormat);
        ASSERT_TRUE ((d / "entree.wav").replaceWithData (wav.getData(), wav.getSize()));

        const auto e = traiter (d, "--reduction 0 entree.wav sortie.wav");
        ASSERT_TRUE (e.has_value());
        const auto& y = e->wav.canaux[0];
        ASSERT_EQ (y.size(), x.size());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (y[(size_t) i], x[(size_t) i], c.pas) << "sample " << i;
    }
}

//==============================================================================
// The files people have: FLAC and AIFF give exactly what the same WAV gives;
// Ogg Vorbis, Opus and MP3 the same cleaning, within what their codec
// changed of the input; a container that cannot be read is refused by name,
// with the way to convert it, and nothing is written.
TEST (LigneDeCommande, FormatsDEntree)
{
    Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (4 * F);
    const auto parle = [] (double t) { return (t >= 1.0 && t < 2.0) || (t >= 2.6 && t < 3.6); };
    ecrireWav (d / "voix.wav", { voixEtRonflement (F, n, parle, 41), voixEtRonflement (F, n, parle, 42) }, F, 16);
    const auto reference = traiter (d, "--hum 50 voix.wav voix-propre.wav");
    ASSERT_TRUE (reference.has_value());
    const auto entree = lireSon (d / "voix.wav");
    ASSERT_TRUE (entree.has_value());

    struct Cas
    {
        const char* nom;
        int format;
        bool sansPerte;
    };
    const Cas cas[] = {
        { "voix.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true },
        { "voix.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true },
        { "voix.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false },
        { "voix.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false },
        { "voix.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        convertir (d / "voix.wav", d / c.nom, c.format);
        const auto e = traiter (d, juce::String ("--hum 50 ") + c.nom + " propre.wav");
        ASSERT_TRUE (e.has_value());
        EXPECT_TRUE (e->erreurs.isEmpty()) << e->erreurs;
        if (c.sansPerte)
        {
            EXPECT_EQ (octetsDe (d / "propre.wav"), octetsDe (d / "voix-propre.wav"));
            continue;
        }
        // Sample for sample in time with the WAV's, as far from its output as the codec took its input.
        ASSERT_EQ (e->wav.canaux[0].size(), (size_t) n);
        const auto decode = lireSon (d / c.nom);
        ASSERT_TRUE (decode.has_value());
        const auto erreurCodec = ecartRelatif (decode->canaux, entree->canaux);
        EXPECT_LT (erreurCodec, 0.5);
        EXPECT_LT (ecartRelatif (e->wav.canaux, reference->wav.canaux), 1.5 * erreurCodec + 0.01) << erreurCodec;
    }

    // Containers libsndfile does not read: their first bytes say what they are.
    const auto boite = [] (const char* type) {
        juce::MemoryOutputStream f;
        f.writeIntBigEndian (24);
        f.write ("ftyp", 4);
        f.write (type, 4);
        f.writeRepeatedByte (0, 12);
        f.writeRepeatedByte ((char) 0x5a, 4000);
        return f.getMemoryBlock();
    };
    juce::MemoryOutputStream matroska;
    matroska.write ("\x1a\x45\xdf\xa3", 4);
    matroska.writeRepeatedByte (0, 4000);
    const std::pair<const char*, juce::MemoryBlock> refuses[] = {
        { "episode.m4a", boite ("M4A ") },
        { "video.mp4", boite ("isom") },
        { "video.mkv", matroska.getMemoryBlock() },
    };
    for (const auto& [nom, octets] : refuses)
        ASSERT_TRUE ((d / nom).replaceWithData (octets.getData(), octets.getSize()));
    (d / "propre.wav").deleteFile();
    const auto avant = d.contenu();
    for (const auto& [nom, format] : { std::pair { "episode.m4a", "MP4/M4A (AAC)" }, std::pair { "video.mp4", "MP4/M4A (AAC)" },
                                       std::pair { "video.mkv", "Matroska/WebM" } })
    {
        SCOPED_TRACE (nom);
        const auto e = lancer (d, juce::String (nom) + " propre.wav");
        EXPECT_EQ (e.code, 1);
        EXPECT_TRUE (e.erreurs.contains (utf8 ("fichier ") + format + utf8 (" non pris en charge"))) << e.erreurs;
        EXPECT_TRUE (e.erreurs.contains (juce::String ("ffmpeg -i '") + nom + "' -f wav - | velourin - ")) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        EXPECT_EQ (d.contenu(), avant);
    }
}

// The output's name chooses its format: FLAC and AIFF hold the samples the
// WAV of the same bits holds, Ogg Vorbis, Opus and MP3 the same audio within
// their codec's error; what a format cannot take is refused before any work.
TEST (LigneDeCommande, FormatsDeSortie)
{
    Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (2 * F);
    ecrireWav (d / "voix.wav", signal (F, 2, n, -30.0), F);
    ecrireWav (d / "voix-44k.wav", signal (44100.0, 1, 44100, -30.0), 44100.0);
    ASSERT_TRUE (traiter (d, "--hum 50 --bits 16 voix.wav ref16.wav").has_value());
    ASSERT_TRUE (traiter (d, "--hum 50 --bits 24 voix.wav ref24.wav").has_value());
    const auto ref16 = lireSon (d / "ref16.wav"), ref24 = lireSon (d / "ref24.wav");
    ASSERT_TRUE (ref16 && ref24);

    struct Cas
    {
        const char* arguments;  // the output last
        int format;             // libsndfile's, read back
        const Canaux* reference;
        double ecart;  // how far from the reference it may be: 0, the same samples
    };
    const Cas cas[] = {
        { "--bits 16 voix.wav sortie.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, &ref16->canaux, 0.0 },
        { "voix.wav sortie.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, &ref24->canaux, 0.0 },  // FLAC has no float: 24 bits
        { "--bits 24 voix.wav sortie.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, &ref24->canaux, 0.0 },
        { "voix.wav sortie.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, &ref24->canaux, 0.1 },
        { "voix.wav sortie.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, &ref24->canaux, 0.1 },
        { "voix.wav SORTIE.MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, &ref24->canaux, 0.2 },
    };
    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments);
        const juce::String arguments ("--hum 50 " + juce::String (c.arguments));
        const auto e = lancer (d, arguments);
        ASSERT_EQ (e.code, 0) << e.erreurs;
        EXPECT_TRUE (e.erreurs.isEmpty()) << e.erreurs;
        const auto nom = arguments.fromLastOccurrenceOf (" ", false, false);
        EXPECT_EQ (e.sortie, utf8 ("écrit : ") + (d / nom.toRawUTF8()).getFullPathName() + utf8 (" (48\u00a0000 Hz, 2 canaux, 2,0 s)\n"));
        const auto lu = lireSon (d / nom.toRawUTF8());
        ASSERT_TRUE (lu.has_value());
        EXPECT_EQ (lu->format, c.format);
        EXPECT_EQ (lu->frequence, 48000);
        ASSERT_EQ (lu->canaux.size(), 2u);
        ASSERT_EQ (lu->canaux[0].size(), (size_t) n);
        if (c.ecart == 0.0)
            EXPECT_EQ (lu->canaux, *c.reference);
        else
            EXPECT_LT (ecartRelatif (lu->canaux, *c.reference), c.ecart);
        (d / nom.toRawUTF8()).deleteFile();
    }

    // Lossy formats take no --bits: said, and written all the same.
    const auto bits = lancer (d, "--bits 16 voix.wav sortie.ogg");
    EXPECT_EQ (bits.code, 0);
    EXPECT_TRUE (bits.erreurs.startsWith ("velourin : attention, --bits ne sert pas avec une sortie Ogg Vorbis")) << bits.erreurs;
    (d / "sortie.ogg").deleteFile();

    const auto avant = d.contenu();
    for (const auto& [arguments, message] : { std::pair { "--bits 32 voix.wav sortie.flac", "le FLAC n'a pas de flottant" },
                                              std::pair { "voix-44k.wav sortie.opus", "l'Opus ne prend que 8, 12, 16, 24 ou 48 kHz" },
                                              std::pair { "--auto voix-44k.wav sortie.opus", "l'Opus ne prend que" } })
    {
        SCOPED_TRACE (arguments);
        const auto e = lancer (d, arguments);
        EXPECT_EQ (e.code, 1);
        EXPECT_TRUE (e.erreurs.contains (utf8 (message))) << e.erreurs;
        EXPECT_TRUE (e.sortie.isEmpty()) << e.sortie;
        EXPECT_EQ (d.contenu(), avant);
    }
}

// Many files into one folder: file for file the bytes of single runs, one
// at a time as several at once; a file that fails is named with its reason,
// the others are written, and the command fails.
TEST (LigneDeCommande, PlusieursFichiers)
{
    Dossier d;
    ecrireWav (d / "a.wav", signal (48000.0, 1, 30000), 48000.0);
    ecrireWav (d / "b.wav", signal (44100.0, 2, 20000), 44100.0, 24);
    ecrireWav (d / "c.wav", { voixEtRonflement (
                                48000.0, 40000, [] (double t) { return t > 0.3; }, 7) },
               48000.0, 16);
    convertir (d / "c.wav", d / "d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_TRUE ((d / "sous").createDirectory());
    ecrireWav (d / "sous/e.wav", signal (48000.0, 1, 5000), 48000.0);
    (d / "abime.wav").replaceWithText ("pas du son\n");

    const char* noms[] = { "a.wav", "b.wav", "c.wav", "d.flac", "e.wav" };
    const juce::String entrees = "a.wav b.wav c.wav d.flac sous/e.wav";
    const juce::String reglages = "--hum 50 --auto --reduction 20 ";
    std::map<juce::String, juce::MemoryBlock> seuls;
    for (const char* nom : noms)
    {
        const auto e = lancer (d, reglages + (juce::String (nom) == "e.wav" ? "sous/e.wav" : nom) + " seul-" + nom);
        ASSERT_EQ (e.code, 0) << e.erreurs;
        seuls[nom] = octetsDe (d / (juce::String ("seul-") + nom).toRawUTF8());
    }

    for (const char* taches : { "-j 1", "-j 4", "" })
    {
        SCOPED_TRACE (taches);
        const auto e = lancer (d, reglages + taches + " " + entrees + " -o lot");
        EXPECT_EQ (e.code, 0) << e.erreurs;
        for (const char* nom : noms)
        {
            SCOPED_TRACE (nom);
            EXPECT_EQ (octetsDe (d / (juce::String ("lot/") + nom).toRawUTF8()), seuls[nom]);
            EXPECT_TRUE (e.sortie.contains (utf8 ("écrit : ") + (d / (juce::String ("lot/") + nom).toRawUTF8()).getFullPathName())) << e.sortie;
        }
        d.travail.getChildFile ("lot").deleteRecursively();
    }

    // A bad file among them, and one that is missing: both named, the others written.
    const auto e = lancer (d, "--output-dir lot -j 2 a.wav abime.wav absent.wav d.flac");
    EXPECT_EQ (e.code, 1);
    EXPECT_TRUE (e.erreurs.contains (utf8 ("velourin : échec de abime.wav : pas un fichier audio lisible"))) << e.erreurs;
    EXPECT_TRUE (e.erreurs.contains (utf8 ("velourin : échec de absent.wav : fichier introuvable"))) << e.erreurs;
    EXPECT_TRUE (e.erreurs.contains (utf8 ("2 fichiers sur 4 en échec"))) << e.erreurs;
    EXPECT_TRUE ((d / "lot/a.wav").existsAsFile() && (d / "lot/d.flac").existsAsFile());
    EXPECT_FALSE ((d / "lot/abime.wav").exists() || (d / "lot/absent.wav").exists());
    EXPECT_EQ (d.travail.getChildFile ("lot").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);

    // Refused before any work: two inputs that would write one output, options that make no sense for a batch.
    d.travail.getChildFile ("lot").deleteRecursively();
    const auto avant = d.contenu();
    for (const auto& [arguments, message] : { std::pair { "-o lot a.wav sous/../a.wav", "deux entrées donneraient la même sortie" },
                                              std::pair { "-o lot --save-state s.etat a.wav", "--save-state ne sert pas avec --output-dir" },
                                              std::pair { "-o lot - a.wav", "ne sert pas avec --output-dir" },
                                              std::pair { "-o lot", "au moins un fichier" },
                                              std::pair { "-o a.wav b.wav", "n'est pas un dossier" },
                                              std::pair { "-j 0 -o lot a.wav", "--jobs" } })
    {
        SCOPED_TRACE (arguments);
        const auto r = lancer (d, arguments);
        EXPECT_EQ (r.code, 1);
        EXPECT_TRUE (r.erreurs.contains (utf8 (message))) << r.erreurs;
        EXPECT_EQ (r.erreurs.indexOfChar ('\n'), r.erreurs.length() - 1) << r.erreurs;
        EXPECT_EQ (d.contenu(), avant);
    }
}

// "-" as the input: a recording piped in is cleaned exactly as the same file
// named, and the temporary copy it needs is gone afterwards, whatever happens.
TEST (LigneDeCommande, EntreeStandard)
{
    Dossier d;
    const int n = 48000;
    ecrireWav (d / "bon.wav", signal (48000.0, 2, n), 48000.0);
    ASSERT_EQ (lancer (d, "--hum 50 bon.wav reference.wav").code, 0);
    juce::MemoryBlock reference;
    ASSERT_TRUE ((d / "reference.wav").loadFileAsData (reference));

    const auto provisoires = d.racine.getChildFile ("tmp");
    ASSERT_TRUE (provisoires.createDirectory());
    const auto tmpdir = "TMPDIR=" + provisoires.getFullPathName().quoted ('\'') + " ";

    // As a writer into a pipe leaves it: the RIFF and data sizes unknown.
    {
        juce::MemoryBlock flux;
        ASSERT_TRUE ((d / "bon.wav").loadFileAsData (flux));
        ASSERT_EQ (std::string (static_cast<const char*> (flux.getData()) + 36, 4), "data");
        const juce::uint32 inconnue = 0xffffffffu;
        std::memcpy (static_cast<char*> (flux.getData()) + 4, &inconnue, 4);
        std::memcpy (static_cast<char*> (flux.getData()) + 40, &inconnue, 4);
        ASSERT_TRUE ((d / "flux.wav").replaceWithData (flux.getData(), flux.getSize()));
    }
    // A named pipe as the input is read as standard input is.
    ASSERT_EQ (::mkfifo ((d / "tube.wav").getFullPathName().toRawUTF8(), 0644), 0);

    struct Cas
    {
        const char* avant;  // what feeds standard input, before the program
        const char* arguments;
        int code;
        const char* message;  // in what is said
    };
    const Cas cas[] = {
        { "cat bon.wav |", "--hum 50 - sortie.wav", 0, "écrit : " },
        { "cat bon.wav |", "--hum 50 - -", 0, "écrit : sortie standard" },
        { "cat bon.wav |", "--info -", 0, "durée : 1,000 s" },
        { "", "- sortie.wav < /dev/null", 1, "pas un fichier audio lisible (WAV, AIFF, FLAC, Ogg Vorbis, Opus ou MP3) : entrée standard ; " },
        { "echo pas du son |", "- sortie.wav", 1, "pas un fichier audio lisible (WAV, AIFF, FLAC, Ogg Vorbis, Opus ou MP3) : entrée standard ; " },
        { "head -c 30000 bon.wav |", "- sortie.wav", 0, "fichier tronqué" },
        { "(cat bon.wav > tube.wav &);", "--info tube.wav", 0, "durée : 1,000 s" },
        { "(echo pas du son > tube.wav &);", "tube.wav sortie.wav", 1, "pas un fichier audio lisible " },
        { "(head -c 30000 bon.wav > tube.wav &);", "tube.wav sortie.wav", 0, "travail/tube.wav" },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (juce::String (c.avant) + " " + c.arguments);
        (d / "sortie.wav").deleteFile();
        const auto e = lancer (d, c.arguments, juce::String (c.avant) + " " + tmpdir);
        EXPECT_EQ (e.code, c.code) << e.erreurs;
        EXPECT_TRUE ((e.sortie + e.erreurs).contains (utf8 (c.message))) << e.sortie << e.erreurs;
        EXPECT_EQ (provisoires.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    (d / "sortie.wav").deleteFile();

    // Interrupted while the recording still comes in: the copy goes too.
    // It never shows in the folder, so even a process killed outright
    // leaves nothing there, where the file system allows it.
    const bool sansNom = fichiersSansNom (provisoires);
    for (const int numero : { SIGINT, SIGHUP, SIGKILL })
    {
        SCOPED_TRACE (numero);
        if (numero == SIGKILL && ! sansNom)
        {
            std::printf ("SIGKILL skipped: the temporary folder's file system makes no unnamed files\n");
            continue;
        }
        int tube[2];
        ASSERT_EQ (::pipe (tube), 0);
        const auto debut = reference.getSize() > 4096 ? 4096 : reference.getSize();
        ASSERT_EQ (::write (tube[1], reference.getData(), debut), (ssize_t) debut);
        const auto chemin = provisoires.getFullPathName().toStdString();
        const auto pid = demarrer (d, { "-", "sortie.wav" }, tube[0], chemin.c_str());
        ::close (tube[0]);
        EXPECT_TRUE (attendre ([&] { return intercepte (pid, SIGINT) && ouvertDans (pid, provisoires); }));
        EXPECT_EQ (provisoires.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        ::kill (pid, numero);
        int statut = 0;
        ASSERT_EQ (::waitpid (pid, &statut, 0), pid);
        ::close (tube[1]);
        if (numero == SIGKILL)
            EXPECT_TRUE (WIFSIGNALED (statut));
        else
            EXPECT_TRUE (WIFEXITED (statut) && WEXITSTATUS (statut) == 128 + numero) << statut;
        EXPECT_EQ (provisoires.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_FALSE ((d / "sortie.wav").exists());
    }

    // Piped, streamed with its sizes unknown, or through a named pipe: the
    // same bytes as the file named, and nothing to warn of.
    for (const auto& [avant, entree] : { std::pair { "cat bon.wav |", "-" }, std::pair { "cat flux.wav |", "-" },
                                         std::pair { "(cat bon.wav > tube.wav &);", "tube.wav" },
                                         std::pair { "(cat flux.wav > tube.wav &);", "tube.wav" } })
    {
        SCOPED_TRACE (avant);
        (d / "sortie.wav").deleteFile();
        const auto e = lancer (d, juce::String ("--hum 50 ") + entree + " sortie.wav", avant + (" " + tmpdir));
        EXPECT_EQ (e.code, 0) << e.erreurs;
        EXPECT_TRUE (e.erreurs.isEmpty()) << e.erreurs;
        juce::MemoryBlock lu;
        ASSERT_TRUE ((d / "sortie.wav").loadFileAsData (lu));
        EXPECT_EQ (lu, reference);
        EXPECT_EQ (provisoires.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

// An interruption that comes just after the copy last looked, while the
// writer holds the pipe open and sends nothing more, still ends the copy.
TEST (LigneDeCommande, EntreeStandardInterrompueEntreDeuxLectures)
{
    int tube[2];
    ASSERT_EQ (::pipe (tube), 0);
    // False when looked at, true right after: as a signal that lands
    // between the check and the wait for input.
    std::atomic<bool> recu { false };
    const auto interrompu = [&recu] { return recu.exchange (true); };
    auto copie = std::async (std::launch::async, [&] {
        velourin::EntreeStandard entree;
        juce::String erreur;
        const bool copiee = entree.copier (tube[0], "l'essai", interrompu, erreur);
        return std::pair { copiee, erreur };
    });
    const bool finie = copie.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    ::close (tube[1]);  // frees a copy still waiting, to report it
    const auto [copiee, erreur] = copie.get();
    ::close (tube[0]);
    EXPECT_TRUE (finie) << "the copy waited for input past its interruption";
    EXPECT_FALSE (copiee);
    EXPECT_EQ (erreur.toStdString(), "interrompu pendant la lecture de l'essai");
}

// Where the outputs go, the audio's and the state's alike: checked before
// any work, written through links and into pipes and devices as they are,
// never left half-written.
TEST (LigneDeCommande, SortiesHostiles)
{
    Dossier d;
    const int n = 9600;
    const auto chemin = [&d] (const char* nom) { return (d / nom).getFullPathName().toStdString(); };
    ecrireWav (d / "bon.wav", signal (48000.0, 1, n), 48000.0);
    ecrireWav (d / "cible.wav", signal (48000.0, 1, 100), 48000.0);
    ecrireWav (d / "ferme.wav", signal (48000.0, 1, 100), 48000.0);
    ASSERT_EQ (::chmod (chemin ("ferme.wav").c_str(), 0444), 0);
    ASSERT_TRUE ((d / "cible.wav").createSymbolicLink (d / "lien.wav", true));
    ASSERT_TRUE ((d / "cible.etat").replaceWithText ("ancien"));
    ASSERT_TRUE ((d / "cible.etat").createSymbolicLink (d / "lien.etat", true));
    ASSERT_EQ (::symlink ("boucle.wav", chemin ("boucle.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("pong.wav", chemin ("ping.wav").c_str()), 0);
    ASSERT_EQ (::symlink ("ping.wav", chemin ("pong.wav").c_str()), 0);
    ASSERT_TRUE ((d / "dossier").createDirectory());
    ASSERT_EQ (::mkfifo (chemin ("tube.wav").c_str(), 0644), 0);
    ASSERT_EQ (::mkfifo (chemin ("tube.etat").c_str(), 0644), 0);

    // Names as long as the file system allows, in ASCII and in UTF-8: the
    // temporary file beside them must fit too.
    const std::string long241 = std::string (237, 'n') + ".wav";
    std::string long255;
    for (int i = 0; i < 125; ++i)
        long255 += "é";
    long255 += "n.wav";
    ASSERT_EQ (long255.size(), 255u);
    const auto long255Etat = long255.substr (0, 250) + ".etat";

    // Output lands in: a file to read back, or nothing for a refusal.
    struct Cas
    {
        std::string arguments;
        const char* message;         // in the one line said
        const char* lu;              // the file holding the WAV written ("": standard output), or nullptr: a refusal
        const char* etat = nullptr;  // the file holding the state written ("": standard output)
    };
    std::vector<Cas> cas = {
        { "bon.wav ferme.wav", "sortie en lecture seule", nullptr },
        { "bon.wav absent/sortie.wav", "dossier de sortie introuvable", nullptr },
        { "bon.wav dossier", "la sortie est un dossier", nullptr },
        { "bon.wav dossier/", "la sortie est un dossier", nullptr },
        { "bon.wav sortie.wav/", "comme un dossier : sortie.wav/", nullptr },
        { "bon.wav boucle.wav", "boucle de liens symboliques", nullptr },
        { "bon.wav ping.wav", "boucle de liens symboliques", nullptr },
        { "--save-state absent/s.etat bon.wav sortie.wav", "état : dossier de sortie introuvable", nullptr },
        { "--save-state dossier bon.wav sortie.wav", "état : la sortie est un dossier", nullptr },
        { "--save-state s.etat/ bon.wav sortie.wav", "état : la sortie finit par", nullptr },
        { "--save-state pong.wav bon.wav sortie.wav", "état : la sortie est une boucle", nullptr },
        { "--save-state - bon.wav -", "même chemin", nullptr },
        { "bon.wav lien.wav", "écrit : ", "cible.wav" },
        { "bon.wav -", "écrit : sortie standard", "" },
        { "bon.wav /dev/stdout", "écrit : sortie standard", "" },
        { "bon.wav tube.wav", "écrit : ", "copie-tube.wav" },
        { "-- bon.wav -sortie.wav", "écrit : ", "-sortie.wav" },
        { "bon.wav " + long241, "écrit : ", long241.c_str() },
        { "bon.wav " + long255, "écrit : ", long255.c_str() },
        { "--save-state lien.etat bon.wav sortie.wav", "écrit : ", "sortie.wav", "cible.etat" },
        { "--save-state - bon.wav sortie.wav", "écrit : ", "sortie.wav", "" },
        { "--save-state tube.etat bon.wav sortie.wav", "écrit : ", "sortie.wav", "copie-tube.etat" },
        { "--save-state " + long255Etat + " bon.wav sortie.wav", "écrit : ", "sortie.wav", long255Etat.c_str() },
    };

    // Devices, made here (it takes root): written as they are, never replaced
    // by a file, and a device that fills up is a failure that leaves the old
    // outputs as they were.
    const bool peripheriques = ::geteuid() == 0 && ::mknod (chemin ("nul").c_str(), S_IFCHR | 0666, makedev (1, 3)) == 0
                               && ::mknod (chemin ("plein").c_str(), S_IFCHR | 0666, makedev (1, 7)) == 0;
    if (peripheriques)
    {
        cas.push_back ({ "bon.wav plein", "criture impossible (plus de place sur le disque) : ", nullptr });
        cas.push_back ({ "--save-state plein bon.wav sortie.wav", "criture de l'état impossible (plus de place sur le disque)", nullptr });
        cas.push_back ({ "--save-state plein bon.wav cible.wav", "plus de place sur le disque", nullptr });
        cas.push_back ({ "--save-state nul bon.wav sortie.wav", "écrit : ", "sortie.wav" });
    }
    else
        std::printf ("device outputs skipped: making device nodes takes root\n");

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.arguments);
        juce::MemoryBlock fermeAvant, cibleAvant;
        ASSERT_TRUE ((d / "ferme.wav").loadFileAsData (fermeAvant));
        ASSERT_TRUE ((d / "cible.wav").loadFileAsData (cibleAvant));
        const auto avant = d.contenu();

        // Each pipe's reader copies what comes through.
        std::vector<std::thread> lecteurs;
        for (const char* tube : { "tube.wav", "tube.etat" })
            if ((" " + c.arguments + " ").find (std::string (" ") + tube + " ") != std::string::npos)
                lecteurs.emplace_back ([&d, tube] { std::system (("cat " + (d / tube).getFullPathName().quoted ('\'') + " > "
                                                                  + d.travail.getChildFile (juce::String ("copie-") + tube).getFullPathName().quoted ('\''))
                                                                     .toRawUTF8()); });
        const auto e = lancer (d, utf8 (c.arguments.c_str()));
        for (auto& l : lecteurs)
            l.join();

        const auto message = utf8 (c.message);
        if (c.lu == nullptr)
        {
            EXPECT_EQ (e.code, 1);
            EXPECT_TRUE (e.erreurs.contains (message)) << e.erreurs;
            EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
            EXPECT_EQ (d.contenu(), avant);
            juce::MemoryBlock ferme, cible;
            ASSERT_TRUE ((d / "ferme.wav").loadFileAsData (ferme));
            ASSERT_TRUE ((d / "cible.wav").loadFileAsData (cible));
            EXPECT_EQ (ferme, fermeAvant);
            EXPECT_EQ (cible, cibleAvant);
            continue;
        }

        ASSERT_EQ (e.code, 0) << e.erreurs;
        // Into standard output, the audio or the state: what is said goes to the error stream.
        const auto standard = d.journaux.getChildFile ("sortie.txt");
        const bool surSortieStandard = *c.lu == '\0' || (c.etat != nullptr && *c.etat == '\0');
        EXPECT_TRUE ((surSortieStandard ? e.erreurs : e.sortie).startsWith (message)) << e.sortie << e.erreurs;
        const auto w = lireWav (*c.lu == '\0' ? standard : d.travail.getChildFile (utf8 (c.lu)));
        ASSERT_TRUE (w.has_value());
        EXPECT_EQ (w->canaux[0].size(), (size_t) n);
        if (c.etat != nullptr)
        {
            juce::MemoryBlock etat;
            ASSERT_TRUE ((*c.etat == '\0' ? standard : d.travail.getChildFile (utf8 (c.etat))).loadFileAsData (etat));
            DebruiteurProcessor p;
            EXPECT_TRUE (p.restaurerEtat (etat.getData(), etat.getSize()).isEmpty());
        }

        // Links stay links, pipes stay pipes, devices stay devices.
        for (const char* nom : { "lien.wav", "lien.etat", "tube.wav", "tube.etat", "nul" })
        {
            struct stat s
            {};
            if (::lstat (chemin (nom).c_str(), &s) != 0)
                continue;
            EXPECT_TRUE (juce::String (nom).startsWith ("lien")   ? S_ISLNK (s.st_mode)
                         : juce::String (nom).startsWith ("tube") ? S_ISFIFO (s.st_mode)
                                                                  : S_ISCHR (s.st_mode))
                << nom;
        }

        // Nothing else appears: no temporary file is left beside.
        auto attendus = avant;
        for (const char* ecrit : { c.lu, c.etat })
            if (ecrit != nullptr && *ecrit != '\0')
                attendus.insert (utf8 (ecrit));
        auto apres = d.contenu();
        for (const char* copie : { "copie-tube.wav", "copie-tube.etat" })
        {
            apres.erase (copie);
            attendus.erase (copie);
            (d / copie).deleteFile();
        }
        EXPECT_EQ (apres, attendus);
        for (const auto& nom : apres)
            if (avant.count (nom) == 0)
                d.travail.getChildFile (nom).deleteFile();
    }
}

// Every reason a system call gives is said in French inside the French
// messages: none is the C library's English text, and the ones users met
// (a name taken, a link across file systems) are in words.
TEST (LigneDeCommande, RaisonsSystemeEnFrancais)
{
    for (int numero = 1; numero <= 133; ++numero)
    {
        const juce::String anglais (std::strerror (numero));
        const auto raison = velourin::raisonSysteme (numero);
        EXPECT_TRUE (raison.isNotEmpty()) << numero;
        EXPECT_FALSE (raison.containsIgnoreCase (anglais)) << numero << " " << raison;
    }
    const std::pair<int, const char*> enMots[] = {
        { EEXIST, "un fichier de ce nom existe déjà" },
        { EXDEV, "lien impossible d'un système de fichiers à un autre" },
        { ENOSPC, "plus de place sur le disque" },
        { EHWPOISON, "erreur système EHWPOISON" },
    };
    for (const auto& [numero, texte] : enMots)
        EXPECT_EQ (velourin::raisonSysteme (numero), utf8 (texte));
}

// A full disk: the write fails, the run says so, and the outputs already
// there stay as they were, with nothing left beside them. It takes a small
// file system of its own to fill, which takes root to mount.
TEST (LigneDeCommande, DisquePlein)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the full disk is a small tmpfs mounted for the test, which takes root";
    Dossier d;
    const auto disque = d.racine.getChildFile ("disque");
    ASSERT_TRUE (disque.createDirectory());
    const auto point = disque.getFullPathName().toStdString();
    if (::mount ("tmpfs", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << std::strerror (errno);
    struct Demontage
    {
        std::string point;
        ~Demontage() { ::umount2 (point.c_str(), MNT_DETACH); }
    } demontage { point };

    ecrireWav (d / "bon.wav", signal (48000.0, 1, 9600), 48000.0);
    const auto sur = [&disque] (const char* nom) { return disque.getChildFile (nom).getFullPathName().quoted ('\''); };
    ASSERT_EQ (lancer (d, "--save-state " + sur ("ancien.etat") + " bon.wav " + sur ("ancien.wav")).code, 0);

    // Filled to the last byte.
    {
        const int fd = ::open (disque.getChildFile ("remplissage").getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE (fd, 0);
        const std::vector<char> bloc (4096, 'x');
        while (::write (fd, bloc.data(), bloc.size()) > 0) {}
        while (::write (fd, bloc.data(), 1) > 0) {}
        EXPECT_EQ (errno, ENOSPC);
        ::close (fd);
    }

    const auto lire = [] (const juce::File& dossier) {
        std::map<juce::String, juce::MemoryBlock> contenu;
        for (const auto& f : dossier.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            f.loadFileAsData (contenu[f.getFileName()]);
        return contenu;
    };
    const auto disqueAvant = lire (disque);
    const auto travailAvant = d.contenu();

    const std::pair<juce::String, const char*> cas[] = {
        { "--save-state " + sur ("ancien.etat") + " bon.wav sortie.wav", "criture de l'état impossible (plus de place sur le disque)" },
        { "--save-state " + sur ("nouveau.etat") + " bon.wav sortie.wav", "plus de place sur le disque" },
        { "bon.wav " + sur ("ancien.wav"), "criture impossible (plus de place sur le disque)" },
        { "--save-state s.etat bon.wav " + sur ("nouveau.wav"), "plus de place sur le disque" },
    };
    for (const auto& [arguments, message] : cas)
    {
        SCOPED_TRACE (arguments);
        const auto e = lancer (d, arguments);
        EXPECT_EQ (e.code, 1);
        EXPECT_TRUE (e.erreurs.contains (utf8 (message))) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        EXPECT_TRUE (e.sortie.isEmpty()) << e.sortie;
        EXPECT_TRUE (lire (disque) == disqueAvant);
        EXPECT_EQ (d.contenu(), travailAvant);
    }
}

// Memory stays flat whatever the length: a few minutes of stereo with Auto
// (two passes) and the warm start needs what ten seconds need.
TEST (LigneDeCommande, MemoirePlate)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations blur the peak, and slow the minutes down";
#endif
    Dossier d;
    wavCreux (d / "court.wav", 2, 10 * 48000);
    wavCreux (d / "long.wav", 2, 3 * 60 * 48000);

    const auto crete = [&d] (const char* entree, bool recul = false) {
        const auto pid = recul ? demarrer (d, { "--auto", entree, "sortie.wav" }) : demarrer (d, { "--auto", "--causal", entree, "sortie.wav" });
        int statut = 0;
        struct rusage r
        {};
        EXPECT_EQ (::wait4 (pid, &statut, 0, &r), pid);
        EXPECT_TRUE (WIFEXITED (statut) && WEXITSTATUS (statut) == 0) << entree;
        return (double) r.ru_maxrss / 1024.0;  // MiB
    };
    const auto court = crete ("court.wav");
    const auto longue = crete ("long.wav");
    EXPECT_LT (longue, court + 8.0) << court << " MiB for 10 s";
    EXPECT_LT (longue, 100.0);
    EXPECT_EQ ((d / "sortie.wav").getSize(), 44 + 3 * 60 * 48000 * 2 * 4);

    // Through libsndfile the same: a FLAC is decoded block by block too.
    convertir (d / "long.wav", d / "long.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const auto flac = crete ("long.flac");
    EXPECT_LT (flac, court + 8.0) << court << " MiB for 10 s of WAV";
    EXPECT_EQ ((d / "sortie.wav").getSize(), 44 + 3 * 60 * 48000 * 2 * 4);

    // Hindsight's look-ahead is held in rings of a fixed size: flat too.
    const auto courtRecul = crete ("court.wav", true);
    const auto longueRecul = crete ("long.wav", true);
    EXPECT_LT (longueRecul, courtRecul + 8.0) << courtRecul << " MiB for 10 s";
    EXPECT_LT (longueRecul, longue + 40.0) << longue << " MiB without hindsight";
    EXPECT_EQ ((d / "sortie.wav").getSize(), 44 + 3 * 60 * 48000 * 2 * 4);
}

// Hindsight (a file's default): the output lines up with the input as without it (where
// every gain is 1, the same samples, to the bit, warm start included), and
// on a voice it does more than the causal processing: the noise lowered
// as far in the pauses, the syllables' onsets kept better.
TEST (LigneDeCommande, Recul)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (8 * F);
    ecrireWav (d / "signal.wav", signal (F, 2, n), F);
    for (const char* options : { "--reduction 0", "--reduction 0 --hum 50 --mix 70 --block 300", "--cold-start --reduction 0" })
    {
        SCOPED_TRACE (options);
        const auto causal = traiter (d, juce::String (options) + " --causal signal.wav causal.wav");
        const auto recul = traiter (d, juce::String (options) + " signal.wav recul.wav");
        ASSERT_TRUE (causal && recul);
        ASSERT_EQ (recul->wav.canaux.size(), 2u);
        EXPECT_EQ (recul->wav.canaux, causal->wav.canaux);
    }

    // Syllables of 0.3 s every 0.8 s from 1 s on, over white noise at -45 dBFS.
    const auto parle = [] (double t) { return t > 1.0 && std::fmod (t, 0.8) < 0.3; };
    auto x = essai::voix (F, n, 0.3, parle);
    essai::ajouter (x, essai::bruitBlanc (n, -45.0, 17));
    ecrireWav (d / "voix.wav", { x }, F);
    const auto causal = traiter (d, "--causal voix.wav causal.wav");
    const auto recul = traiter (d, "--hindsight voix.wav recul.wav");
    ASSERT_TRUE (causal && recul);
    const auto& yc = causal->wav.canaux[0];
    const auto& yr = recul->wav.canaux[0];
    ASSERT_EQ (yr.size(), x.size());
    EXPECT_NE (yr, yc);

    double pausesEntree = 0.0, pausesCausal = 0.0, pausesRecul = 0.0, attaquesCausal = 0.0, attaquesRecul = 0.0;
    for (double debut = 1.6; debut + 0.8 <= 8.0; debut += 0.8)
    {
        const auto i = (size_t) (debut * F);
        const auto pause = [&] (const std::vector<float>& y) { return std::pow (10.0, essai::niveauDb (y, i + (size_t) (0.5 * F), i + (size_t) (0.75 * F)) / 10.0); };
        const auto attaque = [&] (const std::vector<float>& y) { return std::pow (10.0, essai::niveauDb (y, i, i + (size_t) (0.03 * F)) / 10.0); };
        pausesEntree += pause (x);
        pausesCausal += pause (yc);
        pausesRecul += pause (yr);
        attaquesCausal += attaque (yc);
        attaquesRecul += attaque (yr);
    }
    const auto db = [] (double p) { return 10.0 * std::log10 (p); };
    EXPECT_NEAR (db (pausesEntree) - db (pausesRecul), db (pausesEntree) - db (pausesCausal), 1.0);
    EXPECT_GT (db (attaquesRecul), db (attaquesCausal));
}

// A process not yet ended (a zombie has ended).
static bool encoreAuTravail (pid_t pid)
{
    const auto etat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    const auto fin = etat.lastIndexOfChar (')');
    return fin > 0 && etat.length() > fin + 2 && etat[fin + 2] != 'Z';
}

// Stopped by a signal (the terminal closed included), the program says so,
// exits with a failure and leaves no output, not even its temporary file;
// killed outright, it leaves nothing either where the file system makes
// unnamed files: the output has no name until it is complete.
TEST (LigneDeCommande, InterrompuParUnSignal)
{
    Dossier d;
    wavCreux (d / "long.wav", 2, 10 * 60 * 48000);
    const auto avant = d.contenu();
    for (const int numero : { SIGINT, SIGTERM, SIGHUP, SIGKILL })
    {
        SCOPED_TRACE (numero);
        if (numero == SIGKILL && ! fichiersSansNom (d.travail))
        {
            std::printf ("SIGKILL skipped: the working folder's file system makes no unnamed files\n");
            continue;
        }
        const auto pid = demarrer (d, { "--save-state", "s.etat", "long.wav", "sortie.wav" });

        // Stopped once it writes its output.
        EXPECT_TRUE (attendre ([&] { return ouvertDans (pid, d.travail, d / "long.wav"); }));
        ::kill (pid, numero);
        int statut = 0;
        ASSERT_EQ (::waitpid (pid, &statut, 0), pid);
        if (numero == SIGKILL)
            EXPECT_TRUE (WIFSIGNALED (statut));
        else
            EXPECT_TRUE (WIFEXITED (statut) && WEXITSTATUS (statut) == 128 + numero) << statut;
        EXPECT_EQ (d.contenu(), avant);
    }

    // A signal the caller ignores stays ignored: sent twice (the second
    // would end a handled run at once), the run still writes its output.
    struct Ignore
    {
        int numero;
        Lanceur lanceur;
    };
    const Ignore ignores[] = {
        { SIGHUP, { {}, "nohup" } },
        { SIGHUP, { { SIGHUP }, nullptr } },
        { SIGINT, { { SIGINT }, nullptr } },
        { SIGTERM, { { SIGTERM }, nullptr } },
        { SIGHUP, { { SIGINT, SIGTERM, SIGHUP }, nullptr } },
    };
    // Two minutes are enough to be still at work when the signals come (the
    // run has its input open), and keep the five whole runs short under the
    // sanitizers.
    wavCreux (d / "moyen.wav", 2, 2 * 60 * 48000);
    for (const auto& c : ignores)
    {
        SCOPED_TRACE (juce::String (c.numero) + " " + (c.lanceur.enveloppe != nullptr ? c.lanceur.enveloppe : "SIG_IGN"));
        const auto pid = demarrer (d, { "moyen.wav", "sortie.wav" }, -1, nullptr, c.lanceur);
        EXPECT_TRUE (attendre ([&] { return ouvertDans (pid, d.travail, d / "moyen.wav"); }));
        ::kill (pid, c.numero);
        ::kill (pid, c.numero);
        // Still at work when they came (not a zombie yet), so the row proves something.
        EXPECT_TRUE (encoreAuTravail (pid));
        int statut = 0;
        ASSERT_EQ (::waitpid (pid, &statut, 0), pid);
        EXPECT_TRUE (WIFEXITED (statut) && WEXITSTATUS (statut) == 0) << statut;
        EXPECT_EQ ((d / "sortie.wav").getSize(), 44 + (juce::int64) 2 * 60 * 48000 * 2 * 4);
        (d / "sortie.wav").deleteFile();
        (d / "nohup.out").deleteFile();
    }
}

// Past 4 GiB of data the header is RF64, with the real sizes in "ds64", and
// the framework's reader finds every frame; under it, plain RIFF.
TEST (LigneDeCommande, EnteteRf64)
{
    Dossier d;
    for (const juce::int64 trames : { (juce::int64) 500'000'000, (juce::int64) 700'000'000 })
    {
        SCOPED_TRACE (trames);
        const auto entete = velourin::EcritureWav::entete (48000.0, 2, 32, trames);
        const auto fichier = d / "grand.wav";
        ASSERT_TRUE (fichier.replaceWithData (entete.getData(), entete.getSize()));
        ASSERT_EQ (::truncate (fichier.getFullPathName().toRawUTF8(), (off_t) (entete.getSize() + (size_t) trames * 8)), 0);

        EXPECT_EQ (std::string (static_cast<const char*> (entete.getData()), 4), trames * 8 > 0xffffffffLL ? "RF64" : "RIFF");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> lecteur (wav.createReaderFor (fichier.createInputStream().release(), true));
        ASSERT_NE (lecteur, nullptr);
        EXPECT_EQ (lecteur->lengthInSamples, trames);
        EXPECT_EQ (lecteur->numChannels, 2u);
        EXPECT_TRUE (lecteur->usesFloatingPointData);

        // And the program's own reader reads it back whole.
        velourin::LectureWav lecture;
        juce::String erreur;
        ASSERT_TRUE (lecture.ouvrir (fichier, erreur)) << erreur;
        EXPECT_EQ (lecture.longueur, trames);
        EXPECT_TRUE (lecture.avertissement.isEmpty());
        fichier.deleteFile();
    }
}

// A state that cannot be used stops the run before any processing, with
// the reason on one line; one that can is read for what it knows.
TEST (LigneDeCommande, EtatsHostiles)
{
    Dossier d;
    ecrireWav (d / "bon.wav", signal (48000.0, 1, 9600), 48000.0);

    const auto ecrireEtat = [&d] (const char* nom, const std::string& texte) {
        juce::MemoryOutputStream flux;
        flux.writeInt (0x21324356);
        flux.writeInt ((int) texte.size());
        flux.write (texte.data(), texte.size());
        flux.writeByte (0);
        ASSERT_TRUE ((d / nom).replaceWithData (flux.getData(), flux.getDataSize()));
    };
    std::string profond;
    for (int i = 0; i < 30000; ++i)
        profond += "<a>";
    for (int i = 0; i < 30000; ++i)
        profond += "</a>";

    ecrireEtat ("racine.etat", "<PROJET><PARAM id=\"mix\" value=\"10\"/></PROJET>");
    ecrireEtat ("profond.etat", "<VELOURIN>" + profond + "</VELOURIN>");
    ecrireEtat ("boucle.etat", "<VELOURIN><!-- c -->texte</VELOURIN>");
    ecrireEtat ("enorme.etat", "<VELOURIN><JUNK x=\"" + std::string (3 << 20, 'x') + "\"/></VELOURIN>");
    ecrireEtat ("nombres.etat", "<VELOURIN><PARAM id=\"mix\" value=\"nan\"/><PARAM id=\"reduction\" value=\"30\"/>"
                                "<JUNK/></VELOURIN>");

    ecrireEtat ("ouvert.etat", "<VELOURIN><a></VELOURIN>");

    const std::pair<const char*, const char*> refuses[] = {
        { "racine.etat", "racine" },
        { "profond.etat", "niveaux" },
        { "boucle.etat", "commentaire" },
        { "enorme.etat", "Mio" },
        { "ouvert.etat", "XML illisible (balises qui ne se ferment pas)" },
        // Devices that never end are read no further than a state can be.
        { "/dev/zero", "Mio" },
        { "/dev/urandom", "Mio" },
    };
    const auto avant = d.contenu();
    for (const auto& [etat, raison] : refuses)
    {
        SCOPED_TRACE (etat);
        const auto e = lancer (d, juce::String ("--state ") + etat + " --save-state s.etat bon.wav sortie.wav", "timeout -k 1 30");
        EXPECT_NE (e.code, 0);
        EXPECT_TRUE (e.erreurs.contains (utf8 ("état refusé")) && e.erreurs.contains (raison)) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        EXPECT_EQ (d.contenu(), avant);
    }

    const auto e = lancer (d, "--state nombres.etat --save-state s.etat bon.wav sortie.wav");
    ASSERT_EQ (e.code, 0) << e.erreurs;
    auto p = chargerEtat (d / "s.etat");
    EXPECT_FLOAT_EQ (p->valeur (iMix), 100.0f);  // "nan": the default stays
    EXPECT_FLOAT_EQ (p->valeur (iReduction), 30.0f);
}

// Learn running to the end of the recording still leaves a profile to save,
// whether the latency is compensated or kept.
TEST (LigneDeCommande, ApprentissageJusquALaFin)
{
    Dossier d;
    ecrireWav (d / "entree.wav", { essai::bruitBlanc (2 * 48000, -40.0, 12) }, 48000.0);

    for (const char* options : { "", "--keep-latency" })
    {
        SCOPED_TRACE (options);
        const auto e = lancer (d, juce::String (options) + " --learn 0.5:10 --save-state s.etat entree.wav sortie.wav");
        ASSERT_EQ (e.code, 0) << e.erreurs;
        auto p = chargerEtat (d / "s.etat");
        const auto profil = profilDe (*p);
        EXPECT_TRUE (profil.estValide());
        EXPECT_NEAR (profil.secondes, 1.5f, 0.02f);
    }
}

TEST (LigneDeCommande, AnalyseEtAuto)
{
    // Speech with pauses over steady noise at -45 dBFS and a 50 Hz hum.
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (9 * F);
    const auto parle = [] (double t) { return (t >= 1.5 && t < 3.0) || (t >= 4.0 && t < 5.5) || (t >= 6.5 && t < 8.0); };
    const auto x = voixEtRonflement (F, n, parle, 12);
    ecrireWav (d / "voix.wav", { x }, F);

    const auto analyse = lancer (d, "--analyse --json voix.wav");
    ASSERT_EQ (analyse.code, 0) << analyse.erreurs;
    const auto json = juce::JSON::parse (analyse.sortie);
    ASSERT_TRUE (json.isObject()) << analyse.sortie;
    EXPECT_TRUE ((bool) json["silences"]);
    EXPECT_EQ ((int) json["ronflement"], 1);
    EXPECT_NEAR ((double) json["frequenceRonflement"], 50.0, 0.5);
    EXPECT_NEAR ((double) json["niveauBruit"], -45.0 + 10.0 * std::log10 (19980.0 / 24000.0), 2.0);
    for (const char* cle : { "harmoniques", "niveauRonflement", "niveauVoix", "origineProfil", "variabilite", "profil", "reglages", "message" })
        EXPECT_TRUE (json.hasProperty (cle)) << cle;
    EXPECT_EQ ((int) json["reglages"]["ronflement"], 1);
    EXPECT_FALSE (d.contenu().count ("sortie.wav"));

    // Options given with --auto win, and the user is told which replaced the proposal.
    const auto remplace = lancer (d, "--auto --reduction 3 --mix 100 voix.wav r.wav");
    ASSERT_EQ (remplace.code, 0) << remplace.erreurs;
    const auto lignes = juce::StringArray::fromLines (remplace.sortie.trim());
    ASSERT_EQ (lignes.size(), 3) << remplace.sortie;
    EXPECT_TRUE (lignes[0].startsWith (utf8 (u8"Bruit de fond \u2212"))) << lignes[0];
    EXPECT_TRUE (lignes[1].startsWith (utf8 (u8"remplacé par tes options : --reduction 3 (au lieu de "))) << lignes[1];
    EXPECT_FALSE (lignes[1].contains ("--mix")) << lignes[1];  // as proposed: nothing replaced
    EXPECT_TRUE (lignes[2].startsWith (utf8 (u8"écrit : "))) << lignes[2];

    const auto texte = lancer (d, "--analyze voix.wav");
    EXPECT_EQ (texte.code, 0);
    EXPECT_TRUE (texte.sortie.contains ("ronflement : 50 Hz"));

    // Auto prints its summary and writes a cleaned file; an explicit option wins.
    const auto autoReglage = traiter (d, "--auto --sensitivity 3 voix.wav propre.wav");
    ASSERT_TRUE (autoReglage.has_value());
    const auto message = autoReglage->sortie.trim();
    EXPECT_TRUE (message.startsWith (utf8 (u8"Bruit de fond \u2212")) && message.contains (utf8 (u8"ronflement 50 Hz trouvé \u2192 Reduction ")))
        << message;

    const auto& propre = autoReglage->wav.canaux[0];
    ASSERT_EQ (propre.size(), x.size());
    // The last pause (8.1 to 9 s): noise and hum well down.
    const auto fin = x.size();
    const auto debut = (size_t) (8.2 * F);
    EXPECT_LT (essai::niveauDb (propre, debut, fin), essai::niveauDb (x, debut, fin) - 15.0);

    // An excerpt Auto cannot use: an error, not a failure, unless asked.
    ecrireWav (d / "silence.wav", { std::vector<float> ((size_t) F * 3, 0.0f) }, F);
    const auto silence = lancer (d, "--auto silence.wav s.wav");
    EXPECT_EQ (silence.code, 0);
    EXPECT_TRUE (silence.erreurs.startsWith ("Auto : ")) << silence.erreurs;
    EXPECT_NE (lancer (d, "--auto --strict-auto silence.wav t.wav").code, 0);
    EXPECT_NE (lancer (d, "--json voix.wav u.wav").code, 0);  // --json only goes with --analyse
}

// Auto's proposal does not depend on the block size: the capture's silence
// gate judges fixed spans across blocks, so one-sample blocks do not fail it
// at every zero crossing of the demo's noise.
TEST (LigneDeCommande, AutoLeMemeAChaqueTailleDeBloc)
{
    const Dossier d;
    const auto demo = juce::File (VELOURIN_RACINE).getChildFile ("demo/voix-bruitee.wav").getFullPathName().quoted ('\'');
    const auto proposition = [&] (int bloc) {
        const auto e = lancer (d, "--analyse --json --block " + juce::String (bloc) + " " + demo);
        EXPECT_EQ (e.code, 0) << e.erreurs;
        const auto json = juce::JSON::parse (e.sortie);
        return juce::JSON::toString (json["reglages"], true) + " " + json["message"].toString();
    };

    const auto attendue = proposition (512);
    EXPECT_TRUE (attendue.contains ("Bruit de fond")) << attendue;
    for (const int bloc : { 1, 7, 64, 4096 })
        EXPECT_EQ (proposition (bloc), attendue) << "--block " << bloc;
}

// The command line starts warm: the file's own beginning, played first and
// unheard, settles the noise tracker and the hum notches before sample 0.
TEST (LigneDeCommande, DemarrageAChaud)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (8 * F);
    const auto parle = [] (double t) { return (t >= 2.0 && t < 3.5) || (t >= 4.2 && t < 5.5) || (t >= 6.0 && t < 7.5); };
    const auto x = voixEtRonflement (F, n, parle, 21);
    ecrireWav (d / "voix.wav", { x }, F);

    const auto chaud = traiter (d, "voix.wav chaud.wav");
    const auto froid = traiter (d, "--cold-start --causal voix.wav froid.wav");
    const auto secteur = traiter (d, "--hum 50 voix.wav secteur.wav");
    ASSERT_TRUE (chaud && froid && secteur);

    // The first pause (noise and hum only, 0 to 1.9 s): down by the Reduction, 12 dB, from the start.
    const auto pause = (size_t) (1.9 * F);
    const auto baisse = [&] (const Wav& w) { return essai::niveauDb (x, 0, pause) - essai::niveauDb (w.canaux[0], 0, pause); };
    EXPECT_NEAR (baisse (chaud->wav), 12.0, 1.0);
    EXPECT_LT (baisse (froid->wav), 11.0);  // cold and causal, the tracker is still learning there

    // With Hum on 50 Hz, the line is gone over the whole file, its first second included.
    const auto ligne = essai::niveauComposanteDb (x, 50.0, F, 0, x.size());
    EXPECT_LT (essai::niveauComposanteDb (secteur->wav.canaux[0], 50.0, F, 0, x.size()), ligne - 60.0);

    // Cold and causal, the output is exactly the processor's (with the
    // command line's tracker), fed block by block from the first sample.
    DebruiteurProcessor p;
    p.choisirSuivi (debruiteur::MethodeSuivi::rapide);
    velourin::HoteHorsLigne hote (p);
    ASSERT_TRUE (hote.preparer (1, F, 512));
    juce::AudioBuffer<float> entree (1, n);
    entree.copyFrom (0, 0, x.data(), n);
    const auto attendu = hote.traiter (entree, {});
    ASSERT_EQ (froid->wav.canaux[0].size(), x.size());
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (froid->wav.canaux[0][(size_t) i], attendu.getSample (0, i)) << "sample " << i;
}

// Nothing of the warm-up reaches the output: after the warm-up the processor
// starts from silence (only what it learned stays), so a recording that opens
// in digital silence comes out silent there, whatever the warm-up ended with,
// here a loud tone at 2.9-3.0 s (where the warm-up of three seconds ends).
TEST (LigneDeCommande, DemarrageAChaudSansFuite)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (4 * F);
    const int N = debruiteur::Decoupage::pour (F).tailleFenetre;

    // Voice from 0.6 s, noise and a 50 Hz hum; or noise at -60 dBFS and the tone.
    const auto voix = voixEtRonflement (
        F, n, [] (double t) { return (t >= 0.6 && t < 1.4) || (t >= 2.0 && t < 2.95); }, 9);
    auto ton = essai::bruitBlanc (n, -60.0, 10);
    const auto sinus = essai::sinus (1000.0, F, n, 0.5);
    for (auto i = (size_t) (2.9 * F); i < (size_t) (3.0 * F); ++i)
        ton[i] += sinus[i];

    struct Cas
    {
        const char* nom;
        const std::vector<float>& signal;
        double silence;  // s of digital silence the recording opens with
    };
    const Cas cas[] = {
        { "voix.wav", voix, 0.1 },
        { "voix-long.wav", voix, 0.5 },
        { "ton.wav", ton, 0.1 },
        { "ton-3ms.wav", ton, 0.003 },
        { "ton-20ms.wav", ton, 0.02 },
    };

    for (const auto& c : cas)
    {
        auto x = c.signal;
        const auto silence = (size_t) std::lround (c.silence * F);
        std::fill (x.begin(), x.begin() + (std::ptrdiff_t) silence, 0.0f);
        ecrireWav (d / c.nom, { x }, F);

        for (const char* options : { "", "--auto", "--hum 50", "--reduction 30" })
        {
            SCOPED_TRACE (juce::String (c.nom) + " " + options);
            const auto e = traiter (d, juce::String (options) + " " + c.nom + " sortie.wav");
            ASSERT_TRUE (e.has_value());
            const auto& y = e->wav.canaux[0];
            ASSERT_EQ (y.size(), x.size());

            const auto creteDb = [&] (size_t fin) {
                float crete = 0.0f;
                for (size_t i = 0; i < fin; ++i)
                    crete = std::max (crete, std::abs (y[i]));
                return 20.0 * std::log10 (std::max (crete, 1e-15f));
            };

            // Silence that lasts more than a window after the first window:
            // nothing at all there. A shorter one meets the recording's own
            // sound in the same frames, as anywhere in a stream, but no tone
            // (0.5 peak) comes back: 60 dB under it at least.
            if (silence > (size_t) (2 * N))
                EXPECT_LT (creteDb ((size_t) N), -120.0);
            else
                EXPECT_LT (creteDb (silence), 20.0 * std::log10 (0.5) - 60.0);
        }
    }
}

// The file's start is cleaned as its middle is: the warm-up leaves the noise
// estimate, not the gains of the loud sound it may end in.
TEST (LigneDeCommande, DemarrageAChaudLeDebutCommeLaSuite)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (5 * F);

    // Noise at -45 dBFS, and a loud voice over the warm-up's last half second (2.5 to 3 s).
    auto x = essai::voix (
        F, n, 0.5, [] (double t) { return t >= 2.5 && t < 3.0; }, false);
    essai::ajouter (x, essai::bruitBlanc (n, -45.0, 23));
    ecrireWav (d / "fin-forte.wav", { x }, F);

    const auto baisse = [&] (const std::vector<float>& y, double de, double a) {
        const auto i = (size_t) (de * F), j = (size_t) (a * F);
        return essai::niveauDb (x, i, j) - essai::niveauDb (y, i, j);
    };
    for (const char* options : { "", "--reduction 20", "--tracking fast" })
    {
        SCOPED_TRACE (options);
        const auto e = traiter (d, juce::String (options) + " fin-forte.wav sortie.wav");
        ASSERT_TRUE (e.has_value());
        const auto& y = e->wav.canaux[0];
        const double suite = baisse (y, 0.5, 2.0);
        EXPECT_NEAR (baisse (y, 0.0, 0.1), suite, 1.0);
        EXPECT_NEAR (baisse (y, 0.0, 0.01), suite, 1.5);
    }
}

// The hum notches are at depth from the file's first window: the warm-up
// hears the hum, and the notches start from what that hum alone leaves in
// them, not from the ring of a voice that runs through the warm-up's end.
TEST (LigneDeCommande, DemarrageAChaudRonflementDesLeDebut)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (4 * F);
    constexpr int nbHarmoniques = 6;

    struct Cas
    {
        const char* nom;
        double secteur;       // Hz, the mains as recorded
        const char* options;  // the Hum setting
        double debutVoix;     // s: the voice from there on, unbroken
    };
    const Cas cas[] = {
        { "50 Hz, voix des le debut", 50.0, "--hum 50", 0.0 },
        { "50 Hz, voix a 0,5 s", 50.0, "--hum 50", 0.5 },
        { "60 Hz, voix des le debut", 60.0, "--hum 60", 0.0 },
        { "secteur a 49,97 Hz", 49.97, "--hum 50", 0.0 },
        { "secteur a 60,04 Hz", 60.04, "--hum 60", 0.3 },
    };

    for (const auto& c : cas)
    {
        SCOPED_TRACE (c.nom);
        // The hum: six harmonics at -37 dBFS and down, each at its own phase.
        std::vector<float> ronflement ((size_t) n, 0.0f);
        for (int h = 1; h <= nbHarmoniques; ++h)
            for (int i = 0; i < n; ++i)
                ronflement[(size_t) i] += (float) (0.02 / h * std::sin (2.0 * M_PI * h * c.secteur * i / F + 0.9 * h));

        // A voice as loud as the hum (0 dB), over noise at -70 dBFS.
        const double debutVoix = c.debutVoix;
        auto voix = essai::voix (F, n, 0.3, [debutVoix] (double t) { return t >= debutVoix; });
        const auto puissance = [] (const std::vector<float>& x, size_t a, size_t b) {
            double s = 0.0;
            for (auto i = a; i < b; ++i)
                s += (double) x[i] * x[i];
            return s / (double) (b - a);
        };
        const auto parle = (size_t) ((c.debutVoix + 0.1) * F);
        const double echelle = std::sqrt (puissance (ronflement, parle, (size_t) n) / puissance (voix, parle, (size_t) n));
        for (auto& v : voix)
            v = (float) (v * echelle);
        essai::ajouter (voix, essai::bruitBlanc (n, -70.0, 31));
        auto x = voix;
        essai::ajouter (x, ronflement);
        ecrireWav (d / "avec.wav", { x }, F);
        ecrireWav (d / "sans.wav", { voix }, F);

        // What is left of the hum: the output minus the voice processed the same way (at Reduction 0 the path is linear).
        const juce::String options = juce::String (c.options) + " --harmonics " + juce::String (nbHarmoniques) + " --reduction 0 ";
        const auto avec = traiter (d, options + "avec.wav a.wav");
        const auto sans = traiter (d, options + "sans.wav s.wav");
        ASSERT_TRUE (avec && sans);
        std::vector<float> reste ((size_t) n);
        for (size_t i = 0; i < (size_t) n; ++i)
            reste[i] = avec->wav.canaux[0][i] - sans->wav.canaux[0][i];

        // Each line's fall over two periods of the mains (the other lines do
        // not reach the measure there), from the start and from 300 ms on: as
        // deep from the start, within 3 dB, down to 30 dB (at the recorded
        // mains the notches' own depth is far below what the voice lets the
        // start's measure reach; off it, 22 dB).
        const auto deuxPeriodes = (size_t) std::lround (2.0 * F / c.secteur);
        const auto baisse = [&] (int h, size_t debut) {
            const double f = h * c.secteur;
            return essai::niveauComposanteDb (ronflement, f, F, debut, debut + deuxPeriodes)
                   - essai::niveauComposanteDb (reste, f, F, debut, debut + deuxPeriodes);
        };
        for (int h = 1; h <= nbHarmoniques; ++h)
        {
            const double ensuite = baisse (h, (size_t) (0.3 * F));
            EXPECT_GT (baisse (h, 0), std::min (ensuite, 30.0) - 3.0) << h * c.secteur << " Hz, " << ensuite << " dB from 300 ms on";
        }
    }
}

// The mains frequency the warm-up is cut to, measured at the file's beginning
// through voice and noise, including a drifting mains.
TEST (LigneDeCommande, FrequenceDuSecteurMesuree)
{
    constexpr double F = 48000.0;
    const int n = (int) (3 * F);
    const std::pair<double, double> cas[] = { { 50.0, 50.0 }, { 49.93, 50.0 }, { 50.12, 50.0 }, { 60.05, 60.0 }, { 59.8, 60.0 } };
    for (const auto& [vraie, nominale] : cas)
    {
        SCOPED_TRACE (vraie);
        auto x = essai::voix (F, n, 0.3, [] (double t) { return t > 0.5; });
        essai::ajouter (x, essai::bruitBlanc (n, -45.0, 5));
        for (int h = 1; h <= 3; ++h)
            essai::ajouter (x, essai::sinus (vraie * h, F, n, 0.01 / h));
        juce::AudioBuffer<float> debut (1, n);
        debut.copyFrom (0, 0, x.data(), n);
        EXPECT_NEAR (velourin::frequenceRonflementMesuree (debut, F, nominale), vraie, 0.002);

        // Three seconds cut to a whole number of its periods, within a sample.
        const auto l = velourin::longueurPrechauffage (debut, F, vraie);
        const double periodes = (double) l * vraie / F;
        EXPECT_NEAR (periodes, std::round (periodes), vraie / F);
        EXPECT_GE (l, (int64_t) (2.0 * F) - 1);
    }

    // Too little audio, or no hum: the nominal frequency.
    juce::AudioBuffer<float> court (1, 1000);
    court.clear();
    EXPECT_EQ (velourin::frequenceRonflementMesuree (court, F, 50.0), 50.0);
}

//==============================================================================
// The real-time host: the file plays at its own pace with the message loop
// running, so these take as long as their audio (8 s and 2 s).
TEST (LigneDeCommandeTempsReel, AutoEnCoursDeLecture)
{
    // Speech with pauses over steady noise and a 50 Hz hum. The Auto is
    // clicked as playback starts: the capture is full after 6 s of sound,
    // the computation lands its values soon after, for the end of the file.
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (8 * F);
    const auto parle = [] (double t) { return (t >= 1.0 && t < 2.5) || (t >= 3.5 && t < 5.0) || (t >= 5.6 && t < 6.2); };
    const auto x = voixEtRonflement (F, n, parle, 14);
    ecrireWav (d / "voix.wav", { x }, F);

    // The plug-in's tracker: the fast one lowers the first half's pauses
    // nearly as far as the Auto's settings do the second's, and under the
    // sanitizers the Auto's values come too late for what is left to show.
    const auto e = traiter (d, "--realtime --auto --tracking steady voix.wav direct.wav");
    ASSERT_TRUE (e.has_value());
    const auto message = e->sortie.trim();
    EXPECT_TRUE (message.startsWith (utf8 (u8"Bruit de fond \u2212"))
                 && message.contains (utf8 (u8"ronflement 50 Hz trouvé \u2192 Reduction ")))
        << message << e->erreurs;

    const auto& y = e->wav.canaux[0];
    ASSERT_EQ (y.size(), x.size());  // the latency compensated as offline

    // What is left in the pauses: 0.1-0.9 s and 2.6-3.4 s for the first half
    // (default settings), 5.1-5.5 s and 6.3-8 s for the second (the Auto's
    // settings from a little after 6 s on).
    const auto niveauPauses = [&] (const std::vector<float>& s, std::initializer_list<std::pair<double, double>> pauses) {
        double somme = 0.0, nb = 0.0;
        for (const auto& [a, b] : pauses)
            for (auto i = (size_t) (a * F); i < (size_t) (b * F); ++i)
            {
                somme += (double) s[i] * s[i];
                nb += 1.0;
            }
        return 10.0 * std::log10 (somme / nb + 1e-30);
    };
    const auto premiere = niveauPauses (y, { { 0.1, 0.9 }, { 2.6, 3.4 } });
    const auto seconde = niveauPauses (y, { { 5.1, 5.5 }, { 6.3, 8.0 } });
    EXPECT_LT (seconde, premiere - 1.0) << premiere << " " << seconde;

    // The hum, over each half of the output.
    const auto moitie = x.size() / 2;
    const auto humPremiere = essai::niveauComposanteDb (y, 50.0, F, 0, moitie);
    const auto humSeconde = essai::niveauComposanteDb (y, 50.0, F, moitie, x.size());
    EXPECT_LT (humSeconde, humPremiere) << humPremiere << " " << humSeconde;
}

// The Auto's capture fills with the file's last blocks (6 s of sound in a
// 6.03 s file): its values land as playback ends, a moment before the command
// does, and still reach the peer on the link before the command goes.
TEST (LigneDeCommandeTempsReel, LesReglagesDeLAutoArriventAuPairAvantLaFin)
{
    const Dossier d;
    constexpr double F = 48000.0;
    const int n = (int) (6.03 * F);
    ecrireWav (d / "voix.wav", { voixEtRonflement (
                                   F, n, [] (double t) { return std::fmod (t, 1.6) < 1.0; }, 15) },
               F);

    essai::Olvarine o;
    ASSERT_TRUE (o.ouvert);
    const auto e = traiter (d, "--realtime --auto --save-state s.etat voix.wav direct.wav");
    ASSERT_TRUE (e.has_value());

    // Everything the command sent, once its connection has closed.
    ASSERT_TRUE (essai::pomperJusqua ([&] { return o.serveur.connexionsAcceptees() == 1 && o.serveur.connexionsOuvertes() == 0; }, 5000));
    juce::var bonjour, derniere;
    for (const auto& m : o.prendre())
    {
        const auto type = m["type"].toString();
        if (type == "bonjour")
            bonjour = m["parametres"];
        if (type == "bonjour" || type == "parametres")
            derniere = m["parametres"];
    }
    ASSERT_TRUE (bonjour.isArray());
    ASSERT_EQ (derniere.size(), 10);
    EXPECT_NE (kestrom::reseau::enJSON (derniere), kestrom::reseau::enJSON (bonjour)) << "the Auto changed nothing";

    // The peer's last list holds the values the command ended with.
    juce::MemoryBlock etat;
    ASSERT_TRUE ((d / "s.etat").loadFileAsData (etat));
    const auto xml = juce::AudioProcessor::getXmlFromBinary (etat.getData(), (int) etat.getSize());
    ASSERT_NE (xml, nullptr);
    for (const auto& q : *derniere.getArray())
    {
        const auto* param = xml->getChildByAttribute ("id", q["id"].toString());
        ASSERT_NE (param, nullptr) << q["id"].toString();
        EXPECT_NEAR ((double) q["brut"], param->getDoubleAttribute ("value"), 1e-4) << q["id"].toString();
    }
}

TEST (LigneDeCommandeTempsReel, ApprentissageEtSansAuto)
{
    Dossier d;
    ecrireWav (d / "entree.wav", { essai::bruitBlanc (2 * 48000, -40.0, 12) }, 48000.0);
    const auto e = traiter (d, "--realtime --learn 0.5:1.5 --save-state s.etat entree.wav sortie.wav");
    ASSERT_TRUE (e.has_value());
    // No Auto, nothing to say but what was written.
    EXPECT_TRUE (e->sortie.startsWith (utf8 ("écrit : "))) << e->sortie;
    EXPECT_EQ (e->sortie.indexOfChar ('\n'), e->sortie.length() - 1) << e->sortie;
    const auto profil = profilDe (*chargerEtat (d / "s.etat"));
    EXPECT_TRUE (profil.estValide());
    EXPECT_NEAR (profil.secondes, 1.0f, 0.02f);
    EXPECT_EQ (e->wav.canaux[0].size(), (size_t) (2 * 48000));
}

// The command line's tracker is the fast one: after the noise rises by 10 dB
// it is lowered by the Reduction again within a second, where the plug-in's
// (--tracking steady) is still far from it; --tracking fast says the same.
TEST (LigneDeCommande, SuiviRapide)
{
    const Dossier d;
    constexpr double F = 48000.0;
    auto x = essai::bruitBlanc ((int) (3 * F), -50.0, 31);
    const auto haut = essai::bruitBlanc ((int) (3 * F), -40.0, 32);
    x.insert (x.end(), haut.begin(), haut.end());
    ecrireWav (d / "bruit.wav", { x }, F);

    const auto defaut = traiter (d, "bruit.wav defaut.wav");
    const auto rapide = traiter (d, "--tracking fast bruit.wav rapide.wav");
    const auto stable = traiter (d, "--tracking steady bruit.wav stable.wav");
    ASSERT_TRUE (defaut && rapide && stable);

    const auto debut = (size_t) (4 * F), fin = x.size();
    const auto baisse = [&] (const Wav& w) { return essai::niveauDb (x, debut, fin) - essai::niveauDb (w.canaux[0], debut, fin); };
    EXPECT_NEAR (baisse (defaut->wav), 12.0, 1.0);
    EXPECT_EQ (rapide->wav.canaux, defaut->wav.canaux);
    EXPECT_LT (baisse (stable->wav), 6.0);
}

//==============================================================================
namespace
{
    /** The picture a run wrote, decoded by the framework. */
    juce::Image lireImage (const juce::File& fichier)
    {
        juce::PNGImageFormat png;
        auto flux = fichier.createInputStream();
        return flux != nullptr ? png.decodeImage (*flux) : juce::Image();
    }

    /** The share of a panel's points, between two frequencies and over the
        middle of the recording, that `accepte` takes. */
    template <typename Accepte>
    double partDesPoints (const juce::Image& image, velourin::ImageSpectres::Panneau panneau, double f0, double f1, Accepte accepte)
    {
        const auto z = velourin::ImageSpectres::zoneSpectre (panneau);
        const int haut = (int) std::ceil (velourin::ImageSpectres::yFrequence (panneau, f1, 48000.0)) + 2;
        const int bas = (int) std::floor (velourin::ImageSpectres::yFrequence (panneau, f0, 48000.0)) - 2;
        int pris = 0, tous = 0;
        for (int y = haut; y <= bas; ++y)
            for (int x = (int) (z.getX() + 0.2f * z.getWidth()); x < (int) (z.getX() + 0.9f * z.getWidth()); ++x)
            {
                ++tous;
                pris += accepte (image.getPixelAt (x, y)) ? 1 : 0;
            }
        return tous > 0 ? (double) pris / tous : 0.0;
    }

    /** Noise between 2 and 4 kHz and nothing elsewhere: a sum of steady
        partials at random frequencies and phases, mono. */
    std::vector<float> bruitDansUneBande (int longueur)
    {
        std::vector<float> x ((size_t) longueur, 0.0f);
        juce::Random hasard (7);
        for (int k = 0; k < 150; ++k)
            essai::ajouter (x, essai::sinus (2000.0 + 2000.0 * hasard.nextDouble(), 48000.0, longueur, 0.004));
        return x;
    }
}

// The picture shows, in the window's green, what was removed where it was
// removed, and where nothing was (no sound below 1 kHz) only the card.
TEST (LigneDeCommandeImage, MontreCeQuiEstRetire)
{
    Dossier d;
    ecrireWav (d / "bande.wav", { bruitDansUneBande (6 * 48000) }, 48000.0);
    const auto e = lancer (d, "--image retire.png bande.wav propre.wav");
    ASSERT_EQ (e.code, 0) << e.erreurs;
    EXPECT_TRUE (e.sortie.contains (utf8 ("image : ") + (d / "retire.png").getFullPathName())) << e.sortie;

    const auto image = lireImage (d / "retire.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), velourin::ImageSpectres::largeur);
    EXPECT_EQ (image.getHeight(), velourin::ImageSpectres::hauteur);

    const auto vert = [] (juce::Colour c) { return (int) c.getGreen() > (int) c.getRed() + 20 && (int) c.getGreen() > (int) c.getBlue() + 20; };
    // The card's white, or its grid's light grey over it.
    const auto carte = [] (juce::Colour c) {
        const int r = c.getRed(), v = c.getGreen(), b = c.getBlue();
        return std::min ({ r, v, b }) >= 220 && std::max ({ r, v, b }) - std::min ({ r, v, b }) <= 6;
    };
    using P = velourin::ImageSpectres;
    EXPECT_GT (partDesPoints (image, P::retire, 2300.0, 3700.0, vert), 0.95);
    EXPECT_GT (partDesPoints (image, P::retire, 100.0, 800.0, carte), 0.99);
    EXPECT_EQ (partDesPoints (image, P::avant, 2300.0, 3700.0, vert), 0.0);
    EXPECT_GT (partDesPoints (image, P::avant, 100.0, 800.0, carte), 0.99);
}

// A path the picture cannot take is refused before any work, in French,
// with nothing written; one that fails only at the end (a full device)
// keeps the audio, which is the work done, and says that the image failed.
TEST (LigneDeCommandeImage, CheminsRefuses)
{
    Dossier d;
    ecrireWav (d / "bon.wav", signal (48000.0, 1, 48000), 48000.0);
    const std::pair<const char*, const char*> cas[] = {
        { "--image nulle/part/i.png bon.wav sortie.wav", "image : " },
        { "--image . bon.wav sortie.wav", "image : " },
        { "--image bon.wav bon.wav sortie.wav", "l'image écraserait l'entrée" },
        { "--image sortie.wav bon.wav sortie.wav", "l'image et une autre sortie ont le même chemin" },
        { "--image - bon.wav -", "l'image et une autre sortie ont le même chemin" },
    };
    const auto avant = d.contenu();
    for (const auto& [arguments, message] : cas)
    {
        SCOPED_TRACE (arguments);
        const auto e = lancer (d, arguments);
        EXPECT_EQ (e.code, 1);
        EXPECT_TRUE (e.erreurs.startsWith ("velourin : ") && e.erreurs.contains (utf8 (message))) << e.erreurs;
        EXPECT_EQ (e.erreurs.indexOfChar ('\n'), e.erreurs.length() - 1) << e.erreurs;
        EXPECT_TRUE (e.sortie.isEmpty()) << e.sortie;
        EXPECT_EQ (d.contenu(), avant);
    }

    const auto plein = lancer (d, "--image /dev/full bon.wav sortie.wav");
    EXPECT_EQ (plein.code, 1);
    EXPECT_TRUE (plein.erreurs.contains (utf8 ("image : écriture impossible (plus de place sur le disque) : /dev/full"))) << plein.erreurs;
    EXPECT_TRUE (plein.sortie.contains (utf8 ("écrit : "))) << plein.sortie;
    const auto propre = lireWav (d / "sortie.wav");
    ASSERT_TRUE (propre.has_value());
    EXPECT_EQ (propre->canaux[0].size(), 48000u);
}

// Either output may go to standard output, the other to a file; what the
// program says then goes to the error stream.
TEST (LigneDeCommandeImage, SortieStandard)
{
    Dossier d;
    ecrireWav (d / "bon.wav", signal (48000.0, 1, 48000), 48000.0);
    const auto seul = traiter (d, "bon.wav seul.wav");
    ASSERT_TRUE (seul.has_value());

    const auto flux = d.journaux.getChildFile ("sortie.txt");
    {
        const auto e = lancer (d, "--image i.png bon.wav -");
        ASSERT_EQ (e.code, 0) << e.erreurs;
        EXPECT_TRUE (e.erreurs.contains (utf8 ("image : "))) << e.erreurs;
        const auto audio = lireWav (flux);
        ASSERT_TRUE (audio.has_value());
        EXPECT_EQ (audio->canaux, seul->wav.canaux);  // the picture changes nothing in the audio
        EXPECT_EQ (lireImage (d / "i.png").getWidth(), velourin::ImageSpectres::largeur);
    }
    {
        const auto e = lancer (d, "--image - bon.wav s.wav");
        ASSERT_EQ (e.code, 0) << e.erreurs;
        EXPECT_TRUE (e.erreurs.contains (utf8 ("écrit : "))) << e.erreurs;
        const auto image = lireImage (flux);
        EXPECT_EQ (image.getWidth(), velourin::ImageSpectres::largeur);
        EXPECT_EQ (image.getHeight(), velourin::ImageSpectres::hauteur);
        ASSERT_TRUE (lireWav (d / "s.wav").has_value());
    }
}

// The picture's grid is fixed: three minutes of stereo need what ten seconds need.
TEST (LigneDeCommandeImage, MemoirePlate)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own reservations blur the peak, and slow the minutes down";
#endif
    Dossier d;
    wavCreux (d / "court.wav", 2, 10 * 48000);
    wavCreux (d / "long.wav", 2, 3 * 60 * 48000);
    const auto crete = [&d] (const char* entree) {
        const auto pid = demarrer (d, { "--image", "i.png", entree, "sortie.wav" });
        int statut = 0;
        struct rusage r
        {};
        EXPECT_EQ (::wait4 (pid, &statut, 0, &r), pid);
        EXPECT_TRUE (WIFEXITED (statut) && WEXITSTATUS (statut) == 0) << entree;
        return (double) r.ru_maxrss / 1024.0;  // MiB
    };
    const auto court = crete ("court.wav");
    const auto longue = crete ("long.wav");
    EXPECT_LT (longue, court + 8.0) << court << " MiB for 10 s";
    EXPECT_EQ (lireImage (d / "i.png").getWidth(), velourin::ImageSpectres::largeur);
}

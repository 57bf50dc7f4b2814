// The link monitor program, as a person uses it: messages out as JSON lines,
// lines typed in as messages.

#include "tests/Lien.h"
#include "tests/ProcesseurEssai.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    /** The monitor's output up to its last complete line: a line being
        written while the file is read is not there yet. */
    juce::String lignesCompletes (const juce::File& f)
    {
        const auto texte = f.loadFileAsString();
        return texte.substring (0, texte.lastIndexOfChar ('\n') + 1);
    }

    /** Stops the monitor however the test ends: it would listen forever, on
        a port a later test process may be given. */
    struct Arret
    {
        juce::ChildProcess& enfant;
        void operator()()
        {
            if (enfant.isRunning()) enfant.kill();
        }  // not a pid already reaped
        ~Arret() { (*this)(); }
    };
}

TEST (Moniteur, AfficheCeQuIlRecoitEtEnvoieCeQuOnLuiTape)
{
    const auto dossier = juce::File::createTempFile ("lien");
    ASSERT_TRUE (dossier.createDirectory());
    const auto entree = dossier.getChildFile ("entree");
    const auto sortie = dossier.getChildFile ("sortie");
    const auto erreurs = dossier.getChildFile ("erreurs");
    ASSERT_EQ (mkfifo (entree.getFullPathName().toRawUTF8(), 0600), 0);
    // Opened both ways so that neither side blocks on the open.
    const int fifo = ::open (entree.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (fifo, 0);

    const auto moniteur = juce::File (VELOURIN_CLI).getSiblingFile ("velourin-lien");
    const int port = kestrom::reseau::premierPort() + 1;
    juce::ChildProcess enfant;
    ASSERT_TRUE (enfant.start (juce::StringArray { "/bin/sh", "-c",
                                                   "exec '" + moniteur.getFullPathName() + "' --port " + juce::String (port)
                                                       + " < '" + entree.getFullPathName() + "' > '" + sortie.getFullPathName()
                                                       + "' 2> '" + erreurs.getFullPathName() + "'" },
                               0));
    Arret arret { enfant };

    // The member tries once, then every two seconds: it starts once the
    // monitor listens. Starting a process is what may take long on a busy machine.
    ASSERT_TRUE (essai::pomperJusqua ([&] { return erreurs.loadFileAsString().contains ("coute sur") || ! enfant.isRunning(); }, 20000));
    ASSERT_TRUE (enfant.isRunning()) << erreurs.loadFileAsString();

    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_TRUE (essai::pomperJusqua ([&] { return essai::membre (*p).estRelie(); }, 8000));

    // Connected on the member's side is not yet known to the monitor: a line
    // typed before it has taken the connection in reaches nobody. Its
    // "bonjour" printed, it has.
    const auto bonjour = "{\"type\": \"bonjour\", \"id\": \"" + essai::membre (*p).id + "\"";
    ASSERT_TRUE (essai::pomperJusqua ([&] { return lignesCompletes (sortie).contains (bonjour); }, 8000))
        << erreurs.loadFileAsString();

    const std::string ligne = "{\"type\":\"regler\",\"parametre\":\"reduction\",\"brut\":18}\n";
    ASSERT_EQ (::write (fifo, ligne.data(), ligne.size()), (ssize_t) ligne.size());
    EXPECT_TRUE (essai::pomperJusqua ([&] { return std::abs (p->valeur (iReduction) - 18.0f) < 1e-3f; }, 5000));

    // The change comes back as a parameter list.
    EXPECT_TRUE (essai::pomperJusqua ([&] { return lignesCompletes (sortie).contains ("{\"type\": \"parametres\""); }, 5000));
    arret();
    ::close (fifo);

    juce::StringArray lignes;
    lignes.addLines (sortie.loadFileAsString().trim());
    ASSERT_GE (lignes.size(), 2);
    EXPECT_TRUE (lignes[0].startsWith (bonjour));
    for (auto& l : lignes)
        EXPECT_TRUE (juce::JSON::parse (l).isObject()) << l;
    dossier.deleteRecursively();
}

// A port that is not one a socket can listen on is refused before anything
// listens, with a line that says so.
TEST (Moniteur, PortInvalideRefuse)
{
    const auto moniteur = juce::File (VELOURIN_CLI).getSiblingFile ("velourin-lien").getFullPathName();
    for (const char* port : { "abc", "0", "65536", "-2147483648", "80x", " 80" })
    {
        SCOPED_TRACE (port);
        juce::ChildProcess enfant;
        ASSERT_TRUE (enfant.start (juce::StringArray { moniteur, "--port", port }, juce::ChildProcess::wantStdErr));
        Arret arret { enfant };  // an accepted port would listen forever
        ASSERT_TRUE (enfant.waitForProcessToFinish (10000));
        const auto sortie = enfant.readAllProcessOutput();
        EXPECT_EQ (enfant.getExitCode(), 2u);
        EXPECT_TRUE (sortie.contains ("port invalide")) << sortie;
    }
}

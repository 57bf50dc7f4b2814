// The link monitor program, as a person uses it: messages out as JSON lines,
// lines typed in as messages.

#include "tests/Lien.h"
#include "processor/DebruiteurProcessor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST (Moniteur, AfficheCeQuIlRecoitEtEnvoieCeQuOnLuiTape)
{
    const auto dossier = juce::File::createTempFile ("lien");
    ASSERT_TRUE (dossier.createDirectory());
    const auto entree = dossier.getChildFile ("entree");
    const auto sortie = dossier.getChildFile ("sortie");
    ASSERT_EQ (mkfifo (entree.getFullPathName().toRawUTF8(), 0600), 0);
    // Opened both ways so that neither side blocks on the open.
    const int fifo = ::open (entree.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (fifo, 0);

    const auto moniteur = juce::File (VELOURIN_CLI).getSiblingFile ("velourin-lien");
    const int port = kestrom::reseau::premierPort() + 1;
    juce::ChildProcess enfant;
    ASSERT_TRUE (enfant.start (juce::StringArray { "/bin/sh", "-c",
        "exec '" + moniteur.getFullPathName() + "' --port " + juce::String (port)
            + " < '" + entree.getFullPathName() + "' > '" + sortie.getFullPathName() + "'" }, 0));

    auto p = std::make_unique<DebruiteurProcessor>();
    EXPECT_TRUE (essai::pomperJusqua ([&] { return p->membre.estRelie(); }, 8000));

    const std::string ligne = "{\"type\":\"regler\",\"parametre\":\"reduction\",\"brut\":18}\n";
    ASSERT_EQ (::write (fifo, ligne.data(), ligne.size()), (ssize_t) ligne.size());
    EXPECT_TRUE (essai::pomperJusqua ([&] { return std::abs (p->valeurs[iReduction]->load() - 18.0f) < 1e-3f; }, 5000));

    // The change comes back as a parameter list.
    EXPECT_TRUE (essai::pomperJusqua ([&] { return sortie.loadFileAsString().contains ("{\"type\": \"parametres\""); }, 5000));
    enfant.kill();
    ::close (fifo);

    juce::StringArray lignes;
    lignes.addLines (sortie.loadFileAsString().trim());
    ASSERT_GE (lignes.size(), 2);
    EXPECT_TRUE (lignes[0].startsWith ("{\"type\": \"bonjour\", \"id\": \"" + p->membre.id + "\""));
    for (auto& l : lignes)
        EXPECT_TRUE (juce::JSON::parse (l).isObject()) << l;
    dossier.deleteRecursively();
}

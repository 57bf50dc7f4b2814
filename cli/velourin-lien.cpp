// velourin-lien: listens like Olvarine, prints every message a Velourin sends
// as one JSON line, and sends every JSON line typed on standard input.
//
//   velourin-lien [--port N]      (default: the link's first port)
//   velourin-lien --help | --version

#include "cli/ServeurLien.h"
#include "link/Json.h"
#include "link/Port.h"
#include "look/Texte.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

int main (int argc, char** argv)
{
    int port = kestrom::reseau::premierPort();

    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a == "--version")
        {
            std::printf ("velourin-lien %s\n", VELOURIN_VERSION);
            return 0;
        }
        if (a == "--help" || a == "-h")
        {
            std::printf ("velourin-lien – écoute comme Olvarine : affiche chaque message d'un Velourin "
                         "sur une ligne JSON, envoie chaque ligne JSON tapée.\n\n"
                         "  velourin-lien [--port N]\n\n"
                         "  --port N     port d'écoute, de 1 à 65535 (défaut %d, le premier port du lien)\n"
                         "  -h, --help   cette aide\n"
                         "  --version    affiche le nom et la version\n",
                         kestrom::reseau::premierPort());
            return 0;
        }
        if (a == "--port" && i + 1 < argc)
        {
            // Digits only, within the ports a socket can listen on.
            char* fin = nullptr;
            const char* texte = argv[++i];
            errno = 0;
            const long n = std::strtol (texte, &fin, 10);
            if (! std::isdigit ((unsigned char) texte[0]) || *fin != '\0' || errno != 0 || n < 1 || n > 65535)
            {
                std::fprintf (stderr, "velourin-lien : port invalide : %s (1 à 65535)\n", texte);
                return 2;
            }
            port = (int) n;
        }
        else
        {
            std::fprintf (stderr, "usage : velourin-lien [--port N]\n");
            return 2;
        }
    }

    ServeurLien serveur;
    std::mutex sortie;

    serveur.surMessage = [&sortie] (const juce::String& corps) {
        const auto message = kestrom::reseau::lireJSON (corps.toRawUTF8(), corps.getNumBytesAsUTF8());
        std::lock_guard<std::mutex> l (sortie);
        if (message.getDynamicObject() != nullptr)
            std::printf ("%s\n", kestrom::reseau::enJSON (message).toRawUTF8());
        else
            std::fprintf (stderr, "velourin-lien : message illisible (%d octets)\n", (int) corps.getNumBytesAsUTF8());
        std::fflush (stdout);
    };
    serveur.surConnexion = [&sortie] {
        std::lock_guard<std::mutex> l (sortie);
        std::fprintf (stderr, "velourin-lien : membre connecté\n");
    };

    if (port <= 0 || port > 65535 || ! serveur.ouvrir (port))
    {
        std::fprintf (stderr, "velourin-lien : impossible d'écouter sur le port %d\n", port);
        return 1;
    }

    std::fprintf (stderr, "velourin-lien : écoute sur 127.0.0.1:%d\n", port);

    for (std::string ligne; std::getline (std::cin, ligne);)
    {
        const auto texte = utf8 (ligne.data(), (int) ligne.size()).trim();
        if (texte.isNotEmpty())
            serveur.envoyer (texte);
    }

    // End of input: keep listening until interrupted.
    for (;;)
        juce::Thread::sleep (1000);
}

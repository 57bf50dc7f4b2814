#include "cli/EntreeStandard.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace velourin
{

EntreeStandard::~EntreeStandard() { effacer(); }

void EntreeStandard::effacer()
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
    if (! fichier.empty())
        ::unlink (fichier.c_str());
    fichier.clear();
    lecture.clear();
}

bool EntreeStandard::copier (int source, const juce::String& nomSource, const std::function<bool()>& interrompu, juce::String& erreur)
{
    effacer();
    if (source == STDIN_FILENO && ::isatty (STDIN_FILENO))
    {
        erreur = utf8 ("l'entrée standard est un terminal : envoie-y un fichier WAV (… | velourin - sortie.wav)");
        return false;
    }

    const char* variable = std::getenv ("TMPDIR");
    const std::string dossier = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const auto impossible = [&] (const juce::String& ou) {
        erreur = utf8 ("copie de ") + nomSource + " impossible (" + raisonSysteme (errno) + ") : " + ou;
        effacer();
        return false;
    };

    // Read back through /proc, the copy needs no name: none at all when
    // the file system makes unnamed files, else removed at once.
    const bool parProc = ::access ("/proc/self/fd", X_OK) == 0;
    if (parProc)
    {
        fd = ::open (dossier.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return impossible (juce::String (dossier));
    }
    if (fd < 0)
    {
        std::string modele = dossier + "/velourin-entree-XXXXXX";
        std::vector<char> nom (modele.begin(), modele.end());
        nom.push_back ('\0');
        fd = ::mkostemp (nom.data(), O_CLOEXEC);
        if (fd < 0)
            return impossible (juce::String (modele));
        fichier = nom.data();
        if (parProc)
        {
            ::unlink (fichier.c_str());
            fichier.clear();
        }
    }
    lecture = parProc ? "/proc/self/fd/" + std::to_string (fd) : fichier;

    std::vector<char> tampon (1 << 16);
    for (;;)
    {
        if (interrompu())
        {
            erreur = utf8 ("interrompu pendant la lecture de ") + nomSource;
            effacer();
            return false;
        }

        // A signal that lands after the check above and before read()
        // blocks would leave the copy waiting for input that may never come
        // (a writer that holds the pipe open): the wait wakes up now and then
        // to look at `interrompu` again. A failed wait leaves read() to say why.
        constexpr int attenteMaxMs = 100;
        pollfd attente { source, POLLIN, 0 };
        const int pret = ::poll (&attente, 1, attenteMaxMs);
        if (pret == 0 || (pret < 0 && errno == EINTR))
            continue;

        const auto lus = ::read (source, tampon.data(), tampon.size());
        if (lus == 0)
            break;
        if (lus < 0)
        {
            if (errno == EINTR)
                continue;
            erreur = utf8 ("lecture de ") + nomSource + " impossible (" + raisonSysteme (errno) + ")";
            effacer();
            return false;
        }

        for (ssize_t ecrits = 0; ecrits < lus;)
        {
            const auto n = ::write (fd, tampon.data() + ecrits, (size_t) (lus - ecrits));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return impossible (juce::String (dossier));
            ecrits += n;
        }
    }
    return true;
}

}  // namespace velourin

#include "cli/EntreeStandard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace velourin
{

namespace
{
    juce::String u8 (const char* s) { return juce::String::fromUTF8 (s); }
    juce::String raison() { return juce::String::fromUTF8 (std::strerror (errno)); }
}

EntreeStandard::~EntreeStandard()
{
    if (! fichier.empty())
        ::unlink (fichier.c_str());
}

bool EntreeStandard::copier (const std::function<bool()>& interrompu, juce::String& erreur)
{
    if (::isatty (STDIN_FILENO))
    {
        erreur = u8 ("l'entr\xc3\xa9" "e standard est un terminal : envoyez-y un fichier WAV (\xe2\x80\xa6 | velourin - sortie.wav)");
        return false;
    }

    const char* dossier = std::getenv ("TMPDIR");
    std::string modele = std::string (dossier != nullptr && *dossier != '\0' ? dossier : "/tmp") + "/velourin-entree-XXXXXX";
    std::vector<char> nom (modele.begin(), modele.end());
    nom.push_back ('\0');
    const int fd = ::mkstemp (nom.data());
    if (fd < 0)
    {
        erreur = u8 ("copie de l'entr\xc3\xa9" "e standard impossible (") + raison() + ") : " + juce::String (modele);
        return false;
    }
    fichier = nom.data();

    const auto echec = [&] (const juce::String& pourquoi)
    {
        erreur = pourquoi;
        ::close (fd);
        ::unlink (fichier.c_str());
        fichier.clear();
        return false;
    };

    std::vector<char> tampon (1 << 16);
    for (;;)
    {
        if (interrompu())
            return echec (u8 ("interrompu pendant la lecture de l'entr\xc3\xa9" "e standard"));

        const auto lus = ::read (STDIN_FILENO, tampon.data(), tampon.size());
        if (lus == 0)
            break;
        if (lus < 0)
        {
            if (errno == EINTR)
                continue;
            return echec (u8 ("lecture de l'entr\xc3\xa9" "e standard impossible (") + raison() + ")");
        }

        for (ssize_t ecrits = 0; ecrits < lus;)
        {
            const auto n = ::write (fd, tampon.data() + ecrits, (size_t) (lus - ecrits));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return echec (u8 ("copie de l'entr\xc3\xa9" "e standard impossible (") + raison() + ") : "
                              + juce::String (fichier));
            ecrits += n;
        }
    }

    if (::close (fd) != 0)
    {
        erreur = u8 ("copie de l'entr\xc3\xa9" "e standard impossible (") + raison() + ") : " + juce::String (fichier);
        ::unlink (fichier.c_str());
        fichier.clear();
        return false;
    }
    return true;
}

} // namespace velourin

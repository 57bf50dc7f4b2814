#include "cli/FichierSortie.h"
#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velourin
{

namespace
{
    /** Follows symbolic links to the path really written (which may not
        exist yet). A loop, or a chain too long to follow, ends on a link. */
    std::string resoudre (std::string chemin)
    {
        for (int i = 0; i < 40; ++i)
        {
            struct stat s
            {};
            if (::lstat (chemin.c_str(), &s) != 0 || ! S_ISLNK (s.st_mode))
                return chemin;
            char lien[PATH_MAX];
            const auto n = ::readlink (chemin.c_str(), lien, sizeof (lien) - 1);
            if (n <= 0)
                return chemin;
            lien[n] = '\0';
            if (lien[0] == '/')
                chemin = lien;
            else
                chemin = chemin.substr (0, chemin.find_last_of ('/') + 1) + lien;
        }
        return chemin;
    }

    std::string dossierDe (const std::string& chemin)
    {
        const auto barre = chemin.find_last_of ('/');
        return barre == std::string::npos ? "." : barre == 0 ? "/"
                                                             : chemin.substr (0, barre);
    }

    juce::String plein (const juce::String& nom)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (nom).getFullPathName();
    }

    /** ".NAME.part-PID" beside `cible` (then "-1", "-2"... when taken), the
        name shortened as needed so it fits the folder's limit: an output
        name of 255 bytes is legal, and its temporary must be too. */
    std::string nomProvisoire (const std::string& cible, int essai)
    {
        const auto barre = cible.find_last_of ('/');
        const auto dossier = cible.substr (0, barre + 1);
        auto nom = cible.substr (barre + 1);
        auto suffixe = ".part-" + std::to_string (::getpid());
        if (essai > 0)
            suffixe += "-" + std::to_string (essai);

        const auto limite = ::pathconf (dossier.empty() ? "." : dossier.c_str(), _PC_NAME_MAX);
        const size_t maximum = limite > 0 ? (size_t) limite : (size_t) NAME_MAX;
        // The 1 is the leading dot. With a limit of 255 and the suffix ".part-1234" (10 bytes),
        // 244 bytes are left for the name: 1 + 244 + 10 = 255.
        const auto place = maximum > suffixe.size() + 1 ? maximum - suffixe.size() - 1 : 1;
        if (nom.size() > place)
        {
            // Cut between characters, not inside a UTF-8 sequence.
            auto fin = place;
            // nom[fin] is the first byte dropped; if it is a continuation byte (10xxxxxx), the cut
            // falls inside a character and must move back.
            while (fin > 1 && (static_cast<unsigned char> (nom[fin]) & 0xc0) == 0x80)
                --fin;
            nom.resize (fin);
        }
        return dossier + "." + nom + suffixe;
    }

    /** Named temporary files in progress, for a signal handler to remove:
        a path is written before its flag is raised, once the file is ours. */
    constexpr int nbPlaces = 4;
    char provisoires[nbPlaces][PATH_MAX] = {};
    volatile std::sig_atomic_t occupees[nbPlaces] = {};
}

//==============================================================================
bool FichierSortie::estSortieStandard (const juce::String& nom)
{
    return nom == "-" || nom == "/dev/stdout" || nom == "/dev/fd/1" || nom == "/proc/self/fd/1";
}

bool FichierSortie::verifier (const juce::String& nom, juce::String& erreur)
{
    if (estSortieStandard (nom))
        return true;

    const auto affiche = plein (nom);
    const auto chemin = resoudre (affiche.toStdString());
    struct stat s
    {};
    const bool existe = ::stat (chemin.c_str(), &s) == 0;
    const auto pourquoi = errno;

    if (existe && S_ISDIR (s.st_mode))
        erreur = "la sortie est un dossier : " + affiche;
    else if (nom.endsWithChar ('/'))
        erreur = utf8 ("la sortie finit par « / » comme un dossier : ") + nom;
    else if (! existe && pourquoi == ELOOP)
        erreur = "la sortie est une boucle de liens symboliques : " + affiche;
    else if (existe && ! S_ISREG (s.st_mode))
    {
        if (::access (chemin.c_str(), W_OK) != 0)
            erreur = utf8 ("sortie non accessible en écriture : ") + affiche;
        return erreur.isEmpty();
    }
    else if (existe && ((s.st_mode & 0222) == 0 || ::access (chemin.c_str(), W_OK) != 0))
        erreur = utf8 ("sortie en lecture seule, laissée telle quelle : ") + affiche;
    if (erreur.isNotEmpty())
        return false;

    const auto dossier = dossierDe (chemin);
    struct stat d
    {};
    if (::stat (dossier.c_str(), &d) != 0 || ! S_ISDIR (d.st_mode))
        erreur = "dossier de sortie introuvable : " + utf8 (dossier.c_str());
    else if (::access (dossier.c_str(), W_OK | X_OK) != 0)
        erreur = utf8 ("dossier de sortie non accessible en écriture : ") + utf8 (dossier.c_str());
    return erreur.isEmpty();
}

bool FichierSortie::ouvrir (const juce::String& nom, juce::String& erreur)
{
    abandonner();
    if (! verifier (nom, erreur))
        return false;

    const auto impossible = [&] {
        erreur = utf8 ("écriture impossible (") + raisonSysteme (errno) + ") : " + affiche;
        abandonner();
        return false;
    };

    if (estSortieStandard (nom))
    {
        affiche = utf8 ("sortie standard");
        enPlace = true;
        fd = STDOUT_FILENO;
        return true;
    }

    affiche = plein (nom);
    cible = resoudre (affiche.toStdString());
    struct stat s
    {};
    const bool existe = ::stat (cible.c_str(), &s) == 0;
    enPlace = existe && ! S_ISREG (s.st_mode);
    if (enPlace)
    {
        // A pipe or a device is written as it is; it never becomes a file.
        fd = ::open (cible.c_str(), O_WRONLY | O_CLOEXEC);
        return fd >= 0 || impossible();
    }

    // Unnamed until complete, when the system can make such a file and
    // later name it through /proc.
    if (::access ("/proc/self/fd", X_OK) == 0)
    {
        fd = ::open (dossierDe (cible).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return impossible();
        anonyme = fd >= 0;
    }
    if (! anonyme && ! creerNomme (erreur))
        return false;

    if (existe)
        (void) ::fchmod (fd, s.st_mode & 07777);  // replaced, the output keeps its permissions
    return true;
}

/** Gives the temporary names beside the output, one after the other, to
    `prendre` (true once it has made the name its own) until one is taken, a
    hundred at most; a failure other than the name being there ends the
    search. False, with errno saying why, when none was taken. */
bool FichierSortie::prendreNomProvisoire (const std::function<bool (const char* nom)>& prendre)
{
    for (int essai = 0; essai < 100; ++essai)
    {
        provisoire = nomProvisoire (cible, essai);
        if (prendre (provisoire.c_str()))
        {
            retenirProvisoire();
            return true;
        }
        const auto pourquoi = errno;
        provisoire.clear();
        if (pourquoi != EEXIST)
        {
            errno = pourquoi;
            return false;
        }
    }
    return false;
}

bool FichierSortie::creerNomme (juce::String& erreur)
{
    const auto creer = [this] (const char* nom) {
        fd = ::open (nom, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd >= 0;
    };
    if (prendreNomProvisoire (creer))
        return true;
    erreur = utf8 ("écriture impossible (") + raisonSysteme (errno) + ") : " + affiche;
    abandonner();
    return false;
}

bool FichierSortie::lier()
{
    char chemin[64];
    std::snprintf (chemin, sizeof (chemin), "/proc/self/fd/%d", fd);
    return prendreNomProvisoire ([&chemin] (const char* nom) { return ::linkat (AT_FDCWD, chemin, AT_FDCWD, nom, AT_SYMLINK_FOLLOW) == 0; });
}

bool FichierSortie::ecrire (const void* donnees, size_t taille)
{
    if (fd < 0)
    {
        errno = EBADF;
        return false;
    }
    const auto* p = static_cast<const char*> (donnees);
    // write may take only part: if 4096 of 10000 bytes go out, the next turn starts at byte 4096
    // with 5904 left.
    while (taille > 0)
    {
        const auto n = ::write (fd, p, taille);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write of zero bytes sets no errno, yet callers build their message from it.
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        taille -= (size_t) n;
    }
    return true;
}

bool FichierSortie::terminer (juce::String& erreur)
{
    const auto echec = [&] (const juce::String& pourquoi) {
        erreur = utf8 ("écriture impossible (") + pourquoi + ") : " + affiche;
        abandonner();
        return false;
    };

    if (fd < 0)
        return echec (utf8 ("sortie fermée"));
    if (anonyme && ! lier())
        return echec (raisonSysteme (errno));
    anonyme = false;

    const int f = fd;
    fd = -1;
    if (f != STDOUT_FILENO && ::close (f) != 0)
        return echec (raisonSysteme (errno));

    if (! provisoire.empty())
    {
        if (::rename (provisoire.c_str(), cible.c_str()) != 0)
            return echec (raisonSysteme (errno));
        oublierProvisoire();
        provisoire.clear();
    }
    return true;
}

void FichierSortie::abandonner()
{
    if (fd >= 0 && fd != STDOUT_FILENO)
        ::close (fd);
    fd = -1;
    anonyme = false;
    // Unlinked while the slot is still raised, so a signal arriving before this line still gets
    // the file removed.
    if (! provisoire.empty())
        ::unlink (provisoire.c_str());
    oublierProvisoire();
    provisoire.clear();
}

void FichierSortie::retenirProvisoire()
{
    oublierProvisoire();
    // A path too long for a slot, or a file that finds the four slots taken, goes unrecorded: the
    // handler will not see it, but abandonner still removes it.
    if (provisoire.size() >= (size_t) PATH_MAX)
        return;
    for (int i = 0; i < nbPlaces; ++i)
        if (occupees[i] == 0)
        {
            std::memcpy (provisoires[i], provisoire.c_str(), provisoire.size() + 1);
            occupees[i] = 1;
            place = i;
            return;
        }
}

void FichierSortie::oublierProvisoire()
{
    if (place >= 0)
        occupees[place] = 0;
    place = -1;
}

void FichierSortie::effacerProvisoires() noexcept
{
    for (int i = 0; i < nbPlaces; ++i)
        if (occupees[i] != 0)
            ::unlink (provisoires[i]);
}

}  // namespace velourin

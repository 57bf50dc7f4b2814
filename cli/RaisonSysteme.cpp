#include "cli/RaisonSysteme.h"
#include "look/Texte.h"

#include <cerrno>
#include <cstring>

namespace velourin
{

juce::String raisonSysteme (int numero)
{
    const char* texte = nullptr;
    switch (numero)
    {
        case ENOSPC: texte = "plus de place sur le disque"; break;
        case EDQUOT: texte = "quota de disque dépassé"; break;
        case EFBIG: texte = "fichier trop grand pour le système de fichiers"; break;
        case EACCES:
        case EPERM: texte = "permission refusée"; break;
        case EROFS: texte = "système de fichiers en lecture seule"; break;
        case EIO: texte = "erreur d'entrée-sortie"; break;
        case EPIPE: texte = "le lecteur a fermé le tube"; break;
        case ENAMETOOLONG: texte = "nom trop long"; break;
        case ENOENT: texte = "introuvable"; break;
        case ENOTDIR: texte = "un élément du chemin n'est pas un dossier"; break;
        case EISDIR: texte = "c'est un dossier"; break;
        case ELOOP: texte = "trop de liens symboliques (boucle ?)"; break;
        case ENXIO: texte = "périphérique ou tube sans lecteur"; break;
        case ETXTBSY: texte = "fichier occupé"; break;
        case EMFILE:
        case ENFILE: texte = "trop de fichiers ouverts"; break;
        case ENOMEM: texte = "mémoire insuffisante"; break;
        case EEXIST: texte = "un fichier de ce nom existe déjà"; break;
        case EXDEV: texte = "lien impossible d'un système de fichiers à un autre"; break;
        case EBUSY: texte = "fichier ou périphérique occupé"; break;
        case EMLINK: texte = "trop de liens vers le fichier"; break;
        case ENOTEMPTY: texte = "dossier non vide"; break;
        case EINVAL: texte = "argument refusé par le système"; break;
        case EBADF: texte = "descripteur de fichier fermé ou invalide"; break;
        case ESPIPE: texte = "tube ou périphérique sans positionnement"; break;
        case EAGAIN: texte = "ressource momentanément indisponible"; break;
        case EINTR: texte = "interrompu par un signal"; break;
        case ENODEV: texte = "périphérique introuvable"; break;
        case EOVERFLOW: texte = "valeur trop grande pour le système"; break;
        case EOPNOTSUPP: texte = "opération non prise en charge par le système de fichiers"; break;
        case ENOSYS: texte = "fonction non prise en charge par le système"; break;
        case ESTALE: texte = "fichier réseau périmé"; break;
        case ETIMEDOUT: texte = "délai dépassé"; break;
        case ENOTTY: texte = "opération impossible sur ce type de fichier"; break;
        case EFAULT: texte = "adresse invalide"; break;
        case ENOLCK: texte = "plus de verrou disponible"; break;
        case EUCLEAN: texte = "système de fichiers endommagé"; break;
        case ENOMEDIUM: texte = "aucun support dans le lecteur"; break;
        case EREMOTEIO: texte = "erreur d'entrée-sortie distante"; break;
        case ENOTCONN:
        case ECONNRESET:
        case ECONNABORTED:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ECONNREFUSED: texte = "connexion réseau perdue ou refusée"; break;
        default:
        {
            // Never the C library's English: the error's symbolic name, which a search finds.
            const char* nom = ::strerrorname_np (numero);
            return utf8 ("erreur système ") + (nom != nullptr ? utf8 (nom) : juce::String (numero));
        }
    }
    return utf8 (texte);
}

}  // namespace velourin

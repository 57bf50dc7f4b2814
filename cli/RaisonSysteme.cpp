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
        default: return utf8 (std::strerror (numero));
    }
    return utf8 (texte);
}

}  // namespace velourin

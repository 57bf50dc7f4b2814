/*
 * Turns an errno number into a short French phrase through a single switch, and falls back on the
 * C library's own text for the numbers it does not list.
 */
#include "cli/RaisonSysteme.h"

#include <cerrno>
#include <cstring>

namespace velourin
{

juce::String raisonSysteme (int numero)
{
    const char* texte = nullptr;
    switch (numero)
    {
        case ENOSPC:       texte = "plus de place sur le disque"; break;
        case EDQUOT:       texte = "quota de disque d\xc3\xa9pass\xc3\xa9"; break;
        case EFBIG:        texte = "fichier trop grand pour le syst\xc3\xa8me de fichiers"; break;
        case EACCES:
        // The literal is cut before the e because a hex escape takes in every hex digit that
        // follows: written whole, \xa9e would be one escape, too large for a char.
        case EPERM:        texte = "permission refus\xc3\xa9" "e"; break;
        case EROFS:        texte = "syst\xc3\xa8me de fichiers en lecture seule"; break;
        case EIO:          texte = "erreur d'entr\xc3\xa9" "e-sortie"; break;
        case EPIPE:        texte = "le lecteur a ferm\xc3\xa9 le tube"; break;
        case ENAMETOOLONG: texte = "nom trop long"; break;
        case ENOENT:       texte = "introuvable"; break;
        case ENOTDIR:      texte = "un \xc3\xa9l\xc3\xa9ment du chemin n'est pas un dossier"; break;
        case EISDIR:       texte = "c'est un dossier"; break;
        case ELOOP:        texte = "trop de liens symboliques (boucle ?)"; break;
        case ENXIO:        texte = "p\xc3\xa9riph\xc3\xa9rique ou tube sans lecteur"; break;
        case ETXTBSY:      texte = "fichier occup\xc3\xa9"; break;
        case EMFILE:
        case ENFILE:       texte = "trop de fichiers ouverts"; break;
        case ENOMEM:       texte = "m\xc3\xa9moire insuffisante"; break;
        // Copied into a String at once, since a later strerror call may reuse the buffer.
        default:           return juce::String::fromUTF8 (std::strerror (numero));
    }
    return juce::String::fromUTF8 (texte);
}

} // namespace velourin

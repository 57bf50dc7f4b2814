#include "processor/LectureEtat.h"

#include "processor/EtatProfil.h"
#include "engine/TableParametres.h"
#include "look/NombreDecimal.h"
#include "look/Texte.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <utility>

namespace lectureEtat
{

namespace
{
    const juce::Identifier typeRacine { "VELOURIN" };
    const juce::Identifier baliseParametre { "PARAM" };
    const juce::Identifier attributId { "id" };
    const juce::Identifier attributValeur { "value" };

    /** The XML parser's reason in French (it speaks English); a reason not
        known here is left out rather than shown in English. */
    juce::String raisonXml (const juce::String& anglais)
    {
        static const std::pair<const char*, const char*> traductions[] = {
            { "not enough input", "texte trop court" },
            { "malformed header", "en-tête XML mal formé" },
            { "malformed DTD", "déclaration de type mal formée" },
            { "unmatched quotes", "guillemets non refermés" },
            { "tag name missing", "nom de balise manquant" },
            { "expected '='", "«\u00a0=\u00a0» attendu après un attribut" },
            { "illegal character", "caractère interdit dans une balise" },
            { "unmatched tags", "balises qui ne se ferment pas" },
            { "unterminated CDATA", "section CDATA non refermée" },
            { "unterminated comment", "commentaire non refermé" },
            { "illegal escape sequence", "entité mal écrite" },
            { "unexpected end of input", "fin du texte inattendue" },
            { "entity without terminating semi-colon", "entité sans «\u00a0;\u00a0» final" },
            { "unknown entity", "entité inconnue" },
        };
        for (const auto& [motif, francais] : traductions)
            if (anglais.startsWith (motif))
                return utf8 (francais);
        return {};
    }

    bool commencePar (const char* texte, size_t reste, const char* motif)
    {
        const auto n = std::strlen (motif);
        return reste >= n && std::memcmp (texte, motif, n) == 0;
    }

    /** Index just past the next `motif` from `i`; `longueur` when there is none. */
    size_t apres (const char* texte, size_t longueur, size_t i, const char* motif)
    {
        const auto n = std::strlen (motif);
        for (; i + n <= longueur; ++i)
            if (std::memcmp (texte + i, motif, n) == 0)
                return i + n;
        return longueur;
    }

    /** Length of the character reference at texte[i] ('&'), 0 when it is not
        one the parser reads exactly as written: another would let it step
        over a closing quote, and read a value where this count sees markup. */
    size_t longueurEntite (const char* texte, size_t longueur, size_t i)
    {
        for (const char* nom : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (commencePar (texte + i, longueur - i, nom))
                return std::strlen (nom);

        size_t j = i + 1;
        if (j >= longueur || texte[j] != '#')
            return 0;
        const bool hexa = j + 1 < longueur && (texte[j + 1] == 'x' || texte[j + 1] == 'X');
        j += hexa ? 2 : 1;
        const size_t debut = j;
        while (j < longueur && j - debut <= 8
               && (hexa ? std::isxdigit ((unsigned char) texte[j]) != 0 : std::isdigit ((unsigned char) texte[j]) != 0))
            ++j;
        return (j > debut && j - debut <= 8 && j < longueur && texte[j] == ';') ? j + 1 - i : 0;
    }

    /** The plain value of a PARAM element, copied only when it is a number. */
    void copierParametre (const juce::XmlElement& source, juce::ValueTree& arbre)
    {
        juce::ValueTree enfant (baliseParametre);
        enfant.setProperty (attributId, source.getStringAttribute (attributId.toString()), nullptr);

        if (source.hasAttribute (attributValeur.toString()))
        {
            double valeur = 0.0;
            if (! nombreDecimal (source.getStringAttribute (attributValeur.toString()), valeur))
                return;  // not mentioned: the parameter keeps its value
            enfant.setProperty (attributValeur, valeur, nullptr);
        }
        arbre.appendChild (enfant, nullptr);
    }

    void copierProfil (const juce::XmlElement& source, juce::ValueTree& arbre)
    {
        juce::ValueTree profil (etatProfil::balise);
        for (const auto& attribut : { etatProfil::attributPas, etatProfil::attributSecondes, etatProfil::attributDsp })
            if (source.hasAttribute (attribut.toString()))
                profil.setProperty (attribut, source.getStringAttribute (attribut.toString()), nullptr);
        arbre.appendChild (profil, nullptr);
    }

    bool parametreConnu (const juce::String& id)
    {
        for (auto* connu : IDS)
            if (id == connu)
                return true;
        return false;
    }
}

int profondeur (const char* texte, size_t longueur, int limite)
{
    // What the parser recurses on: every "<" that is not a closing tag, a
    // CDATA section, or a comment or processing instruction before the root
    // opens a level
    // (counted even where the parser would stop with an error); a level
    // closes at "</" or at an empty tag's "/>". Inside a tag, quoted values
    // are skipped as the parser skips them, so "/>" in a value closes nothing.
    if (const auto* zero = static_cast<const char*> (std::memchr (texte, 0, longueur)))
        longueur = (size_t) (zero - texte);

    for (size_t i = 0; i < longueur; ++i)
        if (texte[i] == '&' && longueurEntite (texte, longueur, i) == 0)
            return -1;

    int niveau = 0, plusProfond = 0;
    size_t i = 0;
    while (i < longueur)
    {
        if (texte[i] != '<')
        {
            ++i;
            continue;
        }

        const char* ici = texte + i;
        const size_t reste = longueur - i;
        if (commencePar (ici, reste, "<![CDATA["))
            i = apres (texte, longueur, i + 9, "]]>");
        else if (commencePar (ici, reste, "<!--") && niveau == 0)
            i = apres (texte, longueur, i + 4, "-->");
        else if (commencePar (ici, reste, "<?") && niveau == 0)
            i = apres (texte, longueur, i + 2, "?>");
        else if (commencePar (ici, reste, "<!") || commencePar (ici, reste, "<?"))
            return -1;
        else if (commencePar (ici, reste, "</"))
        {
            --niveau;
            i = apres (texte, longueur, i + 2, ">");
        }
        else
        {
            plusProfond = std::max (plusProfond, ++niveau);
            if (plusProfond > limite)
                return plusProfond;

            // A "<" within a tag, quoted or not, is never written by the
            // plug-in; the parser may take it for content (after a stray
            // quote, say) where this count would skip it.
            char guillemet = 0;
            size_t j = i + 1;
            for (; j < longueur; ++j)
            {
                const char c = texte[j];
                if (c == '<')
                    return -1;
                if (guillemet != 0)
                {
                    if (c == guillemet)
                        guillemet = 0;
                }
                else if (c == '"' || c == '\'')
                    guillemet = c;
                else if (c == '>')
                {
                    if (texte[j - 1] == '/')
                        --niveau;
                    break;
                }
            }
            i = j + 1;
        }
    }
    return plusProfond;
}

Lecture lire (const void* donnees, size_t taille)
{
    Lecture lecture;
    const auto refuser = [&lecture] (const juce::String& raison) {
        lecture.erreur = raison;
        return lecture;
    };

    if (donnees == nullptr || taille < (size_t) tailleEntete + 1)
        return refuser (utf8 ("bloc trop court"));

    const auto* octets = static_cast<const uint8_t*> (donnees);
    if (juce::ByteOrder::littleEndianInt (octets) != magie)
        return refuser (utf8 ("ce n'est pas un état de plug-in"));

    const auto longueurDeclaree = (int32_t) juce::ByteOrder::littleEndianInt (octets + 4);
    if (longueurDeclaree <= 0)
        return refuser (utf8 ("longueur déclarée nulle ou négative"));

    // A declared length beyond the data is read up to the end of the data.
    const auto longueur = std::min ((size_t) longueurDeclaree, taille - (size_t) tailleEntete);
    if (longueur > (size_t) tailleMaxTexte)
        return refuser (utf8 ("plus de ") + juce::String (tailleMaxTexte / (1 << 20)) + utf8 (" Mio de texte"));

    const auto* texte = reinterpret_cast<const char*> (octets + tailleEntete);
    const auto niveaux = profondeur (texte, longueur, profondeurMax);
    if (niveaux < 0)
        return refuser (utf8 ("déclaration de type, commentaire ou instruction dans un élément, "
                              "«\u00a0<\u00a0» dans une balise ou entité inconnue"));
    if (niveaux > profondeurMax)
        return refuser (utf8 ("plus de ") + juce::String (profondeurMax) + utf8 (" niveaux d'éléments"));

    // The parser steps over a multi-byte sequence by its lead byte alone: an
    // invalid one at the end of the text would carry it past the terminator.
    if (! juce::CharPointer_UTF8::isValidString (texte, (int) longueur))
        return refuser (utf8 ("texte qui n'est pas de l'UTF-8 valide"));

    juce::XmlDocument document (utf8 (texte, (int) longueur));
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
    {
        const auto detail = raisonXml (document.getLastParseError());
        return refuser (utf8 ("XML illisible") + (detail.isNotEmpty() ? " (" + detail + ")" : juce::String()));
    }

    if (! xml->getTagName().equalsIgnoreCase (typeRacine.toString()))
        return refuser (utf8 ("racine «\u00a0") + xml->getTagName().substring (0, 40)
                        + utf8 ("\u00a0» au lieu de «\u00a0") + typeRacine.toString() + utf8 ("\u00a0»"));

    // Only what the plug-in knows goes on: the first PARAM of each known
    // parameter with its two attributes, and the first profile.
    lecture.arbre = juce::ValueTree (typeRacine);
    // As the framework does, the first PARAM of an identifier is the one,
    // even when its value is unusable.
    const juce::XmlElement* profil = nullptr;
    juce::StringArray vus;
    for (auto* enfant : xml->getChildIterator())
    {
        if (enfant->getTagName() == baliseParametre.toString())
        {
            const auto id = enfant->getStringAttribute (attributId.toString());
            if (parametreConnu (id) && ! vus.contains (id))
            {
                vus.add (id);
                copierParametre (*enfant, lecture.arbre);
            }
        }
        else if (profil == nullptr && enfant->getTagName() == etatProfil::balise.toString())
            profil = enfant;
    }

    if (profil != nullptr)
        copierProfil (*profil, lecture.arbre);

    return lecture;
}

}  // namespace lectureEtat

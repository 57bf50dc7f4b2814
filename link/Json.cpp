#include "link/Json.h"
#include "look/NombreDecimal.h"

#include <cstring>

#include <cmath>
#include <limits>

namespace kestrom::reseau
{
    juce::var objet (std::initializer_list<std::pair<const char*, juce::var>> proprietes)
    {
        auto* o = new juce::DynamicObject();
        for (const auto& [nom, valeur] : proprietes)
            o->setProperty (nom, valeur);
        return juce::var (o);
    }

    namespace
    {
        int chiffreHex (juce::juce_wchar c) noexcept
        {
            if (c >= '0' && c <= '9') return (int) (c - '0');
            if (c >= 'a' && c <= 'f') return (int) (c - 'a' + 10);
            if (c >= 'A' && c <= 'F') return (int) (c - 'A' + 10);
            return -1;
        }

        /** The code unit of a "\uXXXX" escape starting at p (at the 'u'), or -1. */
        int uniteEchappee (juce::String::CharPointerType p) noexcept
        {
            if (*p != 'u')
                return -1;
            int u = 0;
            for (int i = 0; i < 4; ++i)
            {
                ++p;
                const int h = chiffreHex (*p);
                if (h < 0)
                    return -1;
                u = u * 16 + h;
            }
            return u;
        }
    }

    juce::String enJSON (const juce::var& message)
    {
        // JUCE escapes every non-ASCII character; the link carries them as UTF-8.
        const auto texte = juce::JSON::toString (message, true);
        juce::String resultat;
        resultat.preallocateBytes (texte.getNumBytesAsUTF8());

        for (auto p = texte.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (c != '\\')
            {
                resultat += c;
                continue;
            }

            const int u = uniteEchappee (p);
            if (u >= 0x80 && ! (u >= 0xd800 && u <= 0xdfff))
            {
                resultat += (juce::juce_wchar) u;
                p += 5;
                continue;
            }

            if (u >= 0xd800 && u <= 0xdbff)
            {
                auto suite = p + 5;
                if (*suite == '\\')
                {
                    const int bas = uniteEchappee (suite + 1);
                    if (bas >= 0xdc00 && bas <= 0xdfff)
                    {
                        resultat += (juce::juce_wchar) (0x10000 + ((u - 0xd800) << 10) + (bas - 0xdc00));
                        p += 11;
                        continue;
                    }
                }
            }

            // Any other escape (quote, backslash, control character) is kept whole,
            // so an escaped backslash is never read as the start of another escape.
            resultat += c;
            if (! p.isEmpty())
                resultat += p.getAndAdvance();
        }

        return resultat;
    }

    namespace
    {
        /** True when the digits starting at `i` are an exponent ("1e+12"). */
        bool exposantA (const char* t, size_t i) noexcept
        {
            if (i > 0 && (t[i - 1] == '+' || t[i - 1] == '-'))
                --i;
            return i > 0 && (t[i - 1] == 'e' || t[i - 1] == 'E');
        }

        /** No NUL byte, a digit after every minus sign, nesting no deeper than
            profondeurMax, no integer part longer than 18 digits and no
            exponent longer than 4, outside strings: JUCE's
            parser accumulates the first in a 64-bit integer and the second in
            an int, which would overflow. */
        bool structureAcceptable (const char* t, size_t n) noexcept
        {
            // A raw NUL ends JUCE's UTF-8 check but not its parser.
            if (std::memchr (t, 0, n) != nullptr)
                return false;

            int profondeur = 0;
            int chiffres = 0;
            bool dansChaine = false;
            bool fraction = false, exposant = false;
            for (size_t i = 0; i < n; ++i)
            {
                const char c = t[i];
                if (! dansChaine && c >= '0' && c <= '9')
                {
                    if (chiffres++ == 0)
                    {
                        fraction = i > 0 && t[i - 1] == '.';
                        exposant = exposantA (t, i);
                    }
                    if ((exposant && chiffres > 4) || (chiffres > 18 && ! fraction))
                        return false;
                    continue;
                }
                chiffres = 0;

                // A minus sign not followed by a digit makes JUCE's parser
                // read whatever follows as digits: it is not JSON anyway.
                if (! dansChaine && c == '-' && (i + 1 >= n || t[i + 1] < '0' || t[i + 1] > '9'))
                    return false;

                if (dansChaine)
                {
                    if (c == '\\')
                        ++i;
                    else if (c == '"')
                        dansChaine = false;
                }
                else if (c == '"')
                    dansChaine = true;
                else if (c == '[' || c == '{')
                {
                    if (++profondeur > profondeurMax)
                        return false;
                }
                else if (c == ']' || c == '}')
                    --profondeur;
            }
            return true;
        }
    }

    juce::var lireJSON (const void* octets, size_t taille)
    {
        const auto* t = static_cast<const char*> (octets);
        if (t == nullptr || taille == 0 || taille > (size_t) std::numeric_limits<int>::max())
            return {};
        if (! juce::CharPointer_UTF8::isValidString (t, (int) taille) || ! structureAcceptable (t, taille))
            return {};

        juce::var v;
        if (juce::JSON::parse (juce::String::fromUTF8 (t, (int) taille), v).failed() || v.getDynamicObject() == nullptr)
            return {};
        return v;
    }

    bool lireNombre (const juce::var& v, double& nombre)
    {
        // A peer may write a number as text ("18"): plain decimal text only,
        // as for a request number, never the framework's lenient reading.
        if (v.isString())
            return nombreDecimal (v.toString(), nombre);
        if (! (v.isVoid() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool()))
            return false;
        nombre = (double) v;
        return std::isfinite (nombre);
    }

    bool lireEntier (const juce::var& v, int& entier)
    {
        double d = 0.0;
        if (! lireNombre (v, d) || d != std::floor (d)
            || d < (double) std::numeric_limits<int>::min() || d > (double) std::numeric_limits<int>::max())
            return false;
        entier = (int) d;
        return true;
    }
}

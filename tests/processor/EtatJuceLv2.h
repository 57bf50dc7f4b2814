#pragma once

// What the LV2 tests read in the state the plug-in saves: JUCE's text form
// of the block, and the parameters' values in it.

#include <cstdlib>
#include <map>
#include <regex>
#include <string>

namespace essai
{
    /** JUCE's text form of a block of bytes: its size, a dot, then six bits
        a character, low bits first. */
    inline std::string decoderJuce (const std::string& texte)
    {
        static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
        const auto point = texte.find ('.');
        if (point == std::string::npos)
            return {};
        std::string octets ((size_t) std::atol (texte.substr (0, point).c_str()), '\0');
        size_t bit = 0;
        for (size_t i = point + 1; i < texte.size(); ++i, bit += 6)
        {
            const auto v = alphabet.find (texte[i]);
            for (size_t b = 0; b < 6 && v != std::string::npos; ++b)
                if (((v >> b) & 1) != 0 && (bit + b) / 8 < octets.size())
                    octets[(bit + b) / 8] = (char) (octets[(bit + b) / 8] | (1 << ((bit + b) % 8)));
        }
        return octets;
    }

    /** Each parameter's value, by identifier, in a state saved as JUCE's text. */
    inline std::map<std::string, float> valeursDansEtat (const std::string& texte)
    {
        std::map<std::string, float> resultat;
        const auto document = decoderJuce (texte);
        const std::regex param ("<PARAM id=\"([a-z]+)\" value=\"([^\"]*)\"");
        for (std::sregex_iterator i (document.begin(), document.end(), param), fin; i != fin; ++i)
            resultat[(*i)[1]] = std::stof ((*i)[2]);
        return resultat;
    }
}

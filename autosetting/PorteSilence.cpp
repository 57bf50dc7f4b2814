#include "autosetting/PorteSilence.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace kestrom::autoreglage
{

int PorteSilence::longueurTroncon (double frequence) noexcept
{
    // 48000 Hz gives 512 and 44100 Hz gives 470.
    const double l = std::isfinite (frequence) ? std::round (dureeTroncon * frequence) : 1.0;
    return l >= 1.0 ? (l < 1.0e9 ? (int) l : 1000000000) : 1;
}

void PorteSilence::recommencer (int l) noexcept
{
    // A length of 0 would make every step in ajouter 0 samples long and its loop endless.
    longueur = std::max (1, l);
    cible = enCours = enAttente = 0;
    garde = false;
}

int PorteSilence::ajouter (const float* const* entrees, int nbEntrees, int n, float* const* capture, int nbCapture,
                           int capacite, int pris) noexcept
{
    if (nbEntrees < 1 || nbCapture < 1)
        return pris;

    const auto fini = [] (float x) noexcept { return std::abs (x) <= FLT_MAX; };  // false for NaN and infinities

    for (int i = 0; i < n && pris < capacite;)
    {
        // With 288000 samples of room and spans of 512, the last one is cut to 256.
        if (enCours == 0)
            cible = std::min (longueur, capacite - pris);

        const int m = std::min (n - i, cible - enCours);

        float crete = 0.0f;
        for (int c = 0; c < nbCapture; ++c)
        {
            float* vers = capture[c] + pris + enAttente;
            if (entrees == nullptr)
            {
                std::fill_n (vers, m, 0.0f);
                continue;
            }
            const float* x = entrees[std::min (c, nbEntrees - 1)] + i;
            for (int j = 0; j < m; ++j)
                vers[j] = fini (x[j]) ? x[j] : 0.0f;
        }
        if (entrees != nullptr && ! garde)
            for (int c = 0; c < nbEntrees; ++c)
                for (int j = 0; j < m; ++j)
                {
                    const float a = std::abs (entrees[c][i + j]);
                    // A NaN fails both comparisons and an infinity the second, so neither can open
                    // the gate.
                    crete = a > crete && a <= FLT_MAX ? a : crete;
                }

        garde = garde || crete >= seuil;
        if (garde)
        {
            // Counts the samples held back earlier in this span along with the current ones.
            pris += enAttente + m;
            enAttente = 0;
        }
        else
        {
            enAttente += m;
        }

        enCours += m;
        i += m;

        if (enCours == cible)
        {
            // A span that never reached the threshold is dropped: the next one writes over it.
            enCours = enAttente = 0;
            garde = false;
        }
    }

    return pris;
}

}  // namespace kestrom::autoreglage

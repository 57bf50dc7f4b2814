#pragma once

#include "engine/Cible.h"

#include <cstddef>

namespace debruiteur
{

/** The sum of bins 1 to K - 2 of a spectrum (those that stand for two bins of
    the full one), in four partial sums so that the additions do not wait for
    one another. K >= 2. */
DEBRUITEUR_EN_LIGNE double sommeCasesInterieures (const double* x, size_t K) noexcept
{
    double s[4] = { 0.0, 0.0, 0.0, 0.0 };
    size_t k = 1;
    for (; k + 4 < K; k += 4)
        for (size_t j = 0; j < 4; ++j)
            s[j] += x[k + j];
    double somme = (s[0] + s[1]) + (s[2] + s[3]);
    for (; k + 1 < K; ++k)
        somme += x[k];
    return somme;
}

}  // namespace debruiteur

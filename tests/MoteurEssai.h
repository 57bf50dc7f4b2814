#pragma once

// Runs a debruiteur::Moteur directly over test signals.

#include "engine/Moteur.h"

#include <functional>
#include <vector>

namespace essai
{
    /** Processes a mono signal in chunks (default: one hop), calling `apres`
        after each chunk with the index of the next sample. Returns the output. */
    inline std::vector<float> traiterMono (debruiteur::Moteur& m, std::vector<float> x, const debruiteur::Reglages& r,
                                           std::function<void (size_t)> apres = {}, int morceau = 0,
                                           std::vector<float>* avant = nullptr, std::vector<float>* traite = nullptr)
    {
        const int taille = morceau > 0 ? morceau : m.pas;
        if (avant != nullptr) avant->assign (x.size(), 0.0f);
        if (traite != nullptr) traite->assign (x.size(), 0.0f);

        for (size_t debut = 0; debut < x.size(); debut += (size_t) taille)
        {
            const int n = (int) std::min<size_t> ((size_t) taille, x.size() - debut);
            float* canaux[1] = { x.data() + debut };
            m.traiter (canaux, 1, n, r, avant != nullptr ? avant->data() + debut : nullptr,
                       traite != nullptr ? traite->data() + debut : nullptr);
            if (apres)
                apres (debut + (size_t) n);
        }
        return x;
    }

    /** The estimate's level as the engine's noise meter would report it, dB. */
    inline double niveauEstimationDb (const debruiteur::Moteur& m)
    {
        const auto K = (size_t) m.nbCases;
        double B = 0.0;
        for (size_t k = 0; k < K; ++k)
            B += ((k == 0 || k == K - 1) ? 1.0 : 2.0) * m.bruitEstime[k];
        B /= (double) m.tailleFft * m.energieFenetre;
        return B > 1e-30 ? 10.0 * std::log10 (B) : -300.0;
    }

    inline debruiteur::Reglages reglagesTransparents()
    {
        debruiteur::Reglages r;
        r.reduction = 0.0f;
        return r;
    }
}

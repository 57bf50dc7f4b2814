#pragma once

// Runs a debruiteur::Moteur directly over test signals.

#include "engine/Moteur.h"

#include <functional>
#include <vector>

namespace debruiteur
{
    /** White-box access to the engine's stages, for the engine's own tests. */
    struct InspectionMoteur
    {
        static const Decoupage& decoupage (const Moteur& m) { return m.decoupage; }
        /** The minimum-statistics tracker's state that the tests read, and
            the frame count they set to keep it from starting. */
        struct EtatSuivi
        {
            std::vector<double>& bruitEstime;
            bool& nonInitialise;
            bool& demarrage;
            int32_t& tramesAIgnorer;
            const double& alphaLent;
            const double& betaRapide;
            const double& montee;
            const double& monteeDemarrage;
            bool pret() const noexcept { return ! nonInitialise; }
        };
        static EtatSuivi suivi (Moteur& m)
        {
            auto& s = m.suiviBruit;
            return { s.bruitEstime, s.nonInitialise, s.demarrage, s.tramesAIgnorer,
                     s.alphaLent, s.betaRapide, s.montee, s.monteeDemarrage };
        }
        static SuiviRapide& suiviRapide (Moteur& m) { return m.suiviRapide; }
        static const std::vector<double>& bruitSuivi (const Moteur& m) { return m.bruitSuiviActif(); }
        static const RegleGain& gains (const Moteur& m) { return m.gains; }
        static const Ronflement& ronflement (const Moteur& m) { return m.ronflement; }
        static const EtageSortie& sortie (const Moteur& m) { return m.etageSortie; }
        static const Apprentissage& apprentissage (const Moteur& m) { return m.apprentissage; }
        static uint32_t requetes (const Moteur& m) { return m.requetes.load(); }
        static int position (const Moteur& m) { return m.position; }
        static int nbCanaux (const Moteur& m) { return m.nbCanaux; }
        static bool rampeEnCours (const Moteur& m) { return m.rampeEnCours; }
        static int comptePublication (const Moteur& m) { return m.comptePublication; }
        static const std::vector<double>& bruitCourant (const Moteur& m) { return m.bruitCourant; }
        /** A channel's last N samples, oldest first, as the next frame
            windows them (the analysis ring, or the dry delay line standing
            for it), and as the dry delay line holds them. */
        static std::vector<float> anneauAnalyse (const Moteur& m, int c)
        {
            const bool enRetard = (m.entreesEnRetard >> c) & 1u;
            return chronologique (m, enRetard ? m.directs[(size_t) c] : m.entrees[(size_t) c]);
        }
        static std::vector<float> anneauDirect (const Moteur& m, int c) { return chronologique (m, m.directs[(size_t) c]); }
        static std::vector<float> chronologique (const Moteur& m, const std::vector<float>& anneau)
        {
            std::vector<float> x (anneau.begin() + m.position, anneau.end());
            x.insert (x.end(), anneau.begin(), anneau.begin() + m.position);
            return x;
        }
        static constexpr uint32_t requeteAmorce = Moteur::requeteAmorce;
        static constexpr uint32_t requeteRestauration = Moteur::requeteRestauration;
        static constexpr uint32_t requeteOubli = Moteur::requeteOubli;
    };
}

namespace essai
{
    using Inspection = debruiteur::InspectionMoteur;
    inline const debruiteur::Decoupage& decoupage (const debruiteur::Moteur& m) { return Inspection::decoupage (m); }
    inline debruiteur::InspectionMoteur::EtatSuivi suivi (debruiteur::Moteur& m) { return Inspection::suivi (m); }
    inline const debruiteur::RegleGain& gains (const debruiteur::Moteur& m) { return Inspection::gains (m); }
    inline const debruiteur::Ronflement& ronflement (const debruiteur::Moteur& m) { return Inspection::ronflement (m); }
    inline const debruiteur::EtageSortie& sortie (const debruiteur::Moteur& m) { return Inspection::sortie (m); }
    /** What the tests look at in the Learn stage. */
    struct EtatApprentissage
    {
        bool apprisActif;  ///< a learned noise is in use
    };
    inline EtatApprentissage apprentissage (const debruiteur::Moteur& m) { return { Inspection::apprentissage (m).actif() }; }
    inline uint32_t requetes (const debruiteur::Moteur& m) { return Inspection::requetes (m); }

    /** Processes a mono signal in chunks (default: one hop), calling `apres`
        after each chunk with the index of the next sample. Returns the output. */
    inline std::vector<float> traiterMono (debruiteur::Moteur& m, std::vector<float> x, const debruiteur::Reglages& r,
                                           std::function<void (size_t)> apres = {}, int morceau = 0,
                                           std::vector<float>* avant = nullptr, std::vector<float>* traite = nullptr)
    {
        // A morceau of zero or less means one hop, 384 samples at 48 kHz.
        const int taille = morceau > 0 ? morceau : m.getDecoupage().pas;
        // Sized to the whole signal up front, because the loop passes the engine a pointer at
        // offset debut into these buffers.
        if (avant != nullptr) avant->assign (x.size(), 0.0f);
        if (traite != nullptr) traite->assign (x.size(), 0.0f);

        for (size_t debut = 0; debut < x.size(); debut += (size_t) taille)
        {
            // The last chunk may be short: 1000 samples in hops of 384 go through as 384, 384 and
            // 232.
            const int n = (int) std::min<size_t> ((size_t) taille, x.size() - debut);
            float* canaux[1] = { x.data() + debut };
            m.traiter (canaux, 1, n, r, avant != nullptr ? avant->data() + debut : nullptr,
                       traite != nullptr ? traite->data() + debut : nullptr);
            // Runs between two engine calls. As r is a reference, a callback that changes the
            // caller's own settings object affects the following chunk.
            if (apres)
                apres (debut + (size_t) n);
        }
        return x;
    }

    /** The estimate's level as the engine's noise meter would report it, dB. */
    inline double niveauEstimationDb (debruiteur::Moteur& m)
    {
        const auto& d = m.getDecoupage();
        const auto K = (size_t) d.nbCases;
        double B = 0.0;
        for (size_t k = 0; k < K; ++k)
            B += ((k == 0 || k == K - 1) ? 1.0 : 2.0) * Inspection::bruitSuivi (m)[k];
        B /= (double) d.tailleFft * d.energieFenetre;
        return B > 1e-30 ? 10.0 * std::log10 (B) : debruiteur::puissanceNulleDb;
    }

    inline debruiteur::Reglages reglagesTransparents()
    {
        // The other settings keep their defaults; only the reduction is taken away.
        debruiteur::Reglages r;
        r.reduction = 0.0f;
        return r;
    }
}

// What the denoiser does to a voice in noise, one benchmark per case, setting
// and noise tracker, run once; its counters are the figures of
// tests/MesureQualite.h (dB; `musical` a log ratio). The noise is steady
// (three colours, and under hum), swings by +-10 dB (slowly and faster),
// steps up 10 dB and back, or rises 10 dB for a few hops in the pauses
// (ouverture: how far the gain opens then); or it is mains hum alone, with
// the notches off, or the babble of other talkers. For the step, a run on
// the noise alone also gives the time the gains take to reach the Reduction
// again (reprise_s). Each case runs with each tracker, causal and with
// hindsight; each steady case also with its noise known (bruit-connu: learned
// from the noise alone, tracking off), which bounds what a tracker can give
// this gain rule there.

#include "tests/MesureQualite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace
{
    using namespace qualite;

    // The step on the noise alone: a settled floor, 10 dB more from debutHaut
    // to finHaut, then the floor again.
    constexpr double niveauMarcheDb = -40.0;
    constexpr double debutHaut = 6.0, finHaut = 14.0, dureeMarche = 16.0;  // s
    constexpr double fenetreReprise = 0.1;                                 // s, the attenuation is read over windows this long
    constexpr size_t nbTenue = 5;                                          // windows from there whose median must be back too
    constexpr double ecartReprise = 1.0;                                   // dB under the settled attenuation that counts as reached

    /** Seconds after the step up until the attenuation of the noise is back
        within ecartReprise of what it was on the settled floor before, and
        mostly stays there; the whole high stretch when never. */
    double repriseApresMarche (const Reglage& reglage)
    {
        const auto longueur = (size_t) (dureeMarche * frequence);
        auto bruit = banc::bruit (banc::Couleur::rose, longueur, frequence, 21u);
        for (size_t i = 0; i < longueur; ++i)
        {
            const double t = (double) i / frequence;
            bruit[i] = (float) (bruit[i] * std::pow (10.0, (niveauMarcheDb + (t >= debutHaut && t < finHaut ? 10.0 : 0.0)) / 20.0));
        }

        juce::AudioBuffer<float> entree (1, (int) longueur);
        entree.copyFrom (0, 0, bruit.data(), (int) longueur);

        const auto sortie = traiterAvec (reglage, entree);
        if (! sortie)
            return -1.0;
        const std::vector<float> y (sortie->getReadPointer (0), sortie->getReadPointer (0) + longueur);

        const auto fenetre = (size_t) (fenetreReprise * frequence);
        const auto attenuation = [&] (size_t debut) {
            return banc::versDb (banc::moyenneCarree (bruit, debut, debut + fenetre))
                   - banc::versDb (banc::moyenneCarree (y, debut, debut + fenetre));
        };
        const auto montee = (size_t) (debutHaut * frequence);
        const double reference = banc::versDb (banc::moyenneCarree (bruit, montee - (size_t) frequence, montee))
                                 - banc::versDb (banc::moyenneCarree (y, montee - (size_t) frequence, montee));

        // The first window back at the settled attenuation, provided the
        // next ones mostly are too: a burst of the noise itself (the gains
        // take it for voice) may still pass now and then.
        const auto fin = (size_t) (finHaut * frequence);
        const auto seuil = reference - ecartReprise;
        for (size_t debut = montee; debut + nbTenue * fenetre <= fin; debut += fenetre)
        {
            std::array<double, nbTenue> suivantes {};
            for (size_t i = 0; i < nbTenue; ++i)
                suivantes[i] = attenuation (debut + i * fenetre);
            const bool atteinte = suivantes[0] >= seuil;
            std::nth_element (suivantes.begin(), suivantes.begin() + nbTenue / 2, suivantes.end());
            if (atteinte && suivantes[nbTenue / 2] >= seuil)
                return (double) (debut - montee) / frequence;
        }
        return finHaut - debutHaut;
    }

    constexpr double dureeBruitSeul = 5.0;  // s of the noise alone the known-noise rows learn from

    /** The case processed with its noise known: learned from the noise alone
        played first, tracking off, so that the gain rule is fed the noise's
        own spectrum. On a steady noise, the best any tracker can give it. */
    std::optional<juce::AudioBuffer<float>> traiterBruitConnu (const Cas& cas, const Reglage& reglage,
                                                               const juce::AudioBuffer<float>& entree)
    {
        const auto bruit = bruitDe (cas);
        const auto avant = (int) (dureeBruitSeul * frequence), longueur = entree.getNumSamples();
        juce::AudioBuffer<float> precede (1, avant + longueur);
        precede.copyFrom (0, 0, bruit.data(), avant);
        precede.copyFrom (0, avant, entree, 0, 0, longueur);

        DebruiteurProcessor p;
        p.choisirRecul (reglage.recul);
        velourin::HoteHorsLigne hote (p);
        bool pret = hote.preparer (1, frequence, 512) && hote.regler (IDS[iAdaptatif], 0.0f);
        for (const auto& [id, valeur] : reglage.parametres)
            pret = pret && hote.regler (id, valeur);
        if (cas.avecRonflement)
            pret = pret && hote.regler (IDS[iRonflement], 1.0f) && hote.regler (IDS[iHarmoniques], (float) harmoniquesRonflement);
        if (! pret)
            return std::nullopt;
        velourin::HoteHorsLigne::Deroulement d;
        d.apprendre = std::make_pair (0.0, dureeBruitSeul);
        const auto sortie = hote.traiter (precede, d);
        juce::AudioBuffer<float> traite (1, longueur);
        traite.copyFrom (0, 0, sortie, 0, avant, longueur);
        return traite;
    }

    void mesurerCas (benchmark::State& state, const Cas& cas, const Reglage& reglage, bool bruitConnu)
    {
        const auto entree = entreeDe (cas);
        std::optional<juce::AudioBuffer<float>> traite;
        for (auto _ : state)
            traite = bruitConnu ? traiterBruitConnu (cas, reglage, entree) : traiter (cas, reglage, entree);

        if (! traite)
        {
            state.SkipWithError ("processeur non prepare");
            return;
        }

        const auto f = mesurer (cas, entree, *traite);
        state.counters["baisse_bruit"] = f.baisseBruit;
        state.counters["voix"] = f.voix;
        state.counters["voix_coherente"] = f.voixCoherente;
        state.counters["gain_rsb"] = f.gainRsb;
        state.counters["gain_rsbseg"] = f.gainRsbSeg;
        state.counters["musical"] = f.musical;
        state.counters["attaque"] = f.attaque;
        if (f.ouverture)
        {
            state.counters["ouverture"] = *f.ouverture;
            state.counters["ouverture_apres"] = *f.ouvertureApres;
        }
        if (cas.variation == Variation::marche)
            state.counters["reprise_s"] = repriseApresMarche (reglage);
        if (f.ronflement)
            state.counters["ronflement"] = *f.ronflement;
    }

    //==============================================================================
    [[maybe_unused]] const bool enregistres = [] {
        std::vector<Cas> cas;
        const std::pair<banc::Couleur, const char*> couleurs[] = {
            { banc::Couleur::blanc, "blanc" }, { banc::Couleur::rose, "rose" }, { banc::Couleur::grave, "grave" }
        };
        for (const auto& [couleur, nom] : couleurs)
            for (const double rsb : { 0.0, 10.0, 20.0 })
                cas.push_back ({ std::string (nom) + "/" + std::to_string ((int) rsb) + "dB", couleur, rsb, false });

        // Noises the trackers see differently: mains hum alone (the notches
        // off, so that the tracker takes it), and other talkers.
        for (const double fondamentale : { 50.0, 60.0 })
            for (const double rsb : { 0.0, 10.0 })
                cas.push_back ({ "ronflement-seul" + std::to_string ((int) fondamentale) + "/" + std::to_string ((int) rsb) + "dB",
                                 banc::Couleur::blanc, rsb, false, Variation::stable, Source::ronflementSeul, fondamentale });
        for (const double rsb : { 0.0, 10.0 })
            cas.push_back ({ "brouhaha/" + std::to_string ((int) rsb) + "dB", banc::Couleur::blanc, rsb, false, Variation::stable,
                             Source::brouhaha });

        // A noise whose level moves; each has its own extra counters, so last.
        for (const double rsb : { 0.0, 10.0 })
        {
            const auto suffixe = "/" + std::to_string ((int) rsb) + "dB";
            cas.push_back ({ "balancement-lent/rose" + suffixe, banc::Couleur::rose, rsb, false, Variation::balancementLent });
            cas.push_back ({ "balancement-rapide/rose" + suffixe, banc::Couleur::rose, rsb, false, Variation::balancementRapide });
        }
        cas.push_back ({ "balancement-lent/blanc/10dB", banc::Couleur::blanc, 10.0, false, Variation::balancementLent });
        cas.push_back ({ "marche/rose/10dB", banc::Couleur::rose, 10.0, false, Variation::marche });
        cas.push_back ({ "bouffees/rose/10dB", banc::Couleur::rose, 10.0, false, Variation::bouffees });
        cas.push_back ({ "ronflement50/blanc/20dB", banc::Couleur::blanc, rsbRonflementDb, true });

        // Each tracker causal, as live, and with the command line's hindsight.
        const std::tuple<debruiteur::MethodeSuivi, bool, const char*> suivis[] = {
            { debruiteur::MethodeSuivi::minimums, false, "minimums" },
            { debruiteur::MethodeSuivi::rapide, false, "rapide" },
            { debruiteur::MethodeSuivi::minimums, true, "minimums-recul" },
            { debruiteur::MethodeSuivi::rapide, true, "rapide-recul" },
        };

        for (const auto& c : cas)
            for (const auto& r : reglagesTestes)
                for (const auto& [methode, recul, nomSuivi] : suivis)
                {
                    auto reglage = r;
                    reglage.suivi = methode;
                    reglage.recul = recul;
                    benchmark::RegisterBenchmark (("Qualite/" + c.nom + "/" + r.nom + "/" + nomSuivi).c_str(),
                                                  [c, reglage] (benchmark::State& s) { mesurerCas (s, c, reglage, false); })
                        ->Iterations (1)
                        ->Unit (benchmark::kMillisecond);
                }

        // The gain rule fed the noise itself, causal and with hindsight: where
        // the noise holds still, the limit of any tracker.
        for (const auto& c : cas)
            if (c.variation == Variation::stable)
                for (const auto& r : reglagesTestes)
                    for (const bool recul : { false, true })
                    {
                        auto reglage = r;
                        reglage.recul = recul;
                        benchmark::RegisterBenchmark (("Qualite/" + c.nom + "/" + r.nom + (recul ? "/bruit-connu-recul" : "/bruit-connu")).c_str(),
                                                      [c, reglage] (benchmark::State& s) { mesurerCas (s, c, reglage, true); })
                            ->Iterations (1)
                            ->Unit (benchmark::kMillisecond);
                    }
        return true;
    }();
}

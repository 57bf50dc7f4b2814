// What the denoiser does to a voice in noise, one benchmark per case, run
// once; its counters are the figures of tests/MesureQualite.h (dB).

#include "tests/MesureQualite.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace qualite;

    void mesurerCas (benchmark::State& state, const Cas& cas, const Reglage& reglage)
    {
        const auto entree = entreeDe (cas);
        std::optional<juce::AudioBuffer<float>> traite;
        for (auto _ : state)
            traite = traiter (cas, reglage, entree);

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
        if (f.ronflement)
            state.counters["ronflement"] = *f.ronflement;
    }

    //==============================================================================
    [[maybe_unused]] const bool enregistres = []
    {
        std::vector<Cas> cas;
        const std::pair<banc::Couleur, const char*> couleurs[] = {
            { banc::Couleur::blanc, "blanc" }, { banc::Couleur::rose, "rose" }, { banc::Couleur::grave, "grave" }
        };
        for (const auto& [couleur, nom] : couleurs)
            for (const double rsb : { 0.0, 10.0, 20.0 })
                cas.push_back ({ std::string (nom) + "/" + std::to_string ((int) rsb) + "dB", couleur, rsb, false });
        // Last: its extra counter makes the console print a new header.
        cas.push_back ({ "ronflement50/blanc/20dB", banc::Couleur::blanc, rsbRonflementDb, true });

        for (const auto& c : cas)
            for (const auto& r : reglagesTestes)
                benchmark::RegisterBenchmark (("Qualite/" + c.nom + "/" + r.nom).c_str(),
                                              [c, &r] (benchmark::State& s) { mesurerCas (s, c, r); })
                    ->Iterations (1)
                    ->Unit (benchmark::kMillisecond);
        return true;
    }();
}

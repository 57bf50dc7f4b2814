// What the user waits for after clicking Auto: the analysis of a six-second
// stereo excerpt at 48 kHz and the settings derived from it (with its checks).

#include "analysis/Proposition.h"
#include "tests/SignalVoix.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::AudioBuffer<float> extraitAuto()
    {
        constexpr double F = banc::SignalVoix::frequence;
        constexpr size_t longueur = (size_t) (6 * F);
        constexpr double bruitDb = -45.0, ronflementDb = -40.0;

        const banc::SignalVoix voix (3);
        const auto bruitG = banc::bruit (banc::Couleur::rose, longueur, F, 7);
        const auto bruitD = banc::bruit (banc::Couleur::rose, longueur, F, 8);
        const auto hum = banc::ronflement (longueur, F, 50.0, 4, ronflementDb);
        const double echelle = std::pow (10.0, bruitDb / 20.0);

        juce::AudioBuffer<float> b (2, (int) longueur);
        for (size_t i = 0; i < longueur; ++i)
        {
            b.setSample (0, (int) i, voix.voix()[i] + (float) (echelle * bruitG[i]) + hum[i]);
            b.setSample (1, (int) i, voix.voix()[i] + (float) (echelle * bruitD[i]) + hum[i]);
        }
        return b;
    }

    void analyseAuto (benchmark::State& etat)
    {
        const auto extrait = extraitAuto();
        constexpr double F = banc::SignalVoix::frequence;
        kestrom::autoreglage::Resultat r;

        for (auto _ : etat)
        {
            const auto a = debruiteur::analyser (extrait, F, nullptr);
            debruiteur::Profil trouve;
            r = debruiteur::resultatDe (a, extrait, F, &trouve, 24.0);
            benchmark::DoNotOptimize (r);
        }

        etat.counters["reduction"] = r.reglages.empty() ? 0.0 : r.reglages.front().second;
        etat.SetLabel (r.reussi() ? r.message.toStdString() : r.erreur.toStdString());
    }

    void analyseSeule (benchmark::State& etat)
    {
        const auto extrait = extraitAuto();
        for (auto _ : etat)
            benchmark::DoNotOptimize (debruiteur::analyser (extrait, banc::SignalVoix::frequence, nullptr));
    }
}

BENCHMARK (analyseAuto)->Name ("Auto/analyser+resultatDe/6s-stereo-48k")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (analyseSeule)->Name ("Auto/analyser/6s-stereo-48k")->Unit (benchmark::kMillisecond)->Iterations (3);

// Entry point of the benchmarks. Things the stock main of Google Benchmark
// does not do: start JUCE's message machinery (the processor's parameters need
// it, as in a host), print the ratio of our FFT to FFTW once both ran, and
// print every measured figure beside the previous version's (ChiffresPrecedents.h).

#include "bench/ChiffresPrecedents.h"
#include "bench/NomsBancs.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    /** Passes everything to the reporter chosen by --benchmark_format and keeps
        the CPU time per iteration of the runs the final summary needs. */
    class RapporteurAvecRatio : public benchmark::BenchmarkReporter
    {
    public:
        RapporteurAvecRatio() : affichage (benchmark::CreateDefaultDisplayReporter()) {}

        bool ReportContext (const Context& contexte) override { return affichage->ReportContext (contexte); }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Iteration && ! run.error_occurred && run.iterations > 0)
                {
                    tempsCpuNs[run.benchmark_name()] = run.cpu_accumulated_time * 1e9 / (double) run.iterations;
                    for (const auto& [nom, compteur] : run.counters)
                        compteurs[run.benchmark_name() + "|" + nom] = compteur.value;
                }
            affichage->ReportRuns (runs);
        }

        void Finalize() override
        {
            affichage->Finalize();

            // Only the console format is free text; JSON or CSV on stdout must stay parseable.
            const bool console = dynamic_cast<benchmark::ConsoleReporter*> (affichage.get()) != nullptr;
            auto& flux = console ? affichage->GetOutputStream() : affichage->GetErrorStream();

            afficherPrecedents (flux);

            const auto minimums = tempsCpuNs.find (banc::nomMoteurDefauts);
            const auto rapide = tempsCpuNs.find (banc::nomMoteurRapide);
            if (minimums != tempsCpuNs.end() && rapide != tempsCpuNs.end())
                flux << std::fixed << std::setprecision (2) << "\nMoteur par trame, suivi rapide / minimums = "
                     << rapide->second / minimums->second << "\n";

            const auto ours = tempsCpuNs.find (banc::nomFftVelourin);
            const auto ref = tempsCpuNs.find (banc::nomFftFftw);
            if (ours == tempsCpuNs.end() || ref == tempsCpuNs.end())
                return;

            flux << std::fixed << std::setprecision (1) << "\nFFT 2048 avant+arri\u00e8re : FFTReelle " << ours->second
                 << " ns, FFTW " << ref->second << " ns, rapport FFTReelle/FFTW = " << std::setprecision (2)
                 << ours->second / ref->second << "\n";
        }

    private:
        /** The figures of this run that have a previous one, side by side; the
            gain is > 1 when this run is better (faster, or more real time). */
        void afficherPrecedents (std::ostream& flux) const
        {
            bool titre = false;
            for (const auto& p : banc::chiffresPrecedents)
            {
                const std::string nom (p.nom);
                double mesure = 0.0;
                if (*p.compteur == '\0')
                {
                    const auto t = tempsCpuNs.find (nom);
                    if (t == tempsCpuNs.end())
                        continue;
                    mesure = t->second;
                }
                else
                {
                    const auto c = compteurs.find (nom + "|" + p.compteur);
                    if (c == compteurs.end())
                        continue;
                    mesure = c->second;
                }
                if (! (mesure > 0.0))
                    continue;

                if (! titre)
                {
                    // setw counts bytes and an accented letter is two: 18 for the 16-character column.
                    flux << "\nAvant/apr\u00e8s (chiffres pr\u00e9c\u00e9dents : bench/ChiffresPrecedents.h)\n"
                         << std::left << std::setw (54) << "banc" << std::right << std::setw (16) << "mesure"
                         << std::setw (18) << "pr\u00e9c\u00e9dent" << std::setw (8) << "gain"
                         << "\n";
                    titre = true;
                }

                const bool temps = *p.compteur == '\0';
                const bool longs = p.valeur >= 1e6;  // times in ms from a millisecond on, else in us
                const double echelle = temps ? (longs ? 1e-6 : 1e-3) : 1.0;
                const char* unite = temps ? (longs ? " ms" : " us") : " x";
                flux << std::left << std::setw (54) << nom << std::right << std::fixed << std::setprecision (1)
                     << std::setw (13) << mesure * echelle << unite << std::setw (13) << p.valeur * echelle << unite
                     << std::setprecision (2) << std::setw (8) << (p.plusGrandMeilleur ? mesure / p.valeur : p.valeur / mesure)
                     << "\n";
            }
        }

        std::unique_ptr<benchmark::BenchmarkReporter> affichage;
        std::map<std::string, double> tempsCpuNs;
        std::map<std::string, double> compteurs;  ///< "benchmark|counter" -> value
    };
}

int main (int argc, char** argv)
{
    // Counters in columns by default (the quality runs are a table); a
    // --benchmark_counters_tabular given on the command line comes later and wins.
    std::vector<char*> arguments (argv, argv + argc);
    char tabulaire[] = "--benchmark_counters_tabular=true";
    arguments.insert (arguments.begin() + 1, tabulaire);
    int nbArguments = (int) arguments.size();

    benchmark::Initialize (&nbArguments, arguments.data());
    if (benchmark::ReportUnrecognizedArguments (nbArguments, arguments.data()))
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    RapporteurAvecRatio rapporteur;
    benchmark::RunSpecifiedBenchmarks (&rapporteur);
    benchmark::Shutdown();
    return 0;
}

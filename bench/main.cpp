// Entry point of the benchmarks. Two things the stock main of Google Benchmark
// does not do: start JUCE's message machinery (the processor's parameters need
// it, as in a host), and print the ratio of our FFT to FFTW once both ran.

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
                    tempsCpuNs[run.benchmark_name()] = run.cpu_accumulated_time * 1e9 / (double) run.iterations;
            affichage->ReportRuns (runs);
        }

        void Finalize() override
        {
            affichage->Finalize();

            const auto ours = tempsCpuNs.find (banc::nomFftVelourin);
            const auto ref = tempsCpuNs.find (banc::nomFftFftw);
            if (ours == tempsCpuNs.end() || ref == tempsCpuNs.end())
                return;

            // Only the console format is free text; JSON or CSV on stdout must stay parseable.
            const bool console = dynamic_cast<benchmark::ConsoleReporter*> (affichage.get()) != nullptr;
            auto& flux = console ? affichage->GetOutputStream() : affichage->GetErrorStream();
            flux << std::fixed << std::setprecision (1) << "\nFFT 2048 avant+arriere : FFTReelle " << ours->second
                 << " ns, FFTW " << ref->second << " ns, rapport FFTReelle/FFTW = " << std::setprecision (2)
                 << ours->second / ref->second << "\n";
        }

    private:
        std::unique_ptr<benchmark::BenchmarkReporter> affichage;
        std::map<std::string, double> tempsCpuNs;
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

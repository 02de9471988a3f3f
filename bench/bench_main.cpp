// The benchmark program's main: Google Benchmark's console output, and after
// it the particle step's figure, which is a ratio of two benchmarks of one
// run: BM_ParticlesUpdate's time over BM_ParticlesWriteBound's, and the
// step's nanoseconds per particle. With repetitions, the medians are used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kWantedRatio = 2.0;

// The console reporter, keeping the real time per iteration and the
// particles per second of the runs it shows.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.function_name;
            const auto rate = run.counters.find("items_per_second");
            const Sample sample{run.GetAdjustedRealTime(), rate == run.counters.end() ? 0.0 : rate->second.value};
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median") medians_[name] = sample;
            } else {
                samples_[name].push_back(sample);
            }
        }
    }

    void PrintParticleFigure() const {
        Sample update, bound;
        if (!Find("BM_ParticlesUpdate", update) || !Find("BM_ParticlesWriteBound", bound) || bound.time <= 0.0) return;
        const double ratio = update.time / bound.time;
        std::printf("\nParticle step: %.2f ns per particle, %.2f times the write-bound loop (at most %.1f wanted): %s\n",
                    update.rate > 0.0 ? 1e9 / update.rate : 0.0, ratio, kWantedRatio,
                    ratio <= kWantedRatio ? "met" : "NOT met");
    }

private:
    struct Sample {
        double time = 0.0;  // per iteration, in the benchmark's unit
        double rate = 0.0;  // items per second
    };

    // The median of a benchmark's runs, or the one run there was.
    bool Find(const std::string& name, Sample& out) const {
        if (const auto median = medians_.find(name); median != medians_.end()) {
            out = median->second;
            return true;
        }
        const auto found = samples_.find(name);
        if (found == samples_.end() || found->second.empty()) return false;
        std::vector<Sample> runs = found->second;
        std::sort(runs.begin(), runs.end(), [](const Sample& a, const Sample& b) { return a.time < b.time; });
        out = runs[runs.size() / 2];
        return true;
    }

    std::map<std::string, Sample> medians_;
    std::map<std::string, std::vector<Sample>> samples_;
};

}  // namespace

int main(int argc, char** argv) {
    // Another output format than the console's is left to the library, and
    // then the figure is not printed.
    bool console = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--benchmark_format=", 0) == 0) console = argument == "--benchmark_format=console";
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (console) {
        FigureReporter reporter(isatty(fileno(stdout)) ? FigureReporter::OO_Color : FigureReporter::OO_None);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.PrintParticleFigure();
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}

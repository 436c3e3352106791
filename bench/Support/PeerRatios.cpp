// The main of every benchmark program: pinned to its measuring core, the console table, then the
// ratio table of the comparisons registered with PeerRuns, with the machine's load at the start and
// at the end.
#include "PeerRatios.h"

#include "CorePinning.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace PeerBench
{
// The contender's name carries kBaselinePrefix, and PrintRatios tells a baseline from a peer by
// that prefix alone.
benchmark::internal::Benchmark* BaselineRuns(const std::string& comparison, const std::string& baseline,
                                             void (*fn)(benchmark::State&))
{
    return PeerRuns(comparison, std::string(kBaselinePrefix) + baseline, fn);
}

benchmark::internal::Benchmark* PeerRuns(const std::string& comparison, const std::string& contender,
                                         void (*fn)(benchmark::State&))
{
    // ReportRuns splits this name at its last slash: the part before it is the comparison, the
    // part after it the contender. A slash inside the comparison is kept, but one inside the
    // contender would move the split.
    return benchmark::RegisterBenchmark((comparison + "/" + contender).c_str(), fn)->Repetitions(kRepetitions);
}

namespace
{
// One contender's values in one comparison. costCounter names its "ns_per_" counter and stays
// empty when the contender reported none, and PrintRatios then skips it as ours.
struct Samples
{
    std::string costCounter;
    std::map<std::string, std::vector<double>> counters; // every counter, one value per repetition
};

// The vector is taken by value because sorting it reorders it. {3, 1, 2} gives 2, and {4, 1, 3, 2}
// gives 0.5 * (2 + 3) = 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// "median (minimum-maximum)" of the values.
std::string Spread(const std::vector<double>& values, const char* format)
{
    // With format "%.3f" the pattern becomes "%.3f (%.3f-%.3f)", so values {1, 2, 4} print as
    // "2.000 (1.000-4.000)". snprintf cuts anything longer than 95 characters.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[96];
    const std::string pattern = std::string(format) + " (" + format + "-" + format + ")";
    std::snprintf(text, sizeof(text), pattern.c_str(), Median(values), *low, *high);
    return text;
}

// The ratios ours / other of the repetitions taken in the same order (the n-th of ours with the
// n-th of the other: the random interleaving spreads both over the whole run alike).
std::vector<double> PairedRatios(const std::vector<double>& ours, const std::vector<double>& other)
{
    // Pairs stop at the shorter list, and pairs whose other value is not positive are dropped.
    // Ours {10, 12} against other {20, 0, 30} gives just {0.5}.
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < other.size(); ++i)
        if (other[i] > 0.0)
            ratios.push_back(ours[i] / other[i]);
    return ratios;
}

// The load averages over 1, 5 and 15 minutes, as the system reports them.
std::string LoadAverage()
{
    // The first three fields of /proc/loadavg are read, and "unknown" is returned when the file
    // cannot be opened or parsed.
    std::ifstream file("/proc/loadavg");
    double one = 0.0, five = 0.0, fifteen = 0.0;
    if (!(file >> one >> five >> fifteen))
        return "unknown";
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // The console table prints first. Then only the repetitions themselves are kept, not the
    // aggregate rows or errored runs, and only when their name has a slash to split.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name;
            const size_t slash = name.rfind('/');
            if (slash == std::string::npos)
                continue;
            for (const auto& [counter, value] : run.counters)
            {
                // Three kinds of counters are kept: names starting with "ns_per_", names ending in
                // "_ns" (a bare "_ns" is ignored), and names ending in "_per_core". All others are
                // left to the console table.
                if (counter.rfind("ns_per_", 0) != 0 && !(counter.size() > 3 && counter.ends_with("_ns")) &&
                    !counter.ends_with("_per_core"))
                    continue;
                Samples& samples = m_results[name.substr(0, slash)][name.substr(slash + 1)];
                // If a run reports several "ns_per_" counters, the last one iterated becomes the
                // cost.
                if (counter.rfind("ns_per_", 0) == 0)
                    samples.costCounter = counter;
                samples.counters[counter].push_back(value.value);
            }
        }
    }

    // Nothing is printed when no run was kept.
    void PrintRatios(const std::string& loadAtStart) const
    {
        if (m_results.empty())
            return;
        std::printf("\nAgainst peers and baselines (each figure the median of the repetitions, with their minimum "
                    "and maximum; ratio = ours / other, per repetition, below 1 is faster). A peer does the same "
                    "work; a baseline does other work, so its ratio shows what the work costs and is no "
                    "speed-up.\n");
        const int core = MeasuringCore();
        std::printf("Measured on core %s; load average (1, 5, 15 min) %s at the start, %s at the end.\n",
                    core >= 0 ? std::to_string(core).c_str() : "(not pinned)", loadAtStart.c_str(),
                    LoadAverage().c_str());
        for (const auto& [comparison, contenders] : m_results)
        {
            const auto ours = contenders.find("ours");
            if (ours == contenders.end() || ours->second.costCounter.empty())
                continue;
            const std::string& cost = ours->second.costCounter;
            // costCounter is only set in the same step that pushes that counter's value, so at()
            // finds it.
            const std::vector<double>& ourCosts = ours->second.counters.at(cost);
            std::printf("%s (%s)\n", comparison.c_str(), cost.c_str());
            // A contender that lacks ours' cost counter gets no line at all.
            auto line = [&](const std::string& contender, const Samples& samples, bool isOurs) {
                const auto found = samples.counters.find(cost);
                if (found == samples.counters.end())
                    return;
                const bool baseline = contender.rfind(kBaselinePrefix, 0) == 0;
                // For example, "baseline_empty" is printed as "baseline empty".
                const std::string label = baseline ? "baseline " + contender.substr(kBaselinePrefix.size())
                                                   : isOurs ? contender : "peer " + contender;
                std::printf("  %-34s %30s", label.c_str(), Spread(found->second, "%.3f").c_str());
                if (!isOurs)
                {
                    const std::vector<double> ratios = PairedRatios(ourCosts, found->second);
                    if (!ratios.empty())
                        std::printf("   ratio %s", Spread(ratios, "%.3f").c_str());
                }
                // Every other kept counter is printed as its median with one decimal.
                for (const auto& [counter, values] : samples.counters)
                    if (counter != cost)
                        std::printf("   %s %.1f", counter.c_str(), Median(values));
                std::printf("\n");
            };
            // Ours comes first, and the other contenders follow in name order.
            line("ours", ours->second, true);
            for (const auto& [contender, samples] : contenders)
                if (contender != "ours")
                    line(contender, samples, false);
        }
    }

private:
    // Comparison, then contender, then samples. Both maps keep names sorted, so the printed order
    // does not depend on the order in which the runs happened.
    std::map<std::string, std::map<std::string, Samples>> m_results;
};
} // namespace
} // namespace PeerBench

// The load is read before pinning or any run, so it reflects the machine's state without this
// program's own load.
int main(int argc, char** argv)
{
    // Interleave the repetitions of all benchmarks at random unless the caller chose otherwise.
    const std::string loadAtStart = PeerBench::LoadAverage();
    PeerBench::PinToMeasuringCore();
    std::vector<char*> arguments(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    // The flag goes right after the program name, ahead of the caller's arguments, so the caller's
    // own setting is parsed later and wins. It is static and non-const because the library takes
    // char* arguments.
    arguments.insert(arguments.begin() + 1, interleave);
    int count = static_cast<int>(arguments.size());
    // Initialize removes the flags it recognizes and lowers count. Anything left over is unknown
    // and ends the program with 1.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    PeerBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios are printed only after every benchmark has run, because each pairs all
    // repetitions of ours with all repetitions of the other contender.
    reporter.PrintRatios(loadAtStart);
    benchmark::Shutdown();
    return 0;
}

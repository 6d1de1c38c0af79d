// The crash-trial driver: builds the templates, measures each scenario once run to its end, then
// runs the seeded trials, each killing its process at a moment drawn in [0, measured duration). Every
// fault is one German line naming trial, seed and scenario; the folders of failed trials are kept for
// a look. Exit code 0 when every trial passed, 1 on any fault, 2 for an invalid call.
//
//   tovix_crash_trials [--trials N] [--seed N] [--only TRIAL [--kill-at MS]]
//                      [--scenarios import,file,host,saver] [--tovix PATH] [--saver PATH]
//                      [--work FOLDER] [--keep] [--verbose]
#include "CrashScenarios.h"

#include "core/Uuid.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Options
{
    int trials = 100;
    std::uint64_t seed = 1;
    int only = -1;
    // A fixed kill moment in milliseconds instead of the drawn one, to repeat a failure exactly.
    double killAt = -1;
    std::vector<CrashScenario> scenarios{CrashScenario::kImport, CrashScenario::kFileReplication,
                                         CrashScenario::kHostReplication, CrashScenario::kSaver};
    std::string tovix = TOVIX_BINARY;
    std::string saver = TOVIX_CRASH_SAVER;
    std::string work;
    bool keep = false;
    bool verbose = false;
};

bool ParseScenarios(const std::string& list, std::vector<CrashScenario>& scenarios)
{
    static const std::map<std::string, CrashScenario> names{{"import", CrashScenario::kImport},
                                                            {"file", CrashScenario::kFileReplication},
                                                            {"host", CrashScenario::kHostReplication},
                                                            {"saver", CrashScenario::kSaver}};
    scenarios.clear();
    std::istringstream words(list);
    std::string name;
    while (std::getline(words, name, ',')) {
        const auto found = names.find(name);
        if (found == names.end()) {
            return false;
        }
        scenarios.push_back(found->second);
    }
    return !scenarios.empty();
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const bool hasValue = i + 1 < argc;
        if (name == "--keep") {
            options.keep = true;
        } else if (name == "--verbose") {
            options.verbose = true;
        } else if (!hasValue) {
            return false;
        } else if (name == "--trials") {
            options.trials = std::atoi(argv[++i]);
        } else if (name == "--seed") {
            options.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (name == "--only") {
            options.only = std::atoi(argv[++i]);
        } else if (name == "--kill-at") {
            options.killAt = std::atof(argv[++i]);
        } else if (name == "--scenarios") {
            if (!ParseScenarios(argv[++i], options.scenarios)) {
                return false;
            }
        } else if (name == "--tovix") {
            options.tovix = argv[++i];
        } else if (name == "--saver") {
            options.saver = argv[++i];
        } else if (name == "--work") {
            options.work = argv[++i];
        } else {
            return false;
        }
    }
    return options.trials > 0;
}

long long Since(CrashClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(CrashClock::now() - start).count();
}

struct Tally
{
    int trials = 0;
    int killedMidway = 0;
    int failed = 0;
    int leftovers = 0;
};

// Folders of failed trials kept per scenario for a look; the rest are removed so that a long run
// cannot fill the disk and one frequent fault does not crowd out the folders of a rare one.
constexpr int kKeptFailures = 5;

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "Aufruf: tovix_crash_trials [--trials N] [--seed N] [--only PROBE [--kill-at MS]] "
                             "[--scenarios import,file,host,saver] [--tovix PFAD] [--saver PFAD] "
                             "[--work ORDNER] [--keep] [--verbose]\n");
        return 2;
    }
    const std::string root = options.work.empty()
                                 ? (fs::temp_directory_path() / ("tovix-crash-" + Uuid::random().toString())).string()
                                 : options.work;
    std::error_code failed;
    fs::create_directories(root + "/vorlagen", failed);
    if (failed) {
        std::fprintf(stderr, "Arbeitsordner %s nicht angelegt: %s\n", root.c_str(), failed.message().c_str());
        return 1;
    }

    const CrashClock::time_point begin = CrashClock::now();
    CrashFixture fixture;
    std::string error;
    const CrashSizes sizes;
    if (!fixture.build(root + "/vorlagen", sizes, error)) {
        std::fprintf(stderr, "Vorlagen nicht angelegt: %s\n", error.c_str());
        return 1;
    }
    const int saves = 120;
    const CrashScenarios scenarios(fixture, options.tovix, options.saver, saves);
    std::printf("Absturzproben: Vorlagen in %lld ms angelegt (%s)\n", Since(begin), root.c_str());

    // Each scenario to its end three times: every run must pass every check, and the shortest duration
    // bounds the kill moments (the others are mostly slowed by a busy machine, and a moment after
    // the end kills nothing).
    int faults = 0;
    int failedMeasurements = 0;
    std::map<CrashScenario, std::chrono::microseconds> durations;
    for (const CrashScenario scenario : options.scenarios) {
        std::vector<std::chrono::milliseconds> measured;
        for (int round = 0; round < 3; ++round) {
            CrashTrial trial;
            trial.scenario = scenario;
            trial.folder =
                root + "/messung-" + std::to_string(static_cast<int>(scenario)) + "-" + std::to_string(round);
            fs::create_directories(trial.folder);
            const CrashVerdict verdict = scenarios.run(trial);
            for (const std::string& fault : verdict.faults) {
                std::printf("FEHLER im Messlauf (%s): %s\n", CrashScenarioName(scenario), fault.c_str());
                ++faults;
            }
            // Without a kill nothing may be left over.
            for (const std::string& name : verdict.leftovers) {
                std::printf("FEHLER im Messlauf (%s): Rest einer vollständigen Ausführung: %s\n",
                            CrashScenarioName(scenario), name.c_str());
                ++faults;
            }
            const bool passed = verdict.faults.empty() && verdict.leftovers.empty();
            failedMeasurements += passed ? 0 : 1;
            if (passed && !options.keep) {
                fs::remove_all(trial.folder, failed);
            }
            measured.push_back(verdict.elapsed);
        }
        std::sort(measured.begin(), measured.end());
        durations[scenario] = std::max(measured.front(), std::chrono::milliseconds(1));
    }
    std::map<CrashScenario, Tally> tallies;
    long long longest = 0;
    int longestTrial = 0;
    const int first = options.only >= 0 ? options.only : 0;
    const int end = options.only >= 0 ? options.only + 1 : options.trials;
    for (int number = first; number < end; ++number) {
        // Every trial draws from its own stream, so one trial can be repeated alone with --only.
        std::seed_seq streamSeed{static_cast<std::uint32_t>(options.seed),
                                 static_cast<std::uint32_t>(options.seed >> 32), static_cast<std::uint32_t>(number)};
        std::mt19937_64 random(streamSeed);
        CrashTrial trial;
        trial.scenario = options.scenarios[static_cast<std::size_t>(number) % options.scenarios.size()];
        const double fraction = std::uniform_real_distribution<double>(0.0, 1.0)(random);
        trial.killAfter = std::chrono::microseconds(static_cast<long long>(
            options.killAt >= 0 ? options.killAt * 1000.0
                                : fraction * static_cast<double>(durations[trial.scenario].count())));
        trial.killServer = trial.scenario == CrashScenario::kHostReplication && random() % 3 == 0;
        trial.folder = root + "/probe-" + std::to_string(number);
        fs::create_directories(trial.folder);

        const CrashClock::time_point started = CrashClock::now();
        const CrashVerdict verdict = scenarios.run(trial);
        const long long took = Since(started);
        if (took > longest) {
            longest = took;
            longestTrial = number;
        }
        Tally& tally = tallies[trial.scenario];
        ++tally.trials;
        tally.killedMidway += verdict.killedMidway ? 1 : 0;
        tally.leftovers += verdict.leftovers.empty() ? 0 : 1;
        if (!verdict.faults.empty()) {
            ++tally.failed;
            ++faults;
        }
        for (const std::string& fault : verdict.faults) {
            std::printf("FEHLER Probe %d (Seed %llu, %s, %s): %s\n", number,
                        static_cast<unsigned long long>(options.seed), CrashScenarioName(trial.scenario),
                        verdict.ending.c_str(), fault.c_str());
        }
        if (options.verbose) {
            std::string leftovers;
            for (const std::string& name : verdict.leftovers) {
                leftovers += (leftovers.empty() ? ", Reste: " : " ") + name;
            }
            std::printf("Probe %d: %s, %s, %lld ms, %s%s\n", number, CrashScenarioName(trial.scenario),
                        verdict.ending.c_str(), took, verdict.faults.empty() ? "in Ordnung" : "FEHLER",
                        leftovers.c_str());
        }
        std::fflush(stdout);
        const bool kept = options.keep || (!verdict.faults.empty() && tally.failed <= kKeptFailures);
        if (!kept) {
            fs::remove_all(trial.folder, failed);
        }
    }

    int trials = 0;
    int failedTrials = 0;
    for (const CrashScenario scenario : options.scenarios) {
        const Tally& tally = tallies[scenario];
        trials += tally.trials;
        failedTrials += tally.failed;
        std::printf("  %-17s %4d Proben, %4d mitten im Lauf getötet, %4d fehlgeschlagen, %4d mit Resten "
                    "(Lauf %.0f ms)\n",
                    CrashScenarioName(scenario), tally.trials, tally.killedMidway, tally.failed, tally.leftovers,
                    static_cast<double>(durations[scenario].count()) / 1000.0);
    }
    std::printf("Absturzproben mit Seed %llu: %d Proben in %lld s, längste Probe %d mit %lld ms, %d Fehler\n",
                static_cast<unsigned long long>(options.seed), trials, Since(begin) / 1000, longestTrial, longest,
                faults);
    if (faults == 0 && !options.keep) {
        fs::remove_all(root, failed);
    } else {
        std::printf("Ordner der Proben: %s\n", root.c_str());
    }
    // The plain closing line that test runners read.
    std::printf("Absturzproben: %d passed, %d failed\n", trials - failedTrials, failedTrials + failedMeasurements);
    return faults == 0 ? 0 : 1;
}

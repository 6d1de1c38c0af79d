// Replicas converge whatever their people do between replications, and a hostile replica cannot make
// the honest ones disagree or lose what is live. CI runs a few hundred steps with a fixed seed;
// scripts/converge.sh runs many more by hand through TOVIX_CONVERGE_STEPS, TOVIX_CONVERGE_SEED and
// TOVIX_CONVERGE_FOLDER (where the replicas stay afterwards); TOVIX_CONVERGE_PROGRESS=N prints a line
// after every N steps.
#include "ConvergenceWorld.h"

#include <cstdlib>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

namespace {

ConvergenceSettings FromEnvironment(int steps, std::uint32_t seed)
{
    ConvergenceSettings settings;
    settings.steps = steps;
    settings.seed = seed;
    // TOVIX_CONVERGE_PURGES=0 keeps people from purging their trash.
    if (const char* text = std::getenv("TOVIX_CONVERGE_STEPS")) {
        settings.steps = std::atoi(text);
    }
    if (const char* text = std::getenv("TOVIX_CONVERGE_SEED")) {
        settings.seed = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    }
    if (const char* text = std::getenv("TOVIX_CONVERGE_FOLDER")) {
        settings.folder = text;
    }
    if (const char* text = std::getenv("TOVIX_CONVERGE_PURGES")) {
        settings.purges = std::string(text) != "0";
    }
    if (const char* text = std::getenv("TOVIX_CONVERGE_PROGRESS")) {
        settings.progressEvery = std::atoi(text);
    }
    return settings;
}

// The forgeries named in TOVIX_CONVERGE_FORGERIES (comma-separated), else `standard`.
std::set<Forgery> ForgeriesFromEnvironment(const std::set<Forgery>& standard)
{
    const char* text = std::getenv("TOVIX_CONVERGE_FORGERIES");
    if (text == nullptr) {
        return standard;
    }
    const std::map<std::string, Forgery> names = {{"fremder-vorgaenger", Forgery::ForeignParent},
                                                  {"lebendig-loeschen", Forgery::LivePurge},
                                                  {"unsigniert", Forgery::UnsignedEdit},
                                                  {"geliehener-name", Forgery::BorrowedName},
                                                  {"doppelt", Forgery::Twice},
                                                  {"ungeordnet", Forgery::OutOfOrder}};
    std::set<Forgery> chosen;
    std::stringstream list(text);
    for (std::string name; std::getline(list, name, ',');) {
        const auto found = names.find(name);
        EXPECT_NE(found, names.end()) << "unbekannte Fälschung: " << name;
        if (found != names.end()) {
            chosen.insert(found->second);
        }
    }
    return chosen;
}

} // namespace

TEST(ConvergenceTest, ReplicasHoldTheSameAfterRandomUse)
{
    ConvergenceSettings settings = FromEnvironment(300, 49);
    if (!settings.folder.empty()) {
        settings.folder += "/ehrlich";
    }
    ConvergenceWorld world(settings);
    world.run();
}

TEST(ConvergenceTest, HostileReplicaCannotSplitTheHonestOnesOrEraseWhatIsLive)
{
    ConvergenceSettings settings = FromEnvironment(300, 49);
    if (!settings.folder.empty()) {
        settings.folder += "/feindlich";
    }
    settings.forgeries = ForgeriesFromEnvironment({Forgery::ForeignParent, Forgery::LivePurge, Forgery::UnsignedEdit,
                                                   Forgery::BorrowedName, Forgery::Twice, Forgery::OutOfOrder});
    ConvergenceWorld world(settings);
    world.run();
}

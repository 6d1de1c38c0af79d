// The four ways a trial kills a process that writes knowledge bases, and what must hold afterwards:
// the import leaves either nothing or a complete database; both sides of an interrupted file or host
// replication pass SQLite's integrity check, keep every record they had, and a second run completes
// the first; every document the saver reported as saved is there and loads.
#pragma once

#include "CrashFixture.h"
#include "CrashProcess.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

enum class CrashScenario
{
    kImport,
    kFileReplication,
    kHostReplication,
    kSaver,
};
inline constexpr int kCrashScenarioCount = 4;

// German name of a scenario, for the report.
const char* CrashScenarioName(CrashScenario scenario);

struct CrashTrial
{
    CrashScenario scenario = CrashScenario::kImport;
    // The kill moment after the start of the process in question; negative: let it run to its end.
    std::chrono::microseconds killAfter{-1};
    // Host replication: the server dies at that moment instead of the client.
    bool killServer = false;
    // An empty folder of the trial's own.
    std::string folder;
};

struct CrashVerdict
{
    // One German line per fault found.
    std::vector<std::string> faults;
    // How the killed process ended ("getötet nach 123 ms", "vorher fertig (Code 0)").
    std::string ending;
    // The process in question (or the server) died by our kill rather than ending first.
    bool killedMidway = false;
    // Files a killed process could not clean away: entries of its private temporary folder and
    // half-written companions ("tovix.ini.neu") beside its files. A SIGKILL gives a process no chance
    // to remove them, and the program overwrites or ignores them later, so they are shown, not judged;
    // only the import's target folder must stay clean.
    std::vector<std::string> leftovers;
    // How long the process in question ran, for measuring.
    std::chrono::milliseconds elapsed{0};
};

class CrashScenarios
{
public:
    CrashScenarios(const CrashFixture& fixture, std::string tovix, std::string saver, int saves)
        : fixture(fixture), tovix(std::move(tovix)), saver(std::move(saver)), saves(saves)
    {
    }

    CrashVerdict run(const CrashTrial& trial) const;

private:
    CrashVerdict runImport(const CrashTrial& trial) const;
    CrashVerdict runFileReplication(const CrashTrial& trial) const;
    CrashVerdict runHostReplication(const CrashTrial& trial) const;
    CrashVerdict runSaver(const CrashTrial& trial) const;

    // Starts "tovix --serve" on a free loopback port in `folder`; the port, or 0 with a fault noted.
    int startServer(CrashChild& server, const std::string& folder, const std::string& logName,
                    CrashVerdict& verdict) const;
    // Kills `child` at the trial's moment (or waits for it) and notes how it ended; a run to its end
    // that did not exit with 0 is a fault.
    CrashOutcome finish(CrashChild& child, const CrashTrial& trial, const std::string& what,
                        CrashVerdict& verdict) const;
    // Integrity and the records `expected` of one database, as found after the kill.
    void checkDatabase(const std::string& path, const Identity& identity, const std::vector<KbLogEntry>& expected,
                       const std::string& when, CrashVerdict& verdict) const;

    const CrashFixture& fixture;
    std::string tovix;
    std::string saver;
    int saves;
};

// The command-line modes. Each checks its call before it touches settings or ID, loads both like every
// mode, runs its one operation and reports through the log; the exit code says done (0), failed (1) or
// invalid call (2). Serving and replicating with another computer are not part of this build yet: they
// load settings and ID and then say so.
#include "replication/HeadlessModes.h"

#include "core/CommandLine.h"
#include "core/HeadlessSupport.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Program.h"
#include "replication/FileReplication.h"
#include "replication/ImportManifest.h"
#include "replication/LanDiscovery.h"
#include "replication/NetServer.h"
#include "replication/Replicator.h"
#include "store/KnowledgeBase.h"

#include <SDL_log.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Settings and ID as every mode loads them; false (with the reason logged) without a usable ID.
bool LoadSettingsAndIdentity(const CommandLine& commandLine, Identity& identity)
{
    std::string settingsFile;
    IniFile settings;
    return StartHeadlessMode(commandLine, settingsFile, settings, identity);
}

int NotAvailable(const CommandLine& commandLine, const char* mode)
{
    Identity identity;
    if (!LoadSettingsAndIdentity(commandLine, identity)) {
        return kExitFailed;
    }
    SDL_Log("%s ist in diesem Programmstand noch nicht verfügbar", mode);
    return kExitFailed;
}

// The host of "tovix://" + host when the address has one; anything else, "tovix://" alone included,
// names a file.
bool HostOfAddress(const std::string& address, std::string& host)
{
    const std::string scheme = "tovix://";
    if (address.compare(0, scheme.size(), scheme) != 0 || address.size() == scheme.size()) {
        return false;
    }
    host = address.substr(scheme.size());
    return true;
}

// Replicating the database folder with the program on another computer.
int ReplicateHost(const CommandLine& commandLine, const std::string& /*host*/)
{
    if (!commandLine.positional().empty()) {
        SDL_Log("Aufruf: tovix --replicate tovix://RECHNER[:PORT]");
        return kExitInvalidCall;
    }
    return NotAvailable(commandLine, "--replicate tovix://");
}

} // namespace

int Import(const CommandLine& commandLine)
{
    const std::string manifestArgument = commandLine.option("import");
    if (manifestArgument.empty() || commandLine.positional().size() != 1) {
        SDL_Log("Aufruf: tovix --import MANIFEST.json NEUE.kb");
        return kExitInvalidCall;
    }
    const std::string manifest = AbsolutePath(manifestArgument);
    const std::string database = AbsolutePath(commandLine.positional().front());
    if (!PathExists(manifest)) {
        SDL_Log("Manifest nicht gefunden: \"%s\"", manifest.c_str());
        return kExitInvalidCall;
    }
    Identity identity;
    if (!LoadSettingsAndIdentity(commandLine, identity)) {
        return kExitFailed;
    }
    ImportResult result;
    std::string error;
    if (!ImportManifest(manifest, database, identity, result, error, ImportProgressLog)) {
        SDL_Log("Import fehlgeschlagen: %s", error.c_str());
        return kExitFailed;
    }
    SDL_Log("Importiert: %d Dokumente, %d Bilder und Anhänge (%lld Byte), %d Ordner -> %s", result.documents,
            result.blobs, static_cast<long long>(result.blobBytes), result.folders, database.c_str());
    return kExitDone;
}

int Serve(const CommandLine& commandLine)
{
    return NotAvailable(commandLine, "--serve");
}

int Replicate(const CommandLine& commandLine)
{
    const std::string argument = commandLine.option("replicate");
    std::string host;
    if (HostOfAddress(argument, host)) {
        return ReplicateHost(commandLine, host);
    }
    const std::vector<std::string>& positional = commandLine.positional();
    if (argument.empty() || positional.size() > 1) {
        SDL_Log("Aufruf: tovix --replicate DATEI.kb [ANDERE.kb]");
        return kExitInvalidCall;
    }
    std::vector<std::string> files{AbsolutePath(argument)};
    if (!positional.empty()) {
        files.push_back(AbsolutePath(positional.front()));
    }
    for (const std::string& file : files) {
        if (!PathExists(file)) {
            SDL_Log("Datenbank nicht gefunden: \"%s\"", file.c_str());
            return kExitInvalidCall;
        }
    }
    Identity identity;
    if (!LoadSettingsAndIdentity(commandLine, identity)) {
        return kExitFailed;
    }
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(files.front(), identity, error);
    if (!kb) {
        SDL_Log("Datenbank nicht geöffnet: %s", error.c_str());
        return kExitFailed;
    }
    ReplicationOptions options;
    options.progress = ReplicationProgressLog;
    std::vector<ReplicationResult> results;
    if (files.size() == 2) {
        results.push_back(ReplicateFiles(*kb, files.back(), options));
    } else {
        results = ReplicateWithFilePartners(*kb, options);
    }
    if (results.empty()) {
        SDL_Log("Keine Partner: %s", files.front().c_str());
        return kExitFailed;
    }
    bool allDone = true;
    for (const ReplicationResult& result : results) {
        SDL_Log("Replikation %s: %s", result.ok ? "fertig" : "fehlgeschlagen",
                DescribeReplicationResult(result).c_str());
        for (const std::string& rejection : result.rejections) {
            SDL_Log("Abgelehnt: %s", rejection.c_str());
        }
        allDone = allDone && result.ok;
    }
    return allDone ? kExitDone : kExitFailed;
}

int Discover()
{
    LanSearchOptions options;
    options.ports = DefaultNetPorts();
    std::string error;
    const std::vector<LanHost> hosts = SearchLan(options, error);
    if (!error.empty()) {
        SDL_Log("Suche im LAN: %s", error.c_str());
        return kExitFailed;
    }
    SDL_Log("Suche im LAN: %d Tovix-Instanzen gefunden", static_cast<int>(hosts.size()));
    // The texts of an answer are cleaned of tabs and line breaks, so every host stays one line.
    for (const LanHost& host : hosts) {
        std::printf("%s\t%s\t%s\t%s\n", LanHostAddress(host).c_str(), host.computer.c_str(), host.name.c_str(),
                    host.fingerprint.c_str());
    }
    std::fflush(stdout);
    return kExitDone;
}

// The command-line modes. Each checks its call before it touches settings or ID, loads both like every
// mode, runs its one operation and reports through the log; the exit code says done (0), failed (1) or
// invalid call (2).
#include "headless/HeadlessModes.h"

#include "core/CommandLine.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Program.h"
#include "core/SettingsKeys.h"
#include "headless/HeadlessSupport.h"
#include "import/ImportManifest.h"
#include "replication/FileReplication.h"
#include "replication/HostReplication.h"
#include "replication/LanDiscovery.h"
#include "replication/NetServer.h"
#include "replication/Replicator.h"
#include "replication/ServeCallbacks.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <SDL_log.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Settings and ID as every mode loads them; false (with the reason logged) without a usable ID.
bool LoadSettingsAndIdentity(const CommandLine& commandLine, Identity& identity)
{
    // Both locals end with this call. A mode that reads further settings after the start calls
    // StartHeadlessMode itself.
    std::string settingsFile;
    IniFile settings;
    return StartHeadlessMode(commandLine, settingsFile, settings, identity);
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
int ReplicateHost(const CommandLine& commandLine, const std::string& host)
{
    // The whole database folder takes part here, so a file name beside the address is refused,
    // before StartHeadlessMode can write default settings or create an ID.
    if (!commandLine.positional().empty()) {
        SDL_Log("Aufruf: tovix --replicate tovix://RECHNER[:PORT]");
        return kExitInvalidCall;
    }
    std::string settingsFile;
    IniFile settings;
    Identity identity;
    if (!StartHeadlessMode(commandLine, settingsFile, settings, identity)) {
        return kExitFailed;
    }
    const std::string folder = KbDirectory::resolveFolder(settingsFile, settings.get(kSectionKnowledgeBase, "Folder"));
    const KbDirectory directory = KbDirectory::scan(folder);
    SDL_Log("Tovix-Verzeichnis: %s (%d Datenbanken, %d übers Netz erlaubt)", folder.c_str(),
            static_cast<int>(directory.files.size()), static_cast<int>(directory.offered.size()));

    NetClientOptions options;
    options.replication.progress = ReplicationProgressLog;
    options.program = ProgramString();
    // The entry is looked up by the address as typed, port included, so "pc" and "pc:4711" are
    // pinned separately. An empty value means nothing is pinned yet and allows the pinning after
    // the run.
    const std::string partner = settings.get(kSectionNetPartners, host);
    // The first field is the ID, in the order JoinSettingsList writes below: ID, name,
    // fingerprint. front() runs for an unpinned host too, so SplitSettingsList has to yield at
    // least one element for an empty value.
    options.expectedIdentity = SplitSettingsList(partner).front();
    const NetHostResult result = ReplicateWithHost(identity, folder, host, options);
    SDL_Log("Replikation %s: %s", result.ok ? "fertig" : "fehlgeschlagen", DescribeHostResult(result).c_str());
    for (const ReplicationResult& one : result.results) {
        for (const std::string& rejection : one.rejections) {
            SDL_Log("Abgelehnt: %s", rejection.c_str());
        }
    }
    // Trust on first use: the ID that answered is pinned for this address, and later runs refuse another.
    // Written under the settings lock on the file as it is now: a grant or partner the user edited
    // during the run stays, and a partner pinned meanwhile by another run is not replaced.
    if (partner.empty() && !result.peer.identityId.empty() && !settingsFile.empty()) {
        bool pinned = false;
        std::string error;
        const bool saved = settings.update(
            settingsFile,
            [&](IniFile& current) {
                if (current.get(kSectionNetPartners, host).empty()) {
                    pinned = current.set(
                        kSectionNetPartners, host,
                        JoinSettingsList({result.peer.identityId, result.peer.name, result.peer.fingerprint}));
                }
            },
            error);
        // A failed save is logged, a new entry names the pinned partner, and a save without a new
        // entry stays silent. The exit code follows result.ok alone in all three cases.
        if (!saved) {
            SDL_Log("Einstellungen: %s", error.c_str());
        } else if (pinned) {
            SDL_Log("Rechner %s gemerkt: %s (%s)", host.c_str(), result.peer.name.c_str(),
                    result.peer.fingerprint.c_str());
        }
    }
    return result.ok ? kExitDone : kExitFailed;
}

} // namespace

// What can be judged from the arguments and the manifest's path ends with 2; from loading the ID
// on, failures end with 1. An existing target database belongs to the second group, since
// ImportManifest refuses it.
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
    // Refused before anything is loaded: reading a FIFO or device could wait for ever.
    FileOpenFailure failure = FileOpenFailure::None;
    // The opened file is a temporary and closes again before the condition is tested; only the
    // kind of failure is kept. Other failures, such as missing read permission, pass here and are
    // reported by ImportManifest, which opens the manifest anew.
    if (UniqueFile(OpenRegularFile(manifest, failure)); failure == FileOpenFailure::NotRegular) {
        SDL_Log("Manifest ist %s: \"%s\"", FileOpenFailureText(failure), manifest.c_str());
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
    std::string settingsFile;
    IniFile settings;
    Identity identity;
    if (!StartHeadlessMode(commandLine, settingsFile, settings, identity)) {
        return kExitFailed;
    }
    NetServerOptions options;
    if (commandLine.hasOption("port")) {
        const long long port = std::strtoll(commandLine.option("port").c_str(), nullptr, 10);
        // The range is checked before the cast to 32 bits: 70000 and -1 end with 2, while 0 and
        // 65535 pass.
        if (port < 0 || port > 65535) {
            SDL_Log("--port: ungültiger Port");
            return kExitInvalidCall;
        }
        options.ports = {static_cast<std::uint32_t>(port)};
    } else {
        std::string error;
        // An unusable port setting is only logged, unlike an out-of-range --port; the start goes
        // on with what ParsePortSetting left in options.ports.
        if (!ParsePortSetting(settings.get(kSectionNetwork, "Port"), options.ports, error)) {
            SDL_Log("tovix.ini: %s", error.c_str());
        }
    }
    options.listenAddress = commandLine.option("listen");
    options.timeoutMs = 30000;
    options.program = ProgramString();
    options.folder = ServeFolderCallback(settingsFile);
    options.isGranted = ServeGrantCallback(settingsFile, [](const std::string& line) { SDL_Log("%s", line.c_str()); });
    options.log = ServeLogCallback;
    options.answerLanSearch = true;
    NetServer server;
    std::string error;
    if (!server.start(identity, options, error)) {
        SDL_Log("Nicht im Netz angeboten: %s", error.c_str());
        return kExitFailed;
    }
    // Asks the same callback the server was given, so the logged folder and the served one have
    // one source.
    const std::string folder = options.folder();
    const KbDirectory directory = KbDirectory::scan(folder);
    SDL_Log("Im Netz angeboten auf Port %d: %s (%d Datenbanken, %d übers Netz erlaubt)",
            static_cast<int>(server.port()), folder.c_str(), static_cast<int>(directory.files.size()),
            static_cast<int>(directory.offered.size()));
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    // Polled because the signal handler only sets the flag; the orderly stop then happens on this
    // thread, at most about 200 ms after the request.
    while (StopRequested == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    server.stop();
    SDL_Log("Nicht mehr im Netz angeboten");
    return kExitDone;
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
    // Checked before the ID is loaded, so a mistyped name ends with 2 and creates neither settings
    // nor ID.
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
    // Two files give exactly one result. With one file the partners come from
    // ReplicateWithFilePartners and there may be none, which the check for an empty list turns
    // into a failure.
    if (files.size() == 2) {
        results.push_back(ReplicateFiles(*kb, files.back(), options));
    } else {
        results = ReplicateWithFilePartners(*kb, options);
    }
    if (results.empty()) {
        SDL_Log("Keine Partner: %s", files.front().c_str());
        return kExitFailed;
    }
    // One failed partner does not cut the report short: for the results ok, failed, ok all three
    // lines are logged and the exit code is 1.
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

// Loads neither settings nor ID, so it writes no first-start files; it asks the default ports,
// whatever port the settings name.
int Discover()
{
    LanSearchOptions options;
    options.ports = DefaultNetPorts();
    std::string error;
    const std::vector<LanHost> hosts = SearchLan(options, error);
    // The error text decides, not the list: an empty list without an error is a finished search
    // that found nobody and ends with 0. With an error, hosts already found are not printed.
    if (!error.empty()) {
        SDL_Log("Suche im LAN: %s", error.c_str());
        return kExitFailed;
    }
    SDL_Log("Suche im LAN: %d Tovix-Instanzen gefunden", static_cast<int>(hosts.size()));
    // The texts of an answer are cleaned of tabs and line breaks, so every host stays one line.
    for (const LanHost& host : hosts) {
        // Four columns separated by tabs: address, computer, name, fingerprint. They bypass
        // SDL_Log, so a script can read the hosts from standard output without the log lines.
        std::printf("%s\t%s\t%s\t%s\n", LanHostAddress(host).c_str(), host.computer.c_str(), host.name.c_str(),
                    host.fingerprint.c_str());
    }
    std::fflush(stdout);
    return kExitDone;
}

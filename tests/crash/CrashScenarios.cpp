// The trials themselves. Each copies its templates into its own folder, starts the real program (or
// the saver) there as a user would, kills it at the trial's moment and then looks at the files with
// the program's own storage code. Every check runs on what the kill left, before anything repairs it,
// apart from SQLite's own recovery of its write-ahead log on opening, which a user gets too.
#include "CrashScenarios.h"

#include "core/IniFile.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Runs one crash trial per call and collects everything wrong in a verdict: a trial copies
// templates, starts a process, lets `finish` end it, lists leftovers and then opens the databases.
// Import is judged as all or nothing, so the target is either absent or complete. Both
// replications must keep each side's own records after the kill, and a second, undisturbed run
// must bring both sides to the union. The saver is held to the lines it printed. The order inside
// a trial matters, because opening a database or starting a second run changes the files the kill
// left. This limit bounds the runs that are expected to end by themselves.
constexpr std::chrono::seconds kRunLimit{30};

// One decimal keeps delays below a millisecond apart: 2500 µs becomes "2.5 ms" and 300 µs becomes
// "0.3 ms".
std::string Milliseconds(std::chrono::microseconds time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(time.count()) / 1000.0);
    return text;
}

// The last line of a log written with --log, to say why a run failed.
std::string LastLogLine(const std::string& path)
{
    // Only complete lines count, so the message does not quote a line that was cut off while being
    // written.
    const std::vector<std::string> lines = CompleteLines(path);
    return lines.empty() ? std::string("(kein Protokoll)") : lines.back();
}

// A run that must end on its own with code 0; its log's last line says why it did not.
void RequireCompleted(const CrashOutcome& run, const std::string& what, const std::string& log, CrashVerdict& verdict)
{
    // Used for the second runs, which nobody kills. Any end other than exit code 0 is therefore a
    // fault, including a time-out.
    if (run.end != CrashEnd::kExited || run.exitCode != 0) {
        verdict.faults.push_back(what + " nicht abgeschlossen (" +
                                 (run.end == CrashEnd::kExited ? "Code " + std::to_string(run.exitCode)
                                                               : std::string("hing oder abgestürzt")) +
                                 "): " + LastLogLine(log));
    }
}

// Keeps fault messages short but still gives the full count: five texts with `atMost` 3 become "a,
// b, c … (5 insgesamt)".
std::string Joined(const std::vector<std::string>& texts, std::size_t atMost)
{
    std::string joined;
    for (std::size_t i = 0; i < texts.size() && i < atMost; ++i) {
        joined += (i == 0 ? "" : ", ") + texts[i];
    }
    if (texts.size() > atMost) {
        joined += " … (" + std::to_string(texts.size()) + " insgesamt)";
    }
    return joined;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code failed;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, failed)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// A folder for the temporary files of the processes started in `folder`.
void MakeTempFolder(const std::string& folder)
{
    // Creates missing parent folders too, which the host trial relies on for its two subfolders.
    // It has to run before the process starts, because CrashChild sets TMPDIR only when this
    // folder already exists.
    fs::create_directories(folder + "/tmp");
}

// What a process started in one of `folders` left there beyond its working files.
std::vector<std::string> Leftovers(const std::vector<std::string>& folders)
{
    const auto endsWith = [](const std::string& name, const std::string& end) {
        return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        // The label names the folder a file was found in, so the host trial's two sides stay
        // apart, for example "server/tmp/x" and "klient/tmp/x".
        const std::string label = fs::path(folder).filename().string() + "/";
        for (const std::string& name : FolderNames(folder + "/tmp")) {
            found.push_back(label + "tmp/" + name);
        }
        for (const std::string& name : FolderNames(folder)) {
            // Subfolders on this list are accepted by name and not searched; only tmp is looked
            // into, above. SQLite's -wal and -shm files are normal after a kill. A new file that
            // the program or a trial puts here on purpose must be added, or each trial that has it
            // will list it as left over.
            const bool expected = name == "tmp" || name == "ziel" || name == "server" || name == "klient" ||
                                  name == "default.id" || name == "tovix.ini" ||
                                  // The settings lock stays beside the file, like a database's -shm.
                                  name == "tovix.ini.lock" || endsWith(name, ".kb") || endsWith(name, ".kb-wal") ||
                                  endsWith(name, ".kb-shm") || endsWith(name, ".log") || endsWith(name, ".out") ||
                                  endsWith(name, ".err");
            if (!expected) {
                found.push_back(label + name);
            }
        }
    }
    return found;
}

} // namespace

const char* CrashScenarioName(CrashScenario scenario)
{
    switch (scenario) {
    case CrashScenario::kImport:
        return "Import";
    case CrashScenario::kFileReplication:
        return "Dateireplikation";
    case CrashScenario::kHostReplication:
        return "Netzreplikation";
    case CrashScenario::kSaver:
        return "Speichern";
    }
    return "?";
}

CrashVerdict CrashScenarios::run(const CrashTrial& trial) const
{
    switch (trial.scenario) {
    case CrashScenario::kImport:
        return runImport(trial);
    case CrashScenario::kFileReplication:
        return runFileReplication(trial);
    case CrashScenario::kHostReplication:
        return runHostReplication(trial);
    case CrashScenario::kSaver:
        return runSaver(trial);
    }
    return CrashVerdict();
}

CrashOutcome CrashScenarios::finish(CrashChild& child, const CrashTrial& trial, const std::string& what,
                                    CrashVerdict& verdict) const
{
    // A negative delay means no kill: -1 µs waits up to the run limit, while 2500 µs kills 2.5 ms
    // after the start.
    const bool toTheEnd = trial.killAfter.count() < 0;
    const CrashOutcome outcome = toTheEnd ? child.wait(kRunLimit) : child.killAfter(trial.killAfter);
    verdict.elapsed = outcome.elapsed;
    switch (outcome.end) {
    case CrashEnd::kKilled:
        // Set only when the signal really ended the process, so a trial whose process was faster
        // than the delay does not count as an interruption.
        verdict.killedMidway = true;
        verdict.ending = what + " getötet nach " + Milliseconds(trial.killAfter);
        break;
    case CrashEnd::kExited:
        verdict.ending = what + (toTheEnd ? " lief durch" : " war vor dem Töten fertig") + " (Code " +
                         std::to_string(outcome.exitCode) + ", " + std::to_string(outcome.elapsed.count()) + " ms)";
        // Applies to killed trials as well: a process that was done before the kill must have
        // succeeded, since nothing had disturbed it yet.
        if (outcome.exitCode != 0) {
            verdict.faults.push_back(what + " endete ohne Abbruch mit Code " + std::to_string(outcome.exitCode));
        }
        break;
    case CrashEnd::kOtherEnd:
        verdict.ending = what + " abgestürzt";
        verdict.faults.push_back(what + " ist von selbst abgestürzt (Signal)");
        break;
    case CrashEnd::kHung:
        verdict.ending = what + " hing";
        verdict.faults.push_back(what + " hing länger als " + std::to_string(kRunLimit.count()) + " s");
        break;
    }
    return outcome;
}

void CrashScenarios::checkDatabase(const std::string& path, const Identity& identity,
                                   const std::vector<KbLogEntry>& expected, const std::string& when,
                                   CrashVerdict& verdict) const
{
    const std::string name = fs::path(path).filename().string();
    // The integrity check comes first because it should see the file as found; the record check
    // afterwards opens it as a knowledge base. Both run even if the first fails, so one verdict
    // can hold a damaged file and its missing records.
    const std::string integrity = IntegrityOf(path);
    if (integrity != "ok") {
        verdict.faults.push_back(name + " " + when + ": integrity_check meldet " + integrity);
    }
    // Only absent records count. Extra ones are fine, since an interrupted replication may already
    // have brought over some from the other side.
    const std::vector<std::string> missing = MissingRecords(path, identity, expected);
    if (!missing.empty()) {
        verdict.faults.push_back(name + " " + when + ": " + std::to_string(missing.size()) +
                                 " Datensätze fehlen: " + Joined(missing, 3));
    }
}

// Returns the port the server listens on, or 0 after adding a fault. On 0 no server is left
// running.
int CrashScenarios::startServer(CrashChild& server, const std::string& folder, const std::string& logName,
                                CrashVerdict& verdict) const
{
    const std::string log = folder + "/" + logName + ".log";
    std::error_code ignored;
    // A log left from an earlier start would hold an old port line, and the loop below would
    // return that port before the new server is ready.
    fs::remove(log, ignored);
    // Port 0 lets the system pick a free port, so trials do not collide on a fixed number. The
    // chosen one is known only from the server's log.
    if (!server.start(tovix, {"--serve", "--port", "0", "--listen", "127.0.0.1", "--log", log}, folder, logName)) {
        verdict.faults.push_back("Server nicht gestartet (fork)");
        return 0;
    }
    const CrashClock::time_point until = CrashClock::now() + std::chrono::seconds(10);
    while (CrashClock::now() < until) {
        // The log is read afresh in each round, and only its complete lines. Otherwise "Port
        // 49152" caught while half written could be taken for port 49.
        for (const std::string& line : CompleteLines(log)) {
            const std::size_t at = line.find("Im Netz angeboten auf Port ");
            int port = 0;
            if (at != std::string::npos &&
                std::sscanf(line.c_str() + at, "Im Netz angeboten auf Port %d:", &port) == 1) {
                return port;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    server.stop();
    verdict.faults.push_back("Server bot nach 10 s noch nichts an: " + LastLogLine(log));
    return 0;
}

CrashVerdict CrashScenarios::runImport(const CrashTrial& trial) const
{
    CrashVerdict verdict;
    const std::string target = trial.folder + "/ziel";
    fs::create_directories(target);
    MakeTempFolder(trial.folder);
    CopyFileTo(fixture.ownerIdFile, trial.folder + "/default.id");
    CrashChild child;
    // The target and log are relative paths; they land in the trial's folder because the child
    // changes into it before the program starts.
    child.start(tovix, {"--import", fixture.manifest, "ziel/neu.kb", "--log", "import.log"}, trial.folder, "import");
    const CrashOutcome outcome = finish(child, trial, "Import", verdict);

    // Covers the trial's folder and its tmp. The target folder has stricter rules of its own and
    // is checked separately below.
    verdict.leftovers = Leftovers({trial.folder});
    const std::string database = target + "/neu.kb";
    std::vector<std::string> found = FolderNames(target);
    std::sort(found.begin(), found.end());
    // A killed import may leave the file it was building under its own name; the next import into
    // the same target removes it (a test of the import checks that). A finished one leaves nothing.
    const bool killed = !(outcome.end == CrashEnd::kExited && outcome.exitCode == 0);
    std::vector<std::string> strangers;
    for (const std::string& name : found) {
        // rfind with position 0 tests for a prefix: "neu.kb.import-7" matches, "x-neu.kb.import-7"
        // does not.
        const bool building = name.rfind("neu.kb.import-", 0) == 0;
        if (name != "neu.kb" && name != "neu.kb-wal" && name != "neu.kb-shm" && name != "neu.kb-journal" &&
            !(building && killed)) {
            strangers.push_back(name);
        }
    }
    // No database is a correct result of an interrupted import. It is a fault only if the import
    // reported success, or if files remain that belong to neither the database nor an interrupted
    // build.
    if (!fs::exists(database)) {
        if (!strangers.empty()) {
            verdict.faults.push_back("Import: ohne Datenbank bleiben im Zielordner zurück: " + Joined(strangers, 5));
        }
        if (outcome.end == CrashEnd::kExited && outcome.exitCode == 0) {
            verdict.faults.push_back("Import meldete Erfolg, aber ziel/neu.kb fehlt");
        }
        return verdict;
    }
    if (!strangers.empty()) {
        verdict.faults.push_back("Import: fremde Dateien im Zielordner: " + Joined(strangers, 5));
    }
    // Taken before the checks below, which open the file and so roll back or fold in SQLite's journals.
    const std::string left = " (im Zielordner: " + Joined(found, 5) + ")";
    const std::string integrity = IntegrityOf(database);
    if (integrity != "ok") {
        verdict.faults.push_back("Import: ziel/neu.kb: integrity_check meldet " + integrity);
    }
    std::string error;
    // Once a file bears the final name it must open as a knowledge base, however early the kill
    // came. A file that does not is reported with its size and neighbours, and the counts below
    // are skipped.
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(database, fixture.owner, error);
    if (!kb) {
        verdict.faults.push_back("Import: unvollständige Datei ziel/neu.kb (" +
                                 std::to_string(fs::file_size(database)) + " Byte) bleibt zurück" + left + ": " +
                                 error);
        return verdict;
    }
    int present = 0;
    for (const std::string& uuid : fixture.manifestDocuments) {
        // A document counts as present when it has at least one head revision.
        present += kb->heads(uuid).empty() ? 0 : 1;
    }
    int blobs = 0;
    // A failing blob lookup ends the count early and becomes a fault of its own. The totals are
    // still compared afterwards, so the documents and folders found are reported as well.
    try {
        for (const std::string& blob : fixture.manifestBlobs) {
            blobs += kb->hasBlob(blob) ? 1 : 0;
        }
    } catch (const std::exception& failure) {
        verdict.faults.push_back(std::string("Import: ziel/neu.kb: ") + failure.what());
    }
    const int total = static_cast<int>(fixture.manifestDocuments.size());
    const int folders = static_cast<int>(kb->folders().size());
    // All three totals must match exactly. With 200 documents in the manifest, 199 present is as
    // much a fault as none, because a user could take the file for a finished import.
    if (present != total || blobs != static_cast<int>(fixture.manifestBlobs.size()) ||
        folders != fixture.manifestFolders) {
        verdict.faults.push_back("Import: unvollständige Datenbank ziel/neu.kb bleibt zurück (" +
                                 std::to_string(present) + " von " + std::to_string(total) + " Dokumenten, " +
                                 std::to_string(blobs) + " von " + std::to_string(fixture.manifestBlobs.size()) +
                                 " Bildern, " + std::to_string(folders) + " von " +
                                 std::to_string(fixture.manifestFolders) + " Ordnern)" + left);
    }
    return verdict;
}

CrashVerdict CrashScenarios::runFileReplication(const CrashTrial& trial) const
{
    CrashVerdict verdict;
    const std::string a = trial.folder + "/a.kb";
    const std::string b = trial.folder + "/b.kb";
    CopyFileTo(fixture.fileA, a);
    CopyFileTo(fixture.fileB, b);
    CopyFileTo(fixture.ownerIdFile, trial.folder + "/default.id");
    MakeTempFolder(trial.folder);
    CrashChild child;
    child.start(tovix, {"--replicate", "a.kb", "b.kb", "--log", "erste.log"}, trial.folder, "erste");
    finish(child, trial, "Replikation", verdict);
    // Listed before the second run, which could remove leftovers of the first or add its own.
    verdict.leftovers = Leftovers({trial.folder});
    // Each file is held only to the records it started with; how much of the other side had
    // arrived at the kill is left open.
    checkDatabase(a, fixture.owner, fixture.recordsA, "nach dem Abbruch", verdict);
    checkDatabase(b, fixture.owner, fixture.recordsB, "nach dem Abbruch", verdict);

    // Runs on the very files the kill left, not on fresh copies, to show that a plain repeat is
    // enough to finish the job. Its own log and output names keep those of the first run readable.
    CrashChild second;
    second.start(tovix, {"--replicate", "a.kb", "b.kb", "--log", "zweite.log"}, trial.folder, "zweite");
    const CrashOutcome again = second.wait(kRunLimit);
    RequireCompleted(again, "Zweite Replikation", trial.folder + "/zweite.log", verdict);
    // After an undisturbed run both files must hold everything either one started with. Both are
    // checked, since records have to travel in both directions.
    const std::vector<KbLogEntry> all = RecordUnion(fixture.recordsA, fixture.recordsB);
    checkDatabase(a, fixture.owner, all, "nach der zweiten Replikation", verdict);
    checkDatabase(b, fixture.owner, all, "nach der zweiten Replikation", verdict);
    return verdict;
}

CrashVerdict CrashScenarios::runHostReplication(const CrashTrial& trial) const
{
    CrashVerdict verdict;
    const std::string serverFolder = trial.folder + "/server";
    const std::string clientFolder = trial.folder + "/klient";
    // These two calls also create the server and client folders themselves, so they must come
    // before the copies into them.
    MakeTempFolder(serverFolder);
    MakeTempFolder(clientFolder);
    const std::string serverKb = serverFolder + "/notizen.kb";
    const std::string clientKb = clientFolder + "/notizen.kb";
    CopyFileTo(fixture.hostServerKb, serverKb);
    CopyFileTo(fixture.hostClientKb, clientKb);
    CopyFileTo(fixture.ownerIdFile, serverFolder + "/default.id");
    CopyFileTo(fixture.clientIdFile, clientFolder + "/default.id");
    // The entry is keyed by the client's ID and saved before the first server start. The second
    // start uses the same folder and so the same settings.
    IniFile grants;
    grants.set("NetGrants", fixture.client.id, "Klaus");
    std::string error;
    if (!grants.save(serverFolder + "/tovix.ini", error)) {
        verdict.faults.push_back("Einstellungen des Servers: " + error);
        return verdict;
    }

    // Declared before the client, so on leaving the function the client is destroyed, and if
    // necessary killed, before the server it talks to.
    CrashChild server;
    const int port = startServer(server, serverFolder, "server-erste", verdict);
    if (port == 0) {
        return verdict;
    }
    CrashChild client;
    client.start(tovix, {"--replicate", "tovix://127.0.0.1:" + std::to_string(port), "--log", "erste.log"},
                 clientFolder, "erste");
    // A trial that names the server as victim but has a negative delay takes the other branch,
    // where the client runs to its end.
    if (trial.killServer && trial.killAfter.count() >= 0) {
        // The moment counts from the client's start, not the server's, which was already running
        // while its port was awaited. If the server started 300 ms earlier, a delay of 50 ms kills
        // it about 350 ms into its life.
        const CrashOutcome serverEnd = server.killAt(client.startedAt() + trial.killAfter);
        const CrashOutcome clientEnd = client.wait(kRunLimit);
        verdict.elapsed = clientEnd.elapsed;
        verdict.killedMidway = serverEnd.end == CrashEnd::kKilled && clientEnd.elapsed > trial.killAfter;
        verdict.ending = std::string("Server ") + (serverEnd.end == CrashEnd::kKilled ? "getötet" : "endete vorher") +
                         " nach " + Milliseconds(trial.killAfter) + ", Klient endete " +
                         (clientEnd.end == CrashEnd::kExited ? "mit Code " + std::to_string(clientEnd.exitCode)
                                                             : std::string("nicht von selbst"));
        // The client's exit code is reported but not judged, since losing the server may well make
        // a replication fail. What it must not do is hang or crash.
        if (clientEnd.end == CrashEnd::kHung) {
            verdict.faults.push_back("Klient hing nach dem Tod des Servers länger als " +
                                     std::to_string(kRunLimit.count()) + " s");
        } else if (clientEnd.end == CrashEnd::kOtherEnd) {
            verdict.faults.push_back("Klient ist nach dem Tod des Servers abgestürzt (Signal)");
        }
    } else {
        finish(client, trial, "Klient", verdict);
        // The server does not end by itself, so it is killed here. In both branches neither
        // process is running any more when the databases are checked.
        server.stop();
    }
    verdict.leftovers = Leftovers({serverFolder, clientFolder});
    // Each database is opened with the ID of its own side: the owner's for the server, the
    // client's own for the client.
    checkDatabase(serverKb, fixture.owner, fixture.recordsServer, "(Server) nach dem Abbruch", verdict);
    checkDatabase(clientKb, fixture.client, fixture.recordsClient, "(Klient) nach dem Abbruch", verdict);

    // The same CrashChild can be used again because the first server has been reaped. The new
    // server may get another port, so the address for the second run is built anew.
    const int secondPort = startServer(server, serverFolder, "server-zweite", verdict);
    if (secondPort == 0) {
        return verdict;
    }
    CrashChild second;
    second.start(tovix, {"--replicate", "tovix://127.0.0.1:" + std::to_string(secondPort), "--log", "zweite.log"},
                 clientFolder, "zweite");
    const CrashOutcome again = second.wait(kRunLimit);
    // Stopped before the checks, so that no process still has the server's database open while it
    // is examined.
    server.stop();
    RequireCompleted(again, "Zweite Netzreplikation", clientFolder + "/zweite.log", verdict);
    const std::vector<KbLogEntry> all = RecordUnion(fixture.recordsServer, fixture.recordsClient);
    checkDatabase(serverKb, fixture.owner, all, "(Server) nach der zweiten Replikation", verdict);
    checkDatabase(clientKb, fixture.client, all, "(Klient) nach der zweiten Replikation", verdict);
    return verdict;
}

CrashVerdict CrashScenarios::runSaver(const CrashTrial& trial) const
{
    CrashVerdict verdict;
    const std::string database = trial.folder + "/sicher.kb";
    CopyFileTo(fixture.saverKb, database);
    MakeTempFolder(trial.folder);
    CrashChild child;
    // The arguments are the ID file, the database and the number of saves. Standard output goes to
    // saver.out, which is read back below as the list of saves reported as done.
    child.start(saver, {fixture.ownerIdFile, database, std::to_string(saves)}, trial.folder, "saver");
    const CrashOutcome outcome = finish(child, trial, "Speichern", verdict);
    verdict.leftovers = Leftovers({trial.folder});
    // Covers the documents that were there before the saver started; what it saved itself is
    // compared line by line further down.
    checkDatabase(database, fixture.owner, fixture.recordsSaver, "nach dem Abbruch", verdict);

    // A line cut off by the kill is dropped, so a save counts as reported only when its whole line
    // reached the file.
    const std::vector<std::string> lines = CompleteLines(trial.folder + "/saver.out");
    // "fertig" must be the last line when the saver ended by itself. After a kill its absence is
    // expected and not checked.
    if (outcome.end == CrashEnd::kExited && (lines.empty() || lines.back() != "fertig")) {
        verdict.faults.push_back("Speichern lief durch, meldete aber nicht \"fertig\"");
    }
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(database, fixture.owner, error);
    if (!kb) {
        verdict.faults.push_back("sicher.kb nicht geöffnet: " + error);
        return verdict;
    }
    std::vector<std::string> lost;
    // Each line is "D document number" or "R document revision number"; lines of other kinds, such
    // as "fertig", are passed over. A save found in the database but not reported is no fault,
    // since the kill may fall between the two.
    for (const std::string& line : lines) {
        std::istringstream words(line);
        std::string kind;
        std::string documentUuid;
        words >> kind >> documentUuid;
        if (kind == "D") {
            int number = 0;
            words >> number;
            KbdDocument document;
            KbDocumentInfo info;
            // Loading alone is not enough; the title must carry the reported number. The line "D
            // <UUID> 7" needs a document titled "Gesichert 7".
            if (!kb->loadDocument(documentUuid, document, info, error) ||
                info.title != "Gesichert " + std::to_string(number)) {
                lost.push_back("Dokument " + documentUuid + " (Nr. " + std::to_string(number) + ")");
            }
        } else if (kind == "R") {
            std::string revisionUuid;
            int number = 0;
            words >> revisionUuid >> number;
            KbdDocument document;
            KbRevisionInfo info;
            const std::string wanted = "Fassung " + std::to_string(number);
            // The revision must load, belong to the reported document and begin with the expected
            // text, "Fassung 4" for number 4. The tests for empty blocks and runs have to come
            // before the calls to front(), which is undefined on an empty vector.
            if (!kb->loadRevision(revisionUuid, document, info, error) || info.document_uuid != documentUuid ||
                document.body.blocks.empty() || document.body.blocks.front().runs.empty() ||
                document.body.blocks.front().runs.front().text != wanted) {
                lost.push_back("Fassung " + revisionUuid + " (Nr. " + std::to_string(number) + ")");
            }
        }
    }
    // All losses go into one fault with the full count and the first three names, so a trial that
    // lost many saves stays readable.
    if (!lost.empty()) {
        verdict.faults.push_back("sicher.kb: " + std::to_string(lost.size()) +
                                 " als gespeichert gemeldete fehlen: " + Joined(lost, 3));
    }
    return verdict;
}

// Templates and checks of the crash trials. The templates go through the ordinary storage operations,
// so they hold what a user's files hold: signed revisions, profiles, a name record, partner-less
// replicas of one database.
#include "CrashFixture.h"
#include "model/TestDocuments.h"

#include "core/Sha256.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;

// `count` documents; every 25th carries an image of its own, so replication moves blobs too.
bool AddDocuments(KnowledgeBase& kb, const std::string& prefix, int count, std::string& error)
{
    for (int n = 1; n <= count; ++n) {
        KbdDocument document = TextDocument(prefix + " " + std::to_string(n), "Inhalt von " + prefix);
        if (n % 25 == 0) {
            // Prefix and number are part of the bytes, so no two images in one call have the same
            // content.
            const std::string bytes = "\x89PNG\r\n\x1a\n" + prefix + std::to_string(n) + std::string(30000, 'b');
            std::string blobId;
            // Stored before its document, which refers to the image by the id returned here.
            if (!kb.putBlob(bytes, blobId, error)) {
                return false;
            }
            AddImage(document, blobId);
        }
        std::string uuid;
        if (!kb.createDocument(document, uuid, error)) {
            return false;
        }
    }
    return true;
}

bool WriteText(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
    // Flushing first brings out errors that appear only when the buffer is written, such as a full
    // disk. A file that could not be opened gives false too.
    return static_cast<bool>(out.flush());
}

// A manifest of `count` documents filed in a few folders, some with one of three images.
bool WriteManifest(CrashFixture& fixture, const std::string& folder, int count, std::string& error)
{
    using nlohmann::json;
    // Creates the manifest's own folder along with the image folder; the writes below need both.
    fs::create_directories(folder + "/bilder");
    json blobs = json::array();
    for (int n = 1; n <= 3; ++n) {
        // The number changes both text and length, so the three images have three different
        // hashes.
        const std::string bytes = "\x89PNG\r\n\x1a\n-Bild-" + std::to_string(n) + std::string(4000 * n, 'x');
        const std::string file = "bilder/bild-" + std::to_string(n) + ".png";
        if (!WriteText(folder + "/" + file, bytes)) {
            error = "Kann " + folder + "/" + file + " nicht schreiben";
            return false;
        }
        // Hashes exactly the bytes just written, so the id in the manifest matches the file beside
        // it.
        const std::string id = "sha256:" + Sha256Hex(bytes);
        fixture.manifestBlobs.push_back(id);
        blobs.push_back({{"id", id}, {"path", file}});
    }
    json documents = json::array();
    for (int n = 1; n <= count; ++n) {
        // Chosen here, so the fixture knows each document's UUID before anything is imported.
        const std::string uuid = Uuid::random().toString();
        fixture.manifestDocuments.push_back(uuid);
        json body =
            json::array({{{"type", "paragraph"},
                          {"runs", json::array({{{"type", "text"}, {"text", "Eingelesen " + std::to_string(n)}}})}}});
        // The index cycles through the three images: document 50 takes image 1, document 100 image
        // 2 and document 150 image 0.
        if (n % 50 == 0) {
            body.push_back({{"type", "image"},
                            {"blob", fixture.manifestBlobs[static_cast<std::size_t>(n / 50) % 3]},
                            {"filename", "bild.png"},
                            {"mime_type", "image/png"}});
        }
        json document = {
            {"uuid", uuid},
            {"created_at", "2024-05-06T07:08:09.010Z"},
            {"kbd", {{"format", "KBD"}, {"version", 1}, {"title", "Eingelesen " + std::to_string(n)}, {"body", body}}}};
        if (n % 10 == 0) {
            // Document 10 goes to "Teil 1", 30 to "Teil 3", 40 to "Teil 0" and 50 to "Teil 1"
            // again.
            document["folders"] = json::array({json::array({"Archiv", "Teil " + std::to_string((n / 10) % 4)})});
        }
        documents.push_back(std::move(document));
    }
    // Holds from 40 documents on, since "Teil 0" first appears with document 40.
    fixture.manifestFolders = 5; // "Archiv" and its four parts
    const json manifest = {
        {"format", "Tovix-Import"}, {"version", 1}, {"name", "Eingelesen"}, {"blobs", blobs}, {"documents", documents}};
    fixture.manifest = folder + "/manifest.json";
    if (!WriteText(fixture.manifest, manifest.dump())) {
        error = "Kann " + fixture.manifest + " nicht schreiben";
        return false;
    }
    return true;
}

} // namespace

// Makes the IDs first, because every database is created for one of them, then the databases, the
// import folder and finally the record lists. The first failure ends it with the files made so far
// still in the root folder. It expects a fresh fixture, as the manifest lists are appended to.
bool CrashFixture::build(const std::string& root, const CrashSizes& sizes, std::string& error)
{
    if (!Identity::create("Erika", owner, error) || !Identity::create("Klaus", client, error)) {
        return false;
    }
    ownerIdFile = root + "/erika.id";
    clientIdFile = root + "/klaus.id";
    if (!owner.writeFile(ownerIdFile, error) || !client.writeFile(clientIdFile, error)) {
        return false;
    }
    fileA = root + "/a.kb";
    fileB = root + "/b.kb";
    hostServerKb = root + "/server.kb";
    hostClientKb = root + "/klient.kb";
    saverKb = root + "/sicher.kb";
    {
        // Both databases close at the end of this block, before ReadRecords opens the same files
        // again.
        std::unique_ptr<KnowledgeBase> a = KnowledgeBase::create(fileA, "Notizen", owner, error);
        if (!a || !AddDocuments(*a, "Hier", sizes.fileA, error)) {
            return false;
        }
        // Taking over A's database UUID makes this a replica of A. Its documents are created
        // separately, so each file holds records the other lacks.
        std::unique_ptr<KnowledgeBase> b = KnowledgeBase::create(fileB, "Notizen", owner, error, a->databaseUuid());
        if (!b || !AddDocuments(*b, "Dort", sizes.fileB, error)) {
            return false;
        }
    }
    {
        std::unique_ptr<KnowledgeBase> server = KnowledgeBase::create(hostServerKb, "Geteilt", owner, error);
        if (!server || !server->setNetReplication(true, error) ||
            !AddDocuments(*server, "Vom Server", sizes.hostServer, error)) {
            return false;
        }
        // Unlike the first pair, these replicas belong to two identities, and both have net
        // replication switched on before documents are added.
        std::unique_ptr<KnowledgeBase> near =
            KnowledgeBase::create(hostClientKb, "Geteilt", client, error, server->databaseUuid());
        if (!near || !near->setNetReplication(true, error) ||
            !AddDocuments(*near, "Vom Klienten", sizes.hostClient, error)) {
            return false;
        }
    }
    {
        std::unique_ptr<KnowledgeBase> saver = KnowledgeBase::create(saverKb, "Gesichert", owner, error);
        if (!saver || !AddDocuments(*saver, "Vorher", sizes.saverStart, error)) {
            return false;
        }
    }
    if (!WriteManifest(*this, root + "/import", sizes.imported, error)) {
        return false;
    }
    // Read after all writing is done, so each list is the template's complete log. The chain stops
    // at the first failure, whose message stays in error.
    return ReadRecords(fileA, owner, recordsA, error) && ReadRecords(fileB, owner, recordsB, error) &&
           ReadRecords(hostServerKb, owner, recordsServer, error) &&
           ReadRecords(hostClientKb, client, recordsClient, error) && ReadRecords(saverKb, owner, recordsSaver, error);
}

// Gives SQLite's verdict, "ok" for an intact file and otherwise its findings joined by "; ".
// Failures to open or to check come back as text too, so anything but "ok" is bad news.
std::string IntegrityOf(const std::string& path)
{
    sqlite3* raw = nullptr;
    // Without the create flag a missing file is an error, not a new empty database. Write access
    // lets SQLite roll back a journal left by a killed process.
    const int opened = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    // A failed open usually still returns a handle that has to be closed, so it gets its owner
    // before the result is checked. It is null only when memory ran out.
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (opened != SQLITE_OK) {
        return std::string("nicht zu öffnen: ") + (raw ? sqlite3_errmsg(raw) : "kein Speicher");
    }
    // Waits up to five seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(raw, 5000);
    std::string report;
    char* message = nullptr;
    const int checked = sqlite3_exec(
        raw, "PRAGMA integrity_check",
        [](void* target, int columns, char** values, char**) {
            std::string& text = *static_cast<std::string*>(target);
            if (columns > 0 && values[0]) {
                text += (text.empty() ? "" : "; ") + std::string(values[0]);
            }
            // Any other value would make sqlite3_exec abort before the remaining rows.
            return 0;
        },
        &report, &message);
    if (checked != SQLITE_OK) {
        report = "Prüfung fehlgeschlagen: " + std::string(message ? message : sqlite3_errmsg(raw));
    }
    // Freed only now, after its text was copied into the report; null is allowed.
    sqlite3_free(message);
    return report;
}

bool ReadRecords(const std::string& path, const Identity& identity, std::vector<KbLogEntry>& records,
                 std::string& error)
{
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    if (!kb) {
        return false;
    }
    records = kb->logSince(0);
    // An empty list would leave MissingRecords nothing to look for, and a comparison with it would
    // pass without checking anything.
    if (records.empty()) {
        error = "Leeres Protokoll: " + path;
        return false;
    }
    return true;
}

// An empty result means every expected record is present. Failures to open or read are returned as
// entries, so an unreadable database never looks complete.
std::vector<std::string> MissingRecords(const std::string& path, const Identity& identity,
                                        const std::vector<KbLogEntry>& expected)
{
    std::string error;
    std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, identity, error);
    if (!kb) {
        return {"Datenbank nicht geöffnet: " + error};
    }
    std::vector<std::string> missing;
    try {
        for (const KbLogEntry& entry : expected) {
            if (!kb->hasRecord(entry.kind, entry.recordUuid)) {
                missing.push_back(LogCursorText(entry));
            }
        }
    } catch (const std::exception& failure) {
        // Keeps what was found missing so far; the entries after the failing one are not looked
        // up.
        missing.push_back(std::string("Lesefehler: ") + failure.what());
    }
    return missing;
}

// What two replicas should both hold once they have exchanged everything: the first list in order,
// then what only the second has.
std::vector<KbLogEntry> RecordUnion(const std::vector<KbLogEntry>& first, const std::vector<KbLogEntry>& second)
{
    std::vector<KbLogEntry> all;
    std::set<std::pair<std::string, std::string>> seen;
    for (const std::vector<KbLogEntry>* list : {&first, &second}) {
        for (const KbLogEntry& entry : *list) {
            // Kind and UUID together identify a record. A repeated pair is dropped, so the entry
            // met first stays.
            if (seen.emplace(entry.kind, entry.recordUuid).second) {
                all.push_back(entry);
            }
        }
    }
    return all;
}

bool CopyFileTo(const std::string& from, const std::string& to)
{
    std::error_code failed;
    // Overwrites an earlier copy, so the same target can be reset from its template. With the
    // error code, failure comes back as false instead of an exception.
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, failed) && !failed;
}

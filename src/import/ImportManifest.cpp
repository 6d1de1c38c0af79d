// The import of a manifest into a new database. Every step throws its German reason; the one catch at
// the end closes the database and deletes the file it created, so a failed import leaves nothing
// behind. Blobs, folders and documents are stored with the checks of the ordinary storage operations
// and signed by the importing ID like any other change; each blob is one commit, and the listed
// folders and the documents with the folders they bring and their filings are written a few hundred
// entries to a commit.
//
// Folders and documents go through a pipeline of two threads: while this thread writes document k,
// another reads the next entries of the manifest, checks them, writes out and signs their revisions,
// the folders they bring and their filings, and computes their derived rows, at most a few entries
// ahead. The writes, their order and the error of the first entry that fails are those of an import on
// one thread.
#include "import/ImportManifest.h"

#include "core/HandOffQueue.h"
#include "core/Paths.h"
#include "core/TextHelpers.h"
#include "core/Uuid.h"
#include "import/ImportManifestReader.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

// The folder part of a path with its final "/" ("/" for a file at the root, "" for a bare name).
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ResolveAgainst(const std::string& folder, const std::string& path)
{
    return path.empty() || path.front() == '/' ? path : folder + path;
}

const char* const kDatabaseCompanions[] = {"", "-wal", "-shm", "-journal"};

void RemoveDatabase(const std::string& path)
{
    for (const char* companion : kDatabaseCompanions) {
        RemoveFile(path + companion);
    }
}

// The import builds its database under this name beside the target and renames it into place only
// when it is complete, so a killed import never leaves a file that looks like a finished one. The
// process id in the name tells the next import whether the builder is still running.
std::string BuildingPath(const std::string& databasePath)
{
    return databasePath + ".import-" + std::to_string(::getpid()) + "-" + Uuid::random().toString().substr(0, 8);
}

// Removes what imports into the same target left when they were killed: files of that name whose
// process is gone.
void RemoveRemainsOfKilledImports(const std::string& databasePath)
{
    const std::filesystem::path target = Utf8ToPath(AbsolutePath(databasePath));
    const std::string prefix = target.filename().string() + ".import-";
    std::error_code failed;
    std::filesystem::directory_iterator entries(target.parent_path(), failed);
    if (failed) {
        return;
    }
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string rest = name.substr(prefix.size());
        const std::size_t digits = rest.find_first_not_of("0123456789");
        if (digits == 0 || digits == std::string::npos || rest[digits] != '-' || digits > 9) {
            continue;
        }
        const pid_t builder = static_cast<pid_t>(std::stol(rest.substr(0, digits)));
        if (builder != ::getpid() && ::kill(builder, 0) != 0 && errno == ESRCH) {
            RemoveFile(PathToUtf8(entry.path()));
        }
    }
}

using Progress = std::function<void(const std::string&)>;

const std::string kExists = "Die Datenbank gibt es schon (der Import legt immer eine neue an): ";

void ImportBlobs(KnowledgeBase& database, const nlohmann::json& manifest, const std::string& manifestFolder,
                 ImportResult& result, const Progress& progress)
{
    std::size_t number = 0;
    for (const nlohmann::json& entry : ManifestOptionalArray(manifest, "blobs", "Manifest")) {
        const std::string where = ManifestPlace("BLOB", ++number);
        const std::string expected = ManifestString(entry, "id", where);
        const std::string path = ResolveAgainst(manifestFolder, ManifestString(entry, "path", where));
        std::string stored;
        std::string error;
        if (!database.importBlobFile(path, stored, error)) {
            throw std::runtime_error(path + ": " + error);
        }
        if (stored != expected) {
            throw std::runtime_error("BLOB passt nicht zu seiner Kennung: " + path);
        }
        ++result.blobs;
        result.blobBytes += database.blobSize(stored);
        if (progress && result.blobs % 200 == 0) {
            progress(std::to_string(result.blobs) + " Bilder und Anhänge");
        }
    }
}

// The folders of this import by path: those written and those prepared with an entry still in the
// queue. Only the preparing thread uses it. The queue keeps the entries in order, so a folder is written
// before the first entry that files a document in it, and a folder prepared once is never made again.
class KnownFolders
{
public:
    // The folder at the end of `folderPath` (names from the top down), every level not known yet prepared
    // by `signer` into `made`; "" for an empty path. Throws "Ordner " + name + ": " + reason.
    std::string resolve(const KnowledgeBase& signer, const std::vector<std::string>& folderPath,
                        std::vector<KbPreparedFolder>& made)
    {
        std::string parent;
        std::string key;
        for (const std::string& name : folderPath) {
            key.assign(parent).append(1, '\x1F').append(name);
            const auto known = byPath.find(key);
            if (known != byPath.end()) {
                parent = known->second;
                continue;
            }
            KbPreparedFolder folder;
            std::string error;
            if (!signer.prepareNewFolder(name, parent, folder, error)) {
                throw std::runtime_error("Ordner " + name + ": " + error);
            }
            // The file holds no folder but those of this import, so they alone can bear the name already.
            if (!takenNames.insert(parent + '\x1F' + AsciiLower(folder.name)).second) {
                throw std::runtime_error("Ordner " + name + ": " + FolderNameTakenMessage(folder.name));
            }
            byPath.emplace(key, folder.folderUuid);
            parent = folder.folderUuid;
            made.push_back(std::move(folder));
        }
        return parent;
    }

private:
    // Folder UUID by its parent's UUID ("" at the top), 0x1F and its name as the manifest gives it. One
    // lookup per level with a key of bounded length keeps a path of any depth linear.
    std::unordered_map<std::string, std::string> byPath;
    // Parent UUID, 0x1F and the stored name in ASCII lower case, of every folder: the names a new sibling
    // must differ from, compared as the file compares them.
    std::unordered_set<std::string> takenNames;
};

// What the preparing thread hands to the writer: a run of the listed folders, or one document entry of
// the manifest with the folders it brings.
struct PreparedEntry
{
    std::vector<KbPreparedFolder> listedFolders;
    bool isDocument = false;
    std::string uuid;
    std::string title;
    KbPreparedDocument document;
    // Why the document's folders or filings cannot be made. The writer tells it only once the document's
    // own checks pass, so that the import fails with the message a write on one thread would give.
    std::string folderFailure;
};

// Enough for the writer never to wait on the preparing thread, few enough that the memory held stays
// that of a handful of documents.
constexpr std::size_t kDocumentsAhead = 4;
// The listed folders are written this many to a commit: few commits for a large tree, and a run small
// enough to be held a few times over.
constexpr std::size_t kListedFoldersPerCommit = 1000;

// The entries written to one commit, and the bodies that end a commit early. A commit costs the
// file's syncs and writes every page it touched, and most of the pages a document touches are leaves
// of indexes on random UUIDs, each hit again only by one document in hundreds: one commit per document
// wrote a page per index for each of them. Nothing of a failed import is kept, so a commit of many
// entries loses nothing a commit per entry would keep; the bounds keep the log written ahead of the
// file, which a commit cannot give back before it ends, to some tens of MiB.
constexpr std::size_t kEntriesPerCommit = 500;
constexpr std::size_t kBodyBytesPerCommit = std::size_t(16) << 20;

// Leaves the manifest reader on the preparing thread once the writer has given up.
struct WriterGaveUp
{
};

std::string DocumentPlace(const std::string& uuid, const std::string& title)
{
    return "Dokument " + uuid + " (" + title + "): ";
}

// Runs on the preparing thread, on `reader`, a connection of its own.
PreparedEntry PrepareEntry(const KnowledgeBase& reader, const nlohmann::json& entry, int number,
                           const std::string& databaseUuid, KnownFolders& known)
{
    ManifestDocument read = ReadManifestDocument(entry, number, databaseUuid);
    PreparedEntry prepared;
    prepared.isDocument = true;
    std::string error;
    if (!reader.prepareDocumentWithId(read.uuid, read.document, read.createdAt, prepared.document, error)) {
        throw std::runtime_error(DocumentPlace(read.uuid, read.document.title) + error);
    }
    prepared.uuid = std::move(read.uuid);
    prepared.title = std::move(read.document.title);
    std::set<std::string> filed;
    try {
        for (const std::vector<std::string>& folderPath : read.folders) {
            const std::string folder = known.resolve(reader, folderPath, prepared.document.newFolders);
            if (!filed.insert(folder).second) {
                continue;
            }
            KbRecord filing;
            if (!reader.prepareFiling(folder, prepared.uuid, filing, error)) {
                throw std::runtime_error("Dokument " + prepared.uuid + " in Ordner: " + error);
            }
            prepared.document.filings.push_back(std::move(filing));
        }
    } catch (const std::exception& failure) {
        prepared.folderFailure = failure.what();
    }
    return prepared;
}

void WriteListedFolders(KnowledgeBase& database, const PreparedEntry& entry, ImportResult& result)
{
    std::string error;
    if (!database.createPreparedFolders(entry.listedFolders, error)) {
        throw std::runtime_error(error);
    }
    result.folders += static_cast<int>(entry.listedFolders.size());
}

void WriteEntry(KnowledgeBase& database, const PreparedEntry& entry, ImportResult& result, const Progress& progress)
{
    std::string step;
    if (!entry.folderFailure.empty()) {
        // Nothing of the document stays: its own failure comes first, else that of its folders.
        std::string error;
        database.writeTogether(
            [&] {
                if (!database.createPreparedDocument(entry.document, step)) {
                    throw std::runtime_error(DocumentPlace(entry.uuid, entry.title) + step);
                }
                throw std::runtime_error(entry.folderFailure);
            },
            error);
        throw std::runtime_error(error);
    }
    // The document, the folders it brings and its filings join the commit of the entries around it.
    if (!database.createPreparedDocument(entry.document, step)) {
        throw std::runtime_error(DocumentPlace(entry.uuid, entry.title) + step);
    }
    result.folders += static_cast<int>(entry.document.newFolders.size());
    ++result.documents;
    if (progress && result.documents % 100 == 0) {
        progress(std::to_string(result.documents) + " Dokumente");
    }
}

// The waiting for the preparing thread on every way out of the writer: once the writer has failed,
// the thread stops at its next hand-over.
class PreparingThread
{
public:
    PreparingThread(HandOffQueue<PreparedEntry>& queue, std::thread started) : ready(queue), thread(std::move(started))
    {
    }
    ~PreparingThread()
    {
        ready.abandon();
        thread.join();
    }
    PreparingThread(const PreparingThread&) = delete;
    PreparingThread& operator=(const PreparingThread&) = delete;

private:
    HandOffQueue<PreparedEntry>& ready;
    std::thread thread;
};

// Runs on the preparing thread: the listed folders in runs, then the document entries, each pushed in
// manifest order. Throws the first refusal, and WriterGaveUp once the writer takes no more.
void PrepareAll(const KnowledgeBase& reader, const nlohmann::json& manifest, const std::string& text, int documentsKeys,
                const std::string& databaseUuid, HandOffQueue<PreparedEntry>& ready)
{
    const auto hand = [&](PreparedEntry entry) {
        if (!ready.push(std::move(entry))) {
            throw WriterGaveUp();
        }
    };
    KnownFolders known;
    PreparedEntry listed;
    std::size_t number = 0;
    for (const nlohmann::json& folderPath : ManifestOptionalArray(manifest, "folders", "Manifest")) {
        known.resolve(reader, ManifestFolderPath(folderPath, ManifestPlace("Ordner", ++number)), listed.listedFolders);
        if (listed.listedFolders.size() >= kListedFoldersPerCommit) {
            hand(std::move(listed));
            listed = PreparedEntry();
        }
    }
    if (!listed.listedFolders.empty()) {
        hand(std::move(listed));
    }
    const nlohmann::json& documents = ManifestMember(manifest, "documents", "Manifest");
    if (!documents.is_array()) {
        throw std::runtime_error(std::string("Manifest, \"documents\": type must be array, but is ") +
                                 documents.type_name());
    }
    ForEachManifestDocument(text, documentsKeys, [&](const nlohmann::json& entry, int entryNumber) {
        hand(PrepareEntry(reader, entry, entryNumber, databaseUuid, known));
    });
}

// The listed folders and the documents, written on this thread while the next are prepared on another.
void ImportFoldersAndDocuments(KnowledgeBase& database, const nlohmann::json& manifest, const std::string& text,
                               int documentsKeys, ImportResult& result, const Progress& progress)
{
    std::string error;
    const std::unique_ptr<KnowledgeBase> reader = database.openReader(error);
    if (!reader) {
        throw std::runtime_error(error);
    }
    const std::string databaseUuid = result.databaseUuid;
    HandOffQueue<PreparedEntry> ready(kDocumentsAhead);
    const PreparingThread preparing(ready, std::thread([&] {
                                        try {
                                            PrepareAll(*reader, manifest, text, documentsKeys, databaseUuid, ready);
                                            ready.finish();
                                        } catch (const WriterGaveUp&) {
                                            ready.finish();
                                        } catch (const std::exception& failure) {
                                            ready.fail(failure.what());
                                        } catch (...) {
                                            ready.fail("Import abgebrochen: unbekannter Fehler");
                                        }
                                    }));
    bool more = true;
    while (more) {
        more = false;
        const bool committed = database.writeTogether(
            [&] {
                std::size_t bodyBytes = 0;
                for (std::size_t written = 0; written < kEntriesPerCommit && bodyBytes < kBodyBytesPerCommit;
                     ++written) {
                    std::optional<PreparedEntry> entry = ready.pop();
                    if (!entry) {
                        return;
                    }
                    if (entry->isDocument) {
                        WriteEntry(database, *entry, result, progress);
                        bodyBytes += entry->document.revision.fields.at("body").size();
                    } else {
                        WriteListedFolders(database, *entry, result);
                    }
                }
                more = true;
            },
            error);
        if (!committed) {
            throw std::runtime_error(error);
        }
    }
    if (const std::optional<std::string> failure = ready.makerFailure()) {
        throw std::runtime_error(*failure);
    }
}

} // namespace

std::string ReadManifest(const std::string& path)
{
    FileOpenFailure failure = FileOpenFailure::None;
    UniqueFile in(OpenRegularFile(path, failure));
    if (!in) {
        throw std::runtime_error(failure == FileOpenFailure::NotRegular
                                     ? "Manifest ist " + std::string(FileOpenFailureText(failure)) + ": " + path
                                     : "Manifest nicht lesbar: " + path);
    }
    std::string content;
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        content.append(buffer, got);
    }
    if (std::ferror(in.get())) {
        throw std::runtime_error("Manifest nicht lesbar: " + path);
    }
    return content;
}

bool ImportManifest(const std::string& manifestPath, const std::string& databasePath, const Identity& identity,
                    ImportResult& result, std::string& error, const Progress& progress)
{
    result = ImportResult();
    if (PathExists(databasePath)) {
        error = kExists + databasePath;
        return false;
    }
    std::unique_ptr<KnowledgeBase> database;
    std::string building;
    try {
        const std::string text = ReadManifest(manifestPath);
        int documentsKeys = 0;
        const nlohmann::json manifest = ParseManifestSkeleton(text, documentsKeys);
        CheckManifestFormat(manifest);
        const auto name = manifest.find("name");
        const std::string databaseName =
            name == manifest.end() ? FileStem(databasePath) : ManifestString(manifest, "name", "Manifest");

        RemoveRemainsOfKilledImports(databasePath);
        building = BuildingPath(databasePath);
        database = KnowledgeBase::create(building, databaseName, identity, error);
        if (!database) {
            return false; // create removed whatever it made, and never touches a file it did not make
        }
        result.databaseUuid = database->databaseUuid();

        ImportBlobs(*database, manifest, FolderOf(AbsolutePath(manifestPath)), result, progress);
        ImportFoldersAndDocuments(*database, manifest, text, documentsKeys, result, progress);
        // Closing folds the write-ahead log into the file, which can then move alone.
        database.reset();
        errno = 0;
        if (PathExists(building + "-wal") || !RenameFileNoReplace(building, databasePath)) {
            throw std::runtime_error(errno == EEXIST ? kExists + databasePath
                                                     : "Datenbank nicht an ihren Platz gebracht: " + databasePath);
        }
        SyncParentFolder(databasePath);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        database.reset();
        if (!building.empty()) {
            RemoveDatabase(building);
        }
        return false;
    }
}

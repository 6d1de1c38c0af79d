// The import of a manifest into a new database. Every step throws its German reason; the one catch at
// the end closes the database and deletes the file it created, so a failed import leaves nothing
// behind. Blobs, folders and documents go through the ordinary storage operations and are signed by the
// importing ID like any other change; each blob is one commit, the listed folders are one, and each
// document is one together with the folders it brings and its filings.
//
// The documents go through a pipeline of two threads: while this thread writes document k, another
// reads the next entries of the manifest, checks them, writes out and signs their revisions and
// computes their derived rows, at most a few documents ahead. The writes, their order and the error
// of the first document that fails are those of an import on one thread.
#include "import/ImportManifest.h"

#include "core/HandOffQueue.h"
#include "core/Paths.h"
#include "core/Uuid.h"
#include "import/ImportManifestReader.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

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

// One document entry of the manifest, ready to be written.
struct PreparedEntry
{
    std::string uuid;
    std::string title;
    std::vector<std::vector<std::string>> folders;
    KbPreparedDocument document;
};

// Enough for the writer never to wait on the preparing thread, few enough that the memory held stays
// that of a handful of documents.
constexpr std::size_t kDocumentsAhead = 4;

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
                           const std::string& databaseUuid)
{
    ManifestDocument read = ReadManifestDocument(entry, number, databaseUuid);
    PreparedEntry prepared;
    std::string error;
    if (!reader.prepareDocumentWithId(read.uuid, read.document, read.createdAt, prepared.document, error)) {
        throw std::runtime_error(DocumentPlace(read.uuid, read.document.title) + error);
    }
    prepared.uuid = std::move(read.uuid);
    prepared.title = std::move(read.document.title);
    prepared.folders = std::move(read.folders);
    return prepared;
}

void WriteEntry(KnowledgeBase& database, const PreparedEntry& entry, ImportFolderTable& folders, ImportResult& result,
                const Progress& progress)
{
    std::string error;
    const auto writeDocument = [&] {
        std::string step;
        if (!database.createPreparedDocument(entry.document, step)) {
            throw std::runtime_error(DocumentPlace(entry.uuid, entry.title) + step);
        }
        for (const std::vector<std::string>& folderPath : entry.folders) {
            const std::string folder = CreateFolderPath(folders, database, step, result, folderPath);
            if (!database.addToFolder(folder, entry.uuid, step)) {
                throw std::runtime_error("Dokument " + entry.uuid + " in Ordner: " + step);
            }
        }
    };
    // The document, the folders it brings and its filings are one commit: each commit costs the
    // file's syncs, which a folder would otherwise pay again. A document without folders is one
    // commit by itself, and is spared the savepoint that each step of a joint commit costs.
    if (entry.folders.empty()) {
        writeDocument();
    } else if (!database.writeTogether(writeDocument, error)) {
        throw std::runtime_error(error);
    }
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

void ImportDocuments(KnowledgeBase& database, const std::string& text, int documentsKey, ImportFolderTable& folders,
                     ImportResult& result, const Progress& progress)
{
    std::string error;
    const std::unique_ptr<KnowledgeBase> reader = database.openReader(error);
    if (!reader) {
        throw std::runtime_error(error);
    }
    const std::string databaseUuid = result.databaseUuid;
    HandOffQueue<PreparedEntry> ready(kDocumentsAhead);
    const PreparingThread preparing(
        ready, std::thread([&] {
            try {
                ForEachManifestDocument(text, documentsKey, [&](const nlohmann::json& entry, int number) {
                    if (!ready.push(PrepareEntry(*reader, entry, number, databaseUuid))) {
                        throw WriterGaveUp();
                    }
                });
                ready.finish();
            } catch (const WriterGaveUp&) {
                ready.finish();
            } catch (const std::exception& failure) {
                ready.fail(failure.what());
            } catch (...) {
                ready.fail("Import abgebrochen: unbekannter Fehler");
            }
        }));
    while (std::optional<PreparedEntry> entry = ready.pop()) {
        WriteEntry(database, *entry, folders, result, progress);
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

std::string CreateFolderPath(ImportFolderTable& folders, KnowledgeBase& database, std::string& error,
                             ImportResult& result, const std::vector<std::string>& folderPath)
{
    std::string parent;
    std::string key;
    for (const std::string& name : folderPath) {
        key.assign(parent).append(1, '\x1F').append(name);
        const auto known = folders.find(key);
        if (known != folders.end()) {
            parent = known->second;
            continue;
        }
        std::string created;
        if (!database.createFolder(name, parent, created, error)) {
            throw std::runtime_error("Ordner " + name + ": " + error);
        }
        folders.emplace(key, created);
        ++result.folders;
        parent = created;
    }
    return parent;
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
        ImportFolderTable folders;
        // The listed folders are one commit: a failure fails the whole import anyway.
        const bool listed = database->writeTogether(
            [&] {
                std::size_t number = 0;
                std::string step;
                for (const nlohmann::json& folderPath : ManifestOptionalArray(manifest, "folders", "Manifest")) {
                    CreateFolderPath(folders, *database, step, result,
                                     ManifestFolderPath(folderPath, ManifestPlace("Ordner", ++number)));
                }
            },
            error);
        if (!listed) {
            throw std::runtime_error(error);
        }
        const nlohmann::json& documents = ManifestMember(manifest, "documents", "Manifest");
        if (!documents.is_array()) {
            throw std::runtime_error(std::string("Manifest, \"documents\": type must be array, but is ") +
                                     documents.type_name());
        }
        ImportDocuments(*database, text, documentsKeys, folders, result, progress);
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

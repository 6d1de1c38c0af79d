// The import of a manifest into a new database. Every step throws its German reason; the one catch at
// the end closes the database and deletes the file it created, so a failed import leaves nothing
// behind. Blobs, folders and documents are stored with the checks of the ordinary storage operations
// and signed by the importing ID like any other change; each blob is one commit, and the listed
// folders and the documents with the folders they bring and their filings are written many entries to
// a commit, as many as write about a bounded number of pages.
//
// Folders and documents go through a pipeline: while this thread writes entry k, one thread reads the
// next entries of the manifest, checks them and plans the folders they bring and their filings in
// order, and a few others write out and sign their revisions, folders and filings and compute their
// derived rows, at most a few dozen entries ahead. The writes, their order and the error of the first
// entry that fails are those of an import on one thread.
#include "import/ImportManifest.h"

#include "core/Paths.h"
#include "core/TextHelpers.h"
#include "core/Uuid.h"
#include "import/ImportManifestReader.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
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

// One step of making an entry's folders and filings: planned in manifest order on the reading thread,
// its record made and signed on a preparing thread.
struct FolderStep
{
    enum class Kind
    {
        // A new folder `folderUuid` named `text` (as the manifest gives it) under `parentUuid`.
        Make,
        // A filing of the entry's document in `folderUuid`.
        File,
        // The entry's folders end here with the message `text`.
        Fail,
    };
    Kind kind = Kind::Fail;
    std::string text;
    std::string folderUuid;
    std::string parentUuid;
};

// The folders of this import by path: those written and those planned with an entry still on its way
// to the writer. Only the reading thread uses it. The writer takes the entries in manifest order, so a
// folder is written before the first entry that files a document in it, and a folder planned once is
// never made again.
class KnownFolders
{
public:
    // The folder at the end of `folderPath` (names from the top down), a step appended to `steps` for every
    // level not known yet; "" for an empty path. Throws "Ordner " + name + ": " + reason when a sibling
    // bears the name already; the checks of a name by itself come when the step is carried out.
    std::string resolve(const std::vector<std::string>& folderPath, std::vector<FolderStep>& steps)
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
            // The file holds no folder but those of this import, so they alone can bear the name already.
            // A name that fails its own checks is taken only by an earlier one that failed them too.
            const std::string stored = Trimmed(name);
            if (!takenNames.insert(parent + '\x1F' + AsciiLower(stored)).second) {
                throw std::runtime_error("Ordner " + name + ": " + FolderNameTakenMessage(stored));
            }
            FolderStep step{FolderStep::Kind::Make, name, Uuid::random().toString(), parent};
            byPath.emplace(key, step.folderUuid);
            parent = step.folderUuid;
            steps.push_back(std::move(step));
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

// What the reading thread plans for one entry: a run of the listed folders, or one document entry of
// the manifest with the folders it brings and its filings.
struct EntryPlan
{
    bool isDocument = false;
    ManifestDocument read;
    std::vector<FolderStep> steps;
    // The reading thread's refusal: this entry fails with it, after the entries before it are written.
    std::string failure;
};

// What a preparing thread hands to the writer: a run of the listed folders, or one document entry of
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

// The entries on their way from the reading thread to the writer, at most this many: enough for the
// writer never to wait while the preparing threads sign, few enough that the memory held stays that of
// some documents.
constexpr std::size_t kEntriesAhead = 32;
// The listed folders are planned and written this many to an entry: few entries for a large tree, and a
// run small enough to be held a few times over.
constexpr std::size_t kListedFoldersPerEntry = 1000;
// Signing is most of what a preparing thread does; beyond a few threads the writer is the bound.
constexpr unsigned kMostPreparingThreads = 4;

// What one commit may write. A commit costs the file's syncs and writes every page it touched, and most
// of the pages an entry touches are leaves of indexes on random UUIDs, each hit again only by one entry
// in hundreds: the more entries a commit holds, the fewer times each leaf is written. Nothing of a failed
// import is kept, so a commit of many entries loses nothing a commit per entry would keep. What bounds a
// commit is the log written ahead of the file, which a commit cannot give back before it ends: about
// kPagesPerCommit pages (32 MiB). How many entries write that many pages depends on how far the indexes
// have grown, so each commit's share of entries follows from the pages the one before it wrote; the
// bodies' bytes bound it as well. The page cache stays that of every connection: a larger one would
// keep more of a commit's pages from being written and read back before it ends, but it is memory the
// import holds whatever the size of its manifest.
constexpr std::int64_t kPagesPerCommit = 8192;
constexpr std::size_t kFirstCommitWrites = 500;
constexpr std::size_t kFewestCommitWrites = 100;
constexpr std::size_t kMostCommitWrites = 20000;
constexpr std::size_t kBodyBytesPerCommit = std::size_t(16) << 20;

// The share of the next commit in writes (a document or a folder each) after one of `writes` wrote
// `pages`: in proportion to the page budget, within the bounds above, and at most twice as many as
// before, since a write costs more pages as the indexes grow and a document more than a folder.
std::size_t NextCommitWrites(std::size_t writes, std::int64_t pages)
{
    const double perPage = pages > 0 ? double(writes) / double(pages) : double(kMostCommitWrites);
    const double wanted = std::min(perPage * double(kPagesPerCommit), 2.0 * double(writes));
    return std::clamp(static_cast<std::size_t>(wanted), kFewestCommitWrites, kMostCommitWrites);
}

// Entries planned in order by the reading thread, prepared by several threads at once and taken by the
// writer in the order planned. An entry's failure is told when the writer comes to it, so the import
// fails as on one thread: with the first failing entry, after the entries before it. Once the writer
// gives up, the reading thread stops at its next entry and the preparing threads at their next.
class PreparationPipeline
{
public:
    // Reading thread: waits for room; false once the writer has given up.
    bool plan(EntryPlan entry)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return abandoned || planned - taken < kEntriesAhead; });
        if (abandoned) {
            return false;
        }
        waiting.emplace_back(planned++, std::move(entry));
        changed.notify_all();
        return true;
    }
    // Reading thread: no more entries come.
    void finishPlanning()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        planningDone = true;
        changed.notify_all();
    }
    // Preparing thread: the next entry to prepare with its number; empty once there is none to come.
    std::optional<std::pair<std::size_t, EntryPlan>> next()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return abandoned || planningDone || !waiting.empty(); });
        if (abandoned || waiting.empty()) {
            return std::nullopt;
        }
        std::optional<std::pair<std::size_t, EntryPlan>> job(std::move(waiting.front()));
        waiting.pop_front();
        return job;
    }
    // Preparing thread: entry `number` prepared, or its failure.
    void deliver(std::size_t number, std::optional<PreparedEntry> entry, std::string failure)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!abandoned) {
            done.emplace(number, Outcome{std::move(entry), std::move(failure)});
            changed.notify_all();
        }
    }
    // Writer: the next entry in manifest order, waiting for it; empty after the last. Throws the entry's
    // failure.
    std::optional<PreparedEntry> pop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done.count(taken) || (planningDone && taken == planned); });
        const auto found = done.find(taken);
        if (found == done.end()) {
            return std::nullopt;
        }
        Outcome outcome = std::move(found->second);
        done.erase(found);
        ++taken;
        changed.notify_all();
        if (!outcome.entry) {
            throw std::runtime_error(outcome.failure);
        }
        return std::move(outcome.entry);
    }
    // Writer: it takes no more entries.
    void abandon()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        waiting.clear();
        done.clear();
        changed.notify_all();
    }

private:
    struct Outcome
    {
        std::optional<PreparedEntry> entry;
        std::string failure;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<std::size_t, EntryPlan>> waiting;
    std::map<std::size_t, Outcome> done;
    std::size_t planned = 0;
    std::size_t taken = 0;
    bool planningDone = false;
    bool abandoned = false;
};

// Leaves the manifest reader on the reading thread once the writer has given up or an entry failed.
struct PlanningStopped
{
};

std::string DocumentPlace(const std::string& uuid, const std::string& title)
{
    return "Dokument " + uuid + " (" + title + "): ";
}

// Carries out `steps` in order on `signer`, the new folders into `made` and the filings of `documentUuid`
// into `filings`. Throws the first step's failure.
void CarryOut(const KnowledgeBase& signer, const std::vector<FolderStep>& steps, const std::string& documentUuid,
              std::vector<KbPreparedFolder>& made, std::vector<KbRecord>* filings)
{
    std::string error;
    for (const FolderStep& step : steps) {
        if (step.kind == FolderStep::Kind::Fail) {
            throw std::runtime_error(step.text);
        }
        if (step.kind == FolderStep::Kind::Make) {
            KbPreparedFolder folder;
            if (!signer.prepareNewFolder(step.folderUuid, step.text, step.parentUuid, folder, error)) {
                throw std::runtime_error("Ordner " + step.text + ": " + error);
            }
            made.push_back(std::move(folder));
            continue;
        }
        KbRecord filing;
        if (!signer.prepareFiling(step.folderUuid, documentUuid, filing, error)) {
            throw std::runtime_error("Dokument " + documentUuid + " in Ordner: " + error);
        }
        filings->push_back(std::move(filing));
    }
}

// Runs on a preparing thread, on `signer`, a connection of its own.
PreparedEntry PrepareEntry(const KnowledgeBase& signer, EntryPlan& plan)
{
    if (!plan.failure.empty()) {
        throw std::runtime_error(plan.failure);
    }
    PreparedEntry prepared;
    if (!plan.isDocument) {
        CarryOut(signer, plan.steps, {}, prepared.listedFolders, nullptr);
        return prepared;
    }
    ManifestDocument& read = plan.read;
    prepared.isDocument = true;
    std::string error;
    if (!signer.prepareDocumentWithId(read.uuid, read.document, read.createdAt, prepared.document, error)) {
        throw std::runtime_error(DocumentPlace(read.uuid, read.document.title) + error);
    }
    prepared.uuid = std::move(read.uuid);
    prepared.title = std::move(read.document.title);
    try {
        CarryOut(signer, plan.steps, prepared.uuid, prepared.document.newFolders, &prepared.document.filings);
    } catch (const std::exception& failure) {
        prepared.folderFailure = failure.what();
    }
    return prepared;
}

// Runs on the reading thread: the plan of a document entry, with its folders resolved in order.
EntryPlan PlanDocument(const nlohmann::json& entry, int number, const std::string& databaseUuid, KnownFolders& known)
{
    EntryPlan plan;
    plan.isDocument = true;
    plan.read = ReadManifestDocument(entry, number, databaseUuid);
    std::set<std::string> filed;
    try {
        for (const std::vector<std::string>& folderPath : plan.read.folders) {
            const std::string folder = known.resolve(folderPath, plan.steps);
            if (filed.insert(folder).second) {
                plan.steps.push_back(FolderStep{FolderStep::Kind::File, {}, folder, {}});
            }
        }
    } catch (const std::exception& failure) {
        plan.steps.push_back(FolderStep{FolderStep::Kind::Fail, failure.what(), {}, {}});
    }
    return plan;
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

// Runs on the reading thread: the listed folders in runs, then the document entries, each planned in
// manifest order. The first refusal is planned as an entry that fails, and nothing after it.
void PlanAll(const nlohmann::json& manifest, const std::string& text, int documentsKeys,
             const std::string& databaseUuid, PreparationPipeline& pipeline)
{
    const auto hand = [&](EntryPlan plan) {
        const bool failed = !plan.failure.empty();
        if (!pipeline.plan(std::move(plan)) || failed) {
            throw PlanningStopped();
        }
    };
    KnownFolders known;
    EntryPlan listed;
    try {
        std::size_t number = 0;
        for (const nlohmann::json& folderPath : ManifestOptionalArray(manifest, "folders", "Manifest")) {
            try {
                known.resolve(ManifestFolderPath(folderPath, ManifestPlace("Ordner", ++number)), listed.steps);
            } catch (const std::exception& failure) {
                // After the run's folders so far, whose own checks come first.
                listed.steps.push_back(FolderStep{FolderStep::Kind::Fail, failure.what(), {}, {}});
                pipeline.plan(std::move(listed));
                throw PlanningStopped();
            }
            if (listed.steps.size() >= kListedFoldersPerEntry) {
                hand(std::move(listed));
                listed = EntryPlan();
            }
        }
        if (!listed.steps.empty()) {
            hand(std::move(listed));
        }
        const nlohmann::json& documents = ManifestMember(manifest, "documents", "Manifest");
        if (!documents.is_array()) {
            throw std::runtime_error(std::string("Manifest, \"documents\": type must be array, but is ") +
                                     documents.type_name());
        }
        ForEachManifestDocument(text, documentsKeys, [&](const nlohmann::json& entry, int entryNumber) {
            hand(PlanDocument(entry, entryNumber, databaseUuid, known));
        });
    } catch (const PlanningStopped&) {
        return;
    } catch (const std::exception& failure) {
        EntryPlan refused;
        refused.failure = failure.what();
        if (refused.failure.empty()) {
            refused.failure = "Import abgebrochen: unbekannter Fehler";
        }
        pipeline.plan(std::move(refused));
    }
}

// The reading thread and the preparing threads, stopped and waited for on every way out of the writer.
class PreparingThreads
{
public:
    explicit PreparingThreads(PreparationPipeline& pipeline) : pipeline(pipeline) {}
    ~PreparingThreads()
    {
        pipeline.abandon();
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    PreparingThreads(const PreparingThreads&) = delete;
    PreparingThreads& operator=(const PreparingThreads&) = delete;

    void start(std::function<void()> work) { threads.emplace_back(std::move(work)); }

private:
    PreparationPipeline& pipeline;
    std::vector<std::thread> threads;
};

// Runs on a preparing thread until no entry is left.
void PrepareEntries(const KnowledgeBase& signer, PreparationPipeline& pipeline)
{
    while (std::optional<std::pair<std::size_t, EntryPlan>> job = pipeline.next()) {
        std::optional<PreparedEntry> entry;
        std::string failure;
        try {
            entry = PrepareEntry(signer, job->second);
        } catch (const std::exception& refused) {
            failure = refused.what();
        } catch (...) {
            failure = "Import abgebrochen: unbekannter Fehler";
        }
        if (!entry && failure.empty()) {
            failure = "Import abgebrochen: unbekannter Fehler";
        }
        pipeline.deliver(job->first, std::move(entry), std::move(failure));
    }
}

// The listed folders and the documents, written on this thread while the next are planned on one thread
// and prepared on others.
void ImportFoldersAndDocuments(KnowledgeBase& database, const nlohmann::json& manifest, const std::string& text,
                               int documentsKeys, ImportResult& result, const Progress& progress)
{
    std::string error;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned preparing = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostPreparingThreads);
    std::vector<std::unique_ptr<KnowledgeBase>> signers;
    for (unsigned i = 0; i < preparing; ++i) {
        signers.push_back(database.openReader(error));
        if (!signers.back()) {
            throw std::runtime_error(error);
        }
    }
    const std::string databaseUuid = result.databaseUuid;
    PreparationPipeline pipeline;
    PreparingThreads threads(pipeline);
    threads.start([&] {
        try {
            PlanAll(manifest, text, documentsKeys, databaseUuid, pipeline);
        } catch (...) {
            EntryPlan refused;
            refused.failure = "Import abgebrochen: unbekannter Fehler";
            pipeline.plan(std::move(refused));
        }
        pipeline.finishPlanning();
    });
    for (const std::unique_ptr<KnowledgeBase>& signer : signers) {
        threads.start([&pipeline, &signer] { PrepareEntries(*signer, pipeline); });
    }
    std::size_t commitWrites = kFirstCommitWrites;
    bool more = true;
    while (more) {
        more = false;
        std::size_t writes = 0;
        const std::int64_t pagesBefore = database.pagesWritten();
        const bool committed = database.writeAllOrNothing(
            [&] {
                std::size_t bodyBytes = 0;
                while (writes < commitWrites && bodyBytes < kBodyBytesPerCommit) {
                    std::optional<PreparedEntry> entry = pipeline.pop();
                    if (!entry) {
                        return;
                    }
                    if (entry->isDocument) {
                        WriteEntry(database, *entry, result, progress);
                        bodyBytes += entry->document.revision.fields.at("body").size();
                        writes += 1 + entry->document.newFolders.size();
                    } else {
                        WriteListedFolders(database, *entry, result);
                        writes += entry->listedFolders.size();
                    }
                }
                more = true;
            },
            error);
        if (!committed) {
            throw std::runtime_error(error);
        }
        commitWrites = NextCommitWrites(writes, database.pagesWritten() - pagesBefore);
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

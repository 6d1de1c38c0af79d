// Every document list of the program comes from one query: the document rows a WHERE clause of this
// file selects, each completed with the columns of a list row from the derived tables, in a fixed
// order. On it sit the navigation's fixed lists, the full-text search, and the documents of a folder,
// a link or a tag. Lists only read, with or without an ID, and a failure gives an empty list; a tag
// row that cannot be read costs only that tag, reported once.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <sqlite3.h>

#include "core/CompareNatural.h"
#include "core/TestHooks.h"
#include "core/Utf8.h"
#include "model/Json.h"
#include "model/KbdDocument.h"
#include "store/DamagedRows.h"
#include "store/KeyIndex.h"
#include "store/KnowledgeBase.h"

namespace {

// The document row alone. Its marks and the remaining columns come from the marks, the revision, its
// files, the tags and the archive fields (ListBuilder): a long list reads each of those tables once,
// where joining the marks looked every row up in two more tables.
const std::string kListSelect =
    "SELECT d.document_uuid, d.revision_uuid, d.title, d.author, d.changed_at, d.deleted, d.conflict FROM documents d ";
// The same rows counted with their marks joined, so that a list and its counts always agree. The
// clauses of the lists name no joined table, so that they select alike in both.
const std::string kUnreadColumn = "(r.revision_uuid IS NULL OR r.revision_uuid <> d.revision_uuid)";
const std::string kListFrom = "FROM documents d LEFT JOIN local_state s ON s.document_uuid = d.document_uuid "
                              "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid ";
const std::string kCountSelect = "SELECT COUNT(*), COALESCE(SUM(" + kUnreadColumn + "), 0) " + kListFrom;

constexpr const char* kNotDesign =
    "d.document_uuid NOT IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')";

// The WHERE clauses of the fixed lists, by KbListKind; kind 4 takes this database's UUID.
const std::string kListWhere[] = {
    std::string("WHERE d.deleted = 0 AND ") + kNotDesign,
    "WHERE d.deleted = 1",
    "WHERE d.conflict = 1",
    std::string("WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM local_state WHERE favorite = 1) "
                "AND ") +
        kNotDesign,
    std::string("WHERE d.deleted = 0 AND d.document_uuid NOT IN (SELECT source_document FROM links) "
                "AND d.document_uuid NOT IN (SELECT target_document FROM links WHERE target_database = ?) AND ") +
        kNotDesign,
    std::string("WHERE d.deleted = 0 AND d.document_uuid NOT IN (SELECT document_uuid FROM folder_documents) AND ") +
        kNotDesign,
    "WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')",
};

// The documents that the lists "without links" and "in no folder" leave out of the live non-design
// documents (kListWhere[kKbListAll]), by KbListKind: they select alike. Kind 4 takes this database's
// UUID.
const std::string kAllBut[] = {
    {},
    {},
    {},
    {},
    "SELECT source_document FROM links UNION ALL SELECT target_document FROM links WHERE target_database = ?",
    "SELECT document_uuid FROM folder_documents",
    {},
};

// The few that the lists "in no folder" and "without links" leave out of all documents, by KbListKind,
// and the table whose rows bound their number. Kind 4 takes this database's UUID.
struct LeftOutOfAll
{
    std::string where;
    std::string boundingRows;
};
const LeftOutOfAll kLeftOutOfAll[] = {
    {},
    {},
    {},
    {},
    {std::string("WHERE d.deleted = 0 AND d.document_uuid IN (SELECT source_document FROM links UNION "
                 "SELECT target_document FROM links WHERE target_database = ?) AND ") +
         kNotDesign,
     "SELECT COUNT(*) FROM (SELECT 1 FROM links LIMIT ?)"},
    {std::string("WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM folder_documents) AND ") +
         kNotDesign,
     "SELECT COUNT(*) FROM (SELECT 1 FROM folder_documents LIMIT ?)"},
    {},
};

// From this length on a list may be completed by reading whole tables (ListBuilder).
constexpr std::size_t kScanFromRows = 1000;

// Lets a set or map of strings be asked with a string_view, so that a row's text is looked up where it
// lies instead of copied first.
struct TextHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename Value> using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Stored tag paths as names, each distinct text parsed once: documents share few paths. A path that
// is no JSON array of names is left out of its document's tags and reported, so a damaged row costs
// that one tag and never the list. Rows whose paths came in the same order share their tag list;
// the tags appended to are empty or were made by this object.
class TagPaths
{
public:
    void append(std::string_view text, KbTagList& tags)
    {
        auto known = parsed.find(text);
        if (known == parsed.end()) {
            const std::string copy(text);
            known = parsed.emplace(copy, parse(copy)).first;
        }
        if (!known->second) {
            return;
        }
        const std::vector<std::string>* path = &*known->second;
        auto next = extended.find({tags.identity(), path});
        if (next == extended.end()) {
            KbTagList::Paths paths = tags.paths();
            paths.push_back(*path);
            next = extended.emplace(std::pair(tags.identity(), path), KbTagList(std::move(paths))).first;
        }
        tags = next->second;
    }

private:
    static std::optional<std::vector<std::string>> parse(const std::string& text)
    {
        const json value = ParseJsonOrDiscarded(text);
        if (!value.is_array()) {
            ReportDamagedTagPath(text);
            return std::nullopt;
        }
        std::vector<std::string> path;
        for (const json& name : value) {
            path.push_back(name.is_string() ? name.get<std::string>() : CompactJson(name));
        }
        return path;
    }

    // Its entries never move, so the paths in them can be told by their place.
    TextMap<std::optional<std::vector<std::string>>> parsed;
    // A tag list, by the list it extends and the path it adds.
    std::map<std::pair<const KbTagList::Paths*, const std::vector<std::string>*>, KbTagList> extended;
};

// The author shown for a revision signed by `authorId` under `storedName` (ShownAuthor). Asked once
// per distinct pair of a list.
class AuthorNames
{
public:
    explicit AuthorNames(StatementCache& statements) : statements(statements) {}

    const std::string& shown(std::string_view authorId, const std::string& storedName)
    {
        // Most rows of a list have the author of the row before.
        if (last && lastId == authorId && lastStoredName == storedName) {
            return *last;
        }
        last = &lookUp(authorId, storedName);
        lastId.assign(authorId);
        lastStoredName = storedName;
        return *last;
    }

private:
    const std::string& lookUp(std::string_view authorId, const std::string& storedName)
    {
        // One key buffer for every row, so that a list of 100,000 rows makes no key of its own per row.
        key.assign(authorId).append(1, '\0').append(storedName);
        const auto known = names.find(key);
        if (known != names.end()) {
            return known->second;
        }
        if (!carried) {
            carried.emplace(statements, "SELECT 1 FROM identity_profiles WHERE identity_uuid = ? AND name = ?");
            newest.emplace(statements, "SELECT name FROM identity_profiles WHERE identity_uuid = ? "
                                       "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
        }
        const std::string id(authorId);
        carried->bindText(1, id);
        carried->bindText(2, storedName);
        const bool carriesName = carried->step();
        carried->reset();
        newest->bindText(1, id);
        const std::string signerName = newest->step() ? newest->columnText(0) : std::string();
        newest->reset();
        return names.emplace(key, ShownAuthor(storedName, true, carriesName, signerName)).first->second;
    }

    StatementCache& statements;
    // Taken at the first signed row.
    std::optional<Stmt> carried;
    std::optional<Stmt> newest;
    std::unordered_map<std::string, std::string> names;
    std::string key;
    // The pair asked last and its answer, which lies in `names`, whose entries never move.
    const std::string* last = nullptr;
    std::string lastId;
    std::string lastStoredName;
};

constexpr const char* kRevisionColumns = "octet_length(body), encryption IS NOT NULL, author_id";
constexpr const char* kArchiveFields =
    "position = 0 AND name_key IN ('$archivedauthor', '$archivedchanged') AND text_value IS NOT NULL";

// Completes a row, whose author is still the name stored with its revision, from the revision's
// columns (kRevisionColumns from `first` on). An archived copy keeps its archived author; an unsigned
// revision has no author ID and shows the stored name marked as unsigned.
void ApplyRevision(std::int64_t size, bool encrypted, const std::string* signer, bool hasArchivedAuthor,
                   AuthorNames& authors, KbDocumentInfo& row)
{
    row.size += size;
    row.encrypted = encrypted;
    if (hasArchivedAuthor) {
        return;
    }
    row.author = signer ? authors.shown(*signer, row.author) : ShownAuthor(row.author, false, false, {});
}

void ApplyRevisionColumns(const Stmt& stmt, int first, bool hasArchivedAuthor, AuthorNames& authors,
                          KbDocumentInfo& row)
{
    const std::string signer = stmt.columnIsNull(first + 2) ? std::string() : stmt.columnText(first + 2);
    ApplyRevision(stmt.columnInt64(first), stmt.columnInt64(first + 1) != 0,
                  stmt.columnIsNull(first + 2) ? nullptr : &signer, hasArchivedAuthor, authors, row);
}

// Three statements per row: right for the short lists most views and searches give. The tag paths are
// read row by row, as the scans read them, so a damaged one is judged alone. Only archived copies
// carry archive fields, so they are looked for only in a file that has any.
void ReadByLookups(StatementCache& statements, std::vector<KbDocumentInfo>& rows, TagPaths& paths, AuthorNames& authors)
{
    bool hasArchiveFields = false;
    {
        Stmt stmt(statements, std::string("SELECT EXISTS (SELECT 1 FROM field_values WHERE ") + kArchiveFields + ")");
        hasArchiveFields = stmt.step() && stmt.columnInt64(0) != 0;
    }
    const std::string archiveColumns = hasArchiveFields
                                           ? "(SELECT f.text_value FROM field_values f WHERE f.document_uuid = ?2 "
                                             "AND f.name_key = '$archivedauthor' AND f.position = 0), "
                                             "(SELECT f.text_value FROM field_values f WHERE f.document_uuid = ?2 "
                                             "AND f.name_key = '$archivedchanged' AND f.position = 0) "
                                           : "NULL, NULL ";
    Stmt stmt(statements, std::string("SELECT ") + kRevisionColumns +
                              ", (SELECT SUM(b.size) FROM revision_resources rr JOIN blobs b ON b.blob_id = rr.blob_id "
                              "WHERE rr.revision_uuid = ?1), " +
                              archiveColumns + "FROM revisions WHERE revision_uuid = ?1");
    Stmt tags(statements, "SELECT path FROM document_tags WHERE document_uuid = ? ORDER BY rowid");
    Stmt marks(statements, "SELECT (SELECT favorite FROM local_state WHERE document_uuid = ?1), "
                           "(SELECT revision_uuid FROM read_marks WHERE document_uuid = ?1)");
    for (KbDocumentInfo& row : rows) {
        marks.bindText(1, row.document_uuid);
        if (marks.step()) {
            row.favorite = marks.columnInt64(0) != 0;
            row.unread = marks.columnIsNull(1) || marks.columnView(1) != row.revision_uuid;
        }
        marks.reset();
        stmt.bindText(1, row.revision_uuid);
        if (hasArchiveFields) {
            stmt.bindText(2, row.document_uuid);
        }
        if (stmt.step()) {
            const bool hasArchivedAuthor = !stmt.columnIsNull(4);
            if (hasArchivedAuthor) {
                row.author = stmt.columnText(4);
            }
            ApplyRevisionColumns(stmt, 0, hasArchivedAuthor, authors, row);
            row.size += stmt.columnInt64(3);
            if (!stmt.columnIsNull(5)) {
                row.changed_at = stmt.columnText(5);
            }
        }
        stmt.reset();
        tags.bindText(1, row.document_uuid);
        while (tags.step()) {
            paths.append(tags.columnView(0), row.tags);
        }
        tags.reset();
    }
}

// Finds the row of a list by one of its keys (KeyIndex); the rows must outlive the index.
class RowIndex
{
public:
    RowIndex(std::vector<KbDocumentInfo>& rows, std::string KbDocumentInfo::*key)
        : rows(rows), index(rows.size(), [&](std::size_t row) -> std::string_view { return rows[row].*key; })
    {
    }

    KbDocumentInfo* find(std::string_view wanted) const
    {
        const std::size_t row = index.find(wanted);
        return row == KeyIndex::kNone ? nullptr : &rows[row];
    }

private:
    std::vector<KbDocumentInfo>& rows;
    KeyIndex index;
};

// The list columns of every revision of the file (kRevisionColumns, the sizes of its files added),
// found by the revision's UUID. A file has few signers, each kept once.
struct RevisionColumns
{
    struct Revision
    {
        std::int64_t size = 0;
        // Into signers; -1 for an unsigned revision.
        std::int32_t signer = -1;
        bool encrypted = false;
    };
    std::vector<Revision> revisions;
    std::vector<std::string> signers;
    std::optional<KeyIndex> byUuid;
};

// Reads RevisionColumns in a pass over the revisions and one over their files. Throws, also when
// `stop` is set, which it looks at every 1,024 revisions.
RevisionColumns ReadRevisionColumns(sqlite3* db, const std::atomic<bool>& stop)
{
    RevisionColumns read;
    KeyIndex& byUuid = read.byUuid.emplace();
    TextMap<std::int32_t> signerAt;
    std::int32_t lastSigner = -1;
    {
        Stmt stmt(db, std::string("SELECT revision_uuid, ") + kRevisionColumns + " FROM revisions");
        while (stmt.step()) {
            if ((read.revisions.size() & 1023) == 0 && stop.load(std::memory_order_relaxed)) {
                throw std::runtime_error("Liste abgebrochen");
            }
            byUuid.add(stmt.columnView(0));
            RevisionColumns::Revision& revision = read.revisions.emplace_back();
            revision.size = stmt.columnInt64(1);
            revision.encrypted = stmt.columnInt64(2) != 0;
            if (stmt.columnIsNull(3)) {
                continue;
            }
            // Revisions come mostly in runs of one signer.
            const std::string_view signer = stmt.columnView(3);
            if (lastSigner < 0 || read.signers[static_cast<std::size_t>(lastSigner)] != signer) {
                auto known = signerAt.find(signer);
                if (known == signerAt.end()) {
                    known = signerAt.emplace(std::string(signer), static_cast<std::int32_t>(read.signers.size())).first;
                    read.signers.emplace_back(signer);
                }
                lastSigner = known->second;
            }
            revision.signer = lastSigner;
        }
    }
    byUuid.seal();
    Stmt stmt(db, "SELECT rr.revision_uuid, SUM(b.size) FROM revision_resources rr "
                  "JOIN blobs b ON b.blob_id = rr.blob_id GROUP BY rr.revision_uuid");
    while (stmt.step()) {
        const std::size_t at = read.byUuid->find(stmt.columnView(0));
        if (at != KeyIndex::kNone) {
            read.revisions[at].size += stmt.columnInt64(1);
        }
    }
    return read;
}

// Unmaps what `db` has mapped of its file; it is mapped again, as far as it is read, by the next read.
// The revisions' pass maps every revision of the file, old ones included: kept until the next commit,
// a process that lists often would hold a resident copy of all of them. Not a statement, so no
// sqlite3_interrupt can stop it halfway.
void ReleaseMapping(sqlite3* db)
{
    sqlite3_int64 limit = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &limit) == SQLITE_OK && limit > 0) {
        sqlite3_file_control(db, "main", SQLITE_FCNTL_MMAP_SIZE, &limit);
    }
}

// Reads RevisionColumns on the list connection's companion while the caller reads its rows, so that
// the longest pass of a long list costs no time of its own. They must show the file as the caller's
// read transaction does: the companion notes the file's data version before that transaction reads
// and again in a transaction of its own begun after, and only when no commit came between are its
// columns used. Otherwise, and without a companion, the caller reads them itself. Once the columns
// are taken the companion ends its transaction and releases its mapping of the file while the caller
// completes the list.
class RevisionsBeside
{
public:
    // Before the caller's read transaction has read anything; `companion` may be null.
    explicit RevisionsBeside(sqlite3* companion) : db(companion)
    {
        if (db && !readVersion(before)) {
            db = nullptr;
        }
    }
    ~RevisionsBeside() { cancel(); }
    RevisionsBeside(const RevisionsBeside&) = delete;
    RevisionsBeside& operator=(const RevisionsBeside&) = delete;

    // Once the caller's transaction has read, which fixes the state of the file it shows; at most once.
    void start()
    {
        if (!db || started) {
            return;
        }
        started = true;
        WaitForDelayHook(ActiveTestHooks().listCompanionDelayMs, ActiveTestHooks().listCompanionsDelayed);
        if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
            return;
        }
        std::int64_t now = -1;
        if (!readVersion(now) || now != before) {
            endTransaction();
            return;
        }
        try {
            worker = std::thread([this] {
                try {
                    columns = ReadRevisionColumns(db, stop);
                } catch (const std::exception&) {
                    columns.reset();
                }
                {
                    const std::lock_guard<std::mutex> lock(readMutex);
                    isRead = true;
                }
                wasRead.notify_one();
                endTransaction();
                if (sqlite3_get_autocommit(db) != 0) {
                    ReleaseMapping(db);
                }
            });
        } catch (const std::system_error&) {
            endTransaction();
        }
    }

    // Ends the reading beside at once, for a list that proves short.
    void cancel()
    {
        stop = true;
        if (worker.joinable()) {
            // Once the columns are read nothing is left to stop: the worker only closes its
            // transaction, which must not be interrupted.
            if (!columnsRead()) {
                sqlite3_interrupt(db);
            }
            worker.join();
        }
        endTransaction();
    }

    // The columns read beside the caller, or none; waits for them, not for the worker's end.
    std::optional<RevisionColumns> take()
    {
        if (!worker.joinable()) {
            return std::nullopt;
        }
        std::unique_lock<std::mutex> lock(readMutex);
        wasRead.wait(lock, [this] { return isRead; });
        return std::move(columns);
    }

private:
    bool readVersion(std::int64_t& version)
    {
        try {
            Stmt stmt(db, "PRAGMA data_version");
            if (!stmt.step()) {
                return false;
            }
            version = stmt.columnInt64(0);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    void endTransaction()
    {
        if (db && sqlite3_get_autocommit(db) == 0) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    bool columnsRead()
    {
        const std::lock_guard<std::mutex> lock(readMutex);
        return isRead;
    }

    sqlite3* db = nullptr;
    std::int64_t before = -1;
    bool started = false;
    std::atomic<bool> stop{false};
    // Set by the worker once `columns` holds what it read; the worker touches them no more.
    std::mutex readMutex;
    std::condition_variable wasRead;
    bool isRead = false;
    std::optional<RevisionColumns> columns;
    std::thread worker;
};

// One pass over each table: right for long lists, where a random read per row would cost more. The
// archive fields come first, so that the revisions' columns know which rows keep an archived author;
// what each pass finds goes straight into its row. The revisions' columns come last, so that those
// read `beside` have the most time; they are read here when it has none.
void ReadByScans(sqlite3* db, std::vector<KbDocumentInfo>& rows, RevisionsBeside* beside, TagPaths& paths,
                 AuthorNames& authors)
{
    const RowIndex byDocument(rows, &KbDocumentInfo::document_uuid);
    std::unordered_set<const KbDocumentInfo*> archivedAuthors;
    {
        Stmt stmt(db, "SELECT document_uuid FROM local_state WHERE favorite <> 0");
        while (stmt.step()) {
            if (KbDocumentInfo* row = byDocument.find(stmt.columnView(0))) {
                row->favorite = true;
            }
        }
    }
    {
        // Unread until a read mark names the current revision.
        Stmt stmt(db, "SELECT document_uuid, revision_uuid FROM read_marks");
        while (stmt.step()) {
            KbDocumentInfo* row = byDocument.find(stmt.columnView(0));
            if (row && stmt.columnView(1) == row->revision_uuid) {
                row->unread = false;
            }
        }
    }
    {
        Stmt stmt(db,
                  std::string("SELECT document_uuid, name_key, text_value FROM field_values WHERE ") + kArchiveFields);
        while (stmt.step()) {
            KbDocumentInfo* row = byDocument.find(stmt.columnView(0));
            if (!row) {
                continue;
            }
            if (stmt.columnView(1) == "$archivedauthor") {
                row->author = stmt.columnText(2);
                archivedAuthors.insert(row);
            } else {
                row->changed_at = stmt.columnText(2);
            }
        }
    }
    {
        Stmt stmt(db, "SELECT document_uuid, path FROM document_tags ORDER BY rowid");
        while (stmt.step()) {
            KbDocumentInfo* row = byDocument.find(stmt.columnView(0));
            if (row) {
                paths.append(stmt.columnView(1), row->tags);
            }
        }
    }
    std::optional<RevisionColumns> revisions = beside ? beside->take() : std::nullopt;
    if (!revisions) {
        revisions = ReadRevisionColumns(db, std::atomic<bool>(false));
    }
    // Documents and their revisions are mostly written in the same order: the revision after the one
    // found last is tried first, which spares most rows a probe of the index far away in memory.
    const KeyIndex& byUuid = *revisions->byUuid;
    std::size_t at = KeyIndex::kNone;
    for (KbDocumentInfo& row : rows) {
        if (at + 1 >= byUuid.size() || byUuid.key(at + 1) != row.revision_uuid) {
            at = byUuid.find(row.revision_uuid);
            if (at == KeyIndex::kNone) {
                continue;
            }
        } else {
            ++at;
        }
        const RevisionColumns::Revision& revision = revisions->revisions[at];
        ApplyRevision(revision.size, revision.encrypted,
                      revision.signer < 0 ? nullptr : &revisions->signers[static_cast<std::size_t>(revision.signer)],
                      !archivedAuthors.empty() && archivedAuthors.count(&row) != 0, authors, row);
    }
}

std::int64_t CountAllDocuments(sqlite3* db)
{
    Stmt count(db, "SELECT COUNT(*) FROM documents");
    return count.step() ? count.columnInt64(0) : 0;
}

// The order of a list by title as the window's lists sort names (CompareNatural), then by document
// UUID: the row that comes i-th is row order[i]. Sorted here rather than by SQLite, whose sorter
// would carry every column and spill to disk. The titles' sort keys are made once into one buffer, and
// each entry sorted carries where its key lies, so that a comparison waits for the two keys alone.
// Reads only the rows' titles and UUIDs.
std::vector<std::uint32_t> TitleOrder(const std::vector<KbDocumentInfo>& rows)
{
    std::string folded;
    std::vector<std::size_t> starts;
    starts.reserve(rows.size() + 1);
    for (const KbDocumentInfo& row : rows) {
        starts.push_back(folded.size());
        zumbra::AppendNaturalSortKey(row.title, folded);
    }
    starts.push_back(folded.size());
    struct Entry
    {
        const char* key;
        std::uint32_t length;
        std::uint32_t row;
    };
    std::vector<Entry> entries(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        entries[i] = Entry{folded.data() + starts[i], static_cast<std::uint32_t>(starts[i + 1] - starts[i]),
                           static_cast<std::uint32_t>(i)};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        const int byTitle = std::string_view(a.key, a.length).compare(std::string_view(b.key, b.length));
        return byTitle != 0 ? byTitle < 0 : rows[a.row].document_uuid < rows[b.row].document_uuid;
    });
    std::vector<std::uint32_t> order(rows.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order[i] = entries[i].row;
    }
    return order;
}

// Puts row order[i] in place i, each row moved once and in place, so that no second list of 100,000
// rows is made.
void Rearrange(std::vector<KbDocumentInfo>& rows, std::vector<std::uint32_t>& order)
{
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        KbDocumentInfo first = std::move(rows[start]);
        std::size_t at = start;
        while (order[at] != start) {
            rows[at] = std::move(rows[order[at]]);
            const std::size_t next = order[at];
            order[at] = static_cast<std::uint32_t>(at);
            at = next;
        }
        rows[at] = std::move(first);
        order[at] = static_cast<std::uint32_t>(at);
    }
}

// TitleOrder on a thread of its own while the caller completes the rows' other columns, which it
// neither reads nor writes; on the caller's thread when no thread can be had.
class TitleOrderBeside
{
public:
    explicit TitleOrderBeside(const std::vector<KbDocumentInfo>& rows) : rows(rows)
    {
        try {
            worker = std::thread([this] {
                try {
                    order = TitleOrder(this->rows);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // Sorted when asked for.
        }
    }
    ~TitleOrderBeside()
    {
        if (worker.joinable()) {
            worker.join();
        }
    }
    TitleOrderBeside(const TitleOrderBeside&) = delete;
    TitleOrderBeside& operator=(const TitleOrderBeside&) = delete;

    std::vector<std::uint32_t> take()
    {
        if (!worker.joinable()) {
            return TitleOrder(rows);
        }
        worker.join();
        if (failure) {
            std::rethrow_exception(failure);
        }
        return std::move(order);
    }

private:
    const std::vector<KbDocumentInfo>& rows;
    std::vector<std::uint32_t> order;
    std::exception_ptr failure;
    std::thread worker;
};

// Gathers the document rows of one list (kListSelect's columns) and completes them. A document is in
// a list at most once, so a list that proves long gets room for every document of the file at once:
// grown step by step, the vector of 100,000 rows was copied about twice and took fresh memory for
// each copy.
class ListBuilder
{
public:
    ListBuilder(sqlite3* db, StatementCache& statements, RevisionsBeside* revisions = nullptr)
        : db(db), statements(statements), revisions(revisions)
    {
    }

    void add(const Stmt& stmt)
    {
        KbDocumentInfo& row = rows.emplace_back();
        row.document_uuid = stmt.columnText(0);
        row.revision_uuid = stmt.columnText(1);
        row.title = stmt.columnText(2);
        // The name stored with the revision until the revision's columns are read.
        row.author = stmt.columnText(3);
        row.changed_at = stmt.columnText(4);
        row.deleted = stmt.columnInt64(5) != 0;
        row.conflict = stmt.columnInt64(6) != 0;
        // Until the marks are read: no read mark makes a document unread.
        row.unread = true;
        if (rows.size() == kScanFromRows) {
            documentCount = CountAllDocuments(db);
            rows.reserve(static_cast<std::size_t>(std::max<std::int64_t>(documentCount, kScanFromRows)));
        }
        // Once the list is sure to be completed by passes, its revisions are read beside it; a short
        // list costs that connection no pass.
        if (revisions && documentCount >= 0 && static_cast<std::int64_t>(rows.size()) * 8 >= documentCount) {
            revisions->start();
        }
    }

    // Lists at least kScanFromRows long and covering an eighth of all documents are completed by
    // scans, the others row by row: on the mapped file a pass over the revisions costs about as much
    // as looking up an eighth of them.
    std::vector<KbDocumentInfo> finish()
    {
        TagPaths paths;
        AuthorNames authors(statements);
        std::vector<std::uint32_t> order;
        if (documentCount >= 0 && static_cast<std::int64_t>(rows.size()) * 8 >= documentCount) {
            TitleOrderBeside sorted(rows);
            ReadByScans(db, rows, revisions, paths, authors);
            order = sorted.take();
        } else {
            if (revisions) {
                revisions->cancel();
            }
            if (documentCount >= 0) {
                // A list that stayed short gives back the room made for every document.
                rows.shrink_to_fit();
            }
            ReadByLookups(statements, rows, paths, authors);
            order = TitleOrder(rows);
        }
        Rearrange(rows, order);
        return std::move(rows);
    }

private:
    sqlite3* db;
    StatementCache& statements;
    RevisionsBeside* revisions;
    std::vector<KbDocumentInfo> rows;
    // Counted once the list reaches kScanFromRows rows.
    std::int64_t documentCount = -1;
};

// Lists report no failure: a query that fails gives an empty list.
template <typename Query> std::vector<KbDocumentInfo> EmptyOnFailure(Query&& query)
{
    try {
        return query();
    } catch (const std::exception&) {
        return {};
    }
}

// The list connection's generation and its data version in one number. The version only grows, one
// step per commit, so its lower half tells four billion commits apart.
std::int64_t ListToken(std::int64_t generation, std::int64_t dataVersion)
{
    return dataVersion < 0 ? -1 : generation * (std::int64_t(1) << 32) + (dataVersion & 0xffffffff);
}

// Beyond this many design commits without a list read the oldest tokens are forgotten: a window
// still holding one reads the list again.
constexpr std::size_t kCarriedAllListTokens = 32;

// A statement stepped and not reset keeps its connection's read snapshot open, so that a data version
// asked there tells nothing about commits since.
bool HoldsASnapshot(sqlite3* db)
{
    if (sqlite3_get_autocommit(db) == 0) {
        return true;
    }
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db, nullptr); stmt; stmt = sqlite3_next_stmt(db, stmt)) {
        if (sqlite3_stmt_busy(stmt)) {
            return true;
        }
    }
    return false;
}

bool IsSearchBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string SearchMatchExpression(const std::string& text)
{
    std::string expression;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSearchBlank(text[at])) {
            ++at;
            continue;
        }
        std::string phrase = "\"";
        for (; at < text.size() && !IsSearchBlank(text[at]); ++at) {
            phrase += text[at];
            if (text[at] == '"') {
                phrase += '"';
            }
        }
        expression += (expression.empty() ? "" : " ") + phrase + "\"*";
    }
    return expression;
}

std::vector<KbDocumentInfo> KnowledgeBase::queryDocuments(const std::string& where,
                                                          const std::vector<std::string>& params, std::int64_t* version,
                                                          const std::string& passOver,
                                                          const std::vector<std::string>& passOverParams)
{
    RevisionsBeside revisions(revisionsCompanion());
    const ReadTransaction snapshot(handle());
    const std::int64_t shown = dataVersion();
    if (version) {
        *version = shown;
    }
    std::optional<KeyIndex> passedOver;
    if (!passOver.empty()) {
        passedOver.emplace();
        Stmt stmt(statements, passOver);
        for (std::size_t i = 0; i < passOverParams.size(); ++i) {
            stmt.bindText(static_cast<int>(i) + 1, passOverParams[i]);
        }
        while (stmt.step()) {
            passedOver->add(stmt.columnView(0));
        }
        passedOver->seal();
    }
    ListBuilder list(handle(), statements, &revisions);
    {
        Stmt stmt(statements, kListSelect + where);
        for (std::size_t i = 0; i < params.size(); ++i) {
            stmt.bindText(static_cast<int>(i) + 1, params[i]);
        }
        while (stmt.step()) {
            if (!passedOver || passedOver->find(stmt.columnView(0)) == KeyIndex::kNone) {
                list.add(stmt);
            }
        }
    }
    return list.finish();
}

KnowledgeBase* KnowledgeBase::wholeListReader()
{
    // Inside a transaction a list must see what this connection wrote and has not committed.
    if (isListReaderRefused || sqlite3_get_autocommit(handle()) == 0) {
        return nullptr;
    }
    if (!listReader) {
        listReader = openMappedReader();
        if (!listReader) {
            isListReaderRefused = true;
            return nullptr;
        }
        listReader->isListConnection = true;
        // Every list connection of the process is told apart, so that no token of another matches.
        static std::atomic<std::int64_t> openedReaders{0};
        listReaderGeneration = ++openedReaders;
        // The whole list looks up the marks of every document; their pages stay cached between lists
        // as they did on this connection.
        sqlite3_exec(listReader->handle(), "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
    }
    return listReader.get();
}

std::unique_ptr<KnowledgeBase> KnowledgeBase::openMappedReader() const
{
    std::string error;
    // Used only through the object that owns it, as this connection is: its calls need no lock of
    // their own, which a long list takes hundreds of thousands of times.
    std::unique_ptr<KnowledgeBase> reader = openReader(error, true);
    // A whole list reads every page of the revisions, mostly their bodies: mapped, they are read where
    // they lie instead of copied into the cache page by page. A sealed file's pages must go through
    // its cipher, so it keeps being read.
    if (reader && !reader->isEncrypted()) {
        sqlite3_exec(reader->handle(), "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    }
    return reader;
}

sqlite3* KnowledgeBase::revisionsCompanion()
{
    // A list read in a transaction would see its own writes, which no other connection sees; a small
    // file's lists are short.
    if (!isListConnection || isCompanionRefused || sqlite3_get_autocommit(handle()) == 0 ||
        CountAllDocuments(handle()) < std::int64_t(kScanFromRows)) {
        return nullptr;
    }
    if (!companion) {
        companion = openMappedReader();
        if (!companion) {
            isCompanionRefused = true;
            return nullptr;
        }
    }
    return companion->handle();
}

template <typename Read> auto KnowledgeBase::readWholeList(Read&& read) -> decltype(read(*this))
{
    if (KnowledgeBase* reader = wholeListReader()) {
        try {
            return read(*reader);
        } catch (const std::exception&) {
            // A reader that fails is opened anew next time; this list is read here.
            listReader.reset();
        }
    }
    return read(*this);
}

std::vector<KbDocumentInfo> KnowledgeBase::listDocuments(int kind)
{
    if (kind < kKbListAll || kind > kKbListDesign) {
        return {};
    }
    const std::vector<std::string> params =
        kind == kKbListWithoutLinks ? std::vector<std::string>{databaseId} : std::vector<std::string>{};
    return EmptyOnFailure([&] {
        return readWholeList([&](KnowledgeBase& source) {
            if (kind == kKbListAll) {
                allListToken = -1;
                allListCarriedFrom.clear();
            }
            // All documents but those a table names: reading the table's keys once and passing them over
            // costs a fraction of looking each document up in the table's index.
            if (const std::string& passOver = kAllBut[kind]; !passOver.empty()) {
                return source.queryDocuments(kListWhere[kKbListAll], {}, nullptr, passOver, params);
            }
            if (kind != kKbListAll || &source == this) {
                return source.queryDocuments(kListWhere[kind], params);
            }
            std::int64_t version = -1;
            std::vector<KbDocumentInfo> rows = source.queryDocuments(kListWhere[kind], params, &version);
            source.lastAllListCounts = AllListCounts{version, CountListRows(rows)};
            allListToken = ListToken(listReaderGeneration, version);
            return rows;
        });
    });
}

std::int64_t KnowledgeBase::listToken()
{
    try {
        KnowledgeBase* reader = wholeListReader();
        if (!reader) {
            return -1;
        }
        const ReadTransaction snapshot(reader->handle());
        return ListToken(listReaderGeneration, reader->dataVersion());
    } catch (const std::exception&) {
        return -1;
    }
}

std::int64_t KnowledgeBase::lastAllListToken() const
{
    return allListToken;
}

std::int64_t KnowledgeBase::carriedAllListToken(std::int64_t token) const
{
    const bool carried = token != -1 && std::find(allListCarriedFrom.begin(), allListCarriedFrom.end(), token) !=
                                            allListCarriedFrom.end();
    return carried ? allListToken : token;
}

bool KnowledgeBase::touchesAllList(const std::string& documentUuid)
{
    Stmt stmt(statements, "SELECT EXISTS (SELECT 1 FROM documents d " + kListWhere[kKbListAll] +
                              " AND d.document_uuid = ?1) OR EXISTS (SELECT 1 FROM links WHERE source_document = ?1)");
    stmt.bindText(1, documentUuid);
    return stmt.step() && stmt.columnInt64(0) != 0;
}

bool KnowledgeBase::writeOutsideAllList(const std::string& documentUuid, const KbdDocument* written, std::string& error,
                                        const std::function<void()>& work)
{
    if (writingTogether || (written && (!written->readers.empty() || !written->referencedBlobs().empty()))) {
        // A group's commit may hold anything else; a sealed document or one naming files may store or
        // drop files that other rows' sizes count.
        return inWriteTransaction(error, work);
    }
    try {
        requireWritesLetThrough();
        Transaction transaction(handle());
        std::int64_t writerVersion = allListCarryStart(documentUuid);
        work();
        if (writerVersion != -1 && touchesAllList(documentUuid)) {
            writerVersion = -1;
        }
        transaction.commit();
        carryAllListToken(writerVersion);
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

std::int64_t KnowledgeBase::allListCarryStart(const std::string& documentUuid)
{
    if (allListToken == -1 || !listReader || HoldsASnapshot(listReader->handle()) || touchesAllList(documentUuid)) {
        return -1;
    }
    // The profile goes first, so that whether it wrote is seen apart from the document: a new name of
    // the signer changes the author shown in rows of the list.
    const std::int64_t changes = sqlite3_total_changes64(handle());
    publishProfileRecord();
    if (sqlite3_total_changes64(handle()) != changes) {
        return -1;
    }
    // This connection holds the write lock: what the list connection sees now is the last commit
    // before this one.
    {
        const ReadTransaction snapshot(listReader->handle());
        if (ListToken(listReaderGeneration, listReader->dataVersion()) != allListToken) {
            return -1;
        }
    }
    return dataVersion();
}

void KnowledgeBase::carryAllListToken(std::int64_t writerVersion)
{
    if (writerVersion == -1) {
        return;
    }
    WaitForDelayHook(ActiveTestHooks().allListCarryDelayMs, ActiveTestHooks().allListCarriesDelayed);
    if (!listReader || HoldsASnapshot(handle()) || HoldsASnapshot(listReader->handle())) {
        return;
    }
    try {
        const ReadTransaction snapshot(listReader->handle());
        const std::int64_t version = listReader->dataVersion();
        // Asked after the list connection's snapshot began: this connection's version, which its own
        // commits leave alone, moved unless no other connection committed since this commit, so that
        // the snapshot holds this commit alone on top of what the list was read from.
        if (version == -1 || dataVersion() != writerVersion) {
            return;
        }
        std::optional<AllListCounts>& counts = listReader->lastAllListCounts;
        if (counts && ListToken(listReaderGeneration, counts->dataVersion) == allListToken) {
            counts->dataVersion = version;
        }
        if (allListCarriedFrom.size() == kCarriedAllListTokens) {
            allListCarriedFrom.erase(allListCarriedFrom.begin());
        }
        allListCarriedFrom.push_back(allListToken);
        allListToken = ListToken(listReaderGeneration, version);
    } catch (const std::exception&) {
        // Not carried: the list is read again.
    }
}

KbListCounts CountListRows(const std::vector<KbDocumentInfo>& rows)
{
    KbListCounts counts;
    counts.total = static_cast<int>(rows.size());
    for (const KbDocumentInfo& row : rows) {
        counts.unread += row.unread ? 1 : 0;
    }
    return counts;
}

KbListCounts KnowledgeBase::countRows(const std::string& where, bool bindsDatabase)
{
    KbListCounts counts;
    Stmt stmt(statements, kCountSelect + where);
    if (bindsDatabase) {
        stmt.bindText(1, databaseId);
    }
    if (stmt.step()) {
        counts.total = static_cast<int>(stmt.columnInt64(0));
        counts.unread = static_cast<int>(stmt.columnInt64(1));
    }
    return counts;
}

bool KnowledgeBase::hasFewRows(const std::string& countUpTo, int most)
{
    // Counting the few looks each of them up where a full count reads every document in order: worth it
    // while they are few. The count stops past the bound.
    Stmt stmt(statements, countUpTo);
    stmt.bindInt64(1, std::int64_t(most) + 1);
    return stmt.step() && stmt.columnInt64(0) <= most;
}

std::int64_t KnowledgeBase::dataVersion()
{
    Stmt stmt(statements, "PRAGMA data_version");
    return stmt.step() ? stmt.columnInt64(0) : -1;
}

KbListCounts KnowledgeBase::countDocuments(int kind)
{
    if (kind < kKbListAll || kind > kKbListDesign) {
        return KbListCounts{};
    }
    const bool bindsDatabase = kind == kKbListWithoutLinks;
    try {
        return readWholeList([&](KnowledgeBase& source) {
            const ReadTransaction snapshot(source.handle());
            // Only the list connection knows the counts of all documents: it never writes, so its data
            // version moves with every commit to the file.
            const std::optional<AllListCounts>& all = source.lastAllListCounts;
            const LeftOutOfAll& few = kLeftOutOfAll[kind];
            if (&source != this && !few.where.empty() && all && all->dataVersion == source.dataVersion() &&
                source.hasFewRows(few.boundingRows, all->counts.total / 8)) {
                const KbListCounts leftOut = source.countRows(few.where, bindsDatabase);
                return KbListCounts{all->counts.total - leftOut.total, all->counts.unread - leftOut.unread};
            }
            return source.countRows(kListWhere[kind], bindsDatabase);
        });
    } catch (const std::exception&) {
        return KbListCounts{};
    }
}

std::vector<KbDocumentInfo> KnowledgeBase::searchDocuments(const std::string& text)
{
    const std::string expression = SearchMatchExpression(text);
    if (expression.empty()) {
        return {};
    }
    // The hits first, then each hit's row by its key, rather than the list query with the MATCH as a
    // subquery: that way a search makes no temporary tables, whose page-sized buffers had to come from
    // an allocator full of the freed rows of a long list, and touches the pages of its hits alone.
    return EmptyOnFailure(
        [&] { return readWholeList([&](KnowledgeBase& source) { return source.searchRows(expression); }); });
}

template <typename Read> bool KnowledgeBase::readAtToken(std::int64_t token, Read&& read)
{
    token = carriedAllListToken(token);
    if (token == -1) {
        return false;
    }
    try {
        KnowledgeBase* reader = wholeListReader();
        if (!reader) {
            return false;
        }
        // The token is compared in the transaction that reads: what is read shows the file as it was
        // when the token was given.
        const ReadTransaction snapshot(reader->handle());
        if (ListToken(listReaderGeneration, reader->dataVersion()) != token) {
            return false;
        }
        read(*reader);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool KnowledgeBase::searchHitsAt(const std::string& text, std::int64_t token, std::vector<std::string>& hits)
{
    const std::string expression = SearchMatchExpression(text);
    hits.clear();
    return !expression.empty() &&
           readAtToken(token, [&](KnowledgeBase& reader) { reader.readSearchHits(expression, hits); });
}

bool KnowledgeBase::leftOutOfAllAt(int kind, std::int64_t token, std::vector<std::string>& leftOut)
{
    leftOut.clear();
    if (kind != kKbListWithoutLinks && kind != kKbListInNoFolder) {
        return false;
    }
    return readAtToken(token, [&](KnowledgeBase& reader) {
        Stmt stmt(reader.statements, kAllBut[kind]);
        if (kind == kKbListWithoutLinks) {
            stmt.bindText(1, databaseId);
        }
        while (stmt.step()) {
            if (!stmt.columnIsNull(0)) {
                leftOut.push_back(stmt.columnText(0));
            }
        }
    });
}

void KnowledgeBase::readSearchHits(const std::string& expression, std::vector<std::string>& hits)
{
    // The hits' UUIDs are read from the index's own table of its rows by their rowids: through the
    // index's column, each hit cost a seek of the full-text cursor, three times the whole search.
    // An index kept otherwise is asked through its column.
    const auto readHits = [&](const char* sql) {
        hits.clear();
        Stmt stmt(statements, sql);
        stmt.bindText(1, expression);
        while (stmt.step()) {
            if (!stmt.columnIsNull(0)) {
                hits.push_back(stmt.columnText(0));
            }
        }
    };
    try {
        readHits("SELECT c0 FROM search_index_content WHERE id IN "
                 "(SELECT rowid FROM search_index WHERE search_index MATCH ?)");
    } catch (const std::exception&) {
        readHits("SELECT document_uuid FROM search_index WHERE search_index MATCH ?");
    }
}

std::vector<KbDocumentInfo> KnowledgeBase::searchRows(const std::string& expression)
{
    std::vector<std::string> hits;
    TextSet designs;
    bool manyHits = false;
    const auto readHitsAndDesigns = [&] {
        readSearchHits(expression, hits);
        designs.clear();
        Stmt stmt(statements, "SELECT document_uuid FROM field_values WHERE name_key = '$design'");
        while (stmt.step()) {
            designs.insert(stmt.columnText(0));
        }
        manyHits = hits.size() >= kScanFromRows && hits.size() * 4 >= std::size_t(CountAllDocuments(handle()));
    };
    std::optional<ReadTransaction> snapshot;
    snapshot.emplace(handle());
    const std::int64_t version = dataVersion();
    readHitsAndDesigns();
    // Many hits are completed by passes whose revisions are read beside, on a connection that must see
    // the file as this one does from the start of a transaction on: the hits are read again in it when
    // a commit came since they were.
    std::optional<RevisionsBeside> revisions;
    if (manyHits) {
        snapshot.reset();
        revisions.emplace(revisionsCompanion());
        snapshot.emplace(handle());
        if (dataVersion() != version) {
            readHitsAndDesigns();
        }
        revisions->start();
    }
    ListBuilder list(handle(), statements, revisions ? &*revisions : nullptr);
    // Hits among a good part of all documents are found in one pass over the documents, which
    // costs far less than a lookup of each.
    if (manyHits) {
        const KeyIndex wanted(hits.size(), [&](std::size_t hit) -> std::string_view { return hits[hit]; });
        Stmt stmt(statements, kListSelect + "WHERE d.deleted = 0");
        while (stmt.step()) {
            const std::string_view document = stmt.columnView(0);
            if (wanted.find(document) != KeyIndex::kNone && designs.find(document) == designs.end()) {
                list.add(stmt);
            }
        }
        return list.finish();
    }
    // In key order, each once: the rows are then read in the order of the documents' index.
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    Stmt stmt(statements, kListSelect + "WHERE d.document_uuid = ? AND d.deleted = 0");
    for (const std::string& hit : hits) {
        if (designs.count(hit) != 0) {
            continue;
        }
        stmt.bindText(1, hit);
        if (stmt.step()) {
            list.add(stmt);
        }
        stmt.reset();
    }
    return list.finish();
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsInFolder(const std::string& folderUuid)
{
    return EmptyOnFailure([&] {
        return readWholeList([&](KnowledgeBase& source) {
            return source.queryDocuments("WHERE d.deleted = 0 AND d.document_uuid IN "
                                         "(SELECT document_uuid FROM folder_documents WHERE folder_uuid = ?)",
                                         {folderUuid});
        });
    });
}

std::map<std::string, KbListCounts> KnowledgeBase::countDocumentsInFolders()
{
    std::map<std::string, KbListCounts> counts;
    try {
        readWholeList([&](KnowledgeBase& source) {
            const ReadTransaction snapshot(source.handle());
            counts.clear();
            Stmt stmt(source.statements, "SELECT f.folder_uuid, COUNT(*), COALESCE(SUM(" + kUnreadColumn +
                                             "), 0) FROM folder_documents f "
                                             "JOIN documents d ON d.document_uuid = f.document_uuid "
                                             "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid "
                                             "WHERE d.deleted = 0 AND " +
                                             kNotDesign + " GROUP BY f.folder_uuid");
            while (stmt.step()) {
                counts[stmt.columnText(0)] =
                    KbListCounts{static_cast<int>(stmt.columnInt64(1)), static_cast<int>(stmt.columnInt64(2))};
            }
            return 0;
        });
    } catch (const std::exception&) {
        counts.clear();
    }
    return counts;
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsLinkingTo(const std::string& documentUuid)
{
    return EmptyOnFailure([&] {
        return readWholeList([&](KnowledgeBase& source) {
            return source.queryDocuments(
                "WHERE d.deleted = 0 AND d.document_uuid IN "
                "(SELECT source_document FROM links WHERE target_document = ? AND target_database = ?)",
                {documentUuid, databaseId});
        });
    });
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsWithTag(const std::vector<std::string>& tagPath)
{
    return EmptyOnFailure([&] {
        // Appended, not added: gcc 12 with checked string calls sees a false overflow in the operator.
        std::string where = "WHERE d.deleted = 0 AND d.document_uuid IN "
                            "(SELECT document_uuid FROM document_tags WHERE path = ?) AND ";
        where += kNotDesign;
        const std::vector<std::string> params{TagPathJson(tagPath)};
        return readWholeList([&](KnowledgeBase& source) { return source.queryDocuments(where, params); });
    });
}

namespace {

struct DamagedRowReport
{
    std::mutex lock;
    std::function<void(const std::string&)> report;
    // Hashes of the texts told so far.
    std::unordered_set<std::size_t> told;
};

DamagedRowReport& TheDamagedRowReport()
{
    static DamagedRowReport state;
    return state;
}

} // namespace

void SetDamagedRowReport(std::function<void(const std::string& message)> report)
{
    DamagedRowReport& state = TheDamagedRowReport();
    const std::lock_guard<std::mutex> guard(state.lock);
    state.report = std::move(report);
    state.told.clear();
}

void ReportDamagedTagPath(const std::string& text)
{
    // A damaged row is met by every list that shows its document: it is told once, and a text of any
    // size in a short form.
    DamagedRowReport& state = TheDamagedRowReport();
    const std::lock_guard<std::mutex> guard(state.lock);
    if (!state.report || !state.told.insert(std::hash<std::string>{}(text)).second) {
        return;
    }
    constexpr std::size_t kShownCharacters = 60;
    const std::size_t shown = Utf8ByteOffset(text, kShownCharacters);
    state.report("Beschädigte Tag-Zeile übergangen: " + text.substr(0, shown) + (shown < text.size() ? "…" : ""));
}

std::vector<std::vector<std::string>> KnowledgeBase::tagPaths()
{
    std::vector<std::vector<std::string>> paths;
    try {
        Stmt stmt(statements, "SELECT DISTINCT path FROM document_tags ORDER BY path");
        while (stmt.step()) {
            const std::string text = stmt.columnText(0);
            const json parsed = ParseJsonOrDiscarded(text);
            const bool allNames = parsed.is_array() && std::all_of(parsed.begin(), parsed.end(),
                                                                   [](const json& name) { return name.is_string(); });
            if (!allNames) {
                ReportDamagedTagPath(text);
                continue;
            }
            std::vector<std::string> path;
            for (const json& name : parsed) {
                path.push_back(name.get<std::string>());
            }
            paths.push_back(std::move(path));
        }
    } catch (const std::exception&) {
        // The paths read so far are the list.
    }
    return paths;
}

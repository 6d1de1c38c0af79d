// Every document list of the program comes from one query: the document rows a WHERE clause of this
// file selects, each completed with the columns of a list row from the derived tables, in a fixed
// order. On it sit the navigation's fixed lists, the full-text search, and the documents of a folder,
// a link or a tag. Lists only read, with or without an ID, and a failure gives an empty list; a tag
// row that cannot be read costs only that tag, reported once.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/Utf8.h"
#include "model/Json.h"
#include "store/DamagedRows.h"
#include "store/KnowledgeBase.h"

namespace {

// The document row with its marks; the remaining columns come from the revision, its files, the tags
// and the archive fields (MoreColumns).
const std::string kUnreadColumn = "(r.revision_uuid IS NULL OR r.revision_uuid <> d.revision_uuid)";
const std::string kListFrom = "FROM documents d LEFT JOIN local_state s ON s.document_uuid = d.document_uuid "
                              "LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid ";
const std::string kListSelect = "SELECT d.document_uuid, d.revision_uuid, d.title, d.author, d.changed_at, d.deleted, "
                                "d.conflict, COALESCE(s.favorite, 0), " +
                                kUnreadColumn + " " + kListFrom;
// The same rows counted, so that a list and its counts always agree.
const std::string kCountSelect = "SELECT COUNT(*), COALESCE(SUM(" + kUnreadColumn + "), 0) " + kListFrom;

constexpr const char* kNotDesign =
    "d.document_uuid NOT IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')";

// The WHERE clauses of the fixed lists, by KbListKind; kind 4 takes this database's UUID.
const std::string kListWhere[] = {
    std::string("WHERE d.deleted = 0 AND ") + kNotDesign,
    "WHERE d.deleted = 1",
    "WHERE d.conflict = 1",
    std::string("WHERE d.deleted = 0 AND s.favorite = 1 AND ") + kNotDesign,
    std::string("WHERE d.deleted = 0 AND d.document_uuid NOT IN (SELECT source_document FROM links) "
                "AND d.document_uuid NOT IN (SELECT target_document FROM links WHERE target_database = ?) AND ") +
        kNotDesign,
    std::string("WHERE d.deleted = 0 AND d.document_uuid NOT IN (SELECT document_uuid FROM folder_documents) AND ") +
        kNotDesign,
    "WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM field_values WHERE name_key = '$design')",
};

// From this length on a list may be completed by reading whole tables (ShouldScan).
constexpr std::size_t kScanFromRows = 1000;

// Stored tag paths as names, each distinct text parsed once: documents share few paths. A path that
// is no JSON array of names is left out of its document's tags and reported, so a damaged row costs
// that one tag and never the list.
class TagPaths
{
public:
    void append(const std::string& text, std::vector<std::vector<std::string>>& tags)
    {
        auto known = parsed.find(text);
        if (known == parsed.end()) {
            known = parsed.emplace(text, parse(text)).first;
        }
        if (known->second) {
            tags.push_back(*known->second);
        }
    }

private:
    static std::optional<std::vector<std::string>> parse(const std::string& text)
    {
        const json value = json::parse(text, nullptr, false);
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

    std::unordered_map<std::string, std::optional<std::vector<std::string>>> parsed;
};

// What a list row takes from the current revision; an unsigned revision has no author ID.
struct RevisionFacts
{
    std::int64_t bodyBytes = 0;
    bool encrypted = false;
    std::optional<std::string> authorId;
};

RevisionFacts ReadRevisionFacts(const Stmt& stmt, int first)
{
    RevisionFacts facts;
    facts.bodyBytes = stmt.columnInt64(first);
    facts.encrypted = stmt.columnInt64(first + 1) != 0;
    if (!stmt.columnIsNull(first + 2)) {
        facts.authorId = stmt.columnText(first + 2);
    }
    return facts;
}

// The author shown for a revision signed by `authorId` under `storedName`: the ID's newest profile
// name when one of its profiles carries the stored name (the ID was renamed since), else the stored
// name. Asked once per distinct pair of a list.
class AuthorNames
{
public:
    explicit AuthorNames(sqlite3* db) : db(db) {}

    const std::string& shown(const std::string& authorId, const std::string& storedName)
    {
        // One key buffer for every row, so that a list of 100,000 rows makes no key of its own per row.
        key.assign(authorId).append(1, '\0').append(storedName);
        const auto known = names.find(key);
        if (known != names.end()) {
            return known->second;
        }
        if (!carried) {
            carried.emplace(db, "SELECT 1 FROM identity_profiles WHERE identity_uuid = ? AND name = ?");
            newest.emplace(db, "SELECT name FROM identity_profiles WHERE identity_uuid = ? "
                               "ORDER BY created_at DESC, record_uuid DESC LIMIT 1");
        }
        std::string name = storedName;
        carried->bindText(1, authorId);
        carried->bindText(2, storedName);
        if (carried->step()) {
            newest->bindText(1, authorId);
            if (newest->step()) {
                name = newest->columnText(0);
            }
            newest->reset();
        }
        carried->reset();
        return names.emplace(key, std::move(name)).first->second;
    }

private:
    sqlite3* db;
    // Prepared at the first signed row.
    std::optional<Stmt> carried;
    std::optional<Stmt> newest;
    std::unordered_map<std::string, std::string> names;
    std::string key;
};

// The columns of a list row beyond the document row, before they are put together.
struct MoreColumns
{
    RevisionFacts revision;
    std::int64_t fileBytes = 0;
    std::optional<std::string> archivedAuthor;
};

constexpr const char* kRevisionColumns = "octet_length(body), encryption IS NOT NULL, author_id";
constexpr const char* kArchiveFields =
    "position = 0 AND name_key IN ('$archivedauthor', '$archivedchanged') AND text_value IS NOT NULL";

void ApplyArchiveField(const std::string& nameKey, const std::string& value, KbDocumentInfo& row, MoreColumns& more)
{
    if (nameKey == "$archivedauthor") {
        more.archivedAuthor = value;
    } else {
        row.changed_at = value;
    }
}

// Two statements per row: right for the short lists most views and searches give. The tag paths are
// read row by row, as the scans read them, so a damaged one is judged alone. Only archived copies
// carry archive fields, so they are looked for only in a file that has any.
void ReadByLookups(sqlite3* db, std::vector<KbDocumentInfo>& rows, std::vector<MoreColumns>& more, TagPaths& paths)
{
    bool hasArchiveFields = false;
    {
        Stmt stmt(db, std::string("SELECT EXISTS (SELECT 1 FROM field_values WHERE ") + kArchiveFields + ")");
        hasArchiveFields = stmt.step() && stmt.columnInt64(0) != 0;
    }
    const std::string archiveColumns = hasArchiveFields
                                           ? "(SELECT f.text_value FROM field_values f WHERE f.document_uuid = ?2 "
                                             "AND f.name_key = '$archivedauthor' AND f.position = 0), "
                                             "(SELECT f.text_value FROM field_values f WHERE f.document_uuid = ?2 "
                                             "AND f.name_key = '$archivedchanged' AND f.position = 0) "
                                           : "NULL, NULL ";
    Stmt stmt(db, std::string("SELECT ") + kRevisionColumns +
                      ", (SELECT SUM(b.size) FROM revision_resources rr JOIN blobs b ON b.blob_id = rr.blob_id "
                      "WHERE rr.revision_uuid = ?1), " +
                      archiveColumns + "FROM revisions WHERE revision_uuid = ?1");
    Stmt tags(db, "SELECT path FROM document_tags WHERE document_uuid = ? ORDER BY rowid");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        KbDocumentInfo& row = rows[i];
        stmt.bindText(1, row.revision_uuid);
        if (hasArchiveFields) {
            stmt.bindText(2, row.document_uuid);
        }
        if (stmt.step()) {
            more[i].revision = ReadRevisionFacts(stmt, 0);
            more[i].fileBytes = stmt.columnInt64(3);
            if (!stmt.columnIsNull(4)) {
                more[i].archivedAuthor = stmt.columnText(4);
            }
            if (!stmt.columnIsNull(5)) {
                row.changed_at = stmt.columnText(5);
            }
        }
        stmt.reset();
        tags.bindText(1, row.document_uuid);
        while (tags.step()) {
            paths.append(tags.columnText(0), row.tags);
        }
        tags.reset();
    }
}

// Finds the row of a list by one of its keys in one probe of a flat table rather than through a
// node per row: with 100,000 rows the scans below look up every row of three tables, and the
// pointer chasing of a node-based map was a quarter of listing everything.
class RowIndex
{
public:
    // Row i has key keys[i]; the texts must outlive the index. A key given twice finds its first row.
    explicit RowIndex(std::vector<std::string_view> rowKeys) : keys(std::move(rowKeys))
    {
        std::size_t size = 16;
        while (size < keys.size() * 2) {
            size *= 2;
        }
        mask = size - 1;
        slots.assign(size, Slot{});
        for (std::size_t row = 0; row < keys.size(); ++row) {
            const std::size_t hash = std::hash<std::string_view>{}(keys[row]);
            std::size_t at = hash & mask;
            while (slots[at].row != kEmpty) {
                at = (at + 1) & mask;
            }
            slots[at] = Slot{hash, static_cast<std::uint32_t>(row)};
        }
    }

    std::optional<std::size_t> find(std::string_view key) const
    {
        const std::size_t hash = std::hash<std::string_view>{}(key);
        for (std::size_t at = hash & mask; slots[at].row != kEmpty; at = (at + 1) & mask) {
            if (slots[at].hash == hash && keys[slots[at].row] == key) {
                return slots[at].row;
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    struct Slot
    {
        std::size_t hash = 0;
        std::uint32_t row = kEmpty;
    };
    std::vector<std::string_view> keys;
    std::vector<Slot> slots;
    std::size_t mask = 0;
};

// One pass over each table: right for long lists, where a random read per row would cost more.
void ReadByScans(sqlite3* db, std::vector<KbDocumentInfo>& rows, std::vector<MoreColumns>& more, TagPaths& paths)
{
    // A revision belongs to one document, so each key names one row.
    std::vector<std::string_view> revisionKeys;
    std::vector<std::string_view> documentKeys;
    revisionKeys.reserve(rows.size());
    documentKeys.reserve(rows.size());
    for (const KbDocumentInfo& row : rows) {
        revisionKeys.push_back(row.revision_uuid);
        documentKeys.push_back(row.document_uuid);
    }
    const RowIndex byRevision(std::move(revisionKeys));
    const RowIndex byDocument(std::move(documentKeys));
    {
        Stmt stmt(db, std::string("SELECT revision_uuid, ") + kRevisionColumns + " FROM revisions");
        while (stmt.step()) {
            const auto found = byRevision.find(stmt.columnView(0));
            if (found) {
                more[*found].revision = ReadRevisionFacts(stmt, 1);
            }
        }
    }
    {
        Stmt stmt(db, "SELECT rr.revision_uuid, SUM(b.size) FROM revision_resources rr "
                      "JOIN blobs b ON b.blob_id = rr.blob_id GROUP BY rr.revision_uuid");
        while (stmt.step()) {
            const auto found = byRevision.find(stmt.columnView(0));
            if (found) {
                more[*found].fileBytes = stmt.columnInt64(1);
            }
        }
    }
    {
        Stmt stmt(db, "SELECT document_uuid, path FROM document_tags ORDER BY rowid");
        while (stmt.step()) {
            const auto found = byDocument.find(stmt.columnView(0));
            if (found) {
                paths.append(stmt.columnText(1), rows[*found].tags);
            }
        }
    }
    Stmt stmt(db, std::string("SELECT document_uuid, name_key, text_value FROM field_values WHERE ") + kArchiveFields);
    while (stmt.step()) {
        const auto found = byDocument.find(stmt.columnView(0));
        if (found) {
            ApplyArchiveField(stmt.columnText(1), stmt.columnText(2), rows[*found], more[*found]);
        }
    }
}

// Lists at least this long, and covering a quarter of all documents, are completed by scans.
bool ShouldScan(sqlite3* db, std::size_t rows)
{
    if (rows < kScanFromRows) {
        return false;
    }
    Stmt count(db, "SELECT COUNT(*) FROM documents");
    return count.step() && static_cast<std::int64_t>(rows) * 4 >= count.columnInt64(0);
}

// The sort key of SQLite's NOCASE collation: only the ASCII letters folded, then bytes compared.
std::string NoCaseKey(const std::string& text)
{
    std::string key = text;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return key;
}

// Lists report no failure: a query that fails gives an empty list.
template <typename Query> std::vector<KbDocumentInfo> EmptyOnFailure(Query&& query)
{
    try {
        return query();
    } catch (const std::exception&) {
        return {};
    }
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
                                                          const std::vector<std::string>& params)
{
    std::vector<KbDocumentInfo> rows;
    // The name stored with each row's revision, for the author column.
    std::vector<std::string> storedAuthors;
    const ReadTransaction snapshot(handle());
    {
        Stmt stmt(statements, kListSelect + where);
        for (std::size_t i = 0; i < params.size(); ++i) {
            stmt.bindText(static_cast<int>(i) + 1, params[i]);
        }
        while (stmt.step()) {
            KbDocumentInfo& row = rows.emplace_back();
            row.document_uuid = stmt.columnText(0);
            row.revision_uuid = stmt.columnText(1);
            row.title = stmt.columnText(2);
            storedAuthors.push_back(stmt.columnText(3));
            row.changed_at = stmt.columnText(4);
            row.deleted = stmt.columnInt64(5) != 0;
            row.conflict = stmt.columnInt64(6) != 0;
            row.favorite = stmt.columnInt64(7) != 0;
            row.unread = stmt.columnInt64(8) != 0;
        }
    }
    std::vector<MoreColumns> more(rows.size());
    TagPaths paths;
    if (ShouldScan(handle(), rows.size())) {
        ReadByScans(handle(), rows, more, paths);
    } else {
        ReadByLookups(handle(), rows, more, paths);
    }
    AuthorNames authors(handle());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const RevisionFacts& revision = more[i].revision;
        rows[i].size = revision.bodyBytes + more[i].fileBytes;
        rows[i].encrypted = revision.encrypted;
        rows[i].author = more[i].archivedAuthor ? *more[i].archivedAuthor
                         : revision.authorId    ? authors.shown(*revision.authorId, storedAuthors[i])
                                                : storedAuthors[i];
    }
    // Sorted here rather than by SQLite, whose sorter would carry every column and spill to disk. The
    // titles are folded once; positions are sorted, so each row moves once.
    std::vector<std::string> folded(rows.size());
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        folded[i] = NoCaseKey(rows[i].title);
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int byTitle = folded[a].compare(folded[b]);
        return byTitle != 0 ? byTitle < 0 : rows[a].document_uuid < rows[b].document_uuid;
    });
    // The order applied in place, cycle by cycle, so that no second list of 100,000 rows is made.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        KbDocumentInfo first = std::move(rows[start]);
        std::size_t at = start;
        while (order[at] != start) {
            rows[at] = std::move(rows[order[at]]);
            const std::size_t next = order[at];
            order[at] = at;
            at = next;
        }
        rows[at] = std::move(first);
        order[at] = at;
    }
    return rows;
}

std::vector<KbDocumentInfo> KnowledgeBase::listDocuments(int kind)
{
    if (kind < kKbListAll || kind > kKbListDesign) {
        return {};
    }
    return EmptyOnFailure([&] {
        return queryDocuments(kListWhere[kind], kind == kKbListWithoutLinks ? std::vector<std::string>{databaseId}
                                                                            : std::vector<std::string>{});
    });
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

KbListCounts KnowledgeBase::countDocuments(int kind)
{
    KbListCounts counts;
    if (kind < kKbListAll || kind > kKbListDesign) {
        return counts;
    }
    try {
        Stmt stmt(statements, kCountSelect + kListWhere[kind]);
        if (kind == kKbListWithoutLinks) {
            stmt.bindText(1, databaseId);
        }
        if (stmt.step()) {
            counts.total = static_cast<int>(stmt.columnInt64(0));
            counts.unread = static_cast<int>(stmt.columnInt64(1));
        }
    } catch (const std::exception&) {
        return KbListCounts{};
    }
    return counts;
}

std::vector<KbDocumentInfo> KnowledgeBase::searchDocuments(const std::string& text)
{
    const std::string expression = SearchMatchExpression(text);
    if (expression.empty()) {
        return {};
    }
    return EmptyOnFailure([&] {
        return queryDocuments(std::string("WHERE d.deleted = 0 AND d.document_uuid IN (SELECT document_uuid FROM "
                                          "search_index WHERE search_index MATCH ?) AND ") +
                                  kNotDesign,
                              {expression});
    });
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsInFolder(const std::string& folderUuid)
{
    return EmptyOnFailure([&] {
        return queryDocuments("WHERE d.deleted = 0 AND d.document_uuid IN "
                              "(SELECT document_uuid FROM folder_documents WHERE folder_uuid = ?)",
                              {folderUuid});
    });
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsLinkingTo(const std::string& documentUuid)
{
    return EmptyOnFailure([&] {
        return queryDocuments("WHERE d.deleted = 0 AND d.document_uuid IN "
                              "(SELECT source_document FROM links WHERE target_document = ? AND target_database = ?)",
                              {documentUuid, databaseId});
    });
}

std::vector<KbDocumentInfo> KnowledgeBase::documentsWithTag(const std::vector<std::string>& tagPath)
{
    return EmptyOnFailure([&] {
        return queryDocuments(std::string("WHERE d.deleted = 0 AND d.document_uuid IN "
                                          "(SELECT document_uuid FROM document_tags WHERE path = ?) AND ") +
                                  kNotDesign,
                              {TagPathJson(tagPath)});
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
            const json parsed = json::parse(text, nullptr, false);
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

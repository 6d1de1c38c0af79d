// The navigation's counts in one pass: every document is read once with its revision and flags, each
// table that decides a fixed list (design fields, favourites, read marks, links, filings) is read once
// and its rows found among the documents by key, and the counts of every fixed list and every folder
// are summed from that. Each count is what the list of that kind or folder holds: the same documents
// the list queries select, so the numbers shown beside a node are always its rows.

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>

#include <sqlite3.h>

#include "store/KeyIndex.h"
#include "store/KnowledgeBase.h"

namespace {

// What the tables beside the documents say of one document.
enum DocumentFlag : std::uint8_t
{
    kIsDesign = 1,
    kIsFavourite = 2,
    kIsReadHere = 4,
    kIsLinked = 8,
    kIsFiled = 16,
};

// The documents as the pass read them, by position; a document's UUID and revision are its slices of
// two packed texts, so 100,000 documents make no string each.
struct PassDocuments
{
    std::string uuids;
    std::string revisions;
    std::vector<std::uint32_t> uuidStarts;
    std::vector<std::uint32_t> revisionStarts;
    std::vector<std::int64_t> deleted;
    std::vector<std::int64_t> conflict;
    std::vector<std::uint8_t> flags;
    // Only when the marks are wanted.
    std::vector<std::string> titles;

    std::size_t size() const { return deleted.size(); }
    std::string_view uuid(std::size_t i) const
    {
        return std::string_view(uuids).substr(uuidStarts[i], uuidStarts[i + 1] - uuidStarts[i]);
    }
    std::string_view revision(std::size_t i) const
    {
        return std::string_view(revisions).substr(revisionStarts[i], revisionStarts[i + 1] - revisionStarts[i]);
    }
    // A live document that is no design element: one of the list of all documents.
    bool isListed(std::size_t i) const { return deleted[i] == 0 && (flags[i] & kIsDesign) == 0; }
    bool isUnread(std::size_t i) const { return (flags[i] & kIsReadHere) == 0; }
};

void Add(KbListCounts& counts, bool unread)
{
    ++counts.total;
    counts.unread += unread ? 1 : 0;
}

} // namespace

KbNavigationCounts KnowledgeBase::countNavigation(bool withMarks)
{
    try {
        if (KnowledgeBase* reader = wholeListReader()) {
            try {
                return reader->countNavigationHere(withMarks);
            } catch (const std::exception&) {
                // A reader that fails is opened anew next time; the counts are read here.
                listReader.reset();
            }
        }
        return countNavigationHere(withMarks);
    } catch (const std::exception&) {
        return KbNavigationCounts{};
    }
}

bool KnowledgeBase::holdsDocuments(int least)
{
    try {
        Stmt stmt(statements, "SELECT count(*) FROM (SELECT 1 FROM documents WHERE deleted = 0 LIMIT ?)");
        stmt.bindInt64(1, least);
        return stmt.step() && stmt.columnInt64(0) >= least;
    } catch (const std::exception&) {
        return false;
    }
}

KbNavigationCounts KnowledgeBase::countNavigationHere(bool withMarks)
{
    const ReadTransaction snapshot(handle());
    PassDocuments documents;
    {
        Stmt stmt(statements, withMarks ? "SELECT document_uuid, revision_uuid, deleted, conflict, title FROM documents"
                                        : "SELECT document_uuid, revision_uuid, deleted, conflict FROM documents");
        while (stmt.step()) {
            documents.uuidStarts.push_back(static_cast<std::uint32_t>(documents.uuids.size()));
            documents.uuids += stmt.columnView(0);
            documents.revisionStarts.push_back(static_cast<std::uint32_t>(documents.revisions.size()));
            documents.revisions += stmt.columnView(1);
            documents.deleted.push_back(stmt.columnInt64(2));
            documents.conflict.push_back(stmt.columnInt64(3));
            if (withMarks) {
                documents.titles.push_back(stmt.columnText(4));
            }
        }
        documents.uuidStarts.push_back(static_cast<std::uint32_t>(documents.uuids.size()));
        documents.revisionStarts.push_back(static_cast<std::uint32_t>(documents.revisions.size()));
        documents.flags.assign(documents.size(), 0);
    }
    // The document UUID is the table's key: each names one position.
    const KeyIndex byUuid(documents.size(), [&](std::size_t i) { return documents.uuid(i); });
    const auto flagAll = [&](const char* sql, std::uint8_t flag, bool bindsDatabase) {
        Stmt stmt(statements, sql);
        if (bindsDatabase) {
            stmt.bindText(1, databaseId);
        }
        while (stmt.step()) {
            const std::size_t at = byUuid.find(stmt.columnView(0));
            if (at != KeyIndex::kNone) {
                documents.flags[at] |= flag;
            }
        }
    };
    flagAll("SELECT document_uuid FROM field_values WHERE name_key = '$design'", kIsDesign, false);
    flagAll("SELECT document_uuid FROM local_state WHERE favorite = 1", kIsFavourite, false);
    flagAll("SELECT source_document FROM links", kIsLinked, false);
    flagAll("SELECT target_document FROM links WHERE target_database = ?", kIsLinked, true);
    flagAll("SELECT document_uuid FROM folder_documents", kIsFiled, false);
    {
        // A mark of another revision than the current one leaves the document unread.
        Stmt stmt(statements, "SELECT document_uuid, revision_uuid FROM read_marks");
        while (stmt.step()) {
            const std::size_t at = byUuid.find(stmt.columnView(0));
            if (at != KeyIndex::kNone && stmt.columnView(1) == documents.revision(at)) {
                documents.flags[at] |= kIsReadHere;
            }
        }
    }

    KbNavigationCounts counts;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const bool unread = documents.isUnread(i);
        const std::uint8_t flags = documents.flags[i];
        if (documents.deleted[i] == 1) {
            Add(counts.kinds[kKbListTrash], unread);
        }
        if (documents.conflict[i] == 1) {
            Add(counts.kinds[kKbListConflicts], unread);
        }
        if (documents.deleted[i] == 0 && (flags & kIsDesign) != 0) {
            Add(counts.kinds[kKbListDesign], unread);
        }
        if (!documents.isListed(i)) {
            continue;
        }
        Add(counts.kinds[kKbListAll], unread);
        if ((flags & kIsFavourite) != 0) {
            Add(counts.kinds[kKbListFavorites], unread);
        }
        if ((flags & kIsLinked) == 0) {
            Add(counts.kinds[kKbListWithoutLinks], unread);
        }
        if ((flags & kIsFiled) == 0) {
            Add(counts.kinds[kKbListInNoFolder], unread);
        }
        if (withMarks) {
            KbDocumentInfo& row = counts.marks.emplace_back();
            row.document_uuid.assign(documents.uuid(i));
            row.revision_uuid.assign(documents.revision(i));
            row.title = std::move(documents.titles[i]);
            row.conflict = documents.conflict[i] == 1;
            row.unread = unread;
        }
    }
    {
        // In the order of the table's key, so that the filings of one folder come together and its
        // counts are looked up once per folder.
        Stmt stmt(statements, "SELECT folder_uuid, document_uuid FROM folder_documents ORDER BY folder_uuid");
        std::string folder;
        KbListCounts* folderCounts = nullptr;
        while (stmt.step()) {
            const std::size_t at = byUuid.find(stmt.columnView(1));
            if (at == KeyIndex::kNone || !documents.isListed(at)) {
                continue;
            }
            if (!folderCounts || stmt.columnView(0) != folder) {
                folder.assign(stmt.columnView(0));
                folderCounts = &counts.folders[folder];
            }
            Add(*folderCounts, documents.isUnread(at));
        }
    }
    counts.read = true;
    return counts;
}

KbNavigationCounts KnowledgeBase::countNavigationBeside(const std::vector<KbDocumentInfo>& all, std::int64_t token)
{
    token = carriedAllListToken(token);
    // What the rows and the links and filings among them give stands while the list does: over a
    // design element stored alone only the documents outside the list are counted again.
    const bool rowsCounted = keptBesideCounts && token != -1 && carriedAllListToken(keptBesideCounts->token) == token;
    KbNavigationCounts counts = rowsCounted ? keptBesideCounts->counts : KbNavigationCounts{};
    KbNavigationCounts outside;
    // The rows hold each listed document's marks; what only the tables beside them say (links,
    // filings) is read once and found among the rows by key, and the few documents outside the list
    // (trash, design) are counted by the store. The rows are indexed only once a link or a filing
    // names one: hashing 100,000 UUIDs costs as much as the rest for a base without either.
    std::optional<KeyIndex> byUuid;
    const auto find = [&](std::string_view uuid) {
        if (!byUuid) {
            byUuid.emplace(all.size(), [&](std::size_t i) { return std::string_view(all[i].document_uuid); });
        }
        return byUuid->find(uuid);
    };
    std::vector<std::uint8_t> flags(rowsCounted ? 0 : all.size(), 0);
    const auto count = [&](KnowledgeBase& reader) {
        const auto flagAll = [&](const char* sql, std::uint8_t flag, bool bindsDatabase) {
            Stmt stmt(reader.statements, sql);
            if (bindsDatabase) {
                stmt.bindText(1, databaseId);
            }
            while (stmt.step()) {
                const std::size_t at = find(stmt.columnView(0));
                if (at != KeyIndex::kNone) {
                    flags[at] |= flag;
                }
            }
        };
        if (!rowsCounted) {
            flagAll("SELECT source_document FROM links", kIsLinked, false);
            flagAll("SELECT target_document FROM links WHERE target_database = ?", kIsLinked, true);
            Stmt stmt(reader.statements,
                      "SELECT folder_uuid, document_uuid FROM folder_documents ORDER BY folder_uuid");
            std::string folder;
            KbListCounts* folderCounts = nullptr;
            while (stmt.step()) {
                const std::size_t at = find(stmt.columnView(1));
                if (at == KeyIndex::kNone) {
                    continue;
                }
                flags[at] |= kIsFiled;
                if (!folderCounts || stmt.columnView(0) != folder) {
                    folder.assign(stmt.columnView(0));
                    folderCounts = &counts.folders[folder];
                }
                Add(*folderCounts, all[at].unread);
            }
        }
        // Trash and design documents are never rows of the list; a conflict may be in any of the three,
        // or in a document whose flag no list knows. Of the rows `where` selects, those `inKind` holds
        // are counted for the kind, and every conflict among them.
        const auto countOutside = [&](const char* where, const char* inKind, int kind) {
            Stmt stmt(reader.statements,
                      std::string("SELECT COALESCE(SUM(in_kind), 0), COALESCE(SUM(in_kind AND unread), 0), "
                                  "COALESCE(SUM(d.conflict = 1), 0), COALESCE(SUM(d.conflict = 1 AND unread), 0) "
                                  "FROM (SELECT d.conflict, (") +
                          inKind +
                          ") AS in_kind, (r.revision_uuid IS NULL OR r.revision_uuid <> d.revision_uuid) AS unread "
                          "FROM documents d LEFT JOIN read_marks r ON r.document_uuid = d.document_uuid " +
                          where + ") d");
            if (stmt.step()) {
                outside.kinds[kind].total = static_cast<int>(stmt.columnInt64(0));
                outside.kinds[kind].unread = static_cast<int>(stmt.columnInt64(1));
                outside.kinds[kKbListConflicts].total += static_cast<int>(stmt.columnInt64(2));
                outside.kinds[kKbListConflicts].unread += static_cast<int>(stmt.columnInt64(3));
            }
        };
        countOutside("WHERE d.deleted = 0 AND d.document_uuid IN "
                     "(SELECT document_uuid FROM field_values WHERE name_key = '$design')",
                     "1", kKbListDesign);
        // The trash has no index to be found by: its count reads every document's row. A file that holds
        // no more documents than the list and the live design elements has none outside them, and the
        // number of documents is taken from the pages of the table without reading a row.
        Stmt everyDocument(reader.statements, "SELECT COUNT(*) FROM documents");
        if (!everyDocument.step() ||
            everyDocument.columnInt64(0) != std::int64_t(all.size()) + outside.kinds[kKbListDesign].total) {
            countOutside("WHERE d.deleted <> 0", "d.deleted = 1", kKbListTrash);
        }
    };
    try {
        KnowledgeBase* reader = token == -1 ? nullptr : wholeListReader();
        if (!reader) {
            return KbNavigationCounts{};
        }
        // The token is compared inside the transaction that reads, so the tables read are those of
        // the file the rows were read from.
        const ReadTransaction snapshot(reader->handle());
        if (listToken() != token) {
            return KbNavigationCounts{};
        }
        count(*reader);
    } catch (const std::exception&) {
        return KbNavigationCounts{};
    }
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const KbDocumentInfo& row = all[i];
        Add(counts.kinds[kKbListAll], row.unread);
        if (row.conflict) {
            Add(counts.kinds[kKbListConflicts], row.unread);
        }
        if (row.favorite) {
            Add(counts.kinds[kKbListFavorites], row.unread);
        }
        if ((flags[i] & kIsLinked) == 0) {
            Add(counts.kinds[kKbListWithoutLinks], row.unread);
        }
        if ((flags[i] & kIsFiled) == 0) {
            Add(counts.kinds[kKbListInNoFolder], row.unread);
        }
    }
    if (!rowsCounted) {
        keptBesideCounts = BesideCounts{token, counts};
    }
    for (const int kind : {kKbListTrash, kKbListDesign}) {
        counts.kinds[kind] = outside.kinds[kind];
    }
    counts.kinds[kKbListConflicts].total += outside.kinds[kKbListConflicts].total;
    counts.kinds[kKbListConflicts].unread += outside.kinds[kKbListConflicts].unread;
    counts.read = true;
    return counts;
}

bool KnowledgeBase::hasLinks(const std::string& documentUuid, bool& linked)
{
    try {
        Stmt stmt(statements, "SELECT EXISTS (SELECT 1 FROM links WHERE source_document = ?1) "
                              "OR EXISTS (SELECT 1 FROM links WHERE target_document = ?1 AND target_database = ?2)");
        stmt.bindText(1, documentUuid);
        stmt.bindText(2, databaseId);
        if (!stmt.step()) {
            return false;
        }
        linked = stmt.columnInt64(0) != 0;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

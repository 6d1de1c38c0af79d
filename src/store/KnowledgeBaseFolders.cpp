// Folders of a knowledge base: replicated folder records (revisions, entries, removals) and the
// folder tree derived from them. Records from several computers meet in one file, so the visible tree
// is rebuilt by one deterministic procedure: the latest revision of a folder wins, orphans move to
// the top level and cycles are cut, the same way on every replica.

#include <algorithm>
#include <map>
#include <set>

#include "core/CompareNatural.h"
#include "core/TextHelpers.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "store/KbPreparedDocument.h"
#include "store/KnowledgeBase.h"
#include "store/RecordTime.h"

namespace {

// Keeps two layers in step: signed or logged records that are only ever added here, and the tables
// folders and folder_documents, which are derived from them. The changing methods check a request
// against the derived tables, throw with a German message when it breaks a rule, then write a
// record and bring the tables up to date. Changes to existing folders go through rebuildFolders; a
// new folder or a filing only adds its own row. The prepare methods build signed records without
// storing them, and the insertPrepared methods later run the checks that need the database. An
// empty parent UUID means the top level throughout.
struct DerivedFolder
{
    // Empty at the top level. CutCycles needs each non-empty parent to be a key of the same map.
    std::string parent;
    std::string name;
    // created_at + " " + revision UUID of the latest revision: decides where a cycle is cut.
    std::string stamp;
};

// Cuts every cycle of parents: its member changed last moves to the top level. Each folder has one
// parent, so cycles never share a folder and cutting one leaves the others as they were; one walk that
// never enters a folder twice finds them all, in time linear in the number of folders whatever the
// depth of the tree.
void CutCycles(std::map<std::string, DerivedFolder>& live)
{
    // Tells a cycle closed by the current walk from a walk that merely runs into folders an
    // earlier one has settled.
    enum class Visit
    {
        OnPath,
        Done,
    };
    std::map<std::string, Visit> visits;
    std::vector<std::string> path;
    for (const auto& [start, folder] : live) {
        path.clear();
        std::string current = start;
        // Ends at the top level or at the first folder seen before, so no folder is entered twice.
        while (!current.empty() && !visits.count(current)) {
            visits.emplace(current, Visit::OnPath);
            path.push_back(current);
            // at() throws for a parent that is not in the map, so orphans must have been moved to
            // the top level beforehand.
            current = live.at(current).parent;
        }
        // Starting at A with the parents A to B, B to C and C to B, the path is A, B, C and the
        // walk stops at B, still OnPath: B and C form the cycle, while A only leads into it and
        // keeps its parent. Had B been Done, its cycle would already be cut.
        if (!current.empty() && visits.at(current) == Visit::OnPath) {
            std::string newest = current;
            // Goes once round the cycle from the folder where the walk met itself. A folder that
            // is its own parent skips the loop and is cut itself.
            for (std::string member = live.at(current).parent; member != current; member = live.at(member).parent) {
                // Stamps compare as text, creation time first and revision UUID second, so
                // replicas with the same records pick the same folder.
                if (live.at(member).stamp > live.at(newest).stamp) {
                    newest = member;
                }
            }
            // Changes only a mapped value, which leaves the iteration over the map intact.
            live.at(newest).parent.clear();
        }
        // Only after the cycle test, which relies on this walk's folders still being OnPath.
        for (const std::string& walked : path) {
            visits[walked] = Visit::Done;
        }
    }
}

// Folders in the order the lists sort names (SQLite's NOCASE would put "Öztürk" after "Weiß"), then
// by UUID.
void SortFolders(std::vector<KbFolder>& folders)
{
    // The UUID settles names that compare as equal, so the result does not depend on the order in
    // which the rows were read.
    std::sort(folders.begin(), folders.end(), [](const KbFolder& a, const KbFolder& b) {
        const int byName = zumbra::CompareNatural(a.name, b.name);
        return byName != 0 ? byName < 0 : a.folder_uuid < b.folder_uuid;
    });
}

// Every live folder; `out` keeps the rows read before a failure.
void ReadFolders(sqlite3* db, std::vector<KbFolder>& out)
{
    // The table holds NULL for the top level; COALESCE turns it into the empty string the rest of
    // the code tests for.
    Stmt stmt(db, "SELECT folder_uuid, COALESCE(parent_folder, ''), name FROM folders");
    while (stmt.step()) {
        out.push_back(KbFolder{stmt.columnText(0), stmt.columnText(1), stmt.columnText(2)});
    }
}

// Parent and name of a live folder; throws "Ordner nicht gefunden" when there is none.
KbFolder ReadFolder(sqlite3* db, const std::string& folderUuid)
{
    Stmt stmt(db, "SELECT COALESCE(parent_folder, ''), name FROM folders WHERE folder_uuid = ?");
    stmt.bindText(1, folderUuid);
    if (!stmt.step()) {
        throw std::runtime_error("Ordner nicht gefunden");
    }
    return KbFolder{folderUuid, stmt.columnText(0), stmt.columnText(1)};
}

// The rules a folder name obeys by itself, whatever folders exist.
void CheckFolderNameAlone(const std::string& name)
{
    // createFolder, renameFolder and prepareNewFolder pass the name through Trimmed before it gets
    // here; a move checks the stored name as it is.
    if (name.empty()) {
        throw std::runtime_error("Der Ordner braucht einen Namen");
    }
    if (name.find('/') != std::string::npos) {
        throw std::runtime_error("Ein Ordnername darf kein \"/\" enthalten");
    }
    // The limit counts bytes, not characters: in UTF-8 an "Ö" takes two.
    if (name.size() > kMaxNameBytes) {
        throw std::runtime_error("Ordnername zu lang");
    }
}

} // namespace

// Has external linkage, unlike the helpers above, so other source files can use the same wording.
std::string FolderNameTakenMessage(const std::string& name)
{
    return "Einen Ordner \"" + name + "\" gibt es hier schon";
}

// Replaces both derived tables from the records. Between the deletes and the last insert they are
// incomplete, so it belongs inside a transaction, as its callers here have it.
void KnowledgeBase::rebuildFolders()
{
    std::map<std::string, DerivedFolder> live;
    {
        // Newest revision first within each folder, with the revision UUID deciding between equal
        // times, so the first row of a group is the one that counts.
        Stmt stmt(statements,
                  "SELECT folder_uuid, COALESCE(parent_folder, ''), name, deleted, created_at, revision_uuid "
                  "FROM folder_revisions ORDER BY folder_uuid, created_at DESC, revision_uuid DESC");
        std::string previous;
        // Keeps the initial empty `previous` from being taken for a folder already handled.
        bool first = true;
        while (stmt.step()) {
            const std::string folderUuid = stmt.columnText(0);
            if (!first && folderUuid == previous) {
                continue;
            }
            first = false;
            previous = folderUuid;
            // `previous` is already set at this point, so the older revisions of a deleted folder
            // are skipped too and cannot bring it back.
            if (stmt.columnInt64(3) != 0) {
                continue;
            }
            live[folderUuid] =
                DerivedFolder{stmt.columnText(1), stmt.columnText(2), stmt.columnText(4) + " " + stmt.columnText(5)};
        }
    }
    // A parent may be deleted or may not have arrived yet. One pass is enough because it removes
    // no folder, and it must come before CutCycles, which looks parents up with at(). The record
    // keeps its parent, so a later rebuild puts the folder back once that parent is live.
    for (auto& [folderUuid, folder] : live) {
        if (!folder.parent.empty() && !live.count(folder.parent)) {
            folder.parent.clear();
        }
    }
    CutCycles(live);

    // Only derived rows go; the revisions, entries and removals they come from stay.
    exec("DELETE FROM folders; DELETE FROM folder_documents;");
    {
        Stmt insert(statements, "INSERT INTO folders (folder_uuid, parent_folder, name) VALUES (?, ?, ?)");
        for (const auto& [folderUuid, folder] : live) {
            insert.bindText(1, folderUuid);
            if (folder.parent.empty()) {
                insert.bindNull(2);
            } else {
                insert.bindText(2, folder.parent);
            }
            insert.bindText(3, folder.name);
            insert.run();
            insert.reset();
        }
    }
    // Runs after the folders are written, because it asks that table which ones are live. The same
    // document may have been filed in one folder by several entries, hence DISTINCT; removing one
    // entry leaves the document there as long as another is not removed. Documents are not looked
    // up here.
    exec("INSERT INTO folder_documents (folder_uuid, document_uuid) "
         "SELECT DISTINCT e.folder_uuid, e.document_uuid FROM folder_entries e "
         "WHERE e.folder_uuid IN (SELECT folder_uuid FROM folders) "
         "AND NOT EXISTS (SELECT 1 FROM folder_entry_removals r WHERE r.entry_uuid = e.entry_uuid);");
}

// Asks the derived table, so a deleted folder does not exist. The top level has no row, which is
// why callers test for an empty parent first.
bool KnowledgeBase::folderExists(const std::string& folderUuid)
{
    Stmt stmt(statements, "SELECT 1 FROM folders WHERE folder_uuid = ?");
    stmt.bindText(1, folderUuid);
    return stmt.step();
}

// Throws when the name breaks a rule or a sibling has it already. This guards changes made here
// only: two replicas can each create the same name under one parent, and rebuildFolders keeps both
// folders.
void KnowledgeBase::checkFolderName(const std::string& name, const std::string& parentUuid,
                                    const std::string& folderUuid)
{
    CheckFolderNameAlone(name);
    // Written to use the index on (parent_folder, lower(name)): a folder among thousands of siblings is
    // checked without reading them all.
    Stmt stmt(statements, "SELECT 1 FROM folders WHERE parent_folder IS ? AND lower(name) = lower(?) "
                          "AND folder_uuid <> ?");
    // IS matches NULL with NULL where = would match nothing, so names at the top level are
    // compared as well.
    if (parentUuid.empty()) {
        stmt.bindNull(1);
    } else {
        stmt.bindText(1, parentUuid);
    }
    stmt.bindText(2, name);
    // Leaves the folder itself out, so that "Plan" can be renamed to "plan". A new folder passes
    // an empty UUID, which excludes no sibling.
    stmt.bindText(3, folderUuid);
    if (stmt.step()) {
        throw std::runtime_error(FolderNameTakenMessage(name));
    }
}

// Writes the record only. The caller must follow with rebuildFolders or insertFolderRow, or the
// visible tree keeps its old state.
void KnowledgeBase::writeFolderRevision(const std::string& folderUuid, const std::string& parentUuid,
                                        const std::string& name, bool deleted)
{
    publishProfileRecord();
    std::string createdAt;
    {
        // The new revision must win against every existing one, also against one written in the same
        // millisecond or by a replica whose clock runs ahead.
        Stmt latest(statements, "SELECT MAX(created_at) FROM folder_revisions WHERE folder_uuid = ?");
        latest.bindText(1, folderUuid);
        createdAt = RecordTimeAfter(latest.step() ? latest.columnText(0) : std::string());
    }
    // A fresh record UUID each time: a change adds a revision and leaves the earlier ones alone.
    // The folder's own UUID travels in the columns.
    writeOwnRecord("frev", Uuid::random().toString(),
                   folderRevisionColumns(folderUuid, parentUuid, name, deleted, createdAt));
}

// Carries the whole state of the folder, not just what changed, so the latest revision is enough
// to rebuild it. Direct and prepared writes share these columns.
std::map<std::string, std::string> KnowledgeBase::folderRevisionColumns(const std::string& folderUuid,
                                                                        const std::string& parentUuid,
                                                                        const std::string& name, bool deleted,
                                                                        const std::string& createdAt) const
{
    std::map<std::string, std::string> columns = {{"folder_uuid", folderUuid}, {"name", name},
                                                  {"author", signer.name},     {"replica_uuid", replicaId},
                                                  {"created_at", createdAt},   {"deleted", deleted ? "1" : "0"},
                                                  {"author_id", signer.id}};
    // At the top level the column is left out instead of being given as empty text.
    if (!parentUuid.empty()) {
        columns["parent_folder"] = parentUuid;
    }
    return columns;
}

// Shared by addToFolder and prepareFiling, so both kinds of filing carry the same columns. The
// entry's own UUID is not among them; callers give it to the record.
std::map<std::string, std::string> KnowledgeBase::filingColumns(const std::string& folderUuid,
                                                                const std::string& documentUuid,
                                                                const std::string& createdAt) const
{
    return {{"folder_uuid", folderUuid}, {"document_uuid", documentUuid}, {"author", signer.name},
            {"replica_uuid", replicaId}, {"created_at", createdAt},       {"author_id", signer.id}};
}

// Stands in for a rebuild when a folder is new. It checks nothing itself: the callers have already
// tested the parent and the name.
void KnowledgeBase::insertFolderRow(const std::string& folderUuid, const std::string& parentUuid,
                                    const std::string& name)
{
    Stmt insert(statements, "INSERT INTO folders (folder_uuid, parent_folder, name) VALUES (?, ?, ?)");
    insert.bindText(1, folderUuid);
    if (parentUuid.empty()) {
        insert.bindNull(2);
    } else {
        insert.bindText(2, parentUuid);
    }
    insert.bindText(3, name);
    insert.run();
}

// The list is flat and sorted by name across the levels of the tree, so a subfolder can come
// before its parent.
std::vector<KbFolder> KnowledgeBase::folders()
{
    std::vector<KbFolder> result;
    try {
        ReadFolders(handle(), result);
    } catch (const std::exception&) {
        // The rows read so far are the list.
    }
    SortFolders(result);
    return result;
}

std::vector<std::string> KnowledgeBase::foldersOf(const std::string& documentUuid)
{
    std::vector<KbFolder> found;
    try {
        Stmt stmt(
            statements,
            "SELECT f.folder_uuid, f.name FROM folder_documents d JOIN folders f ON f.folder_uuid = d.folder_uuid "
            "WHERE d.document_uuid = ?");
        stmt.bindText(1, documentUuid);
        while (stmt.step()) {
            // The parent stays empty because only the name and UUID are needed for sorting, and
            // only UUIDs are returned.
            found.push_back(KbFolder{stmt.columnText(0), std::string(), stmt.columnText(1)});
        }
    } catch (const std::exception&) {
        // The folders read so far are the list.
    }
    SortFolders(found);
    std::vector<std::string> result;
    for (KbFolder& folder : found) {
        result.push_back(std::move(folder.folder_uuid));
    }
    return result;
}

bool KnowledgeBase::createFolder(const std::string& name, const std::string& parentUuid, std::string& newUuid,
                                 std::string& error)
{
    // Drawn outside the lambda because it is handed out after the transaction.
    const std::string folderUuid = Uuid::random().toString();
    if (!inWriteTransaction(error, [&] {
            const std::string trimmed = Trimmed(name);
            if (!parentUuid.empty() && !folderExists(parentUuid)) {
                throw std::runtime_error("Übergeordneter Ordner fehlt");
            }
            checkFolderName(trimmed, parentUuid, {});
            writeFolderRevision(folderUuid, parentUuid, trimmed, false);
            // A new folder under a live parent has no subfolders and no entries and cannot close a
            // cycle, so the derived tree only gains its row; rebuilding the whole tree for each new
            // folder would make filling a large tree quadratic.
            insertFolderRow(folderUuid, parentUuid, trimmed);
        })) {
        return false;
    }
    // Set only on success; after a failure the caller's variable is unchanged.
    newUuid = folderUuid;
    return true;
}

bool KnowledgeBase::renameFolder(const std::string& folderUuid, const std::string& newName, std::string& error)
{
    return inWriteTransaction(error, [&] {
        const std::string trimmed = Trimmed(newName);
        const KbFolder folder = ReadFolder(handle(), folderUuid);
        // An unchanged name counts as success and writes no revision. The comparison is exact, so
        // a change of case alone goes on.
        if (trimmed == folder.name) {
            return;
        }
        checkFolderName(trimmed, folder.parent, folderUuid);
        // The parent comes from the derived tree. For a folder shown at the top level as an orphan
        // or after a cut, the new revision therefore records the top level as its place.
        writeFolderRevision(folderUuid, folder.parent, trimmed, false);
        rebuildFolders();
    });
}

bool KnowledgeBase::moveFolder(const std::string& folderUuid, const std::string& newParentUuid, std::string& error)
{
    return inWriteTransaction(error, [&] {
        const KbFolder folder = ReadFolder(handle(), folderUuid);
        // Moving a folder to where it already is succeeds without a new revision.
        if (newParentUuid == folder.parent) {
            return;
        }
        if (!newParentUuid.empty() && !folderExists(newParentUuid)) {
            throw std::runtime_error("Zielordner nicht gefunden");
        }
        std::vector<KbFolder> all;
        ReadFolders(handle(), all);
        std::map<std::string, std::string> parentOf;
        for (const KbFolder& each : all) {
            parentOf[each.folder_uuid] = each.parent;
        }
        std::set<std::string> passed;
        // Climbs from the target to the top level. With C inside B and B inside A, moving A into C
        // visits C, B and then A, which is refused; moving A into itself is caught at the first
        // step. `passed` ends the loop even if the parents should form a circle.
        for (std::string at = newParentUuid; !at.empty() && passed.insert(at).second; at = parentOf[at]) {
            if (at == folderUuid) {
                throw std::runtime_error("Ein Ordner kann nicht in sich selbst oder einen seiner Unterordner");
            }
        }
        // The name was free among the old siblings but may be taken among the new ones.
        checkFolderName(folder.name, newParentUuid, folderUuid);
        writeFolderRevision(folderUuid, newParentUuid, folder.name, false);
        rebuildFolders();
    });
}

// Marks the folder and its whole subtree as deleted. Were only the folder marked, rebuildFolders
// would take its subfolders for orphans and show them at the top level. The documents stay; their
// entries remain stored but no longer count, as their folder is not live.
bool KnowledgeBase::deleteFolder(const std::string& folderUuid, std::string& error)
{
    return inWriteTransaction(error, [&] {
        if (!folderExists(folderUuid)) {
            throw std::runtime_error("Ordner nicht gefunden");
        }
        std::vector<KbFolder> all;
        ReadFolders(handle(), all);
        // Breadth first: the folder, then its subfolders, then theirs.
        std::vector<KbFolder> doomed = {ReadFolder(handle(), folderUuid)};
        // `doomed` grows while it is being walked, so it is indexed: push_back may move its
        // elements. The loop ends because the derived tree has no cycles.
        for (std::size_t next = 0; next < doomed.size(); ++next) {
            for (const KbFolder& each : all) {
                if (each.parent == doomed[next].folder_uuid) {
                    doomed.push_back(each);
                }
            }
        }
        for (const KbFolder& each : doomed) {
            // The deleting revision keeps the parent and name, and its time is later than the
            // folder's previous ones, so it wins.
            writeFolderRevision(each.folder_uuid, each.parent, each.name, true);
        }
        rebuildFolders();
    });
}

bool KnowledgeBase::addToFolder(const std::string& folderUuid, const std::string& documentUuid, std::string& error)
{
    return inWriteTransaction(error, [&] {
        if (!folderExists(folderUuid)) {
            throw std::runtime_error("Ordner nicht gefunden");
        }
        {
            // Only asks whether the document has a row; the deleted mark is not looked at.
            Stmt stmt(statements, "SELECT 1 FROM documents WHERE document_uuid = ?");
            stmt.bindText(1, documentUuid);
            if (!stmt.step()) {
                throw std::runtime_error("Dokument nicht gefunden: " + documentUuid);
            }
        }
        {
            Stmt stmt(statements, "SELECT 1 FROM folder_documents WHERE folder_uuid = ? AND document_uuid = ?");
            stmt.bindText(1, folderUuid);
            stmt.bindText(2, documentUuid);
            // Already filed: success without a second entry, which removeFromFolder would
            // otherwise have to remove as well.
            if (stmt.step()) {
                return;
            }
        }
        publishProfileRecord();
        const std::string createdAt = NowUtcTimestamp();
        writeOwnRecord("fent", Uuid::random().toString(), filingColumns(folderUuid, documentUuid, createdAt));
        // One filing changes only this pair, so the row is added directly instead of rebuilding
        // the tables.
        Stmt filed(statements, "INSERT OR IGNORE INTO folder_documents (folder_uuid, document_uuid) VALUES (?, ?)");
        filed.bindText(1, folderUuid);
        filed.bindText(2, documentUuid);
        filed.run();
    });
}

bool KnowledgeBase::removeFromFolder(const std::string& folderUuid, const std::string& documentUuid, std::string& error)
{
    return inWriteTransaction(error, [&] {
        std::vector<std::string> entries;
        {
            // Finds each entry still in force, since several may have filed the document here; one
            // left over would bring it back at the next rebuild.
            Stmt stmt(statements,
                      "SELECT e.entry_uuid FROM folder_entries e WHERE e.folder_uuid = ? AND e.document_uuid = ? "
                      "AND NOT EXISTS (SELECT 1 FROM folder_entry_removals r WHERE r.entry_uuid = e.entry_uuid) "
                      "ORDER BY e.entry_uuid");
            stmt.bindText(1, folderUuid);
            stmt.bindText(2, documentUuid);
            while (stmt.step()) {
                entries.push_back(stmt.columnText(0));
            }
        }
        if (!entries.empty()) {
            publishProfileRecord();
            const std::string createdAt = NowUtcTimestamp();
            for (const std::string& entry : entries) {
                // The removal is stored under the UUID of the entry it cancels, which is how the
                // queries match the two.
                writeOwnRecord("frem", entry,
                               {{"author", signer.name},
                                {"replica_uuid", replicaId},
                                {"created_at", createdAt},
                                {"author_id", signer.id}});
            }
        }
        // Runs even when no entry was found, so removing a document that is not in the folder
        // succeeds.
        Stmt unfiled(statements, "DELETE FROM folder_documents WHERE folder_uuid = ? AND document_uuid = ?");
        unfiled.bindText(1, folderUuid);
        unfiled.bindText(2, documentUuid);
        unfiled.run();
    });
}

// Stores nothing and checks only the name by itself. Whether the parent exists and the name is
// free is decided in insertPreparedFolder, when the folder is written.
bool KnowledgeBase::prepareNewFolder(const std::string& folderUuid, const std::string& name,
                                     const std::string& parentUuid, KbPreparedFolder& prepared,
                                     std::string& error) const
{
    return attempt(error, [&] {
        KbPreparedFolder made;
        made.name = Trimmed(name);
        CheckFolderNameAlone(made.name);
        made.folderUuid = folderUuid;
        made.parentUuid = parentUuid;
        // A new folder has no revision that this one would have to come after.
        made.revision =
            KbRecord{"frev",
                     Uuid::random().toString(),
                     folderRevisionColumns(made.folderUuid, parentUuid, made.name, false, RecordTimeAfter({})),
                     {}};
        // Signed last, once the other fields are complete; a field altered afterwards would no
        // longer be the one that was signed.
        made.revision.fields["signature"] = signRecord(made.revision);
        // Handed over as the final step, so a failure leaves the caller's object as it was.
        prepared = std::move(made);
    });
}

bool KnowledgeBase::prepareFiling(const std::string& folderUuid, const std::string& documentUuid, KbRecord& filing,
                                  std::string& error) const
{
    return attempt(error, [&] {
        // Only an empty UUID is refused at this stage; insertPreparedFiling checks that the folder
        // exists.
        if (folderUuid.empty()) {
            throw std::runtime_error("Ordner nicht gefunden");
        }
        KbRecord made{
            "fent", Uuid::random().toString(), filingColumns(folderUuid, documentUuid, NowUtcTimestamp()), {}};
        made.fields["signature"] = signRecord(made);
        filing = std::move(made);
    });
}

// Throws on failure and writes in several steps, so it has to run inside a transaction, as
// createPreparedFolders does.
void KnowledgeBase::insertPreparedFolder(const KbPreparedFolder& prepared)
{
    if (!prepared.parentUuid.empty() && !folderExists(prepared.parentUuid)) {
        throw std::runtime_error("Übergeordneter Ordner fehlt");
    }
    // Repeats the name check against the siblings present now, including folders inserted just
    // before from the same batch.
    checkFolderName(prepared.name, prepared.parentUuid, {});
    // Stored exactly as prepared, with the time and signature it got then.
    storeRecord(prepared.revision);
    appendLog(prepared.revision.kind, prepared.revision.uuid);
    // Makes the folder visible at once, so that the next prepared one can name it as its parent.
    insertFolderRow(prepared.folderUuid, prepared.parentUuid, prepared.name);
}

// Checks the folder but not the document, so the caller must see to it that the document exists. A
// record without folder_uuid or document_uuid makes at() throw.
void KnowledgeBase::insertPreparedFiling(const KbRecord& filing)
{
    const std::string& folderUuid = filing.fields.at("folder_uuid");
    if (!folderExists(folderUuid)) {
        throw std::runtime_error("Ordner nicht gefunden");
    }
    storeRecord(filing);
    appendLog(filing.kind, filing.uuid);
    // The entry is recorded even if the document is already in this folder; the derived table
    // keeps the pair once.
    Stmt filed(statements, "INSERT OR IGNORE INTO folder_documents (folder_uuid, document_uuid) VALUES (?, ?)");
    filed.bindText(1, folderUuid);
    filed.bindText(2, filing.fields.at("document_uuid"));
    filed.run();
}

// Parents must come before their subfolders in `prepared`, because each parent is looked up when
// its child is inserted. The first folder that fails ends the batch.
bool KnowledgeBase::createPreparedFolders(const std::vector<KbPreparedFolder>& prepared, std::string& error)
{
    return inWriteTransaction(error, [&] {
        // Once for the whole batch, not per folder.
        publishProfileRecord();
        for (const KbPreparedFolder& folder : prepared) {
            insertPreparedFolder(folder);
        }
    });
}

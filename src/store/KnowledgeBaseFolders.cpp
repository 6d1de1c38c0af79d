// The folder tree derived from the replicated folder records. Records from several computers meet
// in one file, so the visible tree is rebuilt by one deterministic procedure: the latest revision of
// a folder wins, orphans move to the top level and cycles are cut, the same way on every replica.

#include <map>
#include <set>

#include "store/KnowledgeBase.h"

namespace {

struct DerivedFolder
{
    std::string parent;
    std::string name;
    // created_at + " " + revision UUID of the latest revision: decides where a cycle is cut.
    std::string stamp;
};

// Cuts one cycle if any chain of parents has one; false when every chain reaches the top level.
bool CutOneCycle(std::map<std::string, DerivedFolder>& live)
{
    for (const auto& [start, folder] : live) {
        std::set<std::string> seen = {start};
        std::string current = start;
        while (!live.at(current).parent.empty()) {
            current = live.at(current).parent;
            if (seen.insert(current).second) {
                continue;
            }
            // `current` lies on the cycle: the member changed last moves to the top level.
            std::string newest = current;
            for (std::string member = live.at(current).parent; member != current; member = live.at(member).parent) {
                if (live.at(member).stamp > live.at(newest).stamp) {
                    newest = member;
                }
            }
            live.at(newest).parent.clear();
            return true;
        }
    }
    return false;
}

} // namespace

void KnowledgeBase::rebuildFolders()
{
    std::map<std::string, DerivedFolder> live;
    {
        Stmt stmt(handle(), "SELECT folder_uuid, COALESCE(parent_folder, ''), name, deleted, created_at, revision_uuid "
                            "FROM folder_revisions ORDER BY folder_uuid, created_at DESC, revision_uuid DESC");
        std::string previous;
        bool first = true;
        while (stmt.step()) {
            const std::string folderUuid = stmt.columnText(0);
            if (!first && folderUuid == previous) {
                continue;
            }
            first = false;
            previous = folderUuid;
            if (stmt.columnInt64(3) != 0) {
                continue;
            }
            live[folderUuid] =
                DerivedFolder{stmt.columnText(1), stmt.columnText(2), stmt.columnText(4) + " " + stmt.columnText(5)};
        }
    }
    for (auto& [folderUuid, folder] : live) {
        if (!folder.parent.empty() && !live.count(folder.parent)) {
            folder.parent.clear();
        }
    }
    while (CutOneCycle(live)) {
    }

    exec("DELETE FROM folders; DELETE FROM folder_documents;");
    {
        Stmt insert(handle(), "INSERT INTO folders (folder_uuid, parent_folder, name) VALUES (?, ?, ?)");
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
    exec("INSERT INTO folder_documents (folder_uuid, document_uuid) "
         "SELECT DISTINCT e.folder_uuid, e.document_uuid FROM folder_entries e "
         "WHERE e.folder_uuid IN (SELECT folder_uuid FROM folders) "
         "AND NOT EXISTS (SELECT 1 FROM folder_entry_removals r WHERE r.entry_uuid = e.entry_uuid);");
}

// The navigation tree and the documents list as far as the shell needs them: the fixed lists and the
// folder tree, and every live document of the current database with its title, tags, author, change
// time and size. Views, counts, search and the other fixed lists come with the lists of their own.
#include "mainwindow/MainWindow.h"

#include "gui/GuiTreeListCtrl.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

using namespace zumbra;

namespace {

// The id becomes the tree item's id and is what db.currentNode is compared with, so it must stay
// the same when entries are reordered: 8 stands between 5 and 6.
struct FixedNode
{
    int id;
    const char* label;
};

// In the order the tree shows them.
const FixedNode kFixedNodes[] = {
    {1, "Alle Dokumente"}, {2, "Nach Tag"},   {3, "Nach Datum"}, {4, "Favoriten"},
    {5, "Unverknüpfte Dokumente"}, {8, "Ohne Ordner"}, {6, "Papierkorb"},  {7, "Konflikte"},
};

// Joins the levels of a tag with "/" and the tags with "; ", so {{"a", "b"}, {"c"}} becomes "a/b;
// c". No tags give an empty text.
std::string TagsText(const std::vector<std::vector<std::string>>& tags)
{
    std::string text;
    for (const std::vector<std::string>& tag : tags) {
        std::string path;
        for (const std::string& level : tag) {
            path += (path.empty() ? "" : "/") + level;
        }
        text += (text.empty() ? "" : "; ") + path;
    }
    return text;
}

// Rounds to the nearest unit by adding half of it before the integer division: 1536 bytes give
// (1536 + 512) / 1024 = 2 KB. Below 1024 the exact byte count is shown.
std::string SizeText(std::int64_t bytes)
{
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    if (bytes < 1024 * 1024) {
        return std::to_string((bytes + 512) / 1024) + " KB";
    }
    return std::to_string((bytes + 512 * 1024) / (1024 * 1024)) + " MB";
}

} // namespace

// Builds the whole tree anew. Row indexes hold only for this build, so the selection is found
// again through the node id in db.currentNode, which outlives it.
void MainWindow::refreshFolders()
{
    GuiTreeListCtrl* tree = shell.navigation;
    tree->clear();
    const int views = tree->addItem(-1, 0, {"Ansichten"});
    int currentIndex = -1;
    for (const FixedNode& node : kFixedNodes) {
        const int index = tree->addItem(views, node.id, {node.label});
        if (node.id == db.currentNode) {
            currentIndex = index;
        }
    }
    const int folderRoot = tree->addItem(-1, 100, {"Ordner"});
    // The copy stays in db because folderPath reads it later. The pointers in `left` point into
    // it, so it must not change until the loop below is done.
    db.folders = db.knowledgeBase ? db.knowledgeBase->folders() : std::vector<KbFolder>();
    // Parents before children: each pass adds the folders whose parent has a row already.
    std::map<std::string, int> rows;
    std::vector<const KbFolder*> left;
    for (const KbFolder& folder : db.folders) {
        left.push_back(&folder);
    }
    // A pass that adds nothing ends the loop, so folders whose parent is missing or forms a circle
    // get no row. With C under B under A, stored in the order C, B, A, three passes add A, then B,
    // then C.
    for (bool added = true; added && !left.empty();) {
        added = false;
        std::vector<const KbFolder*> later;
        for (const KbFolder* folder : left) {
            const bool top = folder->parent.empty();
            auto parentRow = rows.find(folder->parent);
            if (!top && parentRow == rows.end()) {
                later.push_back(folder);
                continue;
            }
            // A folder seen before keeps its node id across refreshes, which keeps db.currentNode
            // valid. The counter moves on only when the new id was really used.
            auto [known, fresh] = db.folderNodeIds.try_emplace(folder->folder_uuid, db.nextFolderNode);
            if (fresh) {
                ++db.nextFolderNode;
            }
            const int index = tree->addItem(top ? folderRoot : parentRow->second, known->second, {folder->name});
            rows[folder->folder_uuid] = index;
            if (known->second == db.currentNode) {
                currentIndex = index;
            }
            added = true;
        }
        left.swap(later);
    }
    if (currentIndex >= 0) {
        tree->select(currentIndex, false);
    }
    tree->invalidate();
}

// Fills the list for node 1 alone. db.listedDocuments is emptied together with the rows, so that
// selectedDocument never resolves a row id from an earlier fill.
void MainWindow::refreshList()
{
    GuiTreeListCtrl* list = shell.documentList;
    if (!list) {
        return;
    }
    list->clear();
    db.listedDocuments.clear();
    if (db.knowledgeBase && db.currentNode == 1) {
        for (const KbDocumentInfo& info : db.knowledgeBase->listDocuments(kKbListAll)) {
            const int rowId = documentRowId(info.document_uuid);
            list->addItem(-1, rowId,
                          {info.title, TagsText(info.tags), info.author, LocalTimeText(info.changed_at),
                           SizeText(info.size)});
            db.listedDocuments[rowId] = info.document_uuid;
        }
    } else if (db.knowledgeBase && db.currentNode != 0 && db.currentNode != 100) {
        // Nodes 0 and 100 leave the list empty without a message; the remaining nodes report their
        // label as not yet available.
        notYetAvailable(shell.navigation->currentItem() ? shell.navigation->currentItem()->texts[0] : "Liste");
    }
    list->invalidate();
}

// Gives a document the same row id for as long as db.documentRowIds is kept, also when the
// document is not listed at present. A caller that needs a visible row must check for one, as
// openLink does.
int MainWindow::documentRowId(const std::string& documentUuid)
{
    auto [entry, fresh] = db.documentRowIds.try_emplace(documentUuid, db.nextRowId);
    if (fresh) {
        ++db.nextRowId;
    }
    return entry->second;
}

// Empty without a list, without a selection, or when the selected id is not in db.listedDocuments.
std::string MainWindow::selectedDocument() const
{
    if (!shell.documentList) {
        return std::string();
    }
    auto found = db.listedDocuments.find(shell.documentList->selectedId());
    return found == db.listedDocuments.end() ? std::string() : found->second;
}

// Walks from the folder up to its top folder and puts each parent's name in front: "C", then
// "B/C", then "A/B/C".
std::string MainWindow::folderPath(const std::string& folderUuid) const
{
    std::string path;
    std::string current = folderUuid;
    // A broken parent chain ends the walk instead of looping.
    for (std::size_t steps = 0; !current.empty() && steps <= db.folders.size(); ++steps) {
        const KbFolder* found = nullptr;
        for (const KbFolder& folder : db.folders) {
            if (folder.folder_uuid == current) {
                found = &folder;
            }
        }
        // An unknown starting folder gives an empty path; a parent missing further up gives the
        // part of the path below it.
        if (!found) {
            return steps == 0 ? std::string() : path;
        }
        path = path.empty() ? found->name : found->name + "/" + path;
        current = found->parent;
    }
    return path;
}

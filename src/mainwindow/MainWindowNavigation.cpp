// The navigation tree: the fixed lists, the user views grouped into levels by their names and the folder
// hierarchy, each row with its counts. It is rebuilt before nearly every list rebuild, so the counts
// always match the database; folder ids live as long as the window, so a folder keeps its row state.
// State: owns db, lists; reads shell, search, display, id, duplicates.
#include "mainwindow/MainWindow.h"

#include "gui/GuiWindow.h"
#include "mainwindow/ShellConstants.h"
#include "mainwindow/ViewCounting.h"
#include "mainwindow/ViewFieldKeys.h"
#include "model/FieldValues.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

using namespace zumbra;

namespace {

struct FixedNode
{
    NavNode id;
    const char* label;
};

// In the order the tree shows them; duplicate values and design only while they list something or
// are current.
const FixedNode kFixedNodes[] = {
    {NavNode::AllDocuments, "Alle Dokumente"},
    {NavNode::ByTag, "Nach Tag"},
    {NavNode::ByDate, "Nach Datum"},
    {NavNode::Favourites, "Favoriten"},
    {NavNode::Unlinked, "Unverknüpfte Dokumente"},
    {NavNode::InNoFolder, "Ohne Ordner"},
    {NavNode::Trash, "Papierkorb"},
    {NavNode::Conflicts, "Konflikte"},
    {NavNode::DuplicateValues, "Doppelte Werte"},
    {NavNode::Design, "Design"},
};

constexpr int kFirstLevelNode = 6000;

const KbFolder* FindFolder(const std::vector<KbFolder>& folders, const std::string& uuid)
{
    for (const KbFolder& folder : folders) {
        if (folder.folder_uuid == uuid) {
            return &folder;
        }
    }
    return nullptr;
}

// Each document's stored values, looked up once for all the views that count them.
std::vector<const ViewFieldMap*> StoredValuesOf(const std::vector<KbDocumentInfo>& counted,
                                                const ViewValuesByDocument& values)
{
    std::vector<const ViewFieldMap*> stored;
    stored.reserve(counted.size());
    // Each lookup is announced some documents ahead: the values of 100,000 lie beyond the caches.
    constexpr std::size_t kLookAhead = 16;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        if (i + kLookAhead < counted.size()) {
            values.prefetch(counted[i + kLookAhead].document_uuid);
        }
        stored.push_back(values.find(counted[i].document_uuid));
    }
    return stored;
}

// One node's part of the "Anzahl:" log line: its name, the unread ones when there are any, the total.
void AppendCountsLog(std::string& countsText, const std::string& logName, const KbListCounts& counts)
{
    countsText += (countsText.empty() ? "" : ", ") + logName + " " +
                  (counts.unread != 0 ? std::to_string(counts.unread) + "/" : std::string()) +
                  std::to_string(counts.total);
}

} // namespace

void MainWindow::refreshFolders(bool listFollows)
{
    GuiTreeListCtrl* tree = shell.navigation;
    ++lists.navigationRebuilds;
    forgetSharedLists();
    lists.allDocumentsCountsValid = false;
    lists.responseLinks = db.knowledgeBase ? db.knowledgeBase->responseLinks() : std::map<std::string, std::string>();
    db.folders = db.knowledgeBase ? db.knowledgeBase->folders() : std::vector<KbFolder>();

    const GuiTreeListCtrl::Item* currentRow = tree->currentItem();
    const int remembered = currentRow ? currentRow->id : NodeId(NavNode::AllDocuments);
    std::set<int> collapsed;
    for (int i = 0; i < tree->itemCount(); ++i) {
        if (!tree->item(i)->children.empty() && !tree->isExpanded(i)) {
            collapsed.insert(tree->item(i)->id);
        }
    }

    findDuplicateValues();
    buildNewDocumentMenu();
    tree->clear();
    lists.countedRows.clear();
    std::string countsText;
    const int viewsRoot = tree->addItem(-1, 0, {"Ansichten"});
    lists.views = loadViews();
    // The list about to be shown reads all documents anyway; its rows then give their counts. A view
    // is listed from the rows of all documents, searched or not, and stays current while it exists.
    const bool showsView = remembered >= kFirstViewNode && remembered <= kLastViewNode &&
                           std::size_t(remembered - kFirstViewNode) < lists.views.size();
    if (listFollows && db.knowledgeBase && ((ListsAllDocuments(db.currentNode) && search.text.empty()) || showsView)) {
        allDocuments();
    }
    // The views count over the documents' marks, and so does an answer filed through its main document.
    takeNavigationCounts(
        !lists.responseLinks.empty() ||
        std::any_of(lists.views.begin(), lists.views.end(), [](const KbView& view) { return view.hasSelect; }));
    for (const FixedNode& node : kFixedNodes) {
        // The fixed lists are counted without reading their rows; only the duplicate values are read
        // to be counted.
        KbListCounts counts;
        if (db.knowledgeBase) {
            int kind = 0;
            if (node.id == NavNode::DuplicateValues) {
                counts = CountListRows(duplicateValueDocuments());
            } else if (ListsAllDocuments(NodeId(node.id))) {
                counts = allDocumentsCounts();
            } else if (listKindOfNode(NodeId(node.id), kind)) {
                counts = countsOfKind(kind);
            }
        }
        const bool optional = node.id == NavNode::Design || node.id == NavNode::DuplicateValues;
        if (optional && counts.total == 0 && NodeId(node.id) != remembered) {
            continue;
        }
        addNavigationRow(viewsRoot, NodeId(node.id), node.label, node.label, counts, countsText);
    }

    if (!lists.views.empty()) {
        // Only the view about to be shown is listed; the others are counted. The selection ends on the
        // remembered row or on "Alle Dokumente", so no other view's list is asked for before the next
        // rebuild, which starts afresh. Only the fields the conditions test are read, and a view without
        // a condition counts all documents.
        const std::size_t shownView = remembered >= kFirstViewNode && remembered <= kLastViewNode
                                          ? std::size_t(remembered - kFirstViewNode)
                                          : lists.views.size();
        // The views counted, not shown, that test no more of a row than its title count over the
        // documents' marks, unless the list of all documents is read anyway. Views without a condition
        // take the count of all documents and need neither the marks nor any values.
        const bool anyCondition =
            std::any_of(lists.views.begin(), lists.views.end(), [](const KbView& view) { return view.hasSelect; });
        static const std::vector<KbDocumentInfo> kNoRows;
        const std::vector<KbDocumentInfo>& marks =
            !anyCondition ? kNoRows
                          : documentsForCounts(shownView >= lists.views.size() || !lists.views[shownView].hasSelect);
        // Read for the documents changed since the last rebuild alone; the start read and counted them
        // beside the window.
        const bool readAtStart = startReadFits(marks);
        const ViewValuesByDocument& values = readAtStart ? lists.conditionValues.kept() : viewConditionValues(marks);
        // A view counted by the last rebuild over the same rows and values keeps its count, so that a
        // new view or a commit that changes no counted document counts only what is new.
        KeptViewCounts& kept = lists.keptViewCounts;
        kept.begin(db.knowledgeBase.get(), viewValuesKey(), lists.conditionValues.generation(), formAliases());
        // Made only when a view with a condition is counted: a walk of 100,000 rows that a base whose
        // views all list every document would pay on every rebuild for nothing. The start made the one
        // of the rows it read beside the window already.
        std::optional<std::uint64_t> marksRows;
        if (readAtStart) {
            marksRows = db.startLists.allRowsFingerprint;
        }
        std::optional<std::uint64_t> allRows;
        const auto rowsOf = [&](const std::vector<KbDocumentInfo>& counted) {
            std::optional<std::uint64_t>& rows = &counted == &marks ? marksRows : allRows;
            if (!rows) {
                rows = ViewRowsFingerprint(counted);
            }
            return *rows;
        };
        // Looked up on the first view that counts over them, or taken from the last rebuild.
        std::vector<const ViewFieldMap*> storedOfMarks;
        std::vector<const ViewFieldMap*> storedOfAll;
        const auto storedOf =
            [&](const std::vector<KbDocumentInfo>& counted) -> const std::vector<const ViewFieldMap*>& {
            std::vector<const ViewFieldMap*>& stored = &counted == &marks ? storedOfMarks : storedOfAll;
            if (stored.size() != counted.size()) {
                const std::vector<const ViewFieldMap*>* before = kept.stored(rowsOf(counted));
                stored = before && before->size() == counted.size() ? *before : StoredValuesOf(counted, values);
                kept.keepStored(rowsOf(counted), stored);
            }
            return stored;
        };
        // The views counted, not shown, in one pass over each list they count over.
        std::vector<std::size_t> overMarks;
        std::vector<std::size_t> overAll;
        std::vector<KbListCounts> viewCounts(lists.views.size());
        if (readAtStart) {
            viewCounts = std::move(db.startLists.viewCounts);
        }
        for (std::size_t i = 0; i < lists.views.size(); ++i) {
            if (!lists.views[i].hasSelect || i == shownView) {
                continue;
            }
            const bool titleAlone = ConditionRowFields(lists.views[i]).titleAlone();
            const std::vector<KbDocumentInfo>& counted = titleAlone || readAtStart ? marks : allDocuments();
            if (readAtStart) {
                kept.keep(lists.views[i], rowsOf(counted), viewCounts[i]);
            } else if (const KbListCounts* before = kept.find(lists.views[i], rowsOf(counted))) {
                viewCounts[i] = *before;
                kept.keep(lists.views[i], rowsOf(counted), *before);
            } else {
                (titleAlone ? overMarks : overAll).push_back(i);
            }
        }
        lists.viewsCounted += overMarks.size() + overAll.size();
        if (!overMarks.empty()) {
            countEachMatching(overMarks, marks, storedOf(marks), viewCounts);
        }
        if (!overAll.empty()) {
            countEachMatching(overAll, allDocuments(), storedOf(allDocuments()), viewCounts);
        }
        for (const std::vector<std::size_t>* counted : {&overMarks, &overAll}) {
            for (std::size_t i : *counted) {
                kept.keep(lists.views[i], rowsOf(counted == &overMarks ? marks : allDocuments()), viewCounts[i]);
            }
        }
        lists.viewMatches.assign(lists.views.size(), {});
        lists.viewMatchesOf.reset();
        int nextLevel = kFirstLevelNode;
        std::map<std::string, int> levelRows;
        for (std::size_t i = 0; i < lists.views.size(); ++i) {
            const std::string& name = lists.views[i].name;
            int parent = viewsRoot;
            std::size_t start = 0;
            for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', start)) {
                const std::string lookup = AsciiLower(name.substr(0, slash));
                auto known = levelRows.find(lookup);
                if (known == levelRows.end()) {
                    const int row = tree->addItem(parent, nextLevel++, {name.substr(start, slash - start)});
                    known = levelRows.emplace(lookup, row).first;
                } else {
                    const int itemId = tree->item(known->second)->id;
                    if (itemId >= kFirstViewNode && itemId <= kLastViewNode) {
                        SDL_Log("Ebene mit Ansicht: %s", name.substr(0, slash).c_str());
                    }
                }
                parent = known->second;
                start = slash + 1;
            }
            KbListCounts counts;
            if (!lists.views[i].hasSelect) {
                // Lists all documents: shown, it shares their list instead of a copy.
                counts = allDocumentsCounts();
            } else if (i == shownView) {
                const std::vector<KbDocumentInfo>& all = allDocuments();
                lists.viewMatches[i] = documentsMatching(lists.views[i], all, values);
                lists.viewMatchesOf = lists.allDocumentsCache;
                for (std::size_t position : lists.viewMatches[i]) {
                    ++counts.total;
                    counts.unread += all[position].unread ? 1 : 0;
                }
            } else {
                counts = viewCounts[i];
            }
            const int row =
                addNavigationRow(parent, kFirstViewNode + int(i), name.substr(start), name, counts, countsText);
            levelRows.emplace(AsciiLower(name), row);
        }
    }

    const int folderRoot = tree->addItem(-1, NodeId(NavNode::FolderRoot), {"Ordner"});
    addFolderRows(std::string(), folderRoot, countsText);

    int selectIndex = -1;
    int allDocumentsIndex = -1;
    for (int i = 0; i < tree->itemCount(); ++i) {
        const int itemId = tree->item(i)->id;
        if (collapsed.count(itemId)) {
            tree->setExpanded(i, false, false);
        }
        if (itemId == remembered && selectIndex < 0) {
            selectIndex = i;
        }
        if (itemId == 1) {
            allDocumentsIndex = i;
        }
    }
    if (selectIndex < 0) {
        selectIndex = allDocumentsIndex;
    }
    tree->select(selectIndex, false);
    db.currentNode = tree->item(selectIndex)->id;

    if (db.knowledgeBase) {
        if (countsText != lists.lastCountsText) {
            SDL_Log("Anzahl: %s", countsText.c_str());
        }
        lists.lastCountsText = countsText;
    } else {
        lists.lastCountsText.clear();
    }
    // Counts asked after the rebuild (a save's renewal) come from the store as it is then.
    lists.navigationCountsValid = false;
    lists.navigationCounts = KbNavigationCounts();
    tree->invalidate();
}

void MainWindow::takeNavigationCounts(bool withMarks)
{
    lists.navigationCountsValid = false;
    if (!db.knowledgeBase) {
        return;
    }
    // The list of all documents, read in this rebuild, gives the marks itself.
    bool marksRead = false;
    if (db.startListsTaken && db.startLists.countsRead) {
        db.startLists.countsRead = false;
        lists.navigationCounts = std::move(db.startLists.counts);
    } else {
        // The list of all documents just read holds the marks of most documents counted: while nothing
        // was committed since, only links, filings and the documents outside it are asked.
        lists.navigationCounts =
            lists.allDocumentsValid && lists.allDocumentsCache
                ? db.knowledgeBase->countNavigationBeside(*lists.allDocumentsCache, lists.allDocumentsToken)
                : KbNavigationCounts();
        if (!lists.navigationCounts.read) {
            marksRead = withMarks && !lists.allDocumentsValid;
            ++lists.wholeCountReads;
            lists.navigationCounts = db.knowledgeBase->countNavigation(marksRead);
        }
    }
    if (!lists.navigationCounts.read) {
        // Each count is then asked on its own.
        return;
    }
    lists.navigationCountsValid = true;
    if (marksRead) {
        lists.documentMarks = std::move(lists.navigationCounts.marks);
        lists.documentMarksValid = true;
    }
    if (!lists.allDocumentsCountsValid && !lists.allDocumentsValid) {
        lists.allDocumentsCounts = lists.navigationCounts.kinds[kKbListAll];
        lists.allDocumentsCountsValid = true;
    }
}

bool MainWindow::renewCountsAfterSave(const KbDocumentInfo& before, const KbDocumentInfo& saved)
{
    // Of all the counts, only a view's may follow from what the document holds: its marks, trash,
    // conflict, filing, links and thread decide every other list it is in. Those that need a look at
    // the base are asked first, so that nothing is changed when the tree must be rebuilt after all.
    // The save moves the writer's own read mark, so a document unread here becomes read: every list it
    // is in then has one unread row less.
    if (!db.knowledgeBase || lists.countedRows.empty() || before.favorite != saved.favorite || before.conflict ||
        saved.conflict || before.deleted || saved.deleted || db.knowledgeBase->responseLinks() != lists.responseLinks) {
        return false;
    }
    const std::map<std::string, DuplicateValue> duplicatesBefore = duplicates.values;
    // Only a save that kept the document out of the design comes here.
    findDuplicateValues(true);
    if (duplicates.values.size() != duplicatesBefore.size() ||
        !std::equal(duplicates.values.begin(), duplicates.values.end(), duplicatesBefore.begin(),
                    [](const auto& a, const auto& b) { return a.first == b.first; })) {
        return false;
    }
    const bool selecting =
        std::any_of(lists.views.begin(), lists.views.end(), [](const KbView& view) { return view.hasSelect; });
    // Whether the document is in each view before and after the save; a view without a condition
    // lists all documents.
    std::vector<int> inViewBefore(lists.views.size(), 1);
    std::vector<int> inViewAfter(lists.views.size(), 1);
    if (selecting) {
        const std::vector<KbDocumentInfo> was{before};
        std::vector<KbDocumentInfo> now{saved};
        for (std::size_t i = 0; i < lists.views.size(); ++i) {
            if (lists.views[i].hasSelect) {
                inViewBefore[i] =
                    countMatching(lists.views[i], was, StoredValuesOf(was, lists.conditionValues.kept())).total;
            }
        }
        if (!lists.conditionValues.renewOne(db.knowledgeBase.get(), viewValuesKey(), viewConditionNames(lists.views),
                                            saved)) {
            return false;
        }
        for (std::size_t i = 0; i < lists.views.size(); ++i) {
            if (lists.views[i].hasSelect) {
                inViewAfter[i] =
                    countMatching(lists.views[i], now, StoredValuesOf(now, lists.conditionValues.kept())).total;
            }
        }
    }
    // The other lists the document is in, when its unread mark moved: told by the document's row, its
    // folders, duplicate values and whether a link leaves or reaches it ("Unverknüpfte Dokumente"; the
    // save kept its own links and changed no other document's). Counting that list anew would read
    // every document, since the save's commit keeps the store from counting it by its few.
    const int unreadStep = int(saved.unread) - int(before.unread);
    std::set<int> folderNodes;
    for (const auto& [folder, node] : db.folderNodeIds) {
        folderNodes.insert(node);
    }
    std::set<int> filedNodes;
    bool filed = false;
    bool linked = false;
    bool linksKnown = false;
    KbListCounts unlinked;
    if (unreadStep != 0) {
        for (const std::string& folder : db.knowledgeBase->foldersOf(saved.document_uuid)) {
            filed = true;
            auto node = db.folderNodeIds.find(folder);
            if (node != db.folderNodeIds.end()) {
                filedNodes.insert(node->second);
            }
        }
        linksKnown = db.knowledgeBase->hasLinks(saved.document_uuid, linked);
        if (!linksKnown) {
            unlinked = countsOfKind(kKbListWithoutLinks);
        }
    }
    const bool duplicate = duplicates.values.count(saved.document_uuid) > 0;
    std::vector<KbListCounts> renewed;
    for (const ListState::CountedRow& counted : lists.countedRows) {
        KbListCounts counts = counted.counts;
        const int view = counted.node - kFirstViewNode;
        if (counted.node >= kFirstViewNode && counted.node <= kLastViewNode && std::size_t(view) < lists.views.size()) {
            const int was = inViewBefore[std::size_t(view)];
            const int now = inViewAfter[std::size_t(view)];
            counts.total += now - was;
            counts.unread += (saved.unread ? now : 0) - (before.unread ? was : 0);
        } else if (unreadStep != 0) {
            const int node = counted.node;
            if (node == NodeId(NavNode::Unlinked)) {
                if (!linksKnown) {
                    counts = unlinked;
                } else if (!linked) {
                    counts.unread += unreadStep;
                }
            } else if (ListsAllDocuments(node) || (node == NodeId(NavNode::Favourites) && saved.favorite) ||
                       (node == NodeId(NavNode::InNoFolder) && !filed) ||
                       (node == NodeId(NavNode::DuplicateValues) && duplicate) || filedNodes.count(node)) {
                counts.unread += unreadStep;
            } else if (node != NodeId(NavNode::Favourites) && node != NodeId(NavNode::InNoFolder) &&
                       node != NodeId(NavNode::DuplicateValues) && node != NodeId(NavNode::Trash) &&
                       node != NodeId(NavNode::Conflicts) && node != NodeId(NavNode::Design) &&
                       !folderNodes.count(node)) {
                // A node this renewal does not know the members of.
                return false;
            }
        }
        renewed.push_back(counts);
    }
    ++lists.navigationRebuilds;
    ++lists.countRenewals;
    // The counts of all documents follow the unread mark alone: their rows are the same.
    const bool allCountsKnown = lists.allDocumentsCountsValid;
    const KbListCounts allCounts = lists.allDocumentsCounts;
    forgetSharedLists();
    lists.allDocumentsCountsValid = allCountsKnown;
    lists.allDocumentsCounts = KbListCounts{allCounts.total, allCounts.unread + unreadStep};
    std::string countsText;
    for (std::size_t i = 0; i < lists.countedRows.size(); ++i) {
        ListState::CountedRow& counted = lists.countedRows[i];
        if (renewed[i].total != counted.counts.total || renewed[i].unread != counted.counts.unread) {
            counted.counts = renewed[i];
            shell.navigation->setCellPieces(counted.row, 0, {});
            setNavigationCountText(counted.row, counted.label, counted.counts.unread, counted.counts.total);
        }
        AppendCountsLog(countsText, counted.logName, counted.counts);
    }
    if (countsText != lists.lastCountsText) {
        SDL_Log("Anzahl: %s", countsText.c_str());
    }
    // Each count that changed drew its row again; the others stay as drawn.
    lists.lastCountsText = countsText;
    return true;
}

int MainWindow::addNavigationRow(int parentIndex, int nodeId, const std::string& label, const std::string& logName,
                                 const KbListCounts& counts, std::string& countsText)
{
    const int unread = counts.unread;
    const int total = counts.total;
    const int index = shell.navigation->addItem(parentIndex, nodeId, {label});
    setNavigationCountText(index, label, unread, total);
    lists.countedRows.push_back(ListState::CountedRow{index, nodeId, label, logName, counts});
    AppendCountsLog(countsText, logName, counts);
    return index;
}

void MainWindow::setNavigationCountText(int rowIndex, const std::string& name, int unread, int total)
{
    const bool showTotal = (display.countsMode == 1 || display.countsMode == 3) && total != 0;
    const bool showUnread = (display.countsMode == 2 || display.countsMode == 3) && unread != 0;
    if (!showTotal && !showUnread) {
        return;
    }
    std::vector<GuiTreeListCtrl::Piece> pieces{{name + " (", {0, 0, 0, 0}, false}};
    if (showUnread) {
        pieces.push_back({std::to_string(unread), display.unreadColour, false});
    }
    if (showUnread && showTotal) {
        pieces.push_back({"/", {0, 0, 0, 0}, false});
    }
    if (showTotal) {
        pieces.push_back({std::to_string(total), {0, 0, 0, 0}, false});
    }
    pieces.push_back({")", {0, 0, 0, 0}, false});
    shell.navigation->setCellPieces(rowIndex, 0, std::move(pieces));
}

void MainWindow::addFolderRows(const std::string& parentUuid, int parentIndex, std::string& countsText)
{
    // An explicit stack keeps a deep hierarchy off the call stack; children go on in reverse so that
    // they come off in the folders' order, which gives the depth-first order of a recursion.
    std::vector<std::pair<const KbFolder*, int>> pending;
    auto pushChildren = [&](const std::string& parent, int row) {
        std::vector<const KbFolder*> children;
        for (const KbFolder& folder : db.folders) {
            if (folder.parent == parent && folder.folder_uuid != parent) {
                children.push_back(&folder);
            }
        }
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.emplace_back(*child, row);
        }
    };
    pushChildren(parentUuid, parentIndex);
    const std::map<std::string, KbListCounts> counts = folderCounts();
    std::set<std::string> shown;
    while (!pending.empty()) {
        auto [folder, parentRow] = pending.back();
        pending.pop_back();
        if (!shown.insert(folder->folder_uuid).second) {
            continue;
        }
        auto [known, fresh] = db.folderNodeIds.try_emplace(folder->folder_uuid, db.nextFolderNode);
        if (fresh) {
            ++db.nextFolderNode;
        }
        const auto folderCount = counts.find(folder->folder_uuid);
        const int row =
            addNavigationRow(parentRow, known->second, folder->name, folderPath(folder->folder_uuid),
                             folderCount == counts.end() ? KbListCounts{} : folderCount->second, countsText);
        pushChildren(folder->folder_uuid, row);
    }
}

void MainWindow::countEachMatching(const std::vector<std::size_t>& views, const std::vector<KbDocumentInfo>& listed,
                                   const std::vector<const ViewFieldMap*>& storedOf,
                                   std::vector<KbListCounts>& counts) const
{
    CountEachMatching(lists.views, views, listed, storedOf, formAliases(), counts, 0, listed.size());
}

const std::vector<KbDocumentInfo>& MainWindow::documentsForCounts(bool marksSuffice)
{
    if (!marksSuffice || lists.allDocumentsValid || !db.knowledgeBase) {
        return allDocuments();
    }
    if (!lists.documentMarksValid) {
        ++lists.wholeCountReads;
        lists.documentMarks = db.knowledgeBase->listDocumentMarks();
        lists.documentMarksValid = true;
    }
    return lists.documentMarks;
}

const ViewValuesByDocument& MainWindow::viewConditionValues(const std::vector<KbDocumentInfo>& rows)
{
    const bool allListed = lists.allDocumentsCache && &rows == lists.allDocumentsCache.get();
    return lists.conditionValues.update(db.knowledgeBase.get(), viewValuesKey(), viewConditionNames(lists.views), rows,
                                        allListed ? lists.allDocumentsStamp : 0);
}

std::set<std::string> MainWindow::viewConditionNames(const std::vector<KbView>& views) const
{
    // The conditions of all views at once, so that one set of names serves every rebuild and list.
    std::vector<const KbView*> selecting;
    for (const KbView& view : views) {
        if (view.hasSelect) {
            selecting.push_back(&view);
        }
    }
    return viewFieldNames(selecting, ViewFieldUse::Selection);
}

std::string MainWindow::viewValuesKey() const
{
    return db.knowledgeBase ? db.knowledgeBase->path() + "|" + id.identity.id : std::string();
}

void MainWindow::syncNavigationNode()
{
    if (!shell.navigation) {
        return;
    }
    const GuiTreeListCtrl::Item* current = shell.navigation->currentItem();
    const int node = current ? current->id : 0;
    if (node == db.currentNode) {
        return;
    }
    const int left = db.currentNode;
    db.currentNode = node;
    if (!search.text.empty()) {
        search.text.clear();
        setStatus(std::string());
        SDL_Log("Suche zurückgesetzt: andere Ansicht");
    }
    // Another node changes no count: every change to the database ended with a rebuild of the tree.
    // Only a node the tree shows while it is current may have to go when it is left.
    const bool keptBefore = lists.keepNavigation;
    lists.keepNavigation = keptBefore || (left != NodeId(NavNode::Design) && left != NodeId(NavNode::DuplicateValues));
    refreshList();
    lists.keepNavigation = keptBefore;
    // The rebuild kept the list's sort: sorted newest first already, it is not sorted again.
    if (db.currentNode == NodeId(NavNode::ByDate) &&
        (shell.documentList->sortedColumn() != 3 || shell.documentList->isSortedAscending())) {
        shell.documentList->sortBy(3, false);
    }
}

void MainWindow::showFolder(const std::string& folderUuid)
{
    if (selectFolderNode(folderUuid)) {
        refreshList();
    }
}

void MainWindow::showFolderInRebuiltNavigation(const std::string& folderUuid)
{
    const int left = db.currentNode;
    if (!selectFolderNode(folderUuid)) {
        return;
    }
    // The navigation just built kept a node it shows only while current; left, it may have to go.
    const bool keptBefore = lists.keepNavigation;
    lists.keepNavigation = keptBefore || (left != NodeId(NavNode::Design) && left != NodeId(NavNode::DuplicateValues));
    refreshList();
    lists.keepNavigation = keptBefore;
}

bool MainWindow::selectFolderNode(const std::string& folderUuid)
{
    auto known = db.folderNodeIds.find(folderUuid);
    if (known == db.folderNodeIds.end()) {
        return false;
    }
    GuiTreeListCtrl* tree = shell.navigation;
    for (int i = 0; i < tree->itemCount(); ++i) {
        if (tree->item(i)->id != known->second) {
            continue;
        }
        for (int up = tree->item(i)->parent; up >= 0; up = tree->item(up)->parent) {
            tree->setExpanded(up, true, false);
        }
        tree->select(i, false);
        db.currentNode = known->second;
        return true;
    }
    return false;
}

std::string MainWindow::currentFolder() const
{
    return folderOfNode(db.currentNode);
}

std::string MainWindow::folderOfNode(int nodeId) const
{
    for (const auto& [uuid, folderNode] : db.folderNodeIds) {
        if (folderNode == nodeId) {
            return uuid;
        }
    }
    return std::string();
}

const KbView* MainWindow::selectedUserView() const
{
    const int index = db.currentNode - kFirstViewNode;
    if (!db.knowledgeBase || db.currentNode < kFirstViewNode || db.currentNode > kLastViewNode ||
        index >= int(lists.views.size())) {
        return nullptr;
    }
    return &lists.views[std::size_t(index)];
}

std::vector<KbDocumentInfo> MainWindow::folderDocuments(const std::string& folderUuid)
{
    std::vector<KbDocumentInfo> listed;
    if (!db.knowledgeBase) {
        return listed;
    }
    const auto& elements = designElements();
    std::set<std::string> filed;
    for (KbDocumentInfo& info : db.knowledgeBase->documentsInFolder(folderUuid)) {
        if (!elements.count(info.document_uuid)) {
            filed.insert(info.document_uuid);
            listed.push_back(std::move(info));
        }
    }
    if (lists.responseLinks.empty()) {
        return listed;
    }
    std::set<std::string> taken;
    for (const auto& [answer, main] : lists.responseLinks) {
        if (filed.count(answer)) {
            continue;
        }
        std::set<std::string> seen{answer};
        for (auto link = lists.responseLinks.find(answer); link != lists.responseLinks.end();
             link = lists.responseLinks.find(link->second)) {
            if (filed.count(link->second)) {
                taken.insert(answer);
                break;
            }
            if (!seen.insert(link->second).second) {
                break;
            }
        }
    }
    for (const KbDocumentInfo& info : allDocuments()) {
        if (taken.count(info.document_uuid)) {
            listed.push_back(info);
        }
    }
    return listed;
}

std::map<std::string, KbListCounts> MainWindow::folderCounts()
{
    if (!db.knowledgeBase) {
        return {};
    }
    std::map<std::string, KbListCounts> counts = readFolderCounts();
    if (lists.responseLinks.empty()) {
        return counts;
    }
    // An answer is listed in every folder that holds a document of its chain of main documents and not
    // the answer itself (folderDocuments): only the answers and their main documents are looked at.
    std::map<std::string, bool> unreadOfLive;
    for (const auto& [answer, main] : lists.responseLinks) {
        unreadOfLive.emplace(answer, false);
        unreadOfLive.emplace(main, false);
    }
    std::map<std::string, bool> listedUnread;
    for (const KbDocumentInfo& info : documentsForCounts(true)) {
        if (unreadOfLive.count(info.document_uuid)) {
            listedUnread[info.document_uuid] = info.unread;
        }
    }
    std::map<std::string, std::set<std::string>> foldersOfLive;
    const auto filedIn = [&](const std::string& uuid) -> const std::set<std::string>& {
        auto known = foldersOfLive.find(uuid);
        if (known == foldersOfLive.end()) {
            std::set<std::string> folders;
            if (listedUnread.count(uuid)) {
                const std::vector<std::string> holding = db.knowledgeBase->foldersOf(uuid);
                folders.insert(holding.begin(), holding.end());
            }
            known = foldersOfLive.emplace(uuid, std::move(folders)).first;
        }
        return known->second;
    };
    for (const auto& [answer, main] : lists.responseLinks) {
        const auto live = listedUnread.find(answer);
        if (live == listedUnread.end()) {
            continue;
        }
        const std::set<std::string> own = filedIn(answer);
        std::set<std::string> taking;
        std::set<std::string> seen{answer};
        for (auto link = lists.responseLinks.find(answer); link != lists.responseLinks.end();
             link = lists.responseLinks.find(link->second)) {
            for (const std::string& folder : filedIn(link->second)) {
                if (!own.count(folder)) {
                    taking.insert(folder);
                }
            }
            if (!seen.insert(link->second).second) {
                break;
            }
        }
        for (const std::string& folder : taking) {
            ++counts[folder].total;
            counts[folder].unread += live->second ? 1 : 0;
        }
    }
    return counts;
}

std::string MainWindow::folderPath(const std::string& folderUuid) const
{
    std::string path;
    std::string current = folderUuid;
    for (int steps = 0; !current.empty() && steps < 1000; ++steps) {
        const KbFolder* found = FindFolder(db.folders, current);
        if (!found) {
            return steps == 0 ? std::string() : path;
        }
        path = path.empty() ? found->name : found->name + "/" + path;
        current = found->parent;
    }
    return path;
}

std::string MainWindow::folderOfRow(int rowIndex) const
{
    const GuiTreeListCtrl::Item* row = shell.navigation ? shell.navigation->item(rowIndex) : nullptr;
    return row ? folderOfNode(row->id) : std::string();
}

bool MainWindow::canDropFolder(const std::string& draggedFolderUuid, int rowIndex, std::string& newParentUuid)
{
    const GuiTreeListCtrl::Item* row = shell.navigation->item(rowIndex);
    if (draggedFolderUuid.empty() || !row) {
        return false;
    }
    if (row->id == NodeId(NavNode::FolderRoot)) {
        newParentUuid.clear();
    } else {
        newParentUuid = folderOfRow(rowIndex);
        if (newParentUuid.empty()) {
            return false;
        }
    }
    const KbFolder* dragged = FindFolder(db.folders, draggedFolderUuid);
    if (newParentUuid == (dragged ? dragged->parent : std::string())) {
        return false;
    }
    // Replicas can bring a loop of parents; the walk stops once it has seen more steps than folders.
    std::string step = newParentUuid;
    for (std::size_t steps = 0; !step.empty() && steps <= db.folders.size(); ++steps) {
        if (step == draggedFolderUuid) {
            return false;
        }
        const KbFolder* up = FindFolder(db.folders, step);
        if (!up) {
            break;
        }
        step = up->parent;
    }
    return true;
}

void MainWindow::trackDropTarget(AppWindow* window, GuiEvent* event)
{
    GuiTreeListCtrl* tree = shell.navigation;
    AppWindow* main = GuiEngine::mainWindow;
    if (!tree || !main || !main->root) {
        return;
    }
    const GuiWindow* root = main->root.get();
    int target = tree->dropRow();
    if (!root->dragging) {
        target = -1;
    } else if (root->dragSource != shell.documentList && root->dragSource != tree) {
        target = -1;
    } else if (isMainWindow(window) && event->kind != kEventCommand && event->sdl &&
               event->sdl->type == SDL_MOUSEMOTION) {
        const int x = event->sdl->motion.x;
        const int y = event->sdl->motion.y;
        const int row = tree->contains(x, y) ? tree->itemAt(x, y) : -1;
        std::string newParent;
        const bool allowed =
            row >= 0 && (root->dragSource == shell.documentList
                             ? !folderOfRow(row).empty()
                             : canDropFolder(folderOfNode(int(int64_t(root->dragValue))), row, newParent));
        target = allowed ? row : -1;
    }
    if (target != tree->dropRow()) {
        tree->setDropRow(target);
        requestRedraw();
    }
}

void MainWindow::trackFolderDrag(AppWindow* window, const SDL_Event& sdl)
{
    GuiTreeListCtrl* tree = shell.navigation;
    if (!isMainWindow(window) || !tree) {
        return;
    }
    if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT) {
        lists.folderDragRow = -1;
        if (tree->contains(sdl.button.x, sdl.button.y)) {
            const int row = tree->itemAt(sdl.button.x, sdl.button.y);
            if (row >= 0 && !folderOfRow(row).empty()) {
                lists.folderDragRow = row;
                lists.folderDragX = sdl.button.x;
                lists.folderDragY = sdl.button.y;
            }
        }
    } else if (sdl.type == SDL_MOUSEBUTTONUP && sdl.button.button == SDL_BUTTON_LEFT) {
        lists.folderDragRow = -1;
    } else if (sdl.type == SDL_MOUSEMOTION && (sdl.motion.state & SDL_BUTTON_LMASK) && lists.folderDragRow >= 0 &&
               !window->root->dragging &&
               (std::abs(sdl.motion.x - lists.folderDragX) > 5 || std::abs(sdl.motion.y - lists.folderDragY) > 5)) {
        const int row = lists.folderDragRow;
        lists.folderDragRow = -1;
        if (const GuiTreeListCtrl::Item* item = tree->item(row)) {
            const std::string folder = folderOfNode(item->id);
            const KbFolder* known = FindFolder(db.folders, folder);
            window->root->beginDrag(tree, known ? known->name : folder, uint64_t(int64_t(item->id)));
        }
    }
}

void MainWindow::dropOnNavigation(AppWindow* window, GuiEvent* event)
{
    GuiTreeListCtrl* tree = shell.navigation;
    GuiWindow* root = window->root.get();
    if (!isMainWindow(window) || !tree) {
        return;
    }
    if (tree->dropRow() >= 0) {
        tree->setDropRow(-1);
        requestRedraw();
    }
    const bool onTree = event->source && IsWithin(event->source, tree);
    const int row = onTree ? tree->itemAt(root->dropX, root->dropY) : -1;
    if (root->dragSource == tree) {
        const std::string folder = folderOfNode(int(int64_t(root->dragValue)));
        std::string newParent;
        if (onTree && canDropFolder(folder, row, newParent)) {
            moveFolder(folder, newParent);
        } else {
            setStatus("Ordner auf einen anderen Ordner oder auf \"Ordner\" ziehen");
            requestRedraw();
        }
        return;
    }
    if (root->dragSource != shell.documentList || !onTree) {
        return;
    }
    const std::string folder = folderOfRow(row);
    const ListEntry* dragged = listEntry(int(int64_t(root->dragValue)));
    if (!dragged || folder.empty()) {
        setStatus("Dokumente auf einen Ordner ziehen, um sie dort abzulegen");
        requestRedraw();
        return;
    }
    std::vector<std::string> chosen;
    const std::vector<const ListEntry*> selected = selectedRows();
    if (std::find(selected.begin(), selected.end(), dragged) != selected.end()) {
        for (const ListEntry* entry : selected) {
            if (!entry->info.deleted) {
                chosen.push_back(entry->info.document_uuid);
            }
        }
    } else {
        chosen.push_back(dragged->info.document_uuid);
    }
    // Filing rebuilds the list, so the documents are taken by id before the first one is filed.
    const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
    for (const std::string& document : chosen) {
        fileIntoFolder(document, folder, !ctrl);
    }
    if (chosen.size() > 1) {
        setStatus(std::to_string(chosen.size()) + " Dokumente " + (ctrl ? "abgelegt in " : "verschoben nach ") + "\"" +
                  folderPath(folder) + "\"");
    }
}

// The documents list: the rows of the current navigation node (a fixed list, a folder, the design
// elements or a user view), narrowed by the search text, with the title markers, bold unread rows and
// answers nested under their main documents. Every document keeps one row id per database for the
// window's lifetime, so the selection and the collapsed rows survive every rebuild.
// State: owns lists; reads shell, search, display, db, documents, duplicates.
#include "mainwindow/MainWindow.h"

#include "core/CompareNatural.h"
#include "core/Disposal.h"
#include "core/TextHelpers.h"
#include "gui/GuiDraw.h"
#include "gui/GuiStatusBar.h"
#include "mainwindow/AnswerThreads.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/MainWindowHelpers.h"
#include "mainwindow/ShellConstants.h"
#include "model/Attachments.h"
#include "model/FieldValues.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_set>

using namespace zumbra;

namespace {

// Logs the hits of a search and gives the status bar's text for them. The count stays in the status bar
// after the rebuild, so it must name the text searched for: the field may hold other text by then.
std::string ReportedSearchHits(const std::string& text, std::size_t hits)
{
    SDL_Log("Suche \"%s\": %d Treffer", text.c_str(), int(hits));
    return std::to_string(hits) + " Treffer für „" + text + "“";
}

std::vector<std::string> SearchWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) {
        words.push_back(FoldForSearch(word));
    }
    return words;
}

// The ids of the visible rows in display order: rows below a collapsed row are not visible.
std::vector<int> VisibleOrder(const GuiTreeListCtrl& list)
{
    std::vector<int> order;
    for (int row = 0; row < list.visibleRowCount(); ++row) {
        const int index = list.itemAtRow(row);
        if (index >= 0) {
            order.push_back(list.itemId(index));
        }
    }
    return order;
}

// Names the list a rebuild shows, so that the next one can tell whether it shows the same list.
std::string ListSpec(int node, const std::string& folder, const std::string& searchText)
{
    return std::to_string(node) + "|" + folder + "|" + searchText;
}

// A document row's title cell: the title with the marks of the document's state.
std::string RowTitle(const KbDocumentInfo& info, bool duplicate, bool mainMissing, bool unsaved)
{
    std::string title = TitleText(info.title);
    if (info.conflict) {
        title += "  [Konflikt]";
    }
    if (duplicate) {
        title += "  [doppelt]";
    }
    if (info.encrypted) {
        title += "  [verschlüsselt]";
    }
    if (mainMissing) {
        title += "  [Hauptdokument fehlt]";
    }
    if (unsaved) {
        title += " *";
    }
    return title;
}

// Title, tags, author, changed, size.
constexpr int kDocumentListColumns = 5;

// A document row's cells after its title, appended to `cells`: the design element's kind in the design
// list (given as `designLabel`), else the tags; then author, change time and, outside the design list,
// size.
void AppendCellsAfterTitle(std::vector<std::string>& cells, const KbDocumentInfo& info, const std::string* designLabel,
                           LocalTimeTexts& localTimes)
{
    cells.push_back(designLabel ? *designLabel : JoinTagPaths(info.tags));
    cells.push_back(info.author);
    cells.push_back(localTimes(info.changed_at));
    if (!designLabel) {
        cells.push_back(SizeText(info.size));
    }
}

// The natural key of a cell's text as the list keeps it: a text too long for a line is cut there first.
void AppendShownTextKey(const std::string& text, std::string& key)
{
    if (text.size() <= kShownLineBytes) {
        AppendNaturalSortKey(text, key);
    } else {
        AppendNaturalSortKey(ShownLine(text), key);
    }
}

std::vector<std::string> RowCells(const KbDocumentInfo& info, std::string title, const std::string* designLabel,
                                  LocalTimeTexts& localTimes)
{
    // Built in place and handed over: a list of 100,000 rows copies none of its texts.
    std::vector<std::string> cells;
    cells.reserve(kDocumentListColumns);
    cells.push_back(std::move(title));
    AppendCellsAfterTitle(cells, info, designLabel, localTimes);
    return cells;
}

// Whether the answer's chain of main documents reaches a document `liveAndFiled` names: such an answer
// counts as filed. A chain that loops ends where it comes back.
bool FiledThroughItsMain(const std::string& answer, const std::map<std::string, std::string>& mainOfAnswer,
                         const std::function<bool(const std::string&)>& liveAndFiled)
{
    std::set<std::string> visited;
    for (std::string current = answer; visited.insert(current).second;) {
        auto link = mainOfAnswer.find(current);
        if (link == mainOfAnswer.end()) {
            return false;
        }
        current = link->second;
        if (liveAndFiled(current)) {
            return true;
        }
    }
    return false;
}

// Whether `a` comes before `b` in the order the store lists documents in: by title as CompareNatural
// orders names, then by UUID.
bool StoredBefore(const KbDocumentInfo& a, const KbDocumentInfo& b)
{
    const int byTitle = CompareNatural(a.title, b.title);
    return byTitle != 0 ? byTitle < 0 : a.document_uuid < b.document_uuid;
}

// The rows of `all` that `named` names (`kept`) or does not name, in their order.
std::vector<KbDocumentInfo> RowsOfAll(const std::vector<KbDocumentInfo>& all, const std::vector<std::string>& named,
                                      bool kept)
{
    const std::unordered_set<std::string_view> names(named.begin(), named.end());
    std::vector<KbDocumentInfo> rows;
    for (const KbDocumentInfo& info : all) {
        if ((names.count(info.document_uuid) > 0) == kept) {
            rows.push_back(info);
        }
    }
    return rows;
}

} // namespace

bool MainWindow::listKindOfNode(int node, int& kind)
{
    // Indexed by the node from favourites up to the design node.
    static const int kKinds[] = {kKbListFavorites, kKbListWithoutLinks, kKbListTrash,
                                 kKbListConflicts, kKbListInNoFolder,   kKbListDesign};
    if (ListsAllDocuments(node)) {
        kind = kKbListAll;
        return true;
    }
    if (node < NodeId(NavNode::Favourites) || node > NodeId(NavNode::Design)) {
        return false;
    }
    kind = kKinds[node - NodeId(NavNode::Favourites)];
    return true;
}

const std::vector<KbDocumentInfo>& MainWindow::allDocuments()
{
    // Nothing committed to the file since the list was read, by this window or another program, but
    // what the store knows leaves the list as it was (a design element stored): it is what the store
    // would read again, so a node shown again, a search closed or a new view reads nothing.
    if (!lists.allDocumentsValid && lists.allDocumentsCache && db.knowledgeBase && lists.allDocumentsToken != -1) {
        const std::int64_t standing = db.knowledgeBase->carriedAllListToken(lists.allDocumentsToken);
        if (db.knowledgeBase->listToken() == standing) {
            lists.allDocumentsToken = standing;
            lists.allDocumentsValid = true;
        }
    }
    if (!lists.allDocumentsValid) {
        // The list before is freed beside the window once the rows shown no longer refer to it.
        if (lists.allDocumentsCache) {
            Disposal::later(std::move(lists.allDocumentsCache));
        }
        // Rows the start read on its own connection carry the token the file had before they were
        // read, while it still has it once they are: else they are read again when next needed.
        const bool fromStart = db.startListsTaken && db.startLists.allRead;
        lists.allDocumentsCache = std::make_shared<const std::vector<KbDocumentInfo>>(readAllDocuments());
        lists.allDocumentsToken = !db.knowledgeBase        ? -1
                                  : !fromStart             ? db.knowledgeBase->lastAllListToken()
                                  : db.startListsUnchanged ? db.startListToken
                                                           : -1;
        ++lists.allDocumentsStamp;
        lists.allDocumentsValid = true;
        lists.allDocumentsCountsValid = false;
    }
    return *lists.allDocumentsCache;
}

KbListCounts MainWindow::allDocumentsCounts()
{
    // Counted once per list: a walk over 100,000 records would also push out of the processor's caches
    // what a search right after needs.
    if (lists.allDocumentsValid && !lists.allDocumentsCountsValid) {
        lists.allDocumentsCounts = CountListRows(*lists.allDocumentsCache);
        lists.allDocumentsCountsValid = true;
    }
    if (!lists.allDocumentsCountsValid) {
        lists.allDocumentsCounts = db.knowledgeBase ? db.knowledgeBase->countDocuments(kKbListAll) : KbListCounts{};
        lists.allDocumentsCountsValid = true;
    }
    return lists.allDocumentsCounts;
}

const std::vector<KbEncryptionKey>& MainWindow::identityKeys()
{
    if (!lists.identityKeysValid) {
        lists.identityKeysCache =
            db.knowledgeBase ? db.knowledgeBase->encryptionKeys() : std::vector<KbEncryptionKey>();
        lists.identityKeysValid = true;
    }
    return lists.identityKeysCache;
}

void MainWindow::forgetSharedLists()
{
    // A rebuild that keeps the navigation follows no change to the database, so the counts stay true.
    if (lists.keepNavigation && lists.allDocumentsValid) {
        allDocumentsCounts();
    }
    lists.allDocumentsValid = false;
    lists.allDocumentsCountsValid = lists.allDocumentsCountsValid && lists.keepNavigation;
    lists.identityKeysValid = false;
    lists.viewMatches.clear();
    lists.viewMatchesOf.reset();
    if (!lists.keepNavigation && lists.keptViewLayout) {
        Disposal::later(std::move(lists.keptViewLayout));
    }
    if (lists.documentMarksValid) {
        Disposal::later(std::move(lists.documentMarks));
        lists.documentMarks.clear();
        lists.documentMarksValid = false;
    }
}

std::vector<KbDocumentInfo> MainWindow::listOfKind(int kind)
{
    // The lists that leave a few documents out of all of them are taken from the list of all while
    // nothing was committed since it was read: only the few are asked for.
    std::vector<std::string> leftOut;
    if (!lists.allDocumentsCache || !db.knowledgeBase->leftOutOfAllAt(kind, lists.allDocumentsToken, leftOut)) {
        return db.knowledgeBase->listDocuments(kind);
    }
    return RowsOfAll(*lists.allDocumentsCache, leftOut, false);
}

std::vector<KbDocumentInfo> MainWindow::documentsOfKind(int kind)
{
    if (!db.knowledgeBase) {
        return {};
    }
    std::vector<KbDocumentInfo> listed = listOfKind(kind);
    if (kind != kKbListInNoFolder || lists.responseLinks.empty()) {
        return listed;
    }
    std::set<std::string> unfiled;
    for (const KbDocumentInfo& info : listed) {
        unfiled.insert(info.document_uuid);
    }
    std::set<std::string> live;
    for (const KbDocumentInfo& info : allDocuments()) {
        live.insert(info.document_uuid);
    }
    const auto liveAndFiled = [&](const std::string& uuid) { return live.count(uuid) && !unfiled.count(uuid); };
    std::vector<KbDocumentInfo> kept;
    for (KbDocumentInfo& info : listed) {
        if (!FiledThroughItsMain(info.document_uuid, lists.responseLinks, liveAndFiled)) {
            kept.push_back(std::move(info));
        }
    }
    return kept;
}

KbListCounts MainWindow::countsOfKind(int kind)
{
    if (!db.knowledgeBase) {
        return KbListCounts{};
    }
    KbListCounts counts = readCountsOfKind(kind);
    if (kind != kKbListInNoFolder || lists.responseLinks.empty()) {
        return counts;
    }
    // Only the answers and the main documents their chains reach are looked at: the live ones among
    // all documents, and whether each is filed, asked once.
    std::set<std::string> linked;
    for (const auto& [answer, main] : lists.responseLinks) {
        linked.insert(answer);
        linked.insert(main);
    }
    std::map<std::string, bool> unreadOfLive;
    for (const KbDocumentInfo& info : documentsForCounts(true)) {
        if (linked.count(info.document_uuid)) {
            unreadOfLive[info.document_uuid] = info.unread;
        }
    }
    std::map<std::string, bool> filed;
    const auto isFiled = [&](const std::string& uuid) {
        auto known = filed.find(uuid);
        if (known == filed.end()) {
            known = filed.emplace(uuid, !db.knowledgeBase->foldersOf(uuid).empty()).first;
        }
        return known->second;
    };
    const auto liveAndFiled = [&](const std::string& uuid) { return unreadOfLive.count(uuid) && isFiled(uuid); };
    for (const auto& [answer, main] : lists.responseLinks) {
        const auto live = unreadOfLive.find(answer);
        // An answer outside the store's list is not counted there in the first place.
        if (live == unreadOfLive.end() || isFiled(answer)) {
            continue;
        }
        if (FiledThroughItsMain(answer, lists.responseLinks, liveAndFiled)) {
            --counts.total;
            counts.unread -= live->second ? 1 : 0;
        }
    }
    return counts;
}

std::vector<KbDocumentInfo> MainWindow::applySearch(const std::vector<KbDocumentInfo>& listed)
{
    std::set<std::string> hits;
    // The store binds every word as a parameter of the full-text query; nothing typed reaches the SQL.
    for (const KbDocumentInfo& info : db.knowledgeBase->searchDocuments(search.text)) {
        hits.insert(info.document_uuid);
    }
    const std::vector<std::string> words = SearchWords(search.text);
    std::vector<KbDocumentInfo> found;
    for (const KbDocumentInfo& info : listed) {
        bool keep = hits.count(info.document_uuid) > 0;
        if (!keep && info.deleted && !words.empty()) {
            const std::string title = FoldForSearch(info.title);
            keep = true;
            for (const std::string& word : words) {
                keep = keep && title.find(word) != std::string::npos;
            }
        }
        if (keep) {
            found.push_back(info);
        }
    }
    setStatus(ReportedSearchHits(search.text, found.size()));
    return found;
}

std::vector<KbDocumentInfo> MainWindow::searchAllDocuments()
{
    // While nothing was committed since the list of all documents was read, its rows are what the
    // store's search would read again for the hits: only the index is asked, for the hits' UUIDs. The
    // list holds no document in the trash and no design document, as the search leaves them out, and
    // keeps the search's order.
    std::vector<std::string> hits;
    if (!lists.allDocumentsCache || !db.knowledgeBase->searchHitsAt(search.text, lists.allDocumentsToken, hits)) {
        return db.knowledgeBase->searchDocuments(search.text);
    }
    // For a word found in few documents the store reads their rows in less than a walk over every
    // row of the list takes; a walk pays once a hit costs the store about what 32 rows of the walk do.
    if (hits.size() * 32 < lists.allDocumentsCache->size()) {
        return db.knowledgeBase->searchDocuments(search.text);
    }
    return RowsOfAll(*lists.allDocumentsCache, hits, true);
}

void MainWindow::refreshList()
{
    // The rows of the list shown before are freed beside the window once this one is built: the
    // rebuild neither waits for their freeing nor contends with it for the allocator. A rebuild waits
    // for the rows of the one before, so no more than one old list is ever held.
    Disposal::settle();
    const Disposal::Pause buildFirst;
    GuiTreeListCtrl* list = shell.documentList;
    forgetSharedLists();
    duplicates.notice.clear();
    if (!lists.keepNavigation) {
        refreshFolders();
    }
    if (!list) {
        return;
    }
    ++lists.listRebuilds;
    const int previousCurrentId = list->currentItem() ? list->currentItem()->id : -1;
    const std::vector<int> previousSelection = list->selectedIds();

    const std::string folder = currentFolder();
    const std::string spec = ListSpec(db.currentNode, folder, search.text);
    const bool sameList = spec == lists.lastListSpec;
    lists.lastListSpec = spec;
    std::vector<int> oldVisibleOrder;
    if (sameList && !previousSelection.empty()) {
        oldVisibleOrder = VisibleOrder(*list);
    }
    // A category row's id names another category after the rebuild: a selected one is found again by
    // its path of category texts, in the same view only.
    lists.currentCategoryPath.clear();
    lists.selectedCategoryPaths.clear();
    lists.currentDocumentRow = {-1, {}};
    lists.selectedDocumentRows.clear();
    if (sameList && lists.listShowsView) {
        // The texts of the category rows from the top down to `index`, itself included if it is one.
        const auto pathOf = [list](int index) {
            std::vector<std::string> path;
            for (int up = index; up >= 0; up = list->itemParent(up)) {
                if (list->itemId(up) >= kFirstCategoryRowId) {
                    path.insert(path.begin(), list->item(up)->texts.empty() ? std::string() : list->item(up)->texts[0]);
                }
            }
            return path;
        };
        for (int index : list->selectedIndices()) {
            const int rowId = list->itemId(index);
            if (rowId >= kFirstCategoryRowId) {
                if (index == list->currentIndex()) {
                    lists.currentCategoryPath = pathOf(index);
                } else {
                    lists.selectedCategoryPaths.push_back(pathOf(index));
                }
            } else if (index == list->currentIndex()) {
                lists.currentDocumentRow = {rowId, pathOf(index)};
            } else {
                lists.selectedDocumentRows.emplace(rowId, pathOf(index));
            }
        }
    }
    // Only rows with children can be collapsed: a flat list of 100,000 rows leaves nothing to remember.
    for (int i : list->itemsWithChildren()) {
        const GuiTreeListCtrl::Item* row = list->item(i);
        if (row->id < kFirstCategoryRowId) {
            if (list->isExpanded(i)) {
                lists.collapsedRows.erase(row->id);
            } else {
                lists.collapsedRows.insert(row->id);
            }
        }
    }
    list->clear();
    if (lists.viewCells) {
        // What a view's rows made their cells from goes with them.
        Disposal::later(std::move(lists.viewCells));
    }
    Disposal::later(std::move(lists.entries));
    lists.entries.clear();
    lists.savedRecords.clear();
    lists.rowsMissingMain.clear();
    if (lists.listedDocuments) {
        Disposal::later(std::move(lists.listedDocuments));
    }

    // Every list of all live documents in this rebuild is the one shared query, which the entries
    // share too; a search over them asks the index alone, whose hits are exactly the live documents
    // holding the words.
    std::shared_ptr<const std::vector<KbDocumentInfo>> shared;
    std::vector<KbDocumentInfo> chosen;
    // A view's documents as positions in `shared`, the list of all documents.
    std::vector<std::size_t> positions;
    bool byPositions = false;
    const KbView* view = folder.empty() ? selectedUserView() : nullptr;
    const bool designList = folder.empty() && db.currentNode == NodeId(NavNode::Design);
    bool searched = false;
    int kind = 0;
    if (db.knowledgeBase) {
        if (!folder.empty()) {
            chosen = folderDocuments(folder);
        } else if (view && !view->hasSelect) {
            // A view without a condition lists all documents: it shares their one list.
            allDocuments();
            shared = lists.allDocumentsCache;
        } else if (view) {
            const std::size_t index = std::size_t(view - lists.views.data());
            allDocuments();
            shared = lists.allDocumentsCache;
            byPositions = true;
            // Matched by the navigation in this rebuild, and needed by nothing after the list.
            positions = viewDocuments(*view, index < lists.viewMatches.size() && lists.viewMatchesOf == shared
                                                 ? &lists.viewMatches[index]
                                                 : nullptr);
        } else if (ListsAllDocuments(db.currentNode) && !search.text.empty()) {
            chosen = searchAllDocuments();
            setStatus(ReportedSearchHits(search.text, chosen.size()));
            searched = true;
        } else if (ListsAllDocuments(db.currentNode)) {
            allDocuments();
            shared = lists.allDocumentsCache;
        } else if (listKindOfNode(db.currentNode, kind)) {
            chosen = documentsOfKind(kind);
        } else if (db.currentNode == NodeId(NavNode::DuplicateValues)) {
            chosen = duplicateValueDocuments();
        }
    }
    setUpListColumns(view, designList);
    // A sorted list takes its rows in their stored order and is sorted once when full: rows inserted
    // one by one into their sorted places cost a search each and moved the rows after them.
    const int sortedColumn = list->sortedColumn();
    const bool sortedAscending = list->isSortedAscending();
    if (sortedColumn >= 0) {
        list->sortBy(-1, true);
    }
    if (byPositions && !search.text.empty()) {
        // A search goes over the view's own documents.
        for (std::size_t position : positions) {
            chosen.push_back((*shared)[position]);
        }
        byPositions = false;
        shared.reset();
    }
    if (db.knowledgeBase && !search.text.empty() && !searched) {
        chosen = applySearch(shared ? *shared : chosen);
        shared.reset();
    }
    lists.listedDocuments =
        shared ? std::move(shared) : std::make_shared<const std::vector<KbDocumentInfo>>(std::move(chosen));
    const std::vector<KbDocumentInfo>& listed = *lists.listedDocuments;
    lists.entries.reserve(listed.size());

    std::vector<int> rowsToSelect;
    int rowToMakeCurrent = -1;
    if (view) {
        fillUserView(*view, listed, byPositions ? &positions : nullptr, previousCurrentId, previousSelection,
                     rowsToSelect, rowToMakeCurrent);
    } else {
        std::map<std::string, std::string> designLabels;
        if (designList) {
            for (const auto& [uuid, element] : designElements()) {
                designLabels[uuid] = designLabel(element);
            }
            std::string text;
            for (const KbDocumentInfo& info : listed) {
                auto label = designLabels.find(info.document_uuid);
                text += (text.empty() ? "" : " | ") + info.title + " [" +
                        (label == designLabels.end() ? std::string() : label->second) + "]";
            }
            SDL_Log("Design: %s", text.c_str());
        }

        // Threading: answers go depth first under their main document; answers whose chain of main
        // documents loops come last, each once.
        const bool threaded =
            search.text.empty() && (!folder.empty() || db.currentNode == NodeId(NavNode::AllDocuments));
        // Without answers in the database a threaded list is flat: its rows stand in the list's order,
        // and its lookups by id are skipped.
        const bool nests = threaded && !lists.responseLinks.empty();
        std::vector<ThreadedItem> order;
        std::unordered_set<std::string> live;
        if (nests) {
            order = ThreadAll(BuildAnswerTree(MainItems(listed, lists.responseLinks), AnswerCircles::UnderFirstListed));
            for (const KbDocumentInfo& info : allDocuments()) {
                live.insert(info.document_uuid);
            }
        }
        const std::size_t rows = nests ? order.size() : listed.size();
        const auto itemAt = [&](std::size_t place) { return nests ? order[place].item : place; };
        lists.localTimes = LocalTimeTexts();
        std::vector<int> rowOfPlace(nests ? rows : 0, -1);
        const std::set<int> previouslySelected(previousSelection.begin(), previousSelection.end());
        // The row ids of 100,000 documents are spread over a table far larger than the processor's
        // caches: each lookup is announced some rows ahead, and the UUID's text before that. The key
        // worked out for the announcement is the one looked up, kept in a ring until its row comes.
        constexpr std::size_t kLookAhead = 16;
        UuidTextTable::Key ahead[kLookAhead];
        const auto announce = [&](std::size_t place) {
            if (place < rows) {
                UuidTextTable::Key& key = ahead[place % kLookAhead];
                key = UuidTextTable::KeyOf(listed[itemAt(place)].document_uuid);
                db.documentRowIds.prefetch(key);
            }
        };
        for (std::size_t place = 0; place < kLookAhead; ++place) {
            announce(place);
        }
        list->reserveItems(rows);
        for (std::size_t place = 0; place < rows; ++place) {
            if (place + 2 * kLookAhead < rows) {
                __builtin_prefetch(listed[itemAt(place + 2 * kLookAhead)].document_uuid.data());
            }
            const KbDocumentInfo& info = listed[itemAt(place)];
            const int rowId = documentRowId(ahead[place % kLookAhead]);
            announce(place + kLookAhead);
            addListEntry(rowId, info);
            if (nests) {
                auto link = lists.responseLinks.find(info.document_uuid);
                if (link != lists.responseLinks.end() && !live.count(link->second)) {
                    lists.rowsMissingMain.insert(rowId);
                }
            }
            const int parent = !nests || order[place].parent < 0 ? -1 : rowOfPlace[std::size_t(order[place].parent)];
            int cellCount = kDocumentListColumns;
            int index = -1;
            if (designList) {
                auto label = designLabels.find(info.document_uuid);
                const std::string designLabel = label == designLabels.end() ? std::string() : label->second;
                std::vector<std::string> cells = RowCells(
                    info,
                    RowTitle(info, duplicates.values.count(info.document_uuid) > 0, false, hasUnsavedWindow(rowId)),
                    &designLabel, lists.localTimes);
                cellCount = int(cells.size());
                index = list->addItem(parent, rowId, std::move(cells));
            } else {
                // Its cells, the title with its marks among them, wait until the row is seen: most rows
                // of a long list never are.
                index = list->addItemWithLaterTexts(parent, rowId);
            }
            if (nests) {
                rowOfPlace[place] = index;
            }
            if (info.unread && display.unreadBold) {
                makeRowBold(index, cellCount);
            }
            if (rowId == previousCurrentId) {
                rowToMakeCurrent = index;
            } else if (previouslySelected.count(rowId)) {
                rowsToSelect.push_back(index);
            }
        }
    }

    if (sortedColumn >= 0) {
        list->sortBy(sortedColumn, sortedAscending);
    }
    for (int i : list->itemsWithChildren()) {
        const int rowId = list->itemId(i);
        if (rowId < kFirstCategoryRowId && lists.collapsedRows.count(rowId)) {
            list->setExpanded(i, false, false);
        }
    }
    if (rowToMakeCurrent >= 0) {
        rowsToSelect.push_back(rowToMakeCurrent);
    }
    if (!rowsToSelect.empty()) {
        list->selectIndices(rowsToSelect, false);
    } else if (sameList && !oldVisibleOrder.empty() && list->itemCount() > 0) {
        // A category row's id names another category after a rebuild, so only document rows are
        // neighbours: a category row chosen by its id would be a row of chance.
        std::set<int> visible;
        for (int rowId : VisibleOrder(*list)) {
            if (rowId < kFirstCategoryRowId) {
                visible.insert(rowId);
            }
        }
        const int neighbour = NeighbourRowId(oldVisibleOrder, previousSelection, visible);
        // Every row of the neighbour's document, the first current, as the next rebuild selects them.
        std::vector<int> rows;
        for (int i = 0; neighbour >= 0 && i < list->itemCount(); ++i) {
            if (list->itemId(i) == neighbour) {
                rows.push_back(i);
            }
        }
        if (rows.empty()) {
            list->select(-1, false);
        } else {
            std::rotate(rows.begin(), rows.begin() + 1, rows.end());
            list->selectIndices(rows, false);
        }
    } else {
        list->select(-1, false);
    }
    updatePreview();
    // A search leaves its hit count in the status bar instead of the document count.
    if (!db.knowledgeBase || search.text.empty()) {
        showDocumentCount();
    }
    if (!duplicates.notice.empty()) {
        setStatus(duplicates.notice);
        duplicates.notice.clear();
    }
    list->invalidate();
}

void MainWindow::refreshAfterSave(const KbDocumentInfo& saved, bool keptLinksAndDesign, const KbdDocument* stored)
{
    GuiTreeListCtrl* list = shell.documentList;
    const int node = db.currentNode;
    const int rowId = documentRowId(saved.document_uuid);
    const auto inThread = [this](const std::string& document) {
        return lists.responseLinks.count(document) > 0 ||
               std::any_of(lists.responseLinks.begin(), lists.responseLinks.end(),
                           [&](const auto& link) { return link.second == document; });
    };
    // Only a list of all live documents keeps a saved document whatever it now holds: a folder, a view,
    // a narrower fixed list or a search may take it in or out. A document in a thread may have moved in it.
    const bool listsAll = list && db.knowledgeBase && !lists.keepNavigation && search.text.empty() &&
                          ListsAllDocuments(node) && lists.lastListSpec == ListSpec(node, std::string(), std::string());
    if (!listsAll || saved.deleted || !listEntry(rowId) || inThread(saved.document_uuid)) {
        refreshList();
        return;
    }
    std::set<std::string> duplicatesBefore;
    for (const auto& [document, value] : duplicates.values) {
        duplicatesBefore.insert(document);
    }
    duplicates.notice.clear();
    const ListEntry* shownBefore = listEntry(rowId);
    if (!keptLinksAndDesign || !renewCountsAfterSave(shownBefore->info, saved)) {
        refreshFolders(false);
    }

    // A plain list makes one row per entry in the entries' order, so the entry's place is the row's;
    // any other list is searched.
    const std::size_t entryAt = lists.entryOfRow[std::size_t(rowId)];
    int index = entryAt < std::size_t(list->itemCount()) && list->itemId(int(entryAt)) == rowId ? int(entryAt) : -1;
    for (int i = 0; i < list->itemCount() && index < 0; ++i) {
        index = list->itemId(i) == rowId ? i : -1;
    }
    // The rows keep the store's order by their indices, whatever the list is sorted by. The saved
    // document stands on its own at the top level, among every other row there in the store's order,
    // answers too (in a flat list, or whose main document is not listed); so the nearest top-level rows
    // on either side show whether it keeps its place. Answers whose chain of main documents loops come
    // after all of them: one of those after it only keeps it from being renewed in place.
    const auto storedNeighbour = [&](int step) -> const KbDocumentInfo* {
        for (int i = index + step; i >= 0 && i < list->itemCount(); i += step) {
            if (list->itemParent(i) < 0) {
                const ListEntry* entry = listEntry(list->itemId(i));
                return entry ? &entry->info : nullptr;
            }
        }
        return nullptr;
    };
    const KbDocumentInfo* before = index >= 0 ? storedNeighbour(-1) : nullptr;
    const KbDocumentInfo* after = index >= 0 ? storedNeighbour(1) : nullptr;
    bool samePlace = index >= 0 && list->itemParent(index) < 0 && (!before || StoredBefore(*before, saved)) &&
                     (!after || StoredBefore(saved, *after));
    samePlace = samePlace && db.currentNode == node && !inThread(saved.document_uuid);
    std::set<std::string> duplicatesAfter;
    for (const auto& [document, value] : duplicates.values) {
        duplicatesAfter.insert(document);
    }
    if (!samePlace || duplicatesAfter != duplicatesBefore) {
        const bool keptBefore = lists.keepNavigation;
        lists.keepNavigation = true;
        refreshList();
        lists.keepNavigation = keptBefore;
        return;
    }

    // An entry refers to its record, so the renewed entry takes a record of its own in place of the old.
    lists.savedRecords.push_back(std::make_unique<const KbDocumentInfo>(saved));
    const std::size_t at = lists.entryOfRow[std::size_t(rowId)];
    std::construct_at(&lists.entries[at], ListEntry{rowId, *lists.savedRecords.back()});
    LocalTimeTexts localTimes;
    std::vector<std::string> cells =
        RowCells(saved, RowTitle(saved, duplicatesAfter.count(saved.document_uuid) > 0, false, hasUnsavedWindow(rowId)),
                 nullptr, localTimes);
    const int cellCount = int(cells.size());
    list->setItemTexts(index, std::move(cells));
    if (saved.unread && display.unreadBold) {
        makeRowBold(index, cellCount);
    }
    // The count stays; the save says in the status bar what it did.
    updatePreview(stored, &saved);
    if (!duplicates.notice.empty()) {
        setStatus(duplicates.notice);
        duplicates.notice.clear();
    }
    // The renewed row has drawn itself again, and the rest of the list stays as drawn.
}

void MainWindow::makeRowBold(int index, int cells)
{
    shell.documentList->setBoldCells(index, cells);
}

void MainWindow::laterRowCells(int rowId, std::vector<std::string>& cells)
{
    if (lists.listShowsView) {
        laterViewCells(rowId, cells);
    } else if (const ListEntry* entry = listEntry(rowId)) {
        cells.reserve(kDocumentListColumns);
        if (cells.empty()) {
            cells.push_back(listRowTitle(*entry));
        }
        AppendCellsAfterTitle(cells, entry->info, nullptr, lists.localTimes);
    }
}

std::string MainWindow::listRowTitle(const ListEntry& entry) const
{
    return RowTitle(entry.info, duplicates.values.count(entry.info.document_uuid) > 0,
                    lists.rowsMissingMain.count(entry.id) > 0, hasUnsavedWindow(entry.id));
}

void MainWindow::showUnsavedMark(int rowId)
{
    GuiTreeListCtrl* list = shell.documentList;
    const ListEntry* entry = list ? listEntry(rowId) : nullptr;
    if (!entry) {
        return;
    }
    // The row's first cell is made again as the rebuild made it, with the window's state of now: a
    // title that ends in " *" itself, or was cut for the screen, then stays what the rebuild gives.
    std::string first;
    if (lists.listShowsView) {
        std::vector<std::string> cells;
        laterViewCells(rowId, cells);
        if (cells.empty()) {
            return;
        }
        first = std::move(cells[0]);
    } else {
        first = listRowTitle(*entry);
    }
    // A row whose cells are still to be made asks hasUnsavedWindow when it makes them; in a list sorted
    // by title it is made now, since its place follows its title.
    const bool placedByTitle = !lists.listShowsView && list->sortedColumn() == 0;
    for (int i = 0; i < list->itemCount(); ++i) {
        if (list->itemId(i) != rowId || (list->textsPending(i) && !placedByTitle)) {
            continue;
        }
        std::vector<std::string> texts = list->item(i)->texts;
        if (texts.empty()) {
            continue;
        }
        texts[0] = first;
        const int cells = int(texts.size());
        // New texts take the row's place among its siblings anew in a sorted list, as a rebuild would.
        list->setItemTexts(i, std::move(texts));
        if (entry->info.unread && display.unreadBold) {
            makeRowBold(i, cells);
        }
    }
    list->invalidate();
}

void MainWindow::followRowExpansion(int rowId)
{
    GuiTreeListCtrl* list = shell.documentList;
    if (!list || rowId <= 0 || rowId >= kFirstCategoryRowId) {
        return;
    }
    // The rows of one document differ only right after one of them was clicked: what the last rebuild
    // remembered tells which way it went.
    const bool expand = lists.collapsedRows.count(rowId) > 0;
    for (int i : list->itemsWithChildren()) {
        if (list->itemId(i) == rowId) {
            list->setExpanded(i, expand, false);
        }
    }
    if (expand) {
        lists.collapsedRows.erase(rowId);
    } else {
        lists.collapsedRows.insert(rowId);
    }
}

bool MainWindow::hasUnsavedWindow(int rowId) const
{
    for (const auto& document : documents.open) {
        if (document->windowNumber == rowId) {
            return document->modified;
        }
    }
    return false;
}

int MainWindow::documentRowId(const std::string& documentUuid)
{
    return db.documentRowIds.idOf(documentUuid, db.nextRowId);
}

int MainWindow::documentRowId(const UuidTextTable::Key& documentUuid)
{
    return db.documentRowIds.idOf(documentUuid, db.nextRowId);
}

std::string MainWindow::selectedDocument() const
{
    const GuiTreeListCtrl::Item* current = shell.documentList ? shell.documentList->currentItem() : nullptr;
    const ListEntry* entry = current ? listEntry(current->id) : nullptr;
    return entry ? entry->info.document_uuid : std::string();
}

std::vector<const MainWindow::ListEntry*> MainWindow::selectedRows() const
{
    std::vector<const ListEntry*> rows;
    for (int rowId : shell.documentList->selectedIds()) {
        if (const ListEntry* entry = listEntry(rowId)) {
            rows.push_back(entry);
        }
    }
    return rows;
}

const MainWindow::ListEntry* MainWindow::listEntry(int rowId) const
{
    if (rowId < 0 || std::size_t(rowId) >= lists.entryOfRow.size()) {
        return nullptr;
    }
    // An index the list before left behind names another entry, or none.
    const std::size_t at = lists.entryOfRow[std::size_t(rowId)];
    return at < lists.entries.size() && lists.entries[at].id == rowId ? &lists.entries[at] : nullptr;
}

void MainWindow::addListEntry(int rowId, const KbDocumentInfo& info)
{
    if (rowId < 0) {
        return;
    }
    if (std::size_t(rowId) >= lists.entryOfRow.size()) {
        lists.entryOfRow.resize(std::size_t(rowId) + 1, ListState::kNoEntry);
    }
    if (!listEntry(rowId)) {
        lists.entryOfRow[std::size_t(rowId)] = lists.entries.size();
        lists.entries.push_back(ListEntry{rowId, info});
    }
}

std::string MainWindow::listTitle(const std::string& documentUuid) const
{
    for (const ListEntry& entry : lists.entries) {
        if (entry.info.document_uuid == documentUuid) {
            return entry.info.title;
        }
    }
    return documentUuid;
}

bool MainWindow::inListRowArea(int x, int y) const
{
    const GuiTreeListCtrl* list = shell.documentList;
    const int scrollBar = GuiTreeListCtrl::kScrollBarSize;
    return list && list->contains(x, y) && y >= list->y + list->headerHeight() &&
           x < list->x + list->width - scrollBar && y < list->y + list->height - scrollBar;
}

void MainWindow::showAllDocuments()
{
    if (selectAllDocumentsNode()) {
        refreshList();
    }
}

bool MainWindow::selectAllDocumentsNode()
{
    if (ListsAllDocuments(db.currentNode)) {
        return false;
    }
    for (int i = 0; i < shell.navigation->itemCount(); ++i) {
        if (shell.navigation->item(i)->id == NodeId(NavNode::AllDocuments)) {
            shell.navigation->select(i, false);
            break;
        }
    }
    db.currentNode = NodeId(NavNode::AllDocuments);
    return true;
}

void MainWindow::copyDocumentLink()
{
    const GuiTreeListCtrl::Item* current = shell.documentList->currentItem();
    const ListEntry* entry = current ? listEntry(current->id) : nullptr;
    if (!db.knowledgeBase || !entry) {
        return;
    }
    // A link without text could be neither seen nor clicked where it is pasted.
    const std::string title = TitleText(entry->info.title);
    RtStyle style;
    style.documentDatabase = db.knowledgeBase->databaseUuid();
    style.document = entry->info.document_uuid;
    RtDocument link;
    link.insertText(RtPosition{0, 0}, title, style);
    SetRichClipboard(title, link);
    setStatus("Link auf \"" + title + "\" kopiert – im Editor mit Strg+V einfügen");
    requestRedraw();
}

void MainWindow::showDocumentCount()
{
    if (!db.knowledgeBase) {
        setStatus("Keine Datenbank geöffnet");
        return;
    }
    const int count = allDocumentsCounts().total;
    setStatus(db.knowledgeBase->name() + ": " + std::to_string(count) + (count == 1 ? " Dokument" : " Dokumente"));
}

int MainWindow::DocumentListCompare(const GuiTreeListCtrl::Item& a, const GuiTreeListCtrl::Item& b, int column) const
{
    auto byId = [&](int result) { return result != 0 ? result : (a.id < b.id ? -1 : a.id > b.id ? 1 : 0); };
    // The texts are compared where they stand: a sort of 100,000 rows compares some two million pairs.
    static const std::string kNoText;
    auto cell = [&](const GuiTreeListCtrl::Item& item) -> const std::string& {
        return column >= 0 && std::size_t(column) < item.texts.size() ? item.texts[std::size_t(column)] : kNoText;
    };
    if (lists.listShowsView) {
        if (a.id >= kFirstCategoryRowId && b.id >= kFirstCategoryRowId) {
            return 0;
        }
        auto sortText = [&](const GuiTreeListCtrl::Item& item) -> const std::string& {
            if (const std::vector<std::string>* found = lists.viewSortValues.find(item.id)) {
                return column >= 0 && std::size_t(column) < found->size() ? (*found)[std::size_t(column)]
                       : found->empty()                                   ? kNoText
                                                                          : (*found)[0];
            }
            return cell(item);
        };
        return byId(CompareViewSortValues(sortText(a), sortText(b)));
    }
    if (column == 4) {
        auto size = [&](int rowId) {
            const ListEntry* entry = listEntry(rowId);
            return entry ? entry->info.size : std::int64_t(0);
        };
        const std::int64_t sa = size(a.id);
        const std::int64_t sb = size(b.id);
        return byId(sa < sb ? -1 : sa > sb ? 1 : 0);
    }
    return byId(CompareNatural(cell(a), cell(b)));
}

bool MainWindow::documentListSortKey(const GuiTreeListCtrl::Item& item, int column, std::string& key, std::int64_t& tie)
{
    // A view compares numbers by value only with numbers, and leaves category rows unordered.
    if (lists.listShowsView || column < 0) {
        return false;
    }
    tie = item.id;
    const ListEntry* entry = listEntry(item.id);
    if (column == 4) {
        // The size, its sign bit turned, in eight bytes from the highest: byte order is number order.
        const std::uint64_t biased = std::uint64_t(entry ? entry->info.size : 0) ^ (std::uint64_t(1) << 63);
        for (int shift = 56; shift >= 0; shift -= 8) {
            key += char(biased >> shift);
        }
        return true;
    }
    if (!item.textsLater || (column == 0 && !item.texts.empty())) {
        AppendShownTextKey(std::size_t(column) < item.texts.size() ? item.texts[std::size_t(column)] : std::string(),
                           key);
    } else if (entry && column == 0) {
        // The title the row will show, cut as the list cuts it.
        AppendShownTextKey(ShownLine(listRowTitle(*entry)), key);
    } else if (entry && column == 1) {
        AppendShownTextKey(JoinTagPaths(entry->info.tags), key);
    } else if (entry && column == 2) {
        AppendShownTextKey(entry->info.author, key);
    } else if (entry && column == 3) {
        // One text for every row: the rows of a long list are keyed while the list before is freed
        // beside the window, and an allocation per row would wait for that freeing.
        thread_local std::string changed;
        lists.localTimes.write(entry->info.changed_at, changed);
        AppendShownTextKey(changed, key);
    }
    // A row without an entry makes no later texts: its cells are empty, as its key is.
    return true;
}

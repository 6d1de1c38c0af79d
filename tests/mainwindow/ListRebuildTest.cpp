// The documents list and the navigation after whatever the user did equal what a full rebuild shows:
// the rows with their texts, marks, bold cells, order and nesting, the nodes with their counts, the
// selection and the status bar. The faults found that way each have a test of their own; the seeded
// random run drives the window through everyday actions and compares after every step.
// TOVIX_LIST_ORACLE_SEED and TOVIX_LIST_ORACLE_STEPS run it long by hand (for example 1000 steps);
// TOVIX_LIST_ORACLE_PROGRESS=N prints a line after every N steps; TOVIX_LIST_ORACLE_FOLDERS sets how
// many folders it makes at most (12).
#include "MainWindowFixture.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "model/Json.h"
#include "store/KnowledgeBase.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

namespace tovix::test {

using namespace zumbra;
namespace fs = std::filesystem;

namespace {

// What the window logs when its check finds a commit by another program.
constexpr const char* kOutsideChangeLine = "Datenbank von außen geändert";

std::map<std::string, std::string> gRebuildIds;

fs::path RebuildFixtureFolder()
{
    return MainWindowTest::SuiteFolder("list-rebuild-fixture");
}

// Everything a person sees of the lists, as comparable lines.
struct Picture
{
    std::vector<std::string> rows;
    std::vector<std::string> nodes;
    std::vector<int> selection;
    // Where the current and the selected rows stand among the rows shown: a document in a view may stand
    // in several.
    std::vector<int> selectedRows;
    int current = -1;
    int currentRow = -1;
    int node = -1;
    std::string status;

    bool operator==(const Picture&) const = default;
};

std::string CellLine(const GuiTreeListCtrl& list, int index, int column)
{
    const std::vector<GuiTreeListCtrl::Piece>& pieces = list.cellPieces(index, column);
    if (pieces.empty()) {
        return list.cellText(index, column);
    }
    std::string line;
    for (const GuiTreeListCtrl::Piece& piece : pieces) {
        line += "{" + piece.text + (piece.bold ? "|b" : "") +
                (piece.colour.a ? "|#" + std::to_string(piece.colour.r) + "." + std::to_string(piece.colour.g) : "") +
                "}";
    }
    return line;
}

// The rows in display order, each with its depth, id, collapsed state and every cell.
std::vector<std::string> RowLines(const GuiTreeListCtrl& list, int columns)
{
    std::vector<std::string> lines;
    for (int row = 0; row < list.visibleRowCount(); ++row) {
        const int index = list.itemAtRow(row);
        const GuiTreeListCtrl::Item* item = list.item(index);
        std::string line = std::string(std::size_t(item->depth), '>') + std::to_string(item->id) +
                           (item->children.empty() ? ""
                            : item->expanded       ? " [+]"
                                                   : " [-]");
        for (int c = 0; c < std::max(columns, 1); ++c) {
            line += " | " + CellLine(list, index, c);
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// The lines in which the two pictures differ, each side's line after the other.
std::string Difference(const Picture& shown, const Picture& rebuilt)
{
    std::ostringstream out;
    const auto head = [](const Picture& p) {
        std::string line = "node " + std::to_string(p.node) + ", current row " + std::to_string(p.current) + " at " +
                           std::to_string(p.currentRow) + ", status \"" + p.status + "\", selection";
        for (int id : p.selection) {
            line += " " + std::to_string(id);
        }
        line += " at";
        for (int row : p.selectedRows) {
            line += " " + std::to_string(row);
        }
        return line;
    };
    if (head(shown) != head(rebuilt)) {
        out << "shown:    " << head(shown) << "\nrebuilt:  " << head(rebuilt) << "\n";
    }
    const auto lines = [&](const char* what, const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string left = i < a.size() ? a[i] : "(none)";
            const std::string right = i < b.size() ? b[i] : "(none)";
            if (left != right) {
                out << what << " " << i << " shown:    " << left << "\n"
                    << what << " " << i << " rebuilt:  " << right << "\n";
            }
        }
    };
    lines("node", shown.nodes, rebuilt.nodes);
    lines("row", shown.rows, rebuilt.rows);
    return out.str();
}

int EnvironmentNumber(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

} // namespace

class ListRebuildTest : public MainWindowTest
{
public:
    // Answers two deep, an answer whose main document is in the trash, links, an encrypted document,
    // a favourite, a conflict, duplicate values, a categorised view and nested folders.
    static void SetUpTestSuite()
    {
        const fs::path base = RebuildFixtureFolder();
        Identity me;
        auto kb = CreateFixtureBase(base, "Umbau.kb", "Umbau", me);
        ASSERT_NE(kb, nullptr);
        std::string error;
        const FixtureDocuments add{*kb, gRebuildIds};
        const auto none = [](KbdDocument&) {};
        add("Alpha", [](KbdDocument& d) { d.setField("status", "text", {"offen"}); });
        add("Gamma", [](KbdDocument& d) { d.setField("status", "text", {"zu", "offen"}); });
        add("Re: Gamma", [](KbdDocument& d) { d.setField("$Ref", "text", {gRebuildIds["Gamma"]}); });
        add("Re: Re: Gamma", [](KbdDocument& d) { d.setField("$Ref", "text", {gRebuildIds["Re: Gamma"]}); });
        add("Fort", none);
        add("Waise", [](KbdDocument& d) { d.setField("$Ref", "text", {gRebuildIds["Fort"]}); });
        add("Kette 9", [](KbdDocument& d) { d.tags = {{"Kunden", "Nord"}}; });
        add("Zeta", [](KbdDocument& d) { d.tags = {{"Kunden"}}; });
        add("Geheim", [&](KbdDocument& d) { d.readers = {me.id}; });
        add("Verweis", [](KbdDocument& d) { d.setField("links", "text", {"Alpha"}); });
        add("Rechnung", [](KbdDocument& d) {
            d.setField("$Design", "text", {"form"});
            d.setField("$Definition", "text",
                       {DesignDefinition("Rechnung", "\"fields\": [{\"name\": \"Nummer\", \"type\": \"text\", "
                                                     "\"rules\": [{\"unique\": {}}]}]")});
        });
        add("Aufgabe", [](KbdDocument& d) {
            d.setField("$Design", "text", {"form"});
            d.setField("$Definition", "text",
                       {DesignDefinition("Aufgabe", "\"fields\": [{\"name\": \"status\", \"type\": \"text\", "
                                                    "\"show\": \"edit\", \"multi\": true}]")});
        });
        add("Aufgabe 1", [](KbdDocument& d) {
            d.setField("$Form", "text", {"aufgabe"});
            d.setField("status", "text", {"neu"});
        });
        add("Aufgabe 2", [](KbdDocument& d) {
            d.setField("$Form", "text", {"aufgabe"});
            d.setField("status", "text", {"zu"});
        });
        for (const char* title : {"Beleg 1", "Beleg 2"}) {
            add(title, [](KbdDocument& d) {
                d.setField("$Form", "text", {"rechnung"});
                d.setField("Nummer", "text", {"7"});
            });
        }
        add("Nach Status", [](KbdDocument& d) {
            d.setField("$Design", "text", {"view"});
            d.setField(
                "$Definition", "text",
                {DesignDefinition("Nach Status", "\"categorize\": [\"status\"], \"responses\": true, \"columns\": "
                                                 "[{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}, "
                                                 "{\"field\": \"status\", \"title\": \"Status\", \"width\": 80}]")});
        });
        add("Offene", [](KbdDocument& d) {
            d.setField("$Design", "text", {"view"});
            d.setField(
                "$Definition", "text",
                {DesignDefinition("Offene", "\"select\": {\"field\": \"status\", \"eq\": \"offen\"}, \"columns\": "
                                            "[{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}]")});
        });
        KbDocumentInfo info;
        KbdDocument stored;
        ASSERT_TRUE(kb->loadDocument(gRebuildIds["Fort"], stored, info, error)) << error;
        ASSERT_TRUE(kb->moveToTrash(info.revision_uuid, error)) << error;
        ASSERT_TRUE(kb->loadDocument(gRebuildIds["Zeta"], stored, info, error)) << error;
        std::string revision;
        for (const char* title : {"Zeta hier", "Zeta dort"}) {
            stored.title = title;
            ASSERT_TRUE(kb->saveDocument(info.revision_uuid, stored, revision, error)) << error;
        }
        ASSERT_TRUE(kb->setFavorite(gRebuildIds["Alpha"], true, error)) << error;
        std::string projects;
        std::string old;
        ASSERT_TRUE(kb->createFolder("Projekte", "", projects, error)) << error;
        ASSERT_TRUE(kb->createFolder("Alt", projects, old, error)) << error;
        ASSERT_TRUE(kb->addToFolder(projects, gRebuildIds["Gamma"], error)) << error;
        ASSERT_TRUE(kb->addToFolder(old, gRebuildIds["Alpha"], error)) << error;
        ASSERT_TRUE(kb->setRead({gRebuildIds["Alpha"], gRebuildIds["Verweis"]}, true, error)) << error;
    }

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(gRebuildIds.empty());
        for (const char* file : {"default.id", "Umbau.kb"}) {
            fs::copy_file(RebuildFixtureFolder() / file, fs::path(folder(file)), fs::copy_options::overwrite_existing);
        }
        // The preview marks nothing read on its own: what the list shows follows the steps alone.
        std::ofstream(folder("tovix.ini")) << "[KnowledgeBase]\nFolder=.\nLast=Umbau.kb\n"
                                           << "[Documents]\nPreviewMarksReadAfter=0\n";
        window->loadSettings(folder("tovix.ini"));
        window->loadIdentity(window->identityFilePath());
        window->openStartDatabase("", true);
        pump(3);
        ASSERT_NE(window->database(), nullptr);
    }

    GuiTreeListCtrl* tree() const { return static_cast<GuiTreeListCtrl*>(named("navigation")); }
    GuiTreeListCtrl* list() const { return static_cast<GuiTreeListCtrl*>(named("documents")); }

    Picture picture() const
    {
        Picture p;
        p.rows = RowLines(*list(), list()->columnCount());
        p.nodes = RowLines(*tree(), 1);
        p.selection = list()->selectedIds();
        for (int index : list()->selectedIndices()) {
            p.selectedRows.push_back(list()->rowOfItem(index));
        }
        std::sort(p.selectedRows.begin(), p.selectedRows.end());
        p.current = list()->currentItem() ? list()->currentItem()->id : -1;
        p.currentRow = list()->currentItem() ? list()->rowOfItem(list()->currentIndex()) : -1;
        p.node = window->currentNode();
        p.status = window->statusText();
        return p;
    }
    // What the window shows against a full rebuild of it, which counts every view afresh; the rebuild is then rebuilt
    // once more, so that the next step meets rows not made yet, as after any rebuild.
    ::testing::AssertionResult equalsRebuild(bool withStatus = true)
    {
        Picture shown = picture();
        window->countViewsAfresh();
        window->refreshList();
        Picture rebuilt = picture();
        window->refreshList();
        pump();
        if (!withStatus) {
            shown.status = rebuilt.status;
        }
        if (shown == rebuilt) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << Difference(shown, rebuilt);
    }

    int rowOf(const std::string& documentId) const
    {
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.info.document_uuid == documentId) {
                return entry.id;
            }
        }
        return -1;
    }
    int indexOfId(GuiTreeListCtrl* control, int id) const
    {
        for (int i = 0; i < control->itemCount(); ++i) {
            if (control->itemId(i) == id) {
                return i;
            }
        }
        return -1;
    }
    void command(int id, AppWindow* target = nullptr)
    {
        AppWindow* in = target ? target : mainWindow();
        in->root->postCommand(kCommandMenu, id, 0, in->root.get());
        pump(3);
    }
    // Opens the document's window, puts the caret at the end of its title and types there.
    MainWindow::OpenDocument* openAndType(const std::string& documentId, const char* text)
    {
        window->openDocument(documentId);
        pump();
        if (window->openDocuments().empty()) {
            ADD_FAILURE() << "no window for " << documentId;
            return nullptr;
        }
        MainWindow::OpenDocument* open = window->openDocuments().back().get();
        clickNamed("doc_title", open->window);
        key(SDLK_END, KMOD_NONE, open->window);
        typeText(text, open->window);
        return open;
    }
    void closeWithoutSaving(MainWindow::OpenDocument* open)
    {
        key(SDLK_w, KMOD_LCTRL, open->window);
        if (window->awaitedDialog() == DialogKind::CloseDocument) {
            clickNamed("no", windowTitled("Dokument schließen"));
        }
        pump();
    }
    // Stores a new revision of the document with this status, as another program would.
    void storeStatus(const std::string& documentId, const std::string& status)
    {
        std::string error;
        KbdDocument stored;
        KbDocumentInfo info;
        std::string revision;
        ASSERT_TRUE(window->database()->loadDocument(documentId, stored, info, error)) << error;
        stored.setField("status", "text", {status});
        ASSERT_TRUE(window->database()->saveDocument(info.revision_uuid, stored, revision, error)) << error;
    }
    void renameBySaving(const std::string& documentId, const std::string& title)
    {
        window->openDocument(documentId);
        pump();
        ASSERT_FALSE(window->openDocuments().empty());
        MainWindow::OpenDocument* open = window->openDocuments().back().get();
        open->titleField->setText(title);
        key(SDLK_s, KMOD_LCTRL, open->window);
        key(SDLK_w, KMOD_LCTRL, open->window);
        pump();
        ASSERT_TRUE(window->openDocuments().empty());
    }
    // Documents with these titles, their ids in gRebuildIds.
    void createTitled(const std::vector<std::string>& titles)
    {
        std::string error;
        for (const std::string& title : titles) {
            KbdDocument document;
            document.title = title;
            std::string id;
            ASSERT_TRUE(window->database()->createDocument(document, id, error)) << error;
            gRebuildIds[title] = id;
        }
    }
    // "Notiz 000" up to the count.
    static std::vector<std::string> Notes(int count)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(i);
            titles.push_back("Notiz " + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number);
        }
        return titles;
    }
};

// A row's " *" follows its window's unsaved state whether the row was made before or after the change.
TEST_F(ListRebuildTest, TheUnsavedMarkIsMadeWithTheRowAtAnyMoment)
{
    createTitled(Notes(80));
    showNode(NavNode::ByTag);
    window->refreshList();
    pump();
    mainWindow()->root->setFocus(list());
    key(SDLK_END);
    pump();
    const int note = rowOf(gRebuildIds["Notiz 079"]);
    ASSERT_GE(note, 0);
    // The window opens while the row is in sight; the list is rebuilt from the top before the change.
    window->openDocument(gRebuildIds["Notiz 079"]);
    pump();
    ASSERT_FALSE(window->openDocuments().empty());
    MainWindow::OpenDocument* open = window->openDocuments().back().get();
    key(SDLK_HOME);
    command(kCmdMarkUnread);
    ASSERT_TRUE(list()->textsPending(indexOfId(list(), note))) << "out of sight after the rebuild";
    clickNamed("doc_title", open->window);
    key(SDLK_END, KMOD_NONE, open->window);
    typeText("x", open->window);
    ASSERT_TRUE(open->modified);
    key(SDLK_END);
    EXPECT_EQ(list()->cellText(indexOfId(list(), note), 0), "Notiz 079 *");
    EXPECT_TRUE(equalsRebuild());
    closeWithoutSaving(open);
    EXPECT_EQ(list()->cellText(indexOfId(list(), note), 0), "Notiz 079");
    EXPECT_TRUE(equalsRebuild());

    // In a view the mark is part of the first column, made when the row is made.
    const std::vector<KbView> views = window->loadViews();
    ASSERT_EQ(views.size(), 2u);
    ASSERT_EQ(views[0].name, "Nach Status");
    showNode(kFirstViewNode);
    open = openAndType(gRebuildIds["Alpha"], "y");
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(equalsRebuild());
    closeWithoutSaving(open);
    EXPECT_TRUE(equalsRebuild());
}

// In a list sorted by title the mark moves a row not yet made to where its marked title stands.
TEST_F(ListRebuildTest, TheUnsavedMarkPlacesARowNotYetMadeInAListSortedByTitle)
{
    // "Notiz 079 )" stands between "Notiz 079" and "Notiz 079 *".
    std::vector<std::string> titles = Notes(80);
    titles.push_back("Notiz 079 )");
    createTitled(titles);
    showNode(NavNode::AllDocuments);
    window->refreshList();
    list()->sortBy(0, true);
    pump();
    window->openDocument(gRebuildIds["Notiz 079"]);
    pump();
    ASSERT_FALSE(window->openDocuments().empty());
    MainWindow::OpenDocument* open = window->openDocuments().back().get();
    mainWindow()->root->setFocus(list());
    key(SDLK_HOME);
    command(kCmdMarkUnread);
    const int note = rowOf(gRebuildIds["Notiz 079"]);
    ASSERT_TRUE(list()->textsPending(indexOfId(list(), note))) << "out of sight after the rebuild";
    clickNamed("doc_title", open->window);
    key(SDLK_END, KMOD_NONE, open->window);
    typeText("x", open->window);
    ASSERT_TRUE(open->modified);
    EXPECT_TRUE(equalsRebuild());
    closeWithoutSaving(open);
    EXPECT_TRUE(equalsRebuild());
}

// A saved document keeps its row's place only where the rebuild puts it there: answers stand in title
// order among the others in a flat list, and so does an answer whose main document is in the trash.
TEST_F(ListRebuildTest, ASavedRowKeepsItsPlaceOnlyWhereTheRebuildPutsIt)
{
    struct Case
    {
        NavNode node;
        const char* document;
        const char* title;
    };
    // Titles with German letters and numbers sort as the store sorts them, or the row would stay where
    // the rebuild moves it.
    for (const Case c :
         {Case{NavNode::ByTag, "Kette 9", "Rz"}, Case{NavNode::ByDate, "Kette 9", "Rz"},
          Case{NavNode::AllDocuments, "Verweis", "Wz"}, Case{NavNode::ByDate, "Kette 9", "Öl"},
          Case{NavNode::ByDate, "Kette 9", "Kette 10"}, Case{NavNode::AllDocuments, "Verweis", "Äpfel"}}) {
        SCOPED_TRACE(std::to_string(NodeId(c.node)) + " " + c.title);
        showNode(c.node);
        if (c.node == NavNode::ByDate) {
            // Unsorted, the list keeps the store's order by title.
            command(kCmdUnsorted);
        }
        // The status bar says what was saved.
        renameBySaving(gRebuildIds[c.document], c.title);
        EXPECT_TRUE(equalsRebuild(false));
        renameBySaving(gRebuildIds[c.document], c.document);
        EXPECT_TRUE(equalsRebuild(false));
    }
}

// A node shown only while it lists something or is current goes once a new folder is shown.
TEST_F(ListRebuildTest, EmptyOptionalNodesGoWhenANewFolderIsShown)
{
    struct Case
    {
        NavNode node;
        std::vector<std::string> emptied;
        const char* folder;
    };
    // The form goes last: without it no value is a duplicate.
    for (const Case& c : {Case{NavNode::DuplicateValues, {"Beleg 1", "Beleg 2"}, "Neu A"},
                          Case{NavNode::Design, {"Nach Status", "Offene", "Rechnung", "Aufgabe"}, "Neu B"}}) {
        SCOPED_TRACE(NodeId(c.node));
        showNode(c.node);
        for (const std::string& title : c.emptied) {
            std::string error;
            KbdDocument stored;
            KbDocumentInfo info;
            ASSERT_TRUE(window->database()->loadDocument(gRebuildIds[title], stored, info, error)) << error;
            ASSERT_TRUE(window->database()->moveToTrash(info.revision_uuid, error)) << error;
        }
        window->refreshList();
        ASSERT_GE(indexOfId(tree(), NodeId(c.node)), 0) << "kept while current";
        command(kCmdNewFolder);
        ASSERT_EQ(window->awaitedDialog(), DialogKind::NewFolder);
        answerInput(c.folder);
        EXPECT_EQ(indexOfId(tree(), NodeId(c.node)), -1);
        EXPECT_TRUE(equalsRebuild());
    }
}
// In a view a document may stand under several categories and category rows have no lasting id: a
// selected category row, a document's rows collapsed or a neighbour chosen after a trash stay as the
// next rebuild shows them.
TEST_F(ListRebuildTest, ViewRowsOfOneDocumentAndCategoryRowsSurviveARebuild)
{
    showNode(kFirstViewNode);
    const auto rowsOf = [&](int id) {
        std::vector<int> rows;
        for (int i = 0; i < list()->itemCount(); ++i) {
            if (list()->itemId(i) == id) {
                rows.push_back(i);
            }
        }
        return rows;
    };
    int category = -1;
    for (int i = 0; i < list()->itemCount() && category < 0; ++i) {
        category = list()->itemId(i) >= 0x40000000 && list()->item(i)->texts[0] == "zu" ? i : -1;
    }
    ASSERT_GE(category, 0);
    list()->select(category, true);
    pump();
    EXPECT_TRUE(equalsRebuild());
    EXPECT_EQ(list()->item(list()->currentIndex())->texts[0], "zu");

    const int gamma = rowOf(gRebuildIds["Gamma"]);
    ASSERT_EQ(rowsOf(gamma).size(), 2u) << "under \"offen\" and \"zu\"";
    list()->setExpanded(rowsOf(gamma)[0], false, true);
    pump();
    EXPECT_FALSE(list()->isExpanded(rowsOf(gamma)[1])) << "the other row follows";
    EXPECT_TRUE(equalsRebuild());
    list()->setExpanded(rowsOf(gamma)[1], true, true);
    pump();
    EXPECT_TRUE(list()->isExpanded(rowsOf(gamma)[0]));
    EXPECT_TRUE(equalsRebuild());

    // One of a document's rows chosen stays the one chosen, the other rows of the document apart, the
    // first or the second, alone or beside another row.
    for (const std::size_t chosen : {std::size_t(1), std::size_t(0)}) {
        list()->select(rowsOf(gamma)[chosen], true);
        pump();
        EXPECT_TRUE(equalsRebuild()) << "row " << chosen;
        ASSERT_EQ(list()->selectedIndices(), std::vector<int>{rowsOf(gamma)[chosen]});
    }
    // The last one given is current.
    list()->selectIndices({rowsOf(rowOf(gRebuildIds["Alpha"]))[0], rowsOf(gamma)[1]}, true);
    pump();
    ASSERT_EQ(list()->selectedIndices().size(), 2u);
    EXPECT_TRUE(equalsRebuild()) << "beside another row";
    EXPECT_EQ(list()->currentIndex(), rowsOf(gamma)[1]);

    // "Beleg 1" stands right before "Gamma" under "(ohne)"; trashed, its neighbour is Gamma's rows.
    list()->select(rowsOf(rowOf(gRebuildIds["Alpha"]))[0], true);
    pump();
    command(kCmdMoveToTrash);
    EXPECT_TRUE(equalsRebuild(false));
}

// A view's count is the number of distinct documents its list shows, and after a change it is made
// from the values of the changed documents alone.
TEST_F(ListRebuildTest, ViewCountsReadTheValuesOfChangedDocumentsAlone)
{
    const auto countOfView = [&]() {
        const int index = indexOfId(tree(), kFirstViewNode + 1);
        return index < 0 ? std::string() : tree()->cellText(index, 0);
    };
    const auto listed = [&]() {
        showNode(kFirstViewNode + 1);
        std::set<int> documents;
        for (int i = 0; i < list()->itemCount(); ++i) {
            documents.insert(list()->itemId(i));
        }
        showNode(NavNode::AllDocuments);
        return documents.size();
    };
    window->refreshList();
    EXPECT_EQ(countOfView(), "Offene (2)");
    EXPECT_EQ(listed(), 2u);

    storeStatus(gRebuildIds["Kette 9"], "offen");
    std::size_t reads = window->viewConditionReads();
    window->refreshList();
    EXPECT_EQ(window->viewConditionReads() - reads, 1u) << "only the changed document is read";
    EXPECT_EQ(countOfView(), "Offene (3)");
    EXPECT_EQ(listed(), 3u);

    // A save through the window, a rename and a read mark: nothing else is read.
    reads = window->viewConditionReads();
    renameBySaving(gRebuildIds["Gamma"], "Gamma neu");
    command(kCmdMarkAllRead);
    window->refreshList();
    EXPECT_EQ(window->viewConditionReads() - reads, 1u);
    EXPECT_EQ(countOfView(), "Offene (3)");

    // The trash takes a document out; restored, it comes back without a read.
    std::string error;
    KbdDocument stored;
    KbDocumentInfo info;
    ASSERT_TRUE(window->database()->loadDocument(gRebuildIds["Alpha"], stored, info, error)) << error;
    ASSERT_TRUE(window->database()->moveToTrash(info.revision_uuid, error)) << error;
    window->refreshList();
    EXPECT_EQ(countOfView(), "Offene (2)");
    EXPECT_EQ(listed(), 2u);
    ASSERT_TRUE(window->database()->restoreFromTrash(gRebuildIds["Alpha"], error)) << error;
    window->refreshList();
    EXPECT_EQ(countOfView(), "Offene (3)");
    EXPECT_EQ(listed(), 3u);
}

// A rebuild counts anew only the views whose rows or values changed: a new view is the one counted
// after it is stored, and a change of a document's values counts every view again.
TEST_F(ListRebuildTest, ARebuildCountsOnlyTheViewsWhoseDocumentsChanged)
{
    const auto countOf = [&](const std::string& view) {
        for (int i = 0; i < tree()->itemCount(); ++i) {
            const std::string text = tree()->cellText(i, 0);
            if (tree()->itemId(i) >= kFirstViewNode && text.rfind(view + " (", 0) == 0) {
                return text;
            }
        }
        return std::string();
    };
    window->refreshList();
    ASSERT_EQ(countOf("Offene"), "Offene (2)");

    std::string error;
    const auto storeView = [&](const std::string& name, const std::string& select) {
        KbdDocument view;
        view.title = name;
        view.setField("$Design", "text", {"view"});
        view.setField("$Definition", "text",
                      {DesignDefinition(name, "\"select\": " + select + ", \"columns\": [{\"field\": \"$Title\"}]")});
        std::string id;
        ASSERT_TRUE(window->database()->createDocument(view, id, error)) << error;
    };
    const std::int64_t listed = window->database()->lastAllListToken();
    ASSERT_NE(listed, -1);
    storeView("Zu erledigen", "{\"any\": [{\"field\": \"status\", \"eq\": \"offen\"}]}");
    std::size_t counted = window->viewsCounted();
    window->refreshList();
    EXPECT_EQ(window->viewsCounted() - counted, 1u) << "only the new view is counted";
    // The store carried the list of all documents over the view's commit, and the window took it.
    EXPECT_NE(window->database()->lastAllListToken(), listed);
    EXPECT_EQ(window->database()->carriedAllListToken(listed), window->database()->lastAllListToken())
        << "the list of all documents was read again";
    EXPECT_EQ(countOf("Zu erledigen"), "Zu erledigen (2)");
    EXPECT_EQ(countOf("Offene"), "Offene (2)");
    // A new view of a condition counted before takes that count.
    storeView("Noch offen", "{\"field\": \"status\", \"eq\": \"offen\"}");
    counted = window->viewsCounted();
    window->refreshList();
    EXPECT_EQ(window->viewsCounted() - counted, 0u);
    EXPECT_EQ(countOf("Noch offen"), "Noch offen (2)");

    // A document's values change what the views count: all are counted again.
    storeStatus(gRebuildIds["Kette 9"], "offen");
    counted = window->viewsCounted();
    window->refreshList();
    EXPECT_EQ(window->viewsCounted() - counted, 3u);
    EXPECT_EQ(countOf("Zu erledigen"), "Zu erledigen (3)");
    EXPECT_EQ(countOf("Offene"), "Offene (3)");
    EXPECT_EQ(countOf("Noch offen"), "Noch offen (3)");
}

// The counts beside a list that reads every document anyway come from its rows: a view, with or
// without a condition, is listed from them as "Alle Dokumente" is, and only a node that reads no such
// list ("Favoriten") has the store go over every document to count. Each count is what that pass gives
// after the same changes.
TEST_F(ListRebuildTest, ANodeListedFromAllDocumentsCountsFromItsRows)
{
    struct Case
    {
        const char* name;
        int node;
        std::size_t reads;
        bool searched = false;
    };
    const Case cases[] = {
        {"Alle Dokumente", NodeId(NavNode::AllDocuments), 0},
        {"view without a condition", kFirstViewNode, 0},
        {"view with a condition", kFirstViewNode + 1, 0},
        {"view with a condition, searched", kFirstViewNode + 1, 0, true},
        {"Favoriten", NodeId(NavNode::Favourites), 1},
        {"view without a condition, trashed document back", kFirstViewNode, 0},
    };
    std::string error;
    bool changed = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showNode(c.node);
        ASSERT_EQ(window->currentNode(), c.node);
        if (c.searched) {
            key(SDLK_f, KMOD_CTRL);
            auto* field = dynamic_cast<GuiTextCtrl*>(named("search"));
            ASSERT_NE(field, nullptr);
            field->setText("Gamma");
            key(SDLK_RETURN);
        }
        // A read mark, a favourite and a document trashed or restored: the list of all, the views',
        // the favourites', the trash's and a folder's counts all move.
        changed = !changed;
        ASSERT_TRUE(window->database()->setRead({gRebuildIds["Gamma"]}, changed, error)) << error;
        ASSERT_TRUE(window->database()->setFavorite(gRebuildIds["Zeta"], changed, error)) << error;
        if (changed) {
            KbdDocument stored;
            KbDocumentInfo info;
            ASSERT_TRUE(window->database()->loadDocument(gRebuildIds["Alpha"], stored, info, error)) << error;
            ASSERT_TRUE(window->database()->moveToTrash(info.revision_uuid, error)) << error;
        } else {
            ASSERT_TRUE(window->database()->restoreFromTrash(gRebuildIds["Alpha"], error)) << error;
        }
        const std::size_t reads = window->wholeCountReads();
        window->refreshList();
        EXPECT_EQ(window->wholeCountReads() - reads, c.reads);
        if (c.searched) {
            EXPECT_TRUE(equalsRebuild());
            key(SDLK_f, KMOD_CTRL);
            key(SDLK_ESCAPE);
        }
        const std::vector<std::string> counted = RowLines(*tree(), 1);
        showNode(NavNode::Favourites);
        window->countViewsAfresh();
        window->refreshList();
        EXPECT_EQ(counted, RowLines(*tree(), 1));
    }
}

// A base whose views have no condition and whose documents answer none counts its nodes with one pass
// over the documents, without reading their marks a second time for views that need none.
TEST_F(ListRebuildTest, ViewsWithoutAConditionNeedNoMarksToBeCounted)
{
    openNewBase("Ohne.kb", "Ohne");
    createTitled({"Eins", "Zwei", "Drei"});
    std::string error;
    KbdDocument view;
    view.title = "Alles";
    view.setField("$Design", "text", {"view"});
    view.setField("$Definition", "text",
                  {DesignDefinition("Alles", "\"categorize\": [\"$Tags\"], \"columns\": [{\"field\": \"$Title\"}]")});
    std::string id;
    ASSERT_TRUE(window->database()->createDocument(view, id, error)) << error;
    ASSERT_TRUE(window->database()->setFavorite(gRebuildIds["Zwei"], true, error)) << error;
    window->refreshList();
    showNode(NavNode::Favourites);
    ASSERT_TRUE(window->database()->setRead({gRebuildIds["Eins"]}, true, error)) << error;
    const std::size_t reads = window->wholeCountReads();
    window->refreshList();
    EXPECT_EQ(window->wholeCountReads() - reads, 1u);
    const int index = indexOfId(tree(), kFirstViewNode);
    ASSERT_GE(index, 0);
    EXPECT_EQ(tree()->cellText(index, 0), "Alles (3)");
}

// A big base's list is read beside the starting window, which stands and is drawn without it; the
// list that then comes is what the start of a small base shows, and a rebuild made before it came (the
// base changed meanwhile) is not undone by it. A change by another program while the list is read
// (the views' values and counts read beside it may then be of another state) ends as a rebuild shows
// once the window has found it.
TEST_F(ListRebuildTest, AListReadBesideTheStartShowsWhatARebuildShows)
{
    const Picture atOnce = picture();
    enum class Meanwhile
    {
        Nothing,
        WindowWrites,
        OtherProgramWrites,
    };
    for (const Meanwhile meanwhile : {Meanwhile::Nothing, Meanwhile::WindowWrites, Meanwhile::OtherProgramWrites}) {
        SCOPED_TRACE(meanwhile == Meanwhile::Nothing        ? "a quiet start"
                     : meanwhile == Meanwhile::WindowWrites ? "a change before the list came"
                                                            : "another program's change while the list is read");
        window.reset();
        window = std::make_unique<MainWindow>();
        window->framesPerSecond = 1000;
        window->setStartListBesideFrom(1, 1);
        window->loadSettings(folder("tovix.ini"));
        window->loadIdentity(window->identityFilePath());
        const std::size_t noticed = countLogged(kOutsideChangeLine);
        window->openStartDatabase("", true);
        ASSERT_NE(window->database(), nullptr);
        EXPECT_TRUE(window->startListPending());
        EXPECT_EQ(list()->itemCount(), 0);
        EXPECT_EQ(window->statusText(), "Umbau: Dokumente werden gelesen …");
        std::string added;
        std::string error;
        if (meanwhile == Meanwhile::WindowWrites) {
            KbdDocument document;
            document.title = "Dazwischen";
            ASSERT_TRUE(window->database()->createDocument(document, added, error)) << error;
            window->refreshList();
        } else if (meanwhile == Meanwhile::OtherProgramWrites) {
            // Counted by the view "Offene" and not by "Nach Status"'s old category.
            std::unique_ptr<KnowledgeBase> other =
                KnowledgeBase::open(window->database()->path(), window->currentIdentity(), error);
            ASSERT_NE(other, nullptr) << error;
            KbdDocument stored;
            KbDocumentInfo info;
            ASSERT_TRUE(other->loadDocument(gRebuildIds["Aufgabe 1"], stored, info, error)) << error;
            stored.setField("status", "text", {"offen"});
            std::string revision;
            ASSERT_TRUE(other->saveDocument(info.revision_uuid, stored, revision, error)) << error;
            KbdDocument document;
            document.title = "Von draußen";
            document.setField("status", "text", {"offen"});
            ASSERT_TRUE(other->createDocument(document, added, error)) << error;
        }
        ASSERT_TRUE(pumpUntil([&] { return !window->startListPending(); }, 10));
        if (meanwhile == Meanwhile::OtherProgramWrites) {
            ASSERT_TRUE(pumpUntil([&] { return countLogged(kOutsideChangeLine) > noticed; }, 10));
        }
        pump();
        EXPECT_GT(window->drawnFrames, 0);
        if (meanwhile == Meanwhile::Nothing) {
            const Picture shown = picture();
            EXPECT_EQ(shown, atOnce) << Difference(shown, atOnce);
            // Nothing was committed while the start read, so its list stands for the file as a list
            // the window read itself would: shown again, it is not read again.
            ASSERT_FALSE(window->listedEntries().empty());
            const KbDocumentInfo* startRow = &window->listedEntries().front().info;
            showNode(NavNode::Favourites);
            showNode(NavNode::AllDocuments);
            ASSERT_FALSE(window->listedEntries().empty());
            EXPECT_EQ(&window->listedEntries().front().info, startRow) << "the start's list was read again";
        } else {
            EXPECT_GE(rowOf(added), 0) << "the list read before the change came back over it";
        }
        // The notice of duplicate values is the first rebuild's alone.
        EXPECT_TRUE(equalsRebuild(false));
    }
}

// A seeded run of what a user does; after every step the window equals its rebuild. A failure names
// the seed, the step and the steps before it.
TEST_F(ListRebuildTest, EveryStepOfARandomSessionEqualsTheRebuild)
{
    const int seed = EnvironmentNumber("TOVIX_LIST_ORACLE_SEED", 1);
    const int steps = EnvironmentNumber("TOVIX_LIST_ORACLE_STEPS", 60);
    const int progressEvery = EnvironmentNumber("TOVIX_LIST_ORACLE_PROGRESS", 0);
    const std::size_t mostFolders = std::size_t(EnvironmentNumber("TOVIX_LIST_ORACLE_FOLDERS", 12));
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random{std::uint32_t(seed)};
    const auto below = [&](std::size_t n) { return n == 0 ? 0 : std::size_t(random() % n); };
    const std::vector<std::string> titles{"Alpha", "Kette 9", "Rz", "Wz", "Re: Gamma", "", "Mitte", "zz", "10", "9"};
    const std::vector<std::string> words{"Gamma", "kette", "Re", "Zeta", "Alpha Gamma", "nichts"};
    const std::vector<std::string> elsewhere{"Alpha",   "Gamma",  "Re: Gamma", "Kette 9",   "Zeta",
                                             "Verweis", "Geheim", "Aufgabe 1", "Aufgabe 2", "Waise"};
    const std::vector<std::vector<std::string>> statuses{{"offen"}, {"zu"}, {"neu"}, {"zu", "offen"}, {}};
    std::vector<std::string> done;
    std::unique_ptr<KnowledgeBase> other;
    // The views the session stored itself, to be changed or put in the trash.
    std::vector<std::string> storedViews;

    // A listed document that is no design element, through its visible row; empty when there is none.
    const auto pickDocument = [&](bool select) -> std::string {
        GuiTreeListCtrl* shown = list();
        std::vector<int> candidates;
        for (int row = 0; row < shown->visibleRowCount(); ++row) {
            const int index = shown->itemAtRow(row);
            for (const MainWindow::ListEntry& entry : window->listedEntries()) {
                if (entry.id == shown->itemId(index) && !window->designElements().count(entry.info.document_uuid)) {
                    candidates.push_back(index);
                }
            }
        }
        if (candidates.empty()) {
            return std::string();
        }
        const int index = candidates[below(candidates.size())];
        if (select) {
            shown->select(index, true);
            pump();
        }
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.id == shown->itemId(index)) {
                return entry.info.document_uuid;
            }
        }
        return std::string();
    };
    // Answers whatever the step asked, as a user who says yes.
    const auto settleDialogs = [&]() {
        for (int tries = 0; tries < 3 && window->awaitedDialog() != DialogKind::None; ++tries) {
            AppWindow* dialog = dialogWindow();
            if (!dialog) {
                break;
            }
            if (named("yes", dialog)) {
                clickNamed("yes", dialog);
            } else if (named("ok", dialog)) {
                clickNamed("ok", dialog);
            } else {
                key(SDLK_ESCAPE, KMOD_NONE, dialog);
            }
            pump(3);
        }
    };
    const auto saveAndClose = [&](MainWindow::OpenDocument* open, const std::string& title) {
        open->titleField->setText(title);
        key(SDLK_s, KMOD_LCTRL, open->window);
        settleDialogs();
        key(SDLK_w, KMOD_LCTRL, open->window);
        settleDialogs();
    };

    for (int step = 0; step < steps; ++step) {
        std::string what;
        // What the step could not find where a person would.
        std::string lost;
        // Most steps leave a message of their own in the status bar, or keep the one before; a change of
        // node leaves the rebuild's.
        const std::size_t action = below(20);
        const bool statusOfTheList = action <= 1;
        switch (action) {
        case 0:
        case 1: {
            // Half the node steps go to a folder, however many there are: most of them list nothing.
            std::vector<int> nodes[2];
            for (int i = 0; i < tree()->itemCount(); ++i) {
                const int id = tree()->itemId(i);
                if (id != 0 && id != NodeId(NavNode::FolderRoot)) {
                    nodes[window->folderOfNode(id).empty() ? 0 : 1].push_back(id);
                }
            }
            const std::vector<int>& among = nodes[nodes[1].empty() ? 0 : below(2)];
            const int node = among[below(among.size())];
            what = "node " + std::to_string(node);
            showNode(node);
            break;
        }
        case 2: {
            const std::string document = pickDocument(false);
            const std::string title = titles[below(titles.size())];
            what = "save " + document + " as \"" + title + "\"";
            if (!document.empty()) {
                window->openDocument(document);
                pump();
                if (!window->openDocuments().empty()) {
                    saveAndClose(window->openDocuments().back().get(), title);
                }
            }
            break;
        }
        case 3: {
            const bool answer = below(2) == 0;
            const std::string main = answer ? pickDocument(true) : std::string();
            what = answer ? "new answer to " + main : "new document";
            const std::size_t before = window->openDocuments().size();
            command(answer ? kCmdAnswer : kCmdNewWithoutForm);
            settleDialogs();
            if (window->openDocuments().size() > before) {
                saveAndClose(window->openDocuments().back().get(), titles[below(titles.size())]);
            }
            break;
        }
        case 4:
            what = "trash " + pickDocument(true);
            command(kCmdMoveToTrash);
            settleDialogs();
            break;
        case 5:
            showNode(NavNode::Trash);
            what = "restore " + pickDocument(true);
            command(kCmdRestore);
            settleDialogs();
            break;
        case 6: {
            const int kind = int(below(3));
            what = "read mark " + std::to_string(kind) + " " + pickDocument(true);
            command(kind == 0 ? kCmdMarkRead : kind == 1 ? kCmdMarkUnread : kCmdMarkAllRead);
            break;
        }
        case 7: {
            const std::vector<KbFolder> folders = window->database()->folders();
            const std::string document = pickDocument(false);
            const bool move = below(2) == 0;
            if (!folders.empty() && !document.empty()) {
                const KbFolder& folder = folders[below(folders.size())];
                what = std::string(move ? "move " : "file ") + document + " into " + folder.name;
                window->fileIntoFolder(document, folder.folder_uuid, move);
                pump();
            }
            break;
        }
        case 8: {
            const std::string name = "Ordner " + std::to_string(step);
            what = "new folder " + name;
            if (window->database()->folders().size() >= mostFolders) {
                what += ": enough folders";
                break;
            }
            command(kCmdNewFolder);
            if (window->awaitedDialog() == DialogKind::NewFolder) {
                answerInput(name);
            }
            break;
        }
        case 9: {
            const int column = int(below(std::size_t(list()->columnCount()) + 1)) - 1;
            const bool ascending = below(2) == 0;
            what = "sort by " + std::to_string(column) + (ascending ? " up" : " down");
            list()->sortBy(column, ascending);
            pump();
            break;
        }
        case 10: {
            const std::string text = words[below(words.size())];
            what = "search \"" + text + "\"";
            key(SDLK_f, KMOD_CTRL);
            auto* field = dynamic_cast<GuiTextCtrl*>(named("search"));
            if (!field) {
                lost = "Strg+F shows no search field; dialog " + std::to_string(int(window->awaitedDialog())) + ", " +
                       std::to_string(GuiEngine::windows.size()) + " windows, " +
                       std::to_string(window->openDocuments().size()) + " documents open";
                break;
            }
            field->setText(text);
            key(SDLK_RETURN);
            break;
        }
        case 11:
            what = "close the search";
            key(SDLK_f, KMOD_CTRL);
            key(SDLK_ESCAPE);
            break;
        case 12: {
            const SDL_Keycode keys[] = {SDLK_END, SDLK_HOME, SDLK_PAGEDOWN, SDLK_PAGEUP};
            const SDL_Keycode pressed = keys[below(4)];
            what = std::string("scroll ") + SDL_GetKeyName(pressed);
            mainWindow()->root->setFocus(list());
            key(pressed);
            break;
        }
        case 13: {
            if (window->openDocuments().size() < 2) {
                const std::string document = pickDocument(false);
                what = "change " + document + " unsaved";
                if (!document.empty()) {
                    openAndType(document, "+");
                }
            } else {
                MainWindow::OpenDocument* open = window->openDocuments().front().get();
                what = "close " + open->documentId + " unsaved";
                closeWithoutSaving(open);
            }
            break;
        }
        case 14: {
            if (!window->openDocuments().empty()) {
                MainWindow::OpenDocument* open = window->openDocuments().back().get();
                what = "save the open " + open->documentId;
                saveAndClose(open, open->titleField->text);
            }
            break;
        }
        case 16: {
            // A folder dragged in the navigation onto another folder or onto "Ordner"; a drop where it
            // may not go is refused.
            std::vector<int> folders;
            std::vector<int> targets;
            for (int i = 0; i < tree()->itemCount(); ++i) {
                // Wholly in sight: a row scrolled off above the navigation lies under the menu bar, where
                // the press would open a menu.
                const int row = tree()->rowOfItem(i);
                const int top = row * tree()->rowHeightPixels() - tree()->scrollOffsetY();
                const bool inView =
                    row >= 0 && top >= 0 && top + tree()->rowHeightPixels() < tree()->height - tree()->headerHeight();
                const bool folder = !window->folderOfNode(tree()->itemId(i)).empty();
                if (inView && folder) {
                    folders.push_back(i);
                }
                if (inView && (folder || tree()->itemId(i) == 100)) {
                    targets.push_back(i);
                }
            }
            const int from = folders.empty() ? -1 : folders[below(folders.size())];
            std::erase(targets, from);
            if (from >= 0 && !targets.empty()) {
                const int onto = targets[below(targets.size())];
                what = "move folder " + tree()->cellText(from, 0) + " onto " + tree()->cellText(onto, 0);
                const SDL_Point start = rowPoint(tree(), from);
                const SDL_Point end = rowPoint(tree(), onto);
                mouse(SDL_MOUSEMOTION, start);
                mouse(SDL_MOUSEBUTTONDOWN, start);
                mouse(SDL_MOUSEMOTION, {start.x + 12, start.y + 12});
                mouse(SDL_MOUSEMOTION, end);
                mouse(SDL_MOUSEBUTTONUP, end);
                settleDialogs();
            }
            break;
        }
        case 17: {
            // Another program writes the file through a connection of its own, to a document listed or
            // not; the window finds the change by its check for outside changes.
            std::string document = pickDocument(false);
            if (document.empty() || below(2) == 0) {
                document = gRebuildIds[elsewhere[below(elsewhere.size())]];
            }
            const int kind = int(below(4));
            std::string error;
            if (!other) {
                other = KnowledgeBase::open(window->database()->path(), window->currentIdentity(), error);
                ASSERT_NE(other, nullptr) << error;
            }
            if (other->changedElsewhere()) {
                ASSERT_TRUE(other->reloadState(error)) << error;
            }
            const std::size_t noticed = countLogged(kOutsideChangeLine);
            KbdDocument stored;
            KbDocumentInfo info;
            std::string revision;
            const bool known = !document.empty() && other->loadDocument(document, stored, info, error);
            what = "outside: nothing to change in \"" + document + "\" " + error;
            error.clear();
            bool written = false;
            if (kind == 2) {
                KbdDocument made;
                made.title = titles[below(titles.size())];
                made.setField("status", "text", {"offen"});
                what = "outside: new document \"" + made.title + "\"";
                written = other->createDocument(made, revision, error);
            } else if (known && info.deleted) {
                what = "outside: restore " + document;
                written = other->restoreFromTrash(document, error);
            } else if (kind == 0 && known) {
                stored.title = titles[below(titles.size())];
                what = "outside: rename " + document + " \"" + stored.title + "\"";
                written = other->saveDocument(info.revision_uuid, stored, revision, error);
            } else if (kind == 1 && known) {
                const std::vector<std::string>& value = statuses[below(statuses.size())];
                what = "outside: status of " + document + " " + std::to_string(value.size());
                stored.setField("status", "text", std::vector<json>(value.begin(), value.end()));
                written = other->saveDocument(info.revision_uuid, stored, revision, error);
            } else if (known) {
                what = "outside: trash " + document;
                written = other->moveToTrash(info.revision_uuid, error);
            }
            // Until the window's check, every quarter of a second, has found the change, however busy
            // the machine; a change it missed shows against the rebuild.
            if (written) {
                pumpUntil([&] { return countLogged(kOutsideChangeLine) > noticed; }, 10);
            } else {
                ASSERT_TRUE(error.empty()) << what << ": " << error;
            }
            break;
        }
        case 18: {
            // A form's field edited in the document's window and saved: the view's cells, categories and
            // counts follow the value.
            const std::string document = gRebuildIds[below(2) == 0 ? "Aufgabe 1" : "Aufgabe 2"];
            const std::vector<std::string>& value = statuses[below(statuses.size())];
            std::string typed;
            for (const std::string& each : value) {
                typed += (typed.empty() ? "" : "; ") + each;
            }
            what = "form value of " + document + " \"" + typed + "\"";
            window->openDocument(document);
            pump();
            if (window->openDocuments().empty()) {
                break;
            }
            MainWindow::OpenDocument* open = window->openDocuments().back().get();
            auto* field = dynamic_cast<GuiTextCtrl*>(named("form_status", open->window));
            if (field && !field->readOnly) {
                field->setText(typed);
                key(SDLK_s, KMOD_LCTRL, open->window);
                settleDialogs();
            }
            key(SDLK_w, KMOD_LCTRL, open->window);
            settleDialogs();
            break;
        }
        case 19: {
            // A view stored, changed or put in the trash through the window's store, then the rebuild
            // the design editor makes: the list of all documents stands over such a commit.
            std::string error;
            const std::size_t choice = storedViews.empty() ? 0 : below(3);
            KbdDocument view;
            view.title = "Sicht " + std::to_string(step);
            view.setField("$Design", "text", {"view"});
            const std::string& status = statuses[below(statuses.size() - 1)].front();
            view.setField("$Definition", "text",
                          {DesignDefinition(view.title, "\"select\": {\"field\": \"status\", \"eq\": \"" + status +
                                                            "\"}, \"columns\": [{\"field\": \"$Title\"}]")});
            if (choice == 0) {
                std::string id;
                what = "new view " + view.title;
                ASSERT_TRUE(window->database()->createDocument(view, id, error)) << error;
                storedViews.push_back(id);
            } else {
                const std::size_t at = below(storedViews.size());
                const std::vector<std::string> heads = window->database()->heads(storedViews[at]);
                ASSERT_FALSE(heads.empty()) << storedViews[at];
                std::string revision;
                what = (choice == 1 ? "view saved " : "view trashed ") + storedViews[at];
                ASSERT_TRUE(choice == 1 ? window->database()->saveDocument(heads.front(), view, revision, error)
                                        : window->database()->moveToTrash(heads.front(), error))
                    << error;
                if (choice == 2) {
                    storedViews.erase(storedViews.begin() + std::ptrdiff_t(at));
                }
            }
            window->refreshList();
            break;
        }
        default: {
            std::vector<int> parents;
            // Only document rows: a category row is expanded again by every rebuild, as the window has
            // always done.
            for (int index : list()->itemsWithChildren()) {
                if (list()->itemId(index) < 0x40000000) {
                    parents.push_back(index);
                }
            }
            if (!parents.empty()) {
                const int index = parents[below(parents.size())];
                what = std::string(list()->isExpanded(index) ? "collapse " : "expand ") +
                       std::to_string(list()->itemId(index));
                list()->setExpanded(index, !list()->isExpanded(index), true);
                pump();
            }
            break;
        }
        }
        pump();
        done.push_back(std::to_string(step) + ": " + what);
        const ::testing::AssertionResult same =
            lost.empty() ? equalsRebuild(statusOfTheList) : ::testing::AssertionFailure() << lost;
        if (!same) {
            std::string history;
            for (const std::string& line : done) {
                history += line + "\n";
            }
            FAIL() << "seed " << seed << ", step " << step << " (" << what << ")\n" << history << same.message();
        }
        if (progressEvery > 0 && (step + 1) % progressEvery == 0) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
            std::printf("Startwert %d, Schritt %d von %d: %zu Zeilen in der Liste, %lld s\n", seed, step + 1, steps,
                        window->listedEntries().size(), static_cast<long long>(seconds.count()));
            std::fflush(stdout);
        }
    }
}

} // namespace tovix::test

// The lists of the main window on one fixture base: the navigation tree with its counts, the documents
// list with markers, answers and the kept selection, user views with categories, the search row, read
// marks, filing and the column widths remembered in "cache.kbc".
#include "MainWindowFixture.h"

#include "core/Identity.h"
#include "core/Uuid.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/ListRules.h"
#include "model/Json.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace tovix::test {

using namespace zumbra;
namespace fs = std::filesystem;

namespace {

// Document ids of the fixture base by title.
std::map<std::string, std::string> gIds;
std::map<std::string, std::string> gFolders;

fs::path ListsFixtureFolder()
{
    return MainWindowTest::SuiteFolder("lists-fixture");
}

} // namespace

class ListsTest : public MainWindowTest
{
public:
    // The base is built once and copied for every test, which may change it.
    static void SetUpTestSuite()
    {
        Identity me;
        auto kb = CreateFixtureBase(ListsFixtureFolder(), "Liste.kb", "Liste", me);
        ASSERT_NE(kb, nullptr);
        std::string error;
        const FixtureDocuments add{*kb, gIds};
        add("Angebot Halle", [](KbdDocument& d) {
            d.tags = {{"Kunden", "Hallenbau"}};
            d.setField("status", "text", {"offen"});
            d.setField("prio", "number", {10});
        });
        add("Protokoll Montag", [](KbdDocument& d) {
            d.setField("status", "text", {"offen", "neu"});
            d.setField("prio", "number", {2});
        });
        add("", [](KbdDocument&) {});
        add("Antwort Protokoll", [](KbdDocument& d) {
            d.setField("$Ref", "text", {gIds["Protokoll Montag"]});
            d.setField("status", "text", {"neu"});
        });
        add("Über Öfen", [](KbdDocument&) {});
        add("Geheimakte", [&](KbdDocument& d) {
            d.setField("status", "text", {"GEHEIMWERT"});
            d.readers = {me.id};
        });
        add("Viele Werte", [](KbdDocument& d) {
            std::vector<json> values;
            for (int i = 0; i < 100; ++i) {
                values.push_back("w" + std::to_string(1000 + i));
            }
            d.setField("menge", "text", values);
        });
        for (int i = 0; i < 70; ++i) {
            const std::string previous = i == 0 ? std::string() : gIds["Kette " + std::to_string(100 + i - 1)];
            add("Kette " + std::to_string(100 + i), [&](KbdDocument& d) {
                d.setField("kette", "text", {"ja"});
                if (!previous.empty()) {
                    d.setField("$Ref", "text", {previous});
                }
            });
        }
        auto view = [&](const std::string& name, const std::string& rest) {
            add(name, [&](KbdDocument& d) {
                d.setField("$Design", "text", {"view"});
                d.setField("$Definition", "text", {DesignDefinition(name, rest)});
            });
        };
        view("Status", "\"select\": {\"field\": \"kette\", \"missing\": true}, \"categorize\": [\"status\"], "
                       "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}, "
                       "{\"field\": \"prio\", \"title\": \"Prio\", \"width\": 60, \"sort\": \"descending\"}]");
        view("Mengen", "\"select\": {\"field\": \"menge\", \"exists\": true}, \"categorize\": [\"menge\"], "
                       "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}]");
        view("Berichte\\Ketten", "\"select\": {\"field\": \"kette\", \"exists\": true}, \"responses\": true, "
                                 "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}]");
        KbDocumentInfo info;
        KbdDocument loaded;
        ASSERT_TRUE(kb->loadDocument(gIds["Über Öfen"], loaded, info, error)) << error;
        ASSERT_TRUE(kb->moveToTrash(info.revision_uuid, error)) << error;
        std::string folderId;
        ASSERT_TRUE(kb->createFolder("Projekte", "", folderId, error)) << error;
        gFolders["Projekte"] = folderId;
        ASSERT_TRUE(kb->createFolder("Alt", folderId, gFolders["Alt"], error)) << error;
        ASSERT_TRUE(kb->addToFolder(folderId, gIds["Angebot Halle"], error)) << error;
    }

protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(gIds.empty());
        for (const char* file : {"default.id", "Liste.kb"}) {
            fs::copy_file(ListsFixtureFolder() / file, fs::path(folder(file)), fs::copy_options::overwrite_existing);
        }
        openLastDatabase("Liste.kb");
    }

    GuiTreeListCtrl* tree() const { return static_cast<GuiTreeListCtrl*>(named("navigation")); }
    GuiTreeListCtrl* list() const { return static_cast<GuiTreeListCtrl*>(named("documents")); }
    // Each navigation row's text with the pieces of its counts.
    std::vector<std::string> navigationRows() const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < tree()->itemCount(); ++i) {
            std::string row = tree()->item(i)->texts[0];
            for (const GuiTreeListCtrl::Piece& piece : tree()->cellPieces(i, 0)) {
                row += "|" + piece.text;
            }
            rows.push_back(row);
        }
        return rows;
    }

    int indexOfId(GuiTreeListCtrl* control, int id) const
    {
        for (int i = 0; i < control->itemCount(); ++i) {
            if (control->item(i)->id == id) {
                return i;
            }
        }
        return -1;
    }
    int indexOfText(GuiTreeListCtrl* control, const std::string& text) const
    {
        for (int i = 0; i < control->itemCount(); ++i) {
            if (control->item(i)->texts[0] == text) {
                return i;
            }
        }
        return -1;
    }
    std::vector<std::string> titles() const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->itemCount(); ++i) {
            texts.push_back(list()->item(i)->texts[0]);
        }
        return texts;
    }
    int rowsOf(const std::string& title) const
    {
        int count = 0;
        for (const std::string& text : titles()) {
            count += text == title ? 1 : 0;
        }
        return count;
    }
    void search(const std::string& text)
    {
        key(SDLK_f, KMOD_CTRL);
        static_cast<GuiTextCtrl*>(named("search"))->setText(text);
        key(SDLK_RETURN);
    }
    std::string status() const { return static_cast<GuiStatusBar*>(named("statusbar"))->text(0); }
    std::string loggedWith(const std::string& start) const
    {
        std::string found;
        for (const std::string& line : logLines) {
            found = line.rfind(start, 0) == 0 ? line : found;
        }
        return found;
    }

    // Presses on the row of `from`, drags it over the row of `over` and gives back the tree's drop
    // row there; the button stays down until drop().
    int dragOver(GuiTreeListCtrl* from, int fromIndex, int overIndex)
    {
        const SDL_Point start = rowPoint(from, fromIndex);
        mouse(SDL_MOUSEMOTION, start);
        mouse(SDL_MOUSEBUTTONDOWN, start);
        mouse(SDL_MOUSEMOTION, {start.x + 12, start.y + 12});
        EXPECT_TRUE(mainWindow()->root->dragging);
        mouse(SDL_MOUSEMOTION, rowPoint(tree(), overIndex));
        return tree()->dropRow();
    }
    void drop(int overIndex, SDL_Keymod modifiers = KMOD_NONE)
    {
        SDL_SetModState(modifiers);
        mouse(SDL_MOUSEBUTTONUP, rowPoint(tree(), overIndex));
        SDL_SetModState(KMOD_NONE);
        EXPECT_FALSE(mainWindow()->root->dragging);
        EXPECT_EQ(tree()->dropRow(), -1);
    }
    std::string addDocument(const std::string& title, const std::function<void(KbdDocument&)>& fill,
                            const std::string& createdAt = std::string())
    {
        KbdDocument document;
        document.title = title;
        fill(document);
        std::string id = createdAt.empty() ? std::string() : Uuid::random().toString();
        std::string error;
        const bool made = createdAt.empty() ? window->database()->createDocument(document, id, error)
                                            : window->database()->createDocumentWithId(id, document, createdAt, error);
        EXPECT_TRUE(made) << title << ": " << error;
        return id;
    }
};

TEST_F(ListsTest, NavigationShowsListsViewsAndFoldersWithCounts)
{
    GuiTreeListCtrl* nav = tree();
    std::vector<std::string> labels;
    for (int i = 0; i < nav->itemCount(); ++i) {
        labels.push_back(nav->item(i)->texts[0]);
    }
    for (const char* label :
         {"Ansichten", "Alle Dokumente", "Nach Tag", "Nach Datum", "Favoriten", "Unverknüpfte Dokumente", "Ohne Ordner",
          "Papierkorb", "Konflikte", "Design", "Mengen", "Status", "Berichte", "Ketten", "Ordner", "Projekte", "Alt"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    }
    // Nothing has duplicate values, so that node stays away.
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "Doppelte Werte"), labels.end());
    EXPECT_EQ(nav->item(indexOfText(nav, "Berichte"))->id, 6000);
    EXPECT_EQ(nav->item(indexOfText(nav, "Ketten"))->parent, indexOfText(nav, "Berichte"));
    EXPECT_EQ(nav->item(indexOfText(nav, "Projekte"))->id, 1000);
    EXPECT_EQ(nav->item(indexOfText(nav, "Alt"))->parent, indexOfText(nav, "Projekte"));

    // 76 live documents; the answer and its main document are not filed, the offer is.
    const std::string counts = loggedWith("Anzahl: ");
    EXPECT_NE(counts.find("Alle Dokumente 76"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Papierkorb 1"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Ohne Ordner 75"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Design 3"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Projekte 1, Projekte/Alt 0"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Berichte\\Ketten 70"), std::string::npos) << counts;

    // A count row is drawn in pieces: name, total, closing parenthesis.
    const auto& pieces = nav->cellPieces(indexOfId(nav, 6), 0);
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().text, "Papierkorb (");
    EXPECT_EQ(pieces.back().text, ")");

    // However narrow the column, a count is shown whole or cut with "…", never as a shorter number.
    const int unlinked = indexOfId(nav, 5);
    const std::string whole = nav->cellText(unlinked, 0);
    const int given = nav->column(0)->width;
    EXPECT_EQ(nav->shownCellText(unlinked, 0), whole);
    const std::string ellipsis = "\xE2\x80\xA6";
    int cuts = 0;
    for (int width = 60; width < given; width += 3) {
        nav->setColumnWidth(0, width);
        const std::string shown = nav->shownCellText(unlinked, 0);
        if (shown == whole) {
            continue;
        }
        ++cuts;
        ASSERT_GE(shown.size(), ellipsis.size()) << width;
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << width << ": " << shown;
        EXPECT_EQ(whole.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << width << ": " << shown;
    }
    EXPECT_GT(cuts, 10);
    nav->setColumnWidth(0, given);
}

TEST_F(ListsTest, AllDocumentsShowsMarkersUntitledAndNestedAnswers)
{
    ASSERT_EQ(window->currentNode(), NodeId(NavNode::AllDocuments));
    GuiTreeListCtrl* rows = list();
    EXPECT_EQ(rows->itemCount(), 76);
    EXPECT_EQ(rowsOf("(ohne Titel)"), 1);
    EXPECT_EQ(rowsOf("Geheimakte  [verschlüsselt]"), 1);
    const int main = indexOfText(rows, "Protokoll Montag");
    const int answer = indexOfText(rows, "Antwort Protokoll");
    ASSERT_GE(answer, 0);
    EXPECT_EQ(rows->item(answer)->parent, main);
    // The plain list nests a chain of answers as deep as it goes.
    EXPECT_EQ(rows->item(indexOfText(rows, "Kette 169"))->depth, 69);
    EXPECT_EQ(rows->cellText(indexOfText(rows, "Angebot Halle"), 1), "Kunden/Hallenbau");
    EXPECT_TRUE(logged("Spalten: wie üblich: Titel 250, Tags 120, Autor 100, Geändert 160, Größe 80"));

    // A flat list does not nest, and the trash lists the trashed document.
    showNode(NavNode::ByTag);
    EXPECT_EQ(list()->item(indexOfText(list(), "Antwort Protokoll"))->parent, -1);
    showNode(NavNode::Trash);
    EXPECT_EQ(titles(), std::vector<std::string>{"Über Öfen"});
    showNode(NavNode::Design);
    EXPECT_EQ(list()->columnCount(), 4);
    EXPECT_EQ(list()->cellText(0, 1), "Ansicht");
    EXPECT_TRUE(logged("Design: Berichte\\Ketten [Ansicht] | Mengen [Ansicht] | Status [Ansicht]"));
}

TEST_F(ListsTest, ReadMarksMakeRowsBoldAndCountsFollow)
{
    window->markAllRead();
    EXPECT_FALSE(loggedWith("Alle als gelesen markiert: ").empty());
    EXPECT_NE(loggedWith("Anzahl: ").find("Alle Dokumente 76, "), std::string::npos);
    const int row = indexOfText(list(), "Angebot Halle");
    EXPECT_TRUE(list()->cellPieces(row, 0).empty());

    list()->select(row, false);
    window->markSelectedRead(false);
    EXPECT_TRUE(logged("Ungelesen: Angebot Halle"));
    const int again = indexOfText(list(), "Angebot Halle");
    ASSERT_EQ(list()->cellPieces(again, 0).size(), 1u);
    EXPECT_TRUE(list()->cellPieces(again, 0)[0].bold);
    // The selection stays on the document, and the counts show one unread.
    EXPECT_EQ(list()->currentIndex(), again);
    const std::string counts = loggedWith("Anzahl: ");
    EXPECT_NE(counts.find("Alle Dokumente 1/76"), std::string::npos) << counts;
    EXPECT_NE(counts.find("Projekte 1/1"), std::string::npos) << counts;
}

TEST_F(ListsTest, SelectionMovesToTheNeighbourWhenItsDocumentLeaves)
{
    showNode(NavNode::ByTag);
    const int row = indexOfText(list(), "Geheimakte  [verschlüsselt]");
    const std::string next = list()->cellText(row + 1, 0);
    list()->select(row, false);
    std::string error;
    KbDocumentInfo info;
    KbdDocument document;
    ASSERT_TRUE(window->database()->loadDocument(gIds["Geheimakte"], document, info, error)) << error;
    ASSERT_TRUE(window->database()->moveToTrash(info.revision_uuid, error)) << error;
    window->refreshList();
    ASSERT_GE(list()->currentIndex(), 0);
    EXPECT_EQ(list()->cellText(list()->currentIndex(), 0), next);
    // Another node keeps only documents present in both lists and never picks a neighbour.
    showNode(NavNode::Favourites);
    EXPECT_EQ(list()->currentIndex(), -1);
}

TEST_F(ListsTest, UserViewGroupsByCategoryWithoutLast)
{
    showNode(kFirstViewNode + 2); // views by lower-cased name: berichte\ketten, mengen, status
    GuiTreeListCtrl* rows = list();
    EXPECT_EQ(rows->columnCount(), 2);
    std::vector<std::string> categories;
    for (int i = 0; i < rows->itemCount(); ++i) {
        if (rows->item(i)->id >= 0x40000000) {
            categories.push_back(rows->cellText(i, 0));
            EXPECT_TRUE(rows->cellPieces(i, 0).at(0).bold);
        }
    }
    // The store keeps no field values of an encrypted document, so it stands under "(ohne)".
    EXPECT_EQ(categories, (std::vector<std::string>{"neu", "offen", "(ohne)"}));
    // The document with two values is listed under both, as one document.
    EXPECT_EQ(rowsOf("Protokoll Montag"), 2);
    EXPECT_EQ(window->listedEntries().size(), 6u);
    // Descending by number inside a category: 10 before 2.
    const int offen = indexOfText(rows, "offen");
    ASSERT_EQ(rows->item(offen)->children.size(), 2u);
    EXPECT_EQ(rows->cellText(rows->item(offen)->children[0], 0), "Angebot Halle");
    EXPECT_EQ(loggedWith("Ansicht Status: "),
              "Ansicht Status: [neu] Protokoll Montag | Antwort Protokoll | [offen] "
              "Angebot Halle | Protokoll Montag | [(ohne)]  | Geheimakte | Viele Werte");
    // An encrypted document's values never reach the log.
    for (const std::string& each : logLines) {
        EXPECT_EQ(each.find("GEHEIMWERT"), std::string::npos) << each;
    }
}

TEST_F(ListsTest, ManyCategoryValuesAreCappedAndDeepAnswersStayAtTheLimit)
{
    showNode(kFirstViewNode + 1);
    EXPECT_EQ(rowsOf("Viele Werte"), 64);
    showNode(kFirstViewNode);
    GuiTreeListCtrl* rows = list();
    EXPECT_EQ(rows->itemCount(), 70);
    int deepest = 0;
    for (int i = 0; i < rows->itemCount(); ++i) {
        deepest = std::max(deepest, rows->item(i)->depth);
    }
    EXPECT_EQ(deepest, 65);
    EXPECT_EQ(rows->item(indexOfText(rows, "Kette 169"))->depth, 65);
}

TEST_F(ListsTest, SearchFindsWordBeginningsAndTrashedTitles)
{
    search("proto");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Antwort Protokoll", "Protokoll Montag"}));
    EXPECT_FALSE(loggedWith("Suche: ").empty());
    // Inside a word finds nothing; a quote or an operator is only text.
    for (const char* text : {"ontag", "\"", "proto OR kette*", "NEAR(a b)"}) {
        search(text);
        EXPECT_TRUE(titles().empty()) << text;
    }
    showNode(NavNode::Trash);
    EXPECT_TRUE(logged("Suche zurückgesetzt: andere Ansicht"));
    EXPECT_EQ(window->searchText(), "");
    for (const char* text : {"über öfen", "ÖFEN", "Üb"}) {
        search(text);
        EXPECT_EQ(titles(), std::vector<std::string>{"Über Öfen"}) << text;
    }
    key(SDLK_ESCAPE);
    EXPECT_TRUE(logged("Suche geschlossen"));
    EXPECT_EQ(window->searchText(), "");
}

TEST_F(ListsTest, SearchShowsItsHitsAndTextInTheStatusBar)
{
    // "Alle Dokumente" asks the index alone, the trash goes through the title match: both report alike,
    // with the text as it was typed, and the count is what stays after the rebuild.
    struct Case
    {
        NavNode node;
        const char* text;
        int hits;
    };
    for (const Case& c : {Case{NavNode::AllDocuments, "Proto", 2}, Case{NavNode::AllDocuments, "ontag", 0},
                          Case{NavNode::Trash, "über ÖFEN", 1}, Case{NavNode::Trash, "proto", 0}}) {
        SCOPED_TRACE(c.text);
        showNode(c.node);
        search(c.text);
        EXPECT_EQ(status(), std::to_string(c.hits) + " Treffer für „" + c.text + "“");
        EXPECT_TRUE(logged("Suche \"" + std::string(c.text) + "\": " + std::to_string(c.hits) + " Treffer"));
        EXPECT_FALSE(loggedWith("Suche: ").empty());
    }
    // Ending the search by an empty text gives the status bar back.
    search("");
    EXPECT_EQ(status(), "");
}

TEST_F(ListsTest, DownInTheSearchFieldGoesToTheHits)
{
    search("proto");
    ASSERT_EQ(titles(), (std::vector<std::string>{"Antwort Protokoll", "Protokoll Montag"}));
    ASSERT_LT(list()->currentIndex(), 0);
    key(SDLK_DOWN);
    EXPECT_EQ(mainWindow()->root->focus, list());
    EXPECT_EQ(list()->currentIndex(), 0);
    EXPECT_EQ(window->previewDocument(), gIds["Antwort Protokoll"]);

    // A current row stays where it is; only the focus moves.
    list()->select(1, false);
    key(SDLK_f, KMOD_CTRL);
    ASSERT_EQ(mainWindow()->root->focus, named("search"));
    key(SDLK_DOWN);
    EXPECT_EQ(mainWindow()->root->focus, list());
    EXPECT_EQ(list()->currentIndex(), 1);
    EXPECT_EQ(window->previewDocument(), gIds["Protokoll Montag"]);

    // Without hits the focus stays in the field.
    search("ontag");
    ASSERT_TRUE(titles().empty());
    key(SDLK_DOWN);
    EXPECT_EQ(mainWindow()->root->focus, named("search"));
}

// A save that only changes what a document holds renews the counts of the views it moves into or out
// of, and the tree shows what a rebuild shows: counts, their pieces and the log line.
TEST_F(ListsTest, ASaveRenewsTheViewCountsItChanges)
{
    KbdDocument view;
    view.title = "Mit Halle";
    view.setField("$Design", "text", {"view"});
    view.setField("$Definition", "text",
                  {DesignDefinition("Mit Halle", "\"select\": {\"field\": \"$Title\", \"contains\": \"Halle\"}, "
                                                 "\"columns\": [{\"field\": \"$Title\"}]")});
    std::string id;
    std::string error;
    ASSERT_TRUE(window->database()->createDocument(view, id, error)) << error;
    window->refreshList();
    window->openDocument(gIds["Angebot Halle"]);
    pump();
    ASSERT_EQ(window->openDocuments().size(), 1u);
    MainWindow::OpenDocument* document = window->openDocuments().back().get();
    struct Case
    {
        const char* title;
        const char* counted;
    };
    for (const Case& c : {Case{"Angebot Hallo", "Mit Halle 0"}, Case{"Angebot Halle Nord", "Mit Halle 1"},
                          Case{"Angebot Halle Süd", "Mit Halle 1"}}) {
        const std::string title = c.title;
        SCOPED_TRACE(title);
        const int rebuilds = window->navigationRebuildCount();
        document->titleField->setText(title);
        pump();
        key(SDLK_s, KMOD_LCTRL, document->window);
        pump();
        ASSERT_FALSE(document->modified);
        EXPECT_EQ(window->navigationRebuildCount() - rebuilds, 1);
        const std::vector<std::string> renewed = navigationRows();
        const std::string renewedCounts = loggedWith("Anzahl: ");
        EXPECT_NE(renewedCounts.find(c.counted), std::string::npos) << renewedCounts;
        window->refreshList();
        EXPECT_EQ(navigationRows(), renewed);
        EXPECT_EQ(loggedWith("Anzahl: "), renewedCounts);
    }
}

// A save moves the writer's read mark: a document shown unread (another program changed it while its
// window was open) is read after the save, and every list it is in loses an unread row. The counts are
// renewed without a rebuild of the tree and equal what a rebuild counts, for a document in a folder and
// one in none.
TEST_F(ListsTest, ASaveThatReadsTheDocumentRenewsTheUnreadCounts)
{
    for (const char* title : {"Angebot Halle", "Viele Werte"}) {
        SCOPED_TRACE(title);
        window->openDocument(gIds[title]);
        pump();
        ASSERT_FALSE(window->openDocuments().empty());
        MainWindow::OpenDocument* document = window->openDocuments().back().get();
        std::string error;
        ASSERT_TRUE(window->database()->setRead({gIds[title]}, false, error)) << error;
        window->refreshList();
        const std::string unreadCounts = loggedWith("Anzahl: ");
        const int renewals = window->countRenewalCount();
        document->titleField->setText(std::string(title) + " neu");
        pump();
        key(SDLK_s, KMOD_LCTRL, document->window);
        pump();
        ASSERT_FALSE(document->modified);
        EXPECT_EQ(window->countRenewalCount() - renewals, 1) << "the tree was rebuilt";
        const std::vector<std::string> renewed = navigationRows();
        const std::string renewedCounts = loggedWith("Anzahl: ");
        EXPECT_NE(renewedCounts, unreadCounts) << "the save left the document unread";
        window->refreshList();
        EXPECT_EQ(navigationRows(), renewed);
        EXPECT_EQ(loggedWith("Anzahl: "), renewedCounts);
        window->closeDocument(*document, false);
        pump();
    }
}

TEST_F(ListsTest, FilingAndTakingOutOfFolders)
{
    // The open window's status line names the document's folders as they are after each step.
    window->openDocument(gIds["Protokoll Montag"]);
    pump();
    ASSERT_EQ(window->openDocuments().size(), 1u);
    AppWindow* documentWindow = window->openDocuments().back()->window;
    auto folders = [&] {
        std::string line;
        named("doc_info", documentWindow)->getValueText(line);
        const std::string marker = " · Ordner: ";
        const std::size_t at = line.find(marker);
        return at == std::string::npos ? std::string() : line.substr(at + marker.size());
    };
    EXPECT_EQ(folders(), "");

    window->fileIntoFolder(gIds["Protokoll Montag"], gFolders["Alt"], true);
    EXPECT_TRUE(logged("Abgelegt in Ordner Projekte/Alt: Protokoll Montag"));
    EXPECT_EQ(status(), "\"Protokoll Montag\" abgelegt in \"Projekte/Alt\"");
    EXPECT_EQ(folders(), "Projekte/Alt");
    window->showFolder(gFolders["Alt"]);
    // The answer follows its main document into the folder, and out of "Ohne Ordner" with it: the
    // count, made without the list, says so too.
    EXPECT_EQ(titles(), (std::vector<std::string>{"Protokoll Montag", "Antwort Protokoll"}));
    EXPECT_EQ(list()->item(1)->parent, 0);
    EXPECT_NE(loggedWith("Anzahl: ").find("Ohne Ordner 73,"), std::string::npos) << loggedWith("Anzahl: ");
    // The folder counts the answer with its main document, as its list shows them: the total after the
    // unread ones.
    const std::string counts = loggedWith("Anzahl: ");
    const std::size_t alt = counts.find("Projekte/Alt ");
    ASSERT_NE(alt, std::string::npos) << counts;
    const std::string altCounts = counts.substr(alt, counts.find(',', alt) - alt);
    EXPECT_EQ(altCounts.substr(altCounts.find_last_of(" /") + 1), "2") << counts;
    showNode(NavNode::InNoFolder);
    EXPECT_EQ(list()->itemCount(), 73);
    EXPECT_EQ(indexOfText(list(), "Antwort Protokoll"), -1);
    window->showFolder(gFolders["Alt"]);

    window->fileIntoFolder(gIds["Protokoll Montag"], gFolders["Projekte"], true);
    EXPECT_TRUE(logged("Verschoben in Ordner Projekte: Protokoll Montag"));
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(folders(), "Projekte");

    window->fileIntoFolder(gIds["Status"], gFolders["Projekte"], false);
    EXPECT_EQ(status(), "Masken und Ansichten kommen nicht in Ordner");

    window->showFolder(gFolders["Projekte"]);
    list()->selectAll(false);
    window->takeOutOfFolder();
    EXPECT_EQ(status(), "3 Dokumente aus \"Projekte\" genommen");
    EXPECT_TRUE(titles().empty());
    EXPECT_EQ(folders(), "");
}

TEST_F(ListsTest, ColumnWidthsAreRememberedPerSet)
{
    list()->setColumnWidth(1, 300);
    window->rememberColumnWidths();
    EXPECT_TRUE(logged("Spaltenbreiten gemerkt: 250, 300, 100, 160, 80"));
    showNode(NavNode::Design);
    showNode(NavNode::AllDocuments);
    EXPECT_TRUE(logged("Spalten: wie üblich: Titel 250, Tags 300, Autor 100, Geändert 160, Größe 80 (gemerkt)"));
    std::ifstream file(folder("cache.kbc"));
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("{\n \"databases\"", 0), 0u) << text;
    window->resetColumnWidths();
    EXPECT_EQ(list()->column(1)->width, 120);
}

TEST_F(ListsTest, DuplicateValuesAreListedMarkedAndCounted)
{
    const std::string form = DesignDefinition("Rechnung", "\"fields\": [{\"name\": \"Nummer\", \"type\": \"text\", "
                                                          "\"rules\": [{\"unique\": {}}]}]");
    addDocument("Rechnung", [&](KbdDocument& d) {
        d.setField("$Design", "text", {"form"});
        d.setField("$Definition", "text", {form});
    });
    auto invoice = [&](const std::string& title, const std::string& number, const std::string& createdAt) {
        return addDocument(
            title,
            [&](KbdDocument& d) {
                d.setField("$Form", "text", {"rechnung"});
                d.setField("Nummer", "text", {number});
            },
            createdAt);
    };
    // The later one breaks the rule; the earlier keeps its value, whatever their titles say.
    const std::string first = invoice("R2", "7", "2025-01-01T10:00:00.000Z");
    const std::string later = invoice("R1", "7", "2025-01-02T10:00:00.000Z");
    invoice("R3", "8", "2025-01-03T10:00:00.000Z");
    window->refreshList();
    EXPECT_TRUE(logged("Doppelte Werte: 1"));
    // The notice outlives the rebuild's own document count.
    EXPECT_EQ(status(), "1 Dokument mit doppelten Werten – Ansicht \"Doppelte Werte\"");

    // Conflicted, duplicated and open with unsaved changes: the markers in their order.
    std::string error;
    KbDocumentInfo info;
    KbdDocument stored;
    ASSERT_TRUE(window->database()->loadDocument(later, stored, info, error)) << error;
    std::string revision;
    for (const char* title : {"R1 hier", "R1 dort"}) {
        stored.title = title;
        ASSERT_TRUE(window->database()->saveDocument(info.revision_uuid, stored, revision, error)) << error;
    }
    window->refreshList();
    int rowId = 0;
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        rowId = entry.info.document_uuid == later ? entry.id : rowId;
    }
    auto open = std::make_unique<MainWindow::OpenDocument>();
    open->windowNumber = rowId;
    open->documentId = later;
    open->modified = true;
    window->openDocumentWindow(std::move(open));
    showNode(NavNode::DuplicateValues);
    ASSERT_EQ(titles().size(), 1u);
    EXPECT_EQ(titles()[0].substr(titles()[0].find("  [")), "  [Konflikt]  [doppelt] *");

    // A third holder of the value makes two; fewer again is logged but not announced.
    const std::string fourth = invoice("R4", "7", "2025-01-04T10:00:00.000Z");
    window->refreshList();
    EXPECT_TRUE(logged("Doppelte Werte: 2"));
    EXPECT_EQ(status(), "2 Dokumente mit doppelten Werten – Ansicht \"Doppelte Werte\"");
    EXPECT_EQ(titles().size(), 2u);
    window->closeDocument(*window->openDocuments().front(), false);
    showNode(NavNode::AllDocuments);
    // The conflicted document is left alone with its value.
    for (const std::string& id : {first, fourth}) {
        ASSERT_TRUE(window->database()->loadDocument(id, stored, info, error)) << error;
        ASSERT_TRUE(window->database()->moveToTrash(info.revision_uuid, error)) << error;
    }
    window->refreshList();
    EXPECT_TRUE(logged("Doppelte Werte: 0"));
    EXPECT_EQ(status().find("doppelten"), std::string::npos);
    EXPECT_EQ(indexOfId(tree(), 10), -1);
}

TEST_F(ListsTest, DocumentsDroppedOnAFolderRowAreFiled)
{
    const int alt = indexOfText(tree(), "Alt");
    // Nothing is shown in a folder, so a move files.
    EXPECT_EQ(dragOver(list(), indexOfText(list(), "Angebot Halle"), alt), alt);
    drop(alt);
    EXPECT_TRUE(logged("Abgelegt in Ordner Projekte/Alt: Angebot Halle"));
    EXPECT_EQ(status(), "\"Angebot Halle\" abgelegt in \"Projekte/Alt\"");

    // Selected rows go together; with Ctrl they stay where they were as well.
    window->showFolder(gFolders["Projekte"]);
    ASSERT_EQ(titles(), std::vector<std::string>{"Angebot Halle"});
    window->fileIntoFolder(gIds["Viele Werte"], gFolders["Projekte"], false);
    list()->selectAll(false);
    dragOver(list(), indexOfText(list(), "Viele Werte"), alt);
    drop(alt, KMOD_LCTRL);
    EXPECT_EQ(status(), "2 Dokumente abgelegt in \"Projekte/Alt\"");
    EXPECT_EQ(titles().size(), 2u);
    // Without Ctrl an unselected row moves alone.
    list()->select(indexOfText(list(), "Viele Werte"), false);
    dragOver(list(), indexOfText(list(), "Angebot Halle"), alt);
    drop(alt);
    EXPECT_TRUE(logged("Verschoben in Ordner Projekte/Alt: Angebot Halle"));
    EXPECT_EQ(titles(), std::vector<std::string>{"Viele Werte"});

    // Not on a folder: nothing is filed.
    const std::size_t lines = logLines.size();
    const int all = indexOfId(tree(), 1);
    EXPECT_EQ(dragOver(list(), 0, all), -1);
    drop(all);
    EXPECT_EQ(status(), "Dokumente auf einen Ordner ziehen, um sie dort abzulegen");
    // A selected row in the trash is not filed.
    showNode(NavNode::Trash);
    list()->selectAll(false);
    dragOver(list(), 0, alt);
    drop(alt);
    for (std::size_t i = lines; i < logLines.size(); ++i) {
        EXPECT_EQ(logLines[i].find("in Ordner"), std::string::npos) << logLines[i];
    }
}

TEST_F(ListsTest, FoldersAreDroppedOnlyWhereTheyMayGo)
{
    const int projects = indexOfText(tree(), "Projekte");
    const int alt = indexOfText(tree(), "Alt");
    const int folders = indexOfId(tree(), 100);
    // Not into itself, its subfolder or the parent it has.
    EXPECT_EQ(dragOver(tree(), projects, alt), -1);
    mouse(SDL_MOUSEMOTION, rowPoint(tree(), folders));
    EXPECT_EQ(tree()->dropRow(), -1);
    drop(folders);
    EXPECT_EQ(status(), "Ordner auf einen anderen Ordner oder auf \"Ordner\" ziehen");
    EXPECT_EQ(dragOver(tree(), alt, projects), -1);
    mouse(SDL_MOUSEMOTION, rowPoint(tree(), alt));
    EXPECT_EQ(tree()->dropRow(), -1);
    mouse(SDL_MOUSEMOTION, rowPoint(tree(), folders));
    EXPECT_EQ(tree()->dropRow(), folders);
    drop(indexOfId(tree(), 1));
    EXPECT_EQ(status(), "Ordner auf einen anderen Ordner oder auf \"Ordner\" ziehen");
}

TEST_F(ListsTest, ViewNamesThatAreLevelsAndEmptyLevels)
{
    for (const char* name : {"berichte", "Neu\\\\Leer"}) {
        addDocument(name, [&](KbdDocument& d) {
            d.setField("$Design", "text", {"view"});
            d.setField("$Definition", "text",
                       {DesignDefinition(name, "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\"}]")});
        });
    }
    window->refreshList();
    EXPECT_TRUE(logged("Ebene mit Ansicht: Berichte"));
    GuiTreeListCtrl* nav = tree();
    const int reports = indexOfText(nav, "berichte");
    ASSERT_GE(reports, 0);
    EXPECT_GE(nav->item(reports)->id, kFirstViewNode);
    EXPECT_EQ(nav->item(indexOfText(nav, "Ketten"))->parent, reports);
    EXPECT_EQ(indexOfText(nav, "Berichte"), -1);
    const int empty = nav->item(indexOfText(nav, "Leer"))->parent;
    EXPECT_EQ(nav->item(empty)->texts[0], "");
    EXPECT_EQ(nav->item(nav->item(empty)->parent)->texts[0], "Neu");
}

TEST_F(ListsTest, CollapsedRowsStayCollapsedAcrossRebuilds)
{
    const int main = indexOfText(list(), "Protokoll Montag");
    list()->setExpanded(main, false, true);
    tree()->setExpanded(indexOfText(tree(), "Projekte"), false, false);
    showNode(NavNode::ByTag);
    showNode(NavNode::AllDocuments);
    window->refreshList();
    EXPECT_FALSE(list()->isExpanded(indexOfText(list(), "Protokoll Montag")));
    EXPECT_TRUE(list()->isExpanded(indexOfText(list(), "Kette 100")));
    EXPECT_FALSE(tree()->isExpanded(indexOfText(tree(), "Projekte")));
    EXPECT_TRUE(tree()->isExpanded(indexOfText(tree(), "Ansichten")));
}

TEST_F(ListsTest, SortingAViewKeepsItsCategoryRowsInPlace)
{
    showNode(kFirstViewNode + 2);
    auto categoriesAndOpen = [&]() {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->visibleRowCount(); ++i) {
            const int index = list()->itemAtRow(i);
            const bool category = list()->item(index)->id >= 0x40000000;
            if (category || list()->item(list()->item(index)->parent)->texts[0] == "offen") {
                texts.push_back(list()->cellText(index, 0));
            }
        }
        return texts;
    };
    list()->sortBy(0, false);
    EXPECT_EQ(categoriesAndOpen(),
              (std::vector<std::string>{"neu", "offen", "Protokoll Montag", "Angebot Halle", "(ohne)"}));
    // Numbers by value: 2 before 10.
    list()->sortBy(1, true);
    EXPECT_EQ(categoriesAndOpen(),
              (std::vector<std::string>{"neu", "offen", "Protokoll Montag", "Angebot Halle", "(ohne)"}));
    list()->sortBy(1, false);
    EXPECT_EQ(categoriesAndOpen(),
              (std::vector<std::string>{"neu", "offen", "Angebot Halle", "Protokoll Montag", "(ohne)"}));
}

// Choosing another node rebuilds the list alone, since every change to the base ended with a rebuild
// of the tree; each node shows the rows and the status a full rebuild shows. Leaving the design node,
// which the tree keeps only while it lists something or is current, rebuilds the tree too.
TEST_F(ListsTest, AnotherNodeRebuildsTheListAlone)
{
    GuiTreeListCtrl* nav = tree();
    std::vector<int> nodes;
    for (int i = 0; i < nav->itemCount(); ++i) {
        nodes.push_back(nav->item(i)->id);
    }
    const auto shown = [&] {
        std::vector<std::string> rows{status()};
        for (int row = 0; row < list()->visibleRowCount(); ++row) {
            const int index = list()->itemAtRow(row);
            std::string text;
            for (int column = 0; column < list()->columnCount(); ++column) {
                text += list()->cellText(index, column) + " | ";
            }
            rows.push_back(text);
        }
        return rows;
    };
    int left = window->currentNode();
    for (int node : nodes) {
        SCOPED_TRACE(node);
        const int navigationRebuilds = window->navigationRebuildCount();
        const int listRebuilds = window->listRebuildCount();
        showNode(node);
        ASSERT_EQ(window->currentNode(), node);
        EXPECT_EQ(window->navigationRebuildCount() - navigationRebuilds, left == NodeId(NavNode::Design) ? 1 : 0);
        EXPECT_EQ(window->listRebuildCount() - listRebuilds, node == left ? 0 : 1);
        const std::vector<std::string> rows = shown();
        window->refreshList();
        EXPECT_EQ(shown(), rows);
        left = node;
    }
}

// "Alle Dokumente" shown again takes the rows it read before while nothing was committed to the file,
// and reads them anew after another program's change.
TEST_F(ListsTest, AllDocumentsShownAgainAreReadAnewOnlyAfterACommit)
{
    // Shown first after the window's own writes of its start.
    showNode(NavNode::Favourites);
    showNode(NavNode::AllDocuments);
    ASSERT_FALSE(window->listedEntries().empty());
    const KbDocumentInfo* first = &window->listedEntries().front().info;
    const std::vector<std::string> before = titles();
    showNode(NavNode::Favourites);
    showNode(NavNode::AllDocuments);
    EXPECT_EQ(&window->listedEntries().front().info, first);
    EXPECT_EQ(titles(), before);

    std::string error;
    std::unique_ptr<KnowledgeBase> other =
        KnowledgeBase::open(window->database()->path(), window->currentIdentity(), error);
    ASSERT_NE(other, nullptr) << error;
    KbdDocument stored;
    KbDocumentInfo info;
    std::string revision;
    ASSERT_TRUE(other->loadDocument(gIds["Angebot Halle"], stored, info, error)) << error;
    stored.title = "Angebot Halle, umbenannt";
    ASSERT_TRUE(other->saveDocument(info.revision_uuid, stored, revision, error)) << error;
    showNode(NavNode::Favourites);
    showNode(NavNode::AllDocuments);
    EXPECT_EQ(rowsOf("Angebot Halle, umbenannt"), 1);
    EXPECT_EQ(rowsOf("Angebot Halle"), 0);
}

TEST_F(ListsTest, ASearchOfAllDocumentsShowsTheFileAsItIsNow)
{
    // Every row as the store's own search gives it, whether the list of all documents read before still
    // shows the file or another program has committed since.
    const auto expectStoresSearch = [&](const std::string& text) {
        const std::vector<KbDocumentInfo> stored = window->database()->searchDocuments(text);
        const std::vector<MainWindow::ListEntry>& shown = window->listedEntries();
        ASSERT_EQ(shown.size(), stored.size()) << text;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const KbDocumentInfo& row = shown[i].info;
            EXPECT_EQ(row.document_uuid, stored[i].document_uuid) << text << " " << i;
            EXPECT_EQ(row.revision_uuid, stored[i].revision_uuid) << text << " " << i;
            EXPECT_EQ(row.title, stored[i].title) << text << " " << i;
            EXPECT_EQ(row.unread, stored[i].unread) << text << " " << i;
            EXPECT_EQ(row.favorite, stored[i].favorite) << text << " " << i;
            EXPECT_EQ(row.author, stored[i].author) << text << " " << i;
            EXPECT_EQ(row.size, stored[i].size) << text << " " << i;
        }
    };
    showNode(NavNode::Favourites);
    showNode(NavNode::AllDocuments);
    search("proto");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Antwort Protokoll", "Protokoll Montag"}));
    expectStoresSearch("proto");
    // A word found in most documents takes its rows from the list instead of the store.
    search("kette");
    EXPECT_EQ(titles().size(), 70u);
    expectStoresSearch("kette");

    std::string error;
    std::unique_ptr<KnowledgeBase> other =
        KnowledgeBase::open(window->database()->path(), window->currentIdentity(), error);
    ASSERT_NE(other, nullptr) << error;
    for (const auto& [title, renamed] :
         {std::pair<std::string, std::string>{"Angebot Halle", "Angebot Protokoll"}, {"Protokoll Montag", "Montag"}}) {
        KbdDocument stored;
        KbDocumentInfo info;
        std::string revision;
        ASSERT_TRUE(other->loadDocument(gIds[title], stored, info, error)) << error;
        stored.title = renamed;
        ASSERT_TRUE(other->saveDocument(info.revision_uuid, stored, revision, error)) << error;
    }
    search("proto");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Angebot Protokoll", "Antwort Protokoll"}));
    expectStoresSearch("proto");

    // A document placed before every other moves each row of the list read after it: the hits are
    // found at their places in that list, not in the one searched before.
    addDocument("Aaa Protokoll", [](KbdDocument&) {});
    search("");
    ASSERT_EQ(window->listedEntries().size(), window->database()->listDocuments(kKbListAll).size());
    search("kette");
    expectStoresSearch("kette");
    search("proto");
    EXPECT_EQ(titles(), (std::vector<std::string>{"Aaa Protokoll", "Angebot Protokoll", "Antwort Protokoll"}));
    expectStoresSearch("proto");
}

TEST_F(ListsTest, ListsTakenFromAllDocumentsShowTheFileAsItIsNow)
{
    // Each as the store lists it, whether the list of all documents read before still shows the file
    // or another program has committed since.
    std::string error;
    std::unique_ptr<KnowledgeBase> other =
        KnowledgeBase::open(window->database()->path(), window->currentIdentity(), error);
    ASSERT_NE(other, nullptr) << error;
    const std::pair<NavNode, int> nodes[] = {{NavNode::Unlinked, kKbListWithoutLinks},
                                             {NavNode::InNoFolder, kKbListInNoFolder}};
    for (const auto& [node, kind] : nodes) {
        for (const std::string& renamed :
             {std::string("Ohne Umbenennung"), "Angebot Umbenannt " + std::to_string(kind)}) {
            SCOPED_TRACE(std::to_string(kind) + " " + renamed);
            showNode(NavNode::Favourites);
            showNode(NavNode::AllDocuments);
            if (renamed != "Ohne Umbenennung") {
                KbdDocument stored;
                KbDocumentInfo info;
                std::string revision;
                ASSERT_TRUE(other->loadDocument(gIds["Protokoll Montag"], stored, info, error)) << error;
                stored.title = renamed;
                ASSERT_TRUE(other->saveDocument(info.revision_uuid, stored, revision, error)) << error;
            }
            showNode(node);
            std::vector<std::string> stored;
            for (const KbDocumentInfo& info : window->database()->listDocuments(kind)) {
                stored.push_back(info.title);
            }
            std::vector<std::string> shown;
            for (const MainWindow::ListEntry& entry : window->listedEntries()) {
                shown.push_back(entry.info.title);
            }
            EXPECT_EQ(shown, stored);
        }
    }
}

TEST_F(ListsTest, LinkCopyShowAllDocumentsAndTheRowArea)
{
    RichClipboard() = RichClipboardState{};
    window->showFolder(gFolders["Projekte"]);
    window->copyDocumentLink();
    EXPECT_FALSE(RichClipboard().valid) << "no current row, no link";
    list()->select(0, false);
    window->copyDocumentLink();
    EXPECT_EQ(status(), "Link auf \"Angebot Halle\" kopiert – im Editor mit Strg+V einfügen");
    ASSERT_TRUE(RichClipboard().valid);
    EXPECT_EQ(RichClipboard().text, "Angebot Halle");
    const RtStyle& style = RichClipboard().fragment.paragraph(0).spans.at(0).style;
    EXPECT_EQ(style.document, gIds["Angebot Halle"]);
    EXPECT_EQ(style.documentDatabase, window->database()->databaseUuid());

    // A click below the rows clears the selection, one on the scroll-bar strip does not.
    GuiTreeListCtrl* rows = list();
    const int below = rows->y + rows->height - GuiTreeListCtrl::kScrollBarSize - 4;
    click(rows->x + rows->width - 4, below);
    EXPECT_EQ(rows->selectedCount(), 1);
    click(rows->x + 40, below);
    EXPECT_EQ(rows->selectedCount(), 0);

    window->showAllDocuments();
    EXPECT_EQ(window->currentNode(), NodeId(NavNode::AllDocuments));
    EXPECT_EQ(rows->itemCount(), 76);
    showNode(NavNode::ByDate);
    window->showAllDocuments();
    EXPECT_EQ(window->currentNode(), NodeId(NavNode::ByDate));
}

// Folders in the tree and in the chooser come in the order the list shows titles, unsorted (the
// store's order) or sorted by title: letters with marks by their base letters, "ß" as "ss", numbers by
// value, case aside.
TEST_F(ListsTest, FoldersAndTitlesSortAlike)
{
    const std::vector<std::string> names = {"Weiß", "Öztürk", "akte 10", "Akte 9", "Zander", "Ärger", "Ofen"};
    const std::vector<std::string> expected = {"Akte 9", "akte 10", "Ärger", "Ofen", "Öztürk", "Weiß", "Zander"};
    std::string error;
    for (const std::string& name : names) {
        std::string id;
        ASSERT_TRUE(window->database()->createFolder(name, "", id, error)) << error;
        addDocument(name, [](KbdDocument&) {});
    }
    window->refreshList();
    // The rows of the given names as they are seen from the top down.
    auto shown = [&](GuiTreeListCtrl* control) {
        std::vector<std::pair<int, std::string>> rows;
        for (int i = 0; i < control->itemCount(); ++i) {
            const std::string& text = control->item(i)->texts[0];
            if (std::find(names.begin(), names.end(), text) != names.end()) {
                rows.emplace_back(control->rowOfItem(i), text);
            }
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> texts;
        for (const auto& row : rows) {
            texts.push_back(row.second);
        }
        return texts;
    };
    EXPECT_EQ(shown(tree()), expected);
    showNode(1);
    EXPECT_EQ(shown(list()), expected);
    list()->sortBy(0, true);
    EXPECT_EQ(shown(list()), expected);

    window->fileIntoFolder(gIds["Protokoll Montag"], gFolders["Projekte"], false);
    showNode(1);
    list()->select(indexOfText(list(), "Protokoll Montag"), true);
    mainWindow()->root->postCommand(kCommandMenu, kCmdFileIntoFolder, 0, mainWindow()->root.get());
    pump(3);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::FileIntoFolder);
    auto* folders = static_cast<GuiTreeListCtrl*>(named("folders", dialogWindow()));
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(shown(folders), expected);
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow());
}

// A view shows numbers, in its cells and its category rows, with the decimal comma the form shows
// them with, and still sorts them by value: 9,25 before 10,5 before 100, by its definition or a click.
TEST_F(ListsTest, ViewNumbersShowWithADecimalCommaAndSortByValue)
{
    const std::pair<const char*, json> amounts[] = {
        {"Rechnung A", 4997.79}, {"Rechnung B", 10.5}, {"Rechnung C", 9.25}, {"Rechnung D", 100}};
    for (const auto& [title, amount] : amounts) {
        addDocument(title, [&amount = amount](KbdDocument& d) { d.setField("betrag", "number", {amount}); });
    }
    const std::string columns = "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}, "
                                "{\"field\": \"betrag\", \"title\": \"Betrag\", \"width\": 80";
    const std::string select = "\"select\": {\"field\": \"betrag\", \"exists\": true}, ";
    for (const auto& [name, rest] :
         {std::pair<std::string, std::string>{"Beträge", select + "\"categorize\": [\"betrag\"], " + columns + "}]"},
          {"Summen", select + columns + ", \"sort\": \"ascending\"}]"}}) {
        addDocument(name, [&name = name, &rest = rest](KbdDocument& d) {
            d.setField("$Design", "text", {"view"});
            d.setField("$Definition", "text", {DesignDefinition(name, rest)});
        });
    }
    window->refreshList();
    auto show = [&](const std::string& view) {
        const int node = indexOfText(tree(), view);
        ASSERT_GE(node, 0) << view;
        showNode(tree()->item(node)->id);
    };
    auto shown = [&](int column) {
        std::vector<std::string> texts;
        for (int row = 0; row < list()->visibleRowCount(); ++row) {
            texts.push_back(list()->cellText(list()->itemAtRow(row), column));
        }
        return texts;
    };
    show("Beträge");
    EXPECT_EQ(shown(0), (std::vector<std::string>{"9,25", "Rechnung C", "10,5", "Rechnung B", "100", "Rechnung D",
                                                  "4997,79", "Rechnung A"}));
    EXPECT_EQ(shown(1), (std::vector<std::string>{"", "9,25", "", "10,5", "", "100", "", "4997,79"}));
    show("Summen");
    EXPECT_EQ(shown(1), (std::vector<std::string>{"9,25", "10,5", "100", "4997,79"}));
    list()->sortBy(1, false);
    EXPECT_EQ(shown(1), (std::vector<std::string>{"4997,79", "100", "10,5", "9,25"}));
}

// Whichever node is shown, the navigation shows the same counts: views counted over the documents'
// marks alone, while the list shown is not all documents, count as they do over that list, and each
// count is the number of distinct documents its view lists.
TEST_F(ListsTest, ViewCountsAreAlikeWhicheverNodeIsShown)
{
    const std::string columns = "\"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", \"width\": 200}]";
    for (const auto& [name, select] : {std::pair<std::string, std::string>{"Nach Titel", "{\"field\": \"$Title\", "
                                                                                         "\"contains\": \"kette 1\"}"},
                                       {"Nach Autor", "{\"field\": \"$Author\", \"contains\": \"test\"}"}}) {
        addDocument(name, [&name = name, &select = select, &columns](KbdDocument& d) {
            d.setField("$Design", "text", {"view"});
            d.setField("$Definition", "text", {DesignDefinition(name, "\"select\": " + select + ", " + columns)});
        });
    }
    std::string error;
    ASSERT_TRUE(window->database()->setRead({gIds["Kette 101"], gIds["Angebot Halle"]}, true, error)) << error;
    const auto counts = [&]() {
        std::vector<std::string> texts;
        for (int i = 0; i < tree()->itemCount(); ++i) {
            texts.push_back(tree()->cellText(i, 0));
        }
        return texts;
    };
    showNode(NavNode::AllDocuments);
    window->refreshList();
    const std::vector<std::string> overTheList = counts();
    for (const NavNode node : {NavNode::Favourites, NavNode::Trash, NavNode::Unlinked, NavNode::InNoFolder}) {
        showNode(node);
        window->refreshList();
        EXPECT_EQ(counts(), overTheList) << NodeId(node);
    }
    for (const std::string name : {"Nach Titel", "Nach Autor", "Status", "Mengen"}) {
        const int node = indexOfText(tree(), name);
        ASSERT_GE(node, 0) << name;
        const std::string shown = tree()->cellText(node, 0);
        showNode(tree()->item(node)->id);
        std::set<int> documents;
        for (int i = 0; i < list()->itemCount(); ++i) {
            if (list()->itemId(i) < kFirstCategoryRowId) {
                documents.insert(list()->itemId(i));
            }
        }
        const std::string total = std::to_string(documents.size()) + ")";
        ASSERT_GT(shown.size(), total.size()) << shown;
        EXPECT_EQ(shown.substr(shown.size() - total.size()), total) << shown;
        EXPECT_TRUE(std::string("(/").find(shown[shown.size() - total.size() - 1]) != std::string::npos) << shown;
    }
}

// A sort by any column of a document list, either way, puts the rows where the list's comparator puts
// them: the keys a long list sorts by stand for it exactly, ties (equal texts or sizes) by row id.
TEST_F(ListsTest, EveryColumnSortsByItsKeysAsByTheComparator)
{
    const std::pair<const char*, std::vector<std::vector<std::string>>> made[] = {{"Teil 10", {{"Kunden", "Nord"}}},
                                                                                  {"teil 9", {}},
                                                                                  {"Öl", {{"Öl"}}},
                                                                                  {"Ol", {{"ol"}}},
                                                                                  {"Teil 010", {{"Kunden"}}},
                                                                                  {"Straße", {}},
                                                                                  {"Strasse", {{"Kunden", "Nord"}}},
                                                                                  {"Ärger", {{"Ärger"}}},
                                                                                  {"Azur", {{"az"}}}};
    for (const auto& [title, tags] : made) {
        addDocument(title, [&tags = tags](KbdDocument& d) { d.tags = tags; });
    }
    const auto order = [&]() {
        std::vector<int> ids;
        for (int row = 0; row < list()->visibleRowCount(); ++row) {
            ids.push_back(list()->itemId(list()->itemAtRow(row)));
        }
        return ids;
    };
    // Every column both ways in each list, `check` called after each sort with what it sorted.
    const auto eachSort = [&](const std::function<void(const std::string&)>& check) {
        for (const NavNode node : {NavNode::AllDocuments, NavNode::Design}) {
            showNode(node);
            window->refreshList();
            for (int column = 0; column < list()->columnCount(); ++column) {
                for (const bool ascending : {true, false}) {
                    list()->sortBy(column, ascending);
                    check(std::to_string(NodeId(node)) + ": column " + std::to_string(column) +
                          (ascending ? " up" : " down"));
                }
            }
        }
    };
    std::vector<std::vector<int>> byKeys;
    eachSort([&](const std::string&) { byKeys.push_back(order()); });
    list()->setSortKeyFunction({});
    std::size_t at = 0;
    eachSort([&](const std::string& sorted) { EXPECT_EQ(order(), byKeys[at++]) << sorted; });
}

} // namespace tovix::test

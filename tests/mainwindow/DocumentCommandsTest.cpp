// The document commands of the main window on one fixture base: folder commands and the folder
// chooser, the context menus, copying and pasting documents between bases, renaming, trash and
// restore with answers, and encrypting for further readers, driven through the real window.
#include "MainWindowFixture.h"

#include "core/Identity.h"
#include "gui/GuiChildList.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenu.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/X11Clipboard.h"
#include "mainwindow/CommandIds.h"
#include "model/KbdDocument.h"
#include "model/TestDocuments.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace tovix::test {

using namespace zumbra;
namespace fs = std::filesystem;

namespace {

// Document ids by the title each document had when the suite was built. A later rename does not
// change the key: load("Bericht") still finds the document once it is called "  Bericht neu".
// Looking up a title that was never added yields an empty id.
std::map<std::string, std::string> gCommandIds;
// Folder ids by bare name, not by path, so "Alt" stands for "Projekte/Alt". Folder names in the
// fixture must therefore be unique across all levels.
std::map<std::string, std::string> gCommandFolders;
std::string gAttachmentBytes = "Inhalt des Anhangs, nur hier";

fs::path CommandsFixtureFolder()
{
    return MainWindowTest::SuiteFolder("document-commands-fixture");
}

// Creates the identity on the first call for a path and loads it on later ones, which is how tests
// get Bert's and Clara's keys back from the copied files. Whether it was created and the error
// text are dropped; callers see success or failure only.
bool LoadIdentity(const fs::path& file, const std::string& name, Identity& identity)
{
    std::string error;
    bool created = false;
    return Identity::loadOrCreate(file.string(), name, identity, created, error);
}

} // namespace

// The base is built once for the suite, and each test works on its own copy of it, so renaming,
// trashing or encrypting in one test cannot reach the next. Most helpers find rows and folders by
// their visible text and act through the window's own controls, while the two global maps supply
// the ids for checks against the store.
class DocumentCommandsTest : public MainWindowTest
{
public:
    static void SetUpTestSuite()
    {
        const fs::path base = CommandsFixtureFolder();
        // Clears what an earlier run left behind, so the identities and the base are made anew and
        // the ids in the maps match the files.
        fs::remove_all(base);
        fs::create_directories(base);
        std::string error;
        Identity me, bert, clara;
        ASSERT_TRUE(LoadIdentity(base / "default.id", "Testperson", me));
        ASSERT_TRUE(LoadIdentity(base / "bert.id", "Bert", bert));
        ASSERT_TRUE(LoadIdentity(base / "clara.id", "Clara", clara));
        const std::string path = (base / "Akten.kb").string();
        auto kb = KnowledgeBase::create(path, "Akten", me, error);
        ASSERT_NE(kb, nullptr) << error;
        auto add = [&](KnowledgeBase& target, KbdDocument document) {
            std::string id;
            ASSERT_TRUE(target.createDocument(document, id, error)) << document.title << ": " << error;
            // Filled in only after the document is stored, because the answers and the folder
            // entries below look their ids up here.
            gCommandIds[document.title] = id;
        };
        add(*kb, TextDocument("Hauptsache", "Worum es geht"));
        // An answer names its main document by id in $Ref, so that document must have been added
        // before. "Antwort C" answers "Antwort A", which gives "Hauptsache" three answers on two
        // levels.
        auto answer = [&](const std::string& title, const std::string& to) {
            KbdDocument document = TextDocument(title, "Antworttext");
            document.setField("$Ref", "text", {gCommandIds[to]});
            add(*kb, document);
        };
        answer("Antwort A", "Hauptsache");
        answer("Antwort B", "Hauptsache");
        answer("Antwort C", "Antwort A");
        add(*kb, TextDocument("Bericht", "Der Zitronenfalter fliegt"));
        std::string blob;
        // The content is stored first, because the attachment block below refers to it by the id
        // that putBlob returns.
        ASSERT_TRUE(kb->putBlob(gAttachmentBytes, blob, error)) << error;
        KbdDocument carrier = TextDocument("Anhangträger", "Siehe Anhang");
        RtBlock attachment;
        attachment.type = RtBlock::kAttachment;
        attachment.blob = blob;
        attachment.filename = "plan.txt";
        attachment.mime_type = "text/plain";
        attachment.size = std::int64_t(gAttachmentBytes.size());
        attachment.extra = json::object();
        carrier.body.blocks.push_back(attachment);
        add(*kb, carrier);
        auto design = [&](const std::string& kind, const std::string& name, const std::string& definition) {
            KbdDocument document;
            document.title = name;
            document.setField("$Design", "text", {kind});
            document.setField("$Definition", "text", {definition});
            add(*kb, document);
        };
        // The aliases matter to the rename test: "Task" must survive each renaming, and "Hinweis"
        // blocks another form from taking that name.
        design("form", "Aufgabe", "{\"name\": \"Aufgabe\", \"alias\": [\"Task\"], \"fields\": []}");
        design("form", "Meldung", "{\"name\": \"Meldung\", \"alias\": [\"Hinweis\"], \"fields\": []}");
        design("view", "Liste",
               "{\"version\": 1, \"name\": \"Liste\", \"select\": {\"field\": \"x\", "
               "\"exists\": true}, \"columns\": [{\"field\": \"$Title\", \"title\": \"Titel\", "
               "\"width\": 200}]}");
        // A parent has to be created before its children, since its id comes from the map; no
        // parent means the top level. The new id is written straight into gCommandFolders.
        auto folder = [&](const std::string& name, const std::string& parent) {
            ASSERT_TRUE(
                kb->createFolder(name, parent.empty() ? "" : gCommandFolders[parent], gCommandFolders[name], error))
                << error;
        };
        folder("Projekte", "");
        folder("Alt", "Projekte");
        folder("Leer", "");
        folder("Eltern", "");
        folder("K1", "Eltern");
        folder("K2", "Eltern");
        // "Bericht" lies in a folder and also in its subfolder. The delete question has to count
        // it once, and duplicating it has to file the copy in both places.
        ASSERT_TRUE(kb->addToFolder(gCommandFolders["Projekte"], gCommandIds["Bericht"], error)) << error;
        ASSERT_TRUE(kb->addToFolder(gCommandFolders["Alt"], gCommandIds["Bericht"], error)) << error;
        // Closes the owner's base before the same file is opened under the other two identities.
        kb.reset();
        // Bert and Clara publish their keys; Bert keeps a note that only he can read.
        for (const Identity* reader : {&bert, &clara}) {
            auto theirs = KnowledgeBase::open(path, *reader, error);
            ASSERT_NE(theirs, nullptr) << error;
            ASSERT_TRUE(theirs->publishProfile(error)) << error;
            if (reader == &bert) {
                KbdDocument note = TextDocument("Berts Notiz", "privat");
                // The owner is not among the readers, so the window, which runs under
                // "Testperson", lists this note but must refuse to rename or encrypt it.
                note.readers = {bert.id};
                add(*theirs, note);
            }
        }
    }

protected:
    // The base class comes first, since it provides the window and the test's own folder. An empty
    // id map means the suite setup stopped before it stored any document, and the test ends here
    // instead of failing later on missing rows.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_FALSE(gCommandIds.empty());
        // The identities are copied along with the base because it can only be used with the keys
        // that were made for it. Fresh ones would be strangers to its documents.
        for (const char* file : {"default.id", "bert.id", "clara.id", "Akten.kb"}) {
            fs::copy_file(CommandsFixtureFolder() / file, fs::path(folder(file)), fs::copy_options::overwrite_existing);
        }
        const std::string settings = folder("tovix.ini");
        std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Akten.kb\n";
        // The order counts: the settings name the folder and the last base, the identity must be
        // in place before a base is opened with it, and only then is "Akten.kb" opened as the
        // start database.
        window->loadSettings(settings);
        window->loadIdentity(window->identityFilePath());
        window->openStartDatabase("", true);
        pump(3);
        ASSERT_NE(window->database(), nullptr);
    }
    void TearDown() override
    {
        // The paste test may still be offering a file list at this point. The offer is dropped
        // before the base class takes the window down, so it does not carry over into the next
        // test.
        X11ClipboardRelease();
        MainWindowTest::TearDown();
    }

    GuiTreeListCtrl* tree() const { return static_cast<GuiTreeListCtrl*>(named("navigation")); }
    GuiTreeListCtrl* list() const { return static_cast<GuiTreeListCtrl*>(named("documents")); }
    std::string status() const { return static_cast<GuiStatusBar*>(named("statusbar"))->text(0); }

    // Returns the index of the first match, or -1. With two rows of the same title, as after
    // duplicating, the upper one is found.
    int indexOf(GuiTreeListCtrl* control, const std::function<bool(const GuiTreeListCtrl::Item&)>& match) const
    {
        for (int i = 0; i < control->itemCount(); ++i) {
            if (match(*control->item(i))) {
                return i;
            }
        }
        return -1;
    }
    // The row of the title, also with the encryption marker after it.
    int rowOfTitle(const std::string& title) const
    {
        return indexOf(list(), [&](const GuiTreeListCtrl::Item& item) {
            return item.texts[0] == title || item.texts[0] == title + "  [verschlüsselt]";
        });
    }
    int nodeIndex(int id) const
    {
        return indexOf(tree(), [&](const GuiTreeListCtrl::Item& item) { return item.id == id; });
    }
    // Gives the node's id, not its row, and -1 if no such folder is shown, so the tests check for
    // a deleted folder with "less than 0". Ids are looked up by name each time instead of being
    // kept across a rebuild of the tree.
    int folderNode(const std::string& name) const
    {
        const int index = indexOf(tree(), [&](const GuiTreeListCtrl::Item& item) { return item.texts[0] == name; });
        return index >= 0 ? tree()->item(index)->id : -1;
    }
    // An empty list clears the selection. Otherwise each title must be in the list as it is shown
    // now, so the right node has to be open before the call.
    void selectTitles(const std::vector<std::string>& titles)
    {
        if (titles.empty()) {
            list()->select(-1, false);
            return;
        }
        std::vector<int> rows;
        for (const std::string& title : titles) {
            rows.push_back(rowOfTitle(title));
            ASSERT_GE(rows.back(), 0) << title;
        }
        list()->selectIndices(rows, false);
        // Makes the first title the current row. As this selects a single row, the whole set is
        // selected once more afterwards when there are several.
        list()->select(rows.front(), false);
        if (rows.size() > 1) {
            list()->selectIndices(rows, false);
        }
    }
    // The centre of a row of a tree list in window coordinates, every row shown.
    SDL_Point rowPoint(GuiTreeListCtrl* control, int index) const
    {
        // Expands the tree for real, despite the const, since an item under a closed parent has no
        // row to click on. The height is then header, full rows above and half a row: with y 100,
        // header 24 and rows of 20, an item in row 2 gives 100 + 24 + 40 + 10 = 174, less the
        // scroll offset.
        for (int i = 0; i < control->itemCount(); ++i) {
            control->setExpanded(i, true, false);
        }
        const int height = control->rowHeightPixels();
        return {control->x + 60, control->y + control->headerHeight() + control->rowOfItem(index) * height +
                                     height / 2 - control->scrollOffsetY()};
    }
    // Declaring this overload hides the one of the base class, hence the qualified call.
    void rightClick(SDL_Point at) { MainWindowTest::rightClick(at.x, at.y); }
    void closeMenus()
    {
        mainWindow()->root->closePopups(true);
        pump();
    }
    // Finds the window by its root object rather than by title, so it works for whichever modal
    // dialog is open. Without one it returns null, which answer() reports as a failure.
    AppWindow* dialogWindow() const
    {
        for (AppWindow* each : GuiEngine::windows) {
            if (window->modalDialog && each->root.get() == static_cast<GuiWindow*>(window->modalDialog)) {
                return each;
            }
        }
        return nullptr;
    }
    // The labels of the open dialog, one per line.
    std::string dialogText() const
    {
        std::string text;
        if (!window->modalDialog) {
            return text;
        }
        // Only labels count; buttons and lists are passed over. Every label ends with a newline,
        // so an expected text needs one at its end too.
        for (GuiObject* child : ChildSnapshot(window->modalDialog->children)) {
            std::string line;
            if (dynamic_cast<GuiLabel*>(child) && child->getValueText(line)) {
                text += line + "\n";
            }
        }
        return text;
    }
    // Sends the key to the open dialog and then pumps several rounds, so that the dialog's result
    // has reached the waiting action before the next check.
    void answer(SDL_Keycode keyCode)
    {
        AppWindow* dialog = dialogWindow();
        ASSERT_NE(dialog, nullptr);
        key(keyCode, KMOD_NONE, dialog);
        pump(5);
    }
    void command(std::uint16_t id)
    {
        // The command is only posted here, in the form a menu choice has, and runs during the pump
        // that follows. Tests can thus reach a command without opening its menu.
        mainWindow()->root->postCommand(kCommandMenu, id, 0, mainWindow()->root.get());
        pump(3);
    }
    KbdDocument load(const std::string& title, KnowledgeBase* kb = nullptr)
    {
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        // Looks the id up by the original title. Another base object can be passed to read the
        // same document under a different identity, as the encryption test does for Clara.
        EXPECT_TRUE((kb ? kb : window->database())->loadDocument(gCommandIds[title], document, info, error)) << error;
        return document;
    }
    // Draws the window as it stands into screenshots/<name>.png of the build folder.
    void savePicture(AppWindow* shown, const std::string& name)
    {
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(saveScreenshot(shown, SDL_Color{200, 200, 200, 255}, name + ".png"), "");
    }
    bool loggedStart(const std::string& start) const
    {
        for (const std::string& line : logLines) {
            // Searching backwards from position 0 can match only at the start of the line, so this
            // compares prefixes. It serves where the rest of the line varies, or where no line of
            // a kind may appear at all.
            if (line.rfind(start, 0) == 0) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(DocumentCommandsTest, FolderMenusAndTheirCommands)
{
    // "Ordner" offers a new folder only, a folder all four commands, other rows nothing.
    rightClick(rowPoint(tree(), nodeIndex(100)));
    EXPECT_EQ(menuItems("folders_menu"), std::vector<std::string>{"folders_new"});
    closeMenus();
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Eltern"))));
    EXPECT_EQ(menuItems("folders_menu"),
              (std::vector<std::string>{"folders_new", "folders_new_sub", "folders_rename", "folders_delete"}));
    closeMenus();
    rightClick(rowPoint(tree(), nodeIndex(1)));
    // This row opens no menu, and so both menus are reported as having no items and there is
    // nothing to close.
    EXPECT_TRUE(menuItems("folders_menu").empty());
    EXPECT_TRUE(menuItems("documents_menu").empty());
    rightClick(rowPoint(tree(), nodeIndex(6)));
    EXPECT_EQ(menuItems("trash_menu"), std::vector<std::string>{"trash_empty"});
    closeMenus();

    // A new subfolder goes into the clicked folder, not the selected one.
    showNode(folderNode("Projekte"));
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Leer"))));
    clickNamed("folders_new_sub");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewFolder);
    // The counters are read with the dialog already open, so the differences cover the answer
    // alone. Creating, showing and selecting the new folder together may rebuild each list only
    // once.
    const int navigationRebuilds = window->navigationRebuildCount();
    const int listRebuilds = window->listRebuildCount();
    answerInput("Innen");
    EXPECT_TRUE(logged("Ordner angelegt: Leer/Innen"));
    EXPECT_EQ(window->navigationRebuildCount() - navigationRebuilds, 1) << "the navigation is rebuilt once";
    EXPECT_EQ(window->listRebuildCount() - listRebuilds, 1);
    EXPECT_EQ(window->currentNode(), folderNode("Innen")) << "the new folder is shown";
    EXPECT_EQ(tree()->currentItem()->id, folderNode("Innen"));
    EXPECT_EQ(window->currentFolder(), window->folderOfNode(folderNode("Innen")));

    // Rename through the menu, then F2 on the folder row of the focused tree.
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Innen"))));
    clickNamed("folders_rename");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameFolder);
    answerInput("Drinnen");
    EXPECT_TRUE(logged("Ordner umbenannt: Leer/Drinnen"));
    showNode(folderNode("K1"));
    // F2 depends on the focus: in the tree it renames the folder, in the list the document. The
    // focus is therefore set explicitly.
    mainWindow()->root->setFocus(tree());
    key(SDLK_F2);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameFolder);
    answerInput("Kind 1");
    EXPECT_TRUE(logged("Ordner umbenannt: Eltern/Kind 1"));

    // An empty folder goes without a question; one with subfolders asks and counts what it holds.
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Drinnen"))));
    clickNamed("folders_delete");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(logged("Ordner gelöscht: Leer/Drinnen"));
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Eltern"))));
    clickNamed("folders_delete");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DeleteFolder);
    EXPECT_EQ(dialogText(), "Ordner \"Eltern\" löschen?\n\nDarin: 0 Dokumente, 2 Unterordner.\n"
                            "Die Dokumente bleiben erhalten.\n");
    answer(SDLK_ESCAPE);
    EXPECT_GE(folderNode("Eltern"), 0);
    // A document filed in a folder and its subfolder counts once.
    rightClick(rowPoint(tree(), nodeIndex(folderNode("Projekte"))));
    clickNamed("folders_delete");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DeleteFolder);
    // "Projekte" and its subfolder "Alt" both hold "Bericht". Adding up the entries would give 2,
    // while the question must speak of 1 document.
    EXPECT_NE(dialogText().find("Darin: 1 Dokument, 1 Unterordner."), std::string::npos) << dialogText();
    answer(SDLK_RETURN);
    EXPECT_TRUE(logged("Ordner gelöscht: Projekte"));
    // The subfolder goes with its parent, but the document filed in both can still be loaded.
    EXPECT_LT(folderNode("Alt"), 0);
    EXPECT_EQ(load("Bericht").title, "Bericht");
}

TEST_F(DocumentCommandsTest, FolderChooserFilesTheSelectedDocuments)
{
    selectTitles({"Hauptsache"});
    command(kCmdFileIntoFolder);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::FileIntoFolder);
    EXPECT_NE(dialogText().find("Ordner für \"Hauptsache\":"), std::string::npos);
    auto* folders = static_cast<GuiTreeListCtrl*>(named("folders", dialogWindow()));
    // Nested folders in the tree's order, expanded, the first one chosen.
    std::vector<std::string> shown;
    for (int i = 0; i < folders->itemCount(); ++i) {
        shown.push_back(folders->item(i)->texts[0]);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Eltern", "K1", "K2", "Leer", "Projekte", "Alt"}));
    EXPECT_EQ(folders->currentIndex(), 0);
    savePicture(dialogWindow(), "folder-dialog");
    // Index 5 is "Alt" in the order checked above. Choosing a row other than the preselected one
    // shows that the result follows the choice.
    folders->select(5, false);
    answer(SDLK_RETURN);
    EXPECT_EQ(window->database()->foldersOf(gCommandIds["Hauptsache"]),
              std::vector<std::string>{gCommandFolders["Alt"]});

    selectTitles({"Antwort A", "Antwort B", "Bericht"});
    command(kCmdFileIntoFolder);
    EXPECT_NE(dialogText().find("Ordner für 3 Dokumente:"), std::string::npos) << dialogText();
    answer(SDLK_ESCAPE);
    EXPECT_TRUE(window->database()->foldersOf(gCommandIds["Antwort A"]).empty());
}

// An open window's status line names the document's folders; filing and taking out change it at once.
TEST_F(DocumentCommandsTest, FilingShowsInTheOpenWindowsStatusLine)
{
    selectTitles({"Hauptsache"});
    command(kCmdOpenDocument);
    ASSERT_EQ(window->openDocuments().size(), 1u);
    AppWindow* documentWindow = window->openDocuments().back()->window;
    // Reads the label anew on every call, because the text has to change while the document window
    // stays open.
    auto statusLine = [&] {
        std::string line;
        named("doc_info", documentWindow)->getValueText(line);
        return line;
    };
    EXPECT_EQ(statusLine().find(" · Ordner: "), std::string::npos) << statusLine();

    rightClick(rowPoint(list(), rowOfTitle("Hauptsache")));
    clickNamed("documents_file");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::FileIntoFolder);
    static_cast<GuiTreeListCtrl*>(named("folders", dialogWindow()))->select(5, false);
    answer(SDLK_RETURN);
    EXPECT_EQ(window->database()->foldersOf(gCommandIds["Hauptsache"]),
              std::vector<std::string>{gCommandFolders["Alt"]});
    EXPECT_NE(statusLine().find(" · Ordner: Projekte/Alt"), std::string::npos) << statusLine();

    // Taking out applies to the folder being shown, so "Alt" must be open before the menu is used.
    showNode(folderNode("Alt"));
    rightClick(rowPoint(list(), rowOfTitle("Hauptsache")));
    clickNamed("documents_unfile");
    EXPECT_EQ(status(), "\"Hauptsache\" aus \"Projekte/Alt\" genommen");
    EXPECT_EQ(statusLine().find(" · Ordner: "), std::string::npos) << statusLine();
}

TEST_F(DocumentCommandsTest, FailedSecondStepOfAMoveIsNoMove)
{
    {
        // The store refuses to take anything out of a folder from now on.
        sqlite3* raw = nullptr;
        // A second connection to the same file is enough, since a trigger is part of the
        // database's schema and therefore also applies to the window's connection. Removals are
        // recorded as rows in folder_entry_removals, so refusing the insert makes just that step
        // fail.
        ASSERT_EQ(sqlite3_open(folder("Akten.kb").c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TRIGGER refuse BEFORE INSERT ON folder_entry_removals "
                               "BEGIN SELECT RAISE(ABORT, 'Entnahme gesperrt'); END;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    showNode(folderNode("Projekte"));
    // The final true asks for a move out of the folder being shown: first the entry in "Leer" is
    // added, then the one in "Projekte" is removed. With the second step refused the document lies
    // in both, and the message must say so instead of reporting a move.
    window->fileIntoFolder(gCommandIds["Bericht"], gCommandFolders["Leer"], true);
    EXPECT_FALSE(loggedStart("Verschoben in Ordner"));
    EXPECT_TRUE(loggedStart("Nicht verschoben: \"Bericht\" liegt jetzt auch in \"Leer\", aber noch in \"Projekte\""));
    EXPECT_EQ(status().find("verschoben nach"), std::string::npos);
}

TEST_F(DocumentCommandsTest, DocumentsMenuListsEveryItem)
{
    // The click lands 30 pixels above the lower edge of the list, below the few rows, so the menu
    // opens with no document selected.
    rightClick({list()->x + 40, list()->y + list()->height - 30});
    std::vector<std::string> items = menuItems("documents_menu");
    EXPECT_EQ(items.size(), 22u);
    EXPECT_EQ(items.front(), "documents_open");
    EXPECT_EQ(items.back(), "documents_reset_widths");
    // Chosen without a selection, a command says what is missing.
    clickNamed("documents_encrypt");
    EXPECT_EQ(status(), "Zuerst ein Dokument wählen");

    showNode(folderNode("Projekte"));
    rightClick({list()->x + 40, list()->y + list()->height - 30});
    items = menuItems("documents_menu");
    // In a folder the menu has one item more, 22 + 1 = 23. The extra "documents_unfile" sits at
    // index 21, just before the entry that resets the widths.
    ASSERT_EQ(items.size(), 23u);
    EXPECT_EQ(items[21], "documents_unfile");
    EXPECT_EQ(items[20], "documents_unsorted");
}

TEST_F(DocumentCommandsTest, RenameTrashAndRestoreWithAnswers)
{
    selectTitles({"Bericht"});
    key(SDLK_F2);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameDocument);
    // The leading spaces are deliberate: the title must be stored exactly as typed, not trimmed.
    answerInput("  Bericht neu");
    EXPECT_EQ(load("Bericht").title, "  Bericht neu");

    // A document only others can read says why it cannot be renamed.
    selectTitles({"Berts Notiz"});
    key(SDLK_F2);
    answerInput("Anders");
    EXPECT_TRUE(logged("Dokument nicht umbenannt: Verschlüsselt für: Bert. Nur sie können es ändern."));
    // The refusal comes in a message of its own after the input dialog. It has to be dismissed
    // before the list can be used again.
    answer(SDLK_RETURN);

    // The main document takes its three answers along, once each, also when one is selected too.
    selectTitles({"Hauptsache", "Antwort B"});
    key(SDLK_DELETE);
    EXPECT_EQ(status(), "1 Dokument mit 3 Antworten in den Papierkorb gelegt");
    EXPECT_TRUE(logged("In den Papierkorb: 4 Dokument(e)"));
    EXPECT_LT(rowOfTitle("Antwort C"), 0);

    // F2 in the trash opens nothing; restoring brings the answers back with their main document.
    showNode(NavNode::Trash);
    selectTitles({"Hauptsache"});
    key(SDLK_F2);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    // Only the main document is selected, so the three answers have to be found through their
    // references. "Antwort C" is the strictest check, as it hangs two levels down.
    command(kCmdRestore);
    EXPECT_EQ(status(), "1 Dokument mit 3 Antworten wiederhergestellt");
    showNode(NavNode::AllDocuments);
    EXPECT_GE(rowOfTitle("Antwort C"), 0);

    // One document without answers trashes without a status text.
    selectTitles({"Anhangträger"});
    command(kCmdMoveToTrash);
    EXPECT_LT(rowOfTitle("Anhangträger"), 0);
    EXPECT_TRUE(logged("In den Papierkorb: 1 Dokument(e)"));
}

TEST_F(DocumentCommandsTest, CopyAndPasteDocumentsBetweenBases)
{
    selectTitles({"Anhangträger", "Bericht"});
    command(kCmdCopyDocuments);
    EXPECT_EQ(status(), "2 Dokumente kopiert – in der Liste Strg+V legt Kopien an, im Editor Links");
    EXPECT_TRUE(logged("Kopiert: 2 Dokument(e)"));

    // Another base gets the copies with their attachment's content.
    openNewBase("Andere.kb", "Andere");
    // A failed ASSERT inside openNewBase leaves only that helper. Without this check the test
    // would go on and paste into the old base.
    ASSERT_FALSE(HasFatalFailure());
    std::string error;
    command(kCmdPasteDocuments);
    EXPECT_EQ(status(), "2 Kopien angelegt");
    const int row = rowOfTitle("Anhangträger");
    ASSERT_GE(row, 0);
    const auto& entries = window->listedEntries();
    std::string copyId;
    for (const auto& entry : entries) {
        // The copy has an id of its own, so gCommandIds, which knows only the source, is of no use
        // here. The id is taken from the entries of the new base instead.
        copyId = entry.info.title == "Anhangträger" ? entry.info.document_uuid : copyId;
    }
    KbdDocument copy;
    KbDocumentInfo info;
    ASSERT_TRUE(window->database()->loadDocument(copyId, copy, info, error)) << error;
    ASSERT_EQ(copy.body.blocks.size(), 2u);
    std::string data;
    // Block 0 is the text and block 1 the attachment. Reading the content from the new base shows
    // that the bytes were copied along, not just the reference to them.
    ASSERT_TRUE(window->database()->readBlob(copy.body.blocks[1].blob, data, error)) << error;
    EXPECT_EQ(data, gAttachmentBytes);
    // Pasting again makes two more independent copies.
    command(kCmdPasteDocuments);
    EXPECT_EQ(window->listedEntries().size(), 4u);

    // Once other text is on the clipboard, the copies are gone and text naming a file stays text.
    const std::string path = folder("notiz.txt");
    std::ofstream(path) << "Notiz";
    SDL_SetClipboardText(path.c_str());
    command(kCmdPasteDocuments);
    EXPECT_EQ(status(), "Nichts zum Einfügen (Dokumente, Dateien oder ein Bild in der Zwischenablage)");
    // A file list from another program makes one document per file.
    const std::string uri = "file://" + path + "\r\n";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    formats.emplace_back("text/uri-list", std::vector<uint8_t>(uri.begin(), uri.end()));
    // Where the offer cannot be made, this last part is skipped rather than failed.
    if (X11ClipboardOffer(formats)) {
        command(kCmdPasteDocuments);
        EXPECT_EQ(status(), "1 Dokument aus der Zwischenablage angelegt");
        EXPECT_GE(rowOfTitle("notiz.txt"), 0);
    }
}

TEST_F(DocumentCommandsTest, DuplicateFilesCopiesIntoEveryFolderOfTheSource)
{
    showNode(folderNode("Projekte"));
    selectTitles({"Bericht"});
    key(SDLK_d, KMOD_CTRL);
    EXPECT_EQ(status(), "Kopie erstellt");
    int copies = 0;
    // The command ran in "Projekte", but the count is taken in "Alt". Finding 2 there, the source
    // and its copy, shows that the copy went into the source's other folder too.
    for (const KbDocumentInfo& info : window->database()->documentsInFolder(gCommandFolders["Alt"])) {
        copies += info.title == "Bericht" ? 1 : 0;
    }
    EXPECT_EQ(copies, 2);
    showNode(NavNode::Trash);
    selectTitles({});
    command(kCmdDuplicate);
    EXPECT_EQ(status(), "Zuerst ein Dokument wählen");
}

TEST_F(DocumentCommandsTest, EncryptForTwoReadersAndNoReadableTraceStays)
{
    selectTitles({"Bericht"});
    command(kCmdEncrypt);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Encrypt);
    AppWindow* dialog = dialogWindow();
    auto* readers = static_cast<GuiTreeListCtrl*>(named("recipients", dialog));
    // The own ID is never offered; Bert and Clara are, with the start of the ID fingerprint users know
    // from the identity dialog, not that of the encryption key.
    ASSERT_EQ(readers->itemCount(), 2);
    EXPECT_EQ(readers->cellText(0, 0), "Bert");
    Identity bert;
    // The expected fingerprint is worked out from the public key in Bert's identity file, so a
    // list showing the fingerprint of a different key would fail.
    ASSERT_TRUE(LoadIdentity(fs::path(folder("bert.id")), "Bert", bert));
    EXPECT_EQ(readers->cellText(0, 1), Fingerprint(bert.publicKey).substr(0, 24));
    for (int row = 0; row < readers->itemCount(); ++row) {
        // Compares the text as drawn with the full text of the cell; they differ when the column
        // is too narrow and the fingerprint gets shortened.
        EXPECT_EQ(readers->shownCellText(row, 1), readers->cellText(row, 1)) << "the fingerprint is cut";
    }
    EXPECT_NE(dialogText().find("\"Bericht\" lesen können Sie und:"), std::string::npos);
    EXPECT_NE(dialogText().find("Repliken löschen die alte Fassung erst beim Replizieren."), std::string::npos);
    readers->selectIndices({0}, false);
    savePicture(dialog, "encrypt-dialog");
    readers->selectIndices({0, 1}, false);
    clickNamed("ok", dialog);
    pump(3);
    EXPECT_TRUE(logged("Verschlüsselt: Bericht"));
    EXPECT_EQ(status(), "Verschlüsselt für: Testperson, Bert, Clara");

    // Nothing of the earlier text is left readable in the file.
    for (const std::string& file : {folder("Akten.kb"), folder("Akten.kb") + "-wal"}) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The first letter is left out so that the search finds the word in either case, for
        // example in a lower-cased search index.
        EXPECT_EQ(bytes.find("itronenfalter"), std::string::npos) << file;
    }

    // Clara alone reads it with her ID.
    Identity clara;
    ASSERT_TRUE(LoadIdentity(fs::path(folder("clara.id")), "Clara", clara));
    std::string error;
    auto hers = KnowledgeBase::open(folder("Akten.kb"), clara, error);
    ASSERT_NE(hers, nullptr) << error;
    const KbdDocument read = load("Bericht", hers.get());
    EXPECT_FALSE(read.encrypted);
    ASSERT_FALSE(read.body.blocks.empty());
    EXPECT_EQ(read.body.blocks[0].runs.at(0).text, "Der Zitronenfalter fliegt");
    hers.reset();
    // Her opening rebuilt the file's read marks for her ID: a change from outside, which the window
    // notices on its own timer and answers with a status of its own before the next step.
    EXPECT_TRUE(pumpUntil([this] { return status() == "Von außen geändert: Akten"; }, 10)) << status();

    // Opened again it preselects its readers; "Aufheben" removes the encryption.
    selectTitles({"Bericht"});
    command(kCmdEncrypt);
    dialog = dialogWindow();
    readers = static_cast<GuiTreeListCtrl*>(named("recipients", dialog));
    // Three people can read the document, but the own ID is not in the list, so 2 rows are
    // selected.
    EXPECT_EQ(readers->selectedCount(), 2);
    clickNamed("decrypt", dialog);
    pump(3);
    EXPECT_TRUE(load("Bericht").readers.empty());
    EXPECT_EQ(status(), "Verschlüsselung aufgehoben: Bericht");

    // A document only others read is refused before the dialog.
    selectTitles({"Berts Notiz"});
    command(kCmdEncrypt);
    EXPECT_TRUE(logged("Nicht verschlüsselt: Verschlüsselt für: Bert. Nur sie können es ändern."));
}

TEST_F(DocumentCommandsTest, RenamingFormsKeepsTheOldNameAsAlias)
{
    // Goes back to the design node each time and picks the entry by its current title, so each
    // call must start from the name the previous one left behind.
    auto rename = [&](const std::string& from, const std::string& to) {
        showNode(NavNode::Design);
        selectTitles({from});
        mainWindow()->root->setFocus(list());
        key(SDLK_F2);
        ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameDocument);
        answerInput(to);
    };
    rename("Aufgabe", "Auftrag");
    EXPECT_EQ(status(), "Maske umbenannt: Auftrag (Alias Task, Aufgabe)");
    // Taking an old name back removes it from the aliases and adds the one just given up: "Task,
    // Aufgabe" becomes "Task, Auftrag". The name in use is thus never its own alias.
    rename("Auftrag", "Aufgabe");
    EXPECT_EQ(status(), "Maske umbenannt: Aufgabe (Alias Task, Auftrag)");
    EXPECT_EQ(load("Aufgabe").title, "Aufgabe");
    // Another form's alias is taken; a view may bear a form's name.
    rename("Aufgabe", "hinweis");
    EXPECT_TRUE(logged("Maske nicht umbenannt: Eine Maske \"hinweis\" gibt es schon."));
    answer(SDLK_RETURN);
    EXPECT_EQ(load("Aufgabe").title, "Aufgabe");
    // Views and forms do not share their names, so the view may become "Aufgabe" while a form of
    // that name exists. Its message mentions no alias.
    rename("Liste", "Aufgabe");
    EXPECT_EQ(status(), "Ansicht umbenannt: Aufgabe");
}

} // namespace tovix::test

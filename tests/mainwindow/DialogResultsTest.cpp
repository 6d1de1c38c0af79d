// Document windows, close requests and the results of awaited dialogs reaching their actions,
// including the cases where a cancelled question must keep unsaved work.
#include "MainWindowFixture.h"

#include "gui/GuiDialog.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <fstream>

namespace tovix::test {

using namespace zumbra;

// Puts documents straight into the main window, with no knowledge base behind them, so each test
// decides for itself whether a document counts as changed. The tests then close windows by key,
// click, menu or window manager and read the outcome from openDocuments(), awaitedDialog() and
// quitting.
class DocumentWindowTest : public MainWindowTest
{
protected:
    // Ownership moves to the main window, and the raw pointer returned is taken from the end of
    // its list. It dangles as soon as the document closes, so the tests look at openDocuments()
    // after a close rather than at this pointer.
    MainWindow::OpenDocument* openDocument(const std::string& title, bool modified)
    {
        auto document = std::make_unique<MainWindow::OpenDocument>();
        document->document.title = title;
        document->windowNumber = ++numbers;
        document->modified = modified;
        window->openDocumentWindow(std::move(document));
        pump();
        return window->openDocuments().back().get();
    }

    int numbers = 0;
};

TEST_F(DocumentWindowTest, EscapeClosesAnUnchangedDocument)
{
    MainWindow::OpenDocument* document = openDocument("Brief", false);
    AppWindow* documentWindow = document->window;
    EXPECT_EQ(documentWindow->title, "Brief – Tovix");
    EXPECT_NE(named("document_page", documentWindow), nullptr);
    GuiObject* holder = nullptr;
    SDL_Rect rect{};
    EXPECT_TRUE(documentWindow->root->findDemoTarget("format", &holder, &rect)) << "the document window's menus";

    // The event is filled by hand because repeat has to be 1, the mark SDL sets on a key that is
    // being held down. The windowID sends it to the document window rather than the main one.
    SDL_Event repeat{};
    repeat.type = SDL_KEYDOWN;
    repeat.key.windowID = documentWindow->id;
    repeat.key.keysym.sym = SDLK_ESCAPE;
    repeat.key.repeat = 1;
    inject(repeat);
    pump();
    ASSERT_EQ(window->openDocuments().size(), 1u) << "a held Escape closes nothing";

    // A fresh press closes at once because modified is false. The document and its window are gone
    // after this line, so only the list and the log are checked.
    key(SDLK_ESCAPE, KMOD_NONE, documentWindow);
    EXPECT_TRUE(window->openDocuments().empty());
    EXPECT_TRUE(logged("Escape: Dokument schließen"));
}

TEST_F(DocumentWindowTest, CloseQuestionResultReachesTheDocument)
{
    MainWindow::OpenDocument* document = openDocument("Notiz", true);
    AppWindow* documentWindow = document->window;
    key(SDLK_ESCAPE, KMOD_NONE, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
    AppWindow* question = windowTitled("Dokument schließen");
    ASSERT_NE(question, nullptr);

    // Cancel keeps the document and its changes.
    key(SDLK_ESCAPE, KMOD_NONE, question);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    ASSERT_EQ(window->openDocuments().size(), 1u);
    EXPECT_TRUE(window->openDocuments().front()->modified);

    // No closes it without saving.
    key(SDLK_w, KMOD_LCTRL, documentWindow);
    question = windowTitled("Dokument schließen");
    ASSERT_NE(question, nullptr);
    clickNamed("no", question);
    EXPECT_TRUE(window->openDocuments().empty());
}

TEST_F(DocumentWindowTest, WindowManagerCloseOfADialogIsCancelAndNeverQuits)
{
    openDocument("Entwurf", true);
    chooseMenu("file", "file_quit");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::UnsavedChanges);
    AppWindow* question = windowTitled("Ungespeicherte Änderungen");
    ASSERT_NE(question, nullptr);

    closeByWindowManager(question);
    pump();
    // With a changed document open, quitting only raises the question. Closing that question must
    // leave both flags false, otherwise the main loop could end with "Entwurf" unsaved.
    EXPECT_FALSE(window->closeRequested);
    EXPECT_FALSE(window->quitting);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(windowTitled("Ungespeicherte Änderungen"), nullptr);
    ASSERT_EQ(window->openDocuments().size(), 1u);

    // Closing the main window while a document holds changes asks again instead of ending.
    closeByWindowManager(mainWindow());
    EXPECT_FALSE(window->quitting);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::UnsavedChanges);

    // The main window's close button while the question is up is ignored as well.
    closeByWindowManager(mainWindow());
    EXPECT_FALSE(window->quitting);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::UnsavedChanges);
}

TEST_F(DocumentWindowTest, NoKeepsTheEditsUntilTheFollowUpReallyRuns)
{
    openDocument("Entwurf", true);
    clickNamed("tool_open_kb");
    AppWindow* question = windowTitled("Ungespeicherte Änderungen");
    ASSERT_NE(question, nullptr);
    // "No" only lets the follow-up start, here the database chooser. The edits may not be dropped
    // yet, because the chooser can still be cancelled, and then the document must be there with
    // modified still true.
    clickNamed("no", question);
    AppWindow* chooser = windowTitled("Datenbank öffnen");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::OpenDatabase);
    clickNamed("cancel", chooser);
    ASSERT_EQ(window->openDocuments().size(), 1u);
    EXPECT_TRUE(window->openDocuments().front()->modified) << "a cancelled chooser keeps the unsaved document";

    // So quitting still asks about it; "No" there really quits.
    chooseMenu("file", "file_quit");
    question = windowTitled("Ungespeicherte Änderungen");
    ASSERT_NE(question, nullptr);
    clickNamed("no", question);
    EXPECT_TRUE(window->quitting);
}

TEST_F(MainWindowTest, OpenChooserResultOpensTheDatabase)
{
    const std::string settings = folder("tovix.ini");
    {
        // The temporary stream is destroyed at the end of the statement, so the text is flushed
        // and the file closed before loadSettings reads it.
        std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\n";
    }
    window->loadSettings(settings);
    Identity owner;
    std::string error;
    ASSERT_TRUE(Identity::create("Eigner", owner, error)) << error;
    // "Beta" is created first, so a list in order of creation would preselect the wrong row and
    // fail the check for "Alpha". Each base is closed again at the end of its round, when kb goes
    // out of scope.
    for (const char* name : {"Beta", "Alpha"}) {
        auto kb = KnowledgeBase::create(folder(std::string(name) + ".kb"), name, owner, error);
        ASSERT_NE(kb, nullptr) << error;
        KbdDocument document;
        document.title = std::string("Erstes in ") + name;
        std::string id;
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
    }
    chooseMenu("database", "database_open");
    AppWindow* chooser = windowTitled("Datenbank öffnen");
    ASSERT_NE(chooser, nullptr);
    std::string status;
    ASSERT_TRUE(named("kbs_status", chooser)->getValueText(status));
    EXPECT_EQ(status, "2 Datenbanken");
    std::string chosen;
    ASSERT_TRUE(named("kbs", chooser)->getValueText(chosen));
    EXPECT_EQ(chosen, "Alpha") << "sorted by name, the first row preselected";
    // No row is clicked first, so OK has to take the preselected one. The settings then remember
    // the bare file name "Alpha.kb", without its folder.
    clickNamed("ok", chooser);
    ASSERT_NE(window->database(), nullptr);
    EXPECT_EQ(window->database()->name(), "Alpha");
    EXPECT_EQ(mainWindow()->title, "Alpha – Tovix");
    EXPECT_EQ(window->settingsStore().get("KnowledgeBase", "Last"), "Alpha.kb");
    EXPECT_TRUE(logged("Datenbank geöffnet: " + folder("Alpha.kb")));
}

} // namespace tovix::test

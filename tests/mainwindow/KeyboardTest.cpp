// The window driven by keyboard alone: Tab through a document page and the password dialog, a
// question answered "Nein", Alt with a title's letter while the search field has the focus, Escape on
// a context menu, an export name typed into the save chooser, undo back to the saved text, and the
// prompts of the copy dialog shown whole.
#include "MainWindowFixture.h"

#include "gui/GuiDialog.h"
#include "gui/GuiDraw.h"
#include "gui/GuiInputDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenu.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ListRules.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tovix::test {

using namespace zumbra;

namespace {

class KeyboardTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        startInFolder();
        openNewBase("Akten.kb", "Akten");
        ASSERT_NE(window->database(), nullptr);
    }
    std::string focusName(AppWindow* in) const
    {
        GuiObject* focus = in ? in->root->focus : nullptr;
        return focus ? focus->name : "(keine)";
    }
    std::string topPopupName(AppWindow* in = nullptr) const
    {
        GuiWindow* root = (in ? in : mainWindow())->root.get();
        return root->popups.empty() ? std::string() : root->popups.back()->name;
    }
    KbdDocument stored(const std::string& documentId)
    {
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        EXPECT_TRUE(window->database()->loadDocument(documentId, document, info, error)) << error;
        return document;
    }
};

} // namespace

TEST_F(KeyboardTest, TabWalksTheDocumentPageAndTitleTabTagsFillsBoth)
{
    MainWindow::OpenDocument* document = openNewDocument("Brief");
    ASSERT_NE(document, nullptr);
    AppWindow* page = document->window;
    std::vector<std::string> order;
    for (GuiObject* stop : page->root->tabStops()) {
        order.push_back(stop->name);
    }
    auto at = [&order](const std::string& name) { return std::find(order.begin(), order.end(), name) - order.begin(); };
    ASSERT_LT(at("editor"), std::ptrdiff_t(order.size())) << ::testing::PrintToString(order);
    EXPECT_EQ(at("doc_title"), 0) << ::testing::PrintToString(order);
    EXPECT_EQ(at("doc_tags"), 1);
    EXPECT_EQ(order.back(), "editor");

    // From the editor (which keeps Tab for its text) the title is reached by a click, then Tab goes on.
    clickNamed("doc_title", page);
    key(SDLK_a, KMOD_LCTRL, page);
    typeText("Protokoll", page);
    key(SDLK_TAB, KMOD_NONE, page);
    EXPECT_EQ(focusName(page), "doc_tags");
    typeText("Verein", page);
    key(SDLK_TAB, KMOD_LSHIFT, page);
    EXPECT_EQ(focusName(page), "doc_title");
    key(SDLK_s, KMOD_LCTRL, page);
    const KbdDocument saved = stored(document->documentId);
    EXPECT_EQ(saved.title, "Protokoll") << "no TAB in the title";
    EXPECT_EQ(JoinTagPaths(saved.tags), "Verein");
}

TEST_F(KeyboardTest, PasswordTabRepeatEnterSetsThePassword)
{
    chooseMenu("extras", "extras_identity");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Identity);
    clickNamed("id_password", dialogWindow());
    AppWindow* dialog = dialogWindow();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(focusName(dialog), "password");
    typeText("geheim", dialog);
    key(SDLK_TAB, KMOD_NONE, dialog);
    EXPECT_EQ(focusName(dialog), "password_repeat");
    typeText("geheim", dialog);
    key(SDLK_RETURN, KMOD_NONE, dialog);
    EXPECT_TRUE(window->currentIdentity().isProtected) << "the two entries agree";
}

TEST_F(KeyboardTest, CloseQuestionAnsweredNeinByKeyboard)
{
    MainWindow::OpenDocument* document = openNewDocument("Plan");
    ASSERT_NE(document, nullptr);
    const std::string id = document->documentId;
    typeText("Entwurf", document->window);
    ASSERT_TRUE(document->modified);
    key(SDLK_w, KMOD_LCTRL, document->window);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
    AppWindow* question = windowTitled("Dokument schließen");
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(focusName(question), "yes");
    key(SDLK_TAB, KMOD_NONE, question);
    EXPECT_EQ(focusName(question), "no");
    key(SDLK_RETURN, KMOD_NONE, question);
    EXPECT_TRUE(window->openDocuments().empty()) << "closed without saving";
    EXPECT_EQ(stored(id).plainText().find("Entwurf"), std::string::npos);
}

TEST_F(KeyboardTest, AltWithATitlesLetterOpensItsMenuEvenFromTheSearchField)
{
    key(SDLK_f, KMOD_LCTRL);
    ASSERT_EQ(focusName(mainWindow()), "search");
    key(SDLK_d, KMOD_LALT);
    typeText("d");
    EXPECT_EQ(topPopupName(), "file");
    std::string searched;
    named("search")->getValueText(searched);
    EXPECT_EQ(searched, "") << "Alt+D types nothing";
    key(SDLK_n, KMOD_LALT);
    typeText("n");
    EXPECT_EQ(topPopupName(), "database");
    key(SDLK_ESCAPE);
    EXPECT_EQ(topPopupName(), "");
    EXPECT_EQ(focusName(mainWindow()), "search") << "the search row stays open";
}

TEST_F(KeyboardTest, EscapeClosesTheContextMenuAndKeepsTheSelection)
{
    MainWindow::OpenDocument* note = openNewDocument("Notiz");
    ASSERT_NE(note, nullptr);
    key(SDLK_w, KMOD_LCTRL, note->window);
    showNode(1);
    auto* list = static_cast<GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->itemCount(), 0);
    mainWindow()->root->setFocus(list);
    list->select(0, false);
    key(SDLK_APPLICATION);
    ASSERT_EQ(topPopupName(), "documents_menu");
    key(SDLK_ESCAPE);
    EXPECT_EQ(topPopupName(), "");
    EXPECT_EQ(list->currentIndex(), 0) << "the first Escape only closes the menu";
    EXPECT_FALSE(logged("Auswahl aufgehoben"));
    key(SDLK_ESCAPE);
    EXPECT_EQ(list->currentIndex(), -1) << "the next one clears the selection as before";
}

TEST_F(KeyboardTest, ExportedIdGetsTheTypedName)
{
    chooseMenu("extras", "extras_identity");
    clickNamed("id_export", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ExportIdentity);
    key(SDLK_RETURN, KMOD_NONE, dialogWindow());
    AppWindow* chooser = dialogWindow();
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(focusName(chooser), "filename");
    typeText("meine-id", chooser);
    key(SDLK_RETURN, KMOD_NONE, chooser);
    EXPECT_TRUE(std::filesystem::exists(folder("meine-id.id")));
    EXPECT_FALSE(std::filesystem::exists(folder("export.id"))) << "the proposal is not written";
}

TEST_F(KeyboardTest, UndoBackToTheSavedTextClearsTheModifiedMark)
{
    MainWindow::OpenDocument* document = openNewDocument("Brief");
    ASSERT_NE(document, nullptr);
    AppWindow* page = document->window;
    std::string status;
    typeText("x", page);
    EXPECT_TRUE(document->modified);
    key(SDLK_z, KMOD_LCTRL, page);
    EXPECT_FALSE(document->modified) << "the editor is back to the saved text";
    named("doc_info", page)->getValueText(status);
    EXPECT_EQ(status.find("Ungespeicherte"), std::string::npos) << status;

    clickNamed("doc_title", page);
    key(SDLK_END, KMOD_NONE, page);
    typeText("e", page);
    EXPECT_TRUE(document->modified);
    key(SDLK_BACKSPACE, KMOD_NONE, page);
    EXPECT_FALSE(document->modified) << "the title is back to the saved one";

    // A change the page does not show stays until saved.
    typeText("!", page);
    key(SDLK_s, KMOD_LCTRL, page);
    EXPECT_FALSE(document->modified);
    key(SDLK_z, KMOD_LCTRL, page);
    EXPECT_TRUE(document->modified) << "undo after a save changes the saved text";
}

TEST_F(KeyboardTest, CopyPromptIsShownWhole)
{
    openNewBase("Vereinsarchiv.kb", "Vereinsarchiv der Ortsgruppe Nord mit allen Protokollen seit 1990");
    chooseMenu("database", "database_copy");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ChooseDatabaseToCopy);
    clickNamed("ok", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CopyDatabaseName);
    auto* dialog = static_cast<GuiInputDialog*>(window->activeDialog());
    std::string shown;
    for (const auto& child : dialog->children) {
        auto* line = dynamic_cast<GuiLabel*>(child.get());
        if (line) {
            EXPECT_LE(TextWidth(GuiEngine::uiFont, line->text), line->width) << line->text;
            shown += (shown.empty() ? "" : " ") + line->text;
        }
    }
    EXPECT_NE(shown.find("\"Vereinsarchiv der Ortsgruppe Nord mit allen Protokollen seit 1990\" mit allen Fassungen"),
              std::string::npos)
        << shown;
    GuiObject* encrypt = named("encrypt", dialogWindow());
    ASSERT_NE(encrypt, nullptr);
    EXPECT_GE(encrypt->y, dialog->textField->y + dialog->textField->height) << "below the field";
    EXPECT_LE(encrypt->y + encrypt->height, named("ok", dialogWindow())->y);
    saveScreenshot(dialogWindow(), SDL_Color{200, 200, 200, 255}, "copy_prompt_whole.png");
    key(SDLK_ESCAPE, KMOD_NONE, dialogWindow());
}

} // namespace tovix::test

// The main window reached and used by keyboard alone: Tab and F6 into the navigation, every node shown
// by arrows, Home and End, folders folded with Left and Right, a node found by typing its first letters,
// Enter on into the list, and F10 into the menu bar.
#include "MainWindowFixture.h"

#include "gui/GuiMenu.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/DialogKind.h"
#include "mainwindow/ShellConstants.h"
#include "store/KnowledgeBase.h"

#include <cstring>
#include <map>
#include <set>

namespace tovix::test {

using namespace zumbra;

namespace {

class KeyboardReachTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Identity me;
        auto kb = CreateFixtureBase(folder(), "Akten.kb", "Akten", me);
        ASSERT_NE(kb, nullptr);
        std::string error;
        for (const char* title : {"Anton", "Berta", "Cäsar"}) {
            KbdDocument document;
            document.title = title;
            ASSERT_TRUE(kb->createDocument(document, documentIds[title], error)) << error;
        }
        std::string projects;
        ASSERT_TRUE(kb->createFolder("Projekte", "", projects, error)) << error;
        ASSERT_TRUE(kb->createFolder("Alt", projects, old, error)) << error;
        kb.reset();
        openLastDatabase("Akten.kb");
    }

    std::map<std::string, std::string> documentIds;
    std::string old;

    GuiTreeListCtrl* navigation() const { return static_cast<GuiTreeListCtrl*>(named("navigation")); }
    std::string focusName() const
    {
        GuiObject* focus = mainWindow()->root->focus;
        return focus ? focus->name : "(keine)";
    }
    std::string currentText() const
    {
        const int current = navigation()->currentIndex();
        return current < 0 ? std::string() : navigation()->cellText(current, 0);
    }
    int currentId() const
    {
        const int current = navigation()->currentIndex();
        return current < 0 ? -1 : navigation()->itemId(current);
    }
    // The row of the navigation whose text begins with `start`, -1 when none is visible.
    int visibleRowStarting(const std::string& start) const
    {
        for (int row = 0; row < navigation()->visibleRowCount(); ++row) {
            const int index = navigation()->itemAtRow(row);
            if (navigation()->cellText(index, 0).rfind(start, 0) == 0) {
                return row;
            }
        }
        return -1;
    }
};

} // namespace

TEST_F(KeyboardReachTest, EveryNavigationNodeByKeyboardAlone)
{
    // Tab from the list, with a document in the preview, comes round to the navigation.
    mainWindow()->root->setFocus(named("documents"));
    key(SDLK_HOME);
    pump(5);
    std::vector<std::string> stops;
    for (int presses = 0; presses < 8 && focusName() != "navigation"; ++presses) {
        key(SDLK_TAB);
        stops.push_back(focusName());
    }
    ASSERT_EQ(focusName(), "navigation") << ::testing::PrintToString(stops);

    key(SDLK_HOME);
    EXPECT_EQ(navigation()->rowOfItem(navigation()->currentIndex()), 0);
    // Down visits every visible row once and shows each row's node.
    std::set<int> shown = {window->currentNode()};
    const int rows = navigation()->visibleRowCount();
    for (int row = 1; row < rows; ++row) {
        SCOPED_TRACE(row);
        key(SDLK_DOWN);
        ASSERT_EQ(navigation()->rowOfItem(navigation()->currentIndex()), row);
        shown.insert(window->currentNode());
        EXPECT_EQ(window->currentNode(), currentId()) << currentText();
    }
    EXPECT_TRUE(shown.count(kNodeTrash));
    key(SDLK_DOWN);
    EXPECT_EQ(navigation()->rowOfItem(navigation()->currentIndex()), rows - 1) << "the last row stays";
    key(SDLK_HOME);
    key(SDLK_END);
    EXPECT_EQ(navigation()->rowOfItem(navigation()->currentIndex()), rows - 1);
    key(SDLK_PAGEUP);
    EXPECT_LT(navigation()->rowOfItem(navigation()->currentIndex()), rows - 1);
    key(SDLK_PAGEDOWN);
    EXPECT_EQ(navigation()->rowOfItem(navigation()->currentIndex()), rows - 1);

    // Typing finds a node by its first letters; the same letter again goes on to the next match.
    typeText("p");
    typeText("a");
    EXPECT_EQ(currentText().rfind("Papierkorb", 0), 0u) << currentText();
    EXPECT_EQ(window->currentNode(), kNodeTrash);
    SDL_Delay(1100);
    typeText("p");
    EXPECT_EQ(currentText().rfind("Projekte", 0), 0u) << currentText();

    // Left folds the folder, Right unfolds it and then steps into its first subfolder; Left goes back up.
    ASSERT_GE(visibleRowStarting("Alt"), 0);
    key(SDLK_LEFT);
    EXPECT_EQ(visibleRowStarting("Alt"), -1);
    key(SDLK_RIGHT);
    EXPECT_GE(visibleRowStarting("Alt"), 0);
    key(SDLK_RIGHT);
    EXPECT_EQ(currentText().rfind("Alt", 0), 0u) << currentText();
    EXPECT_EQ(window->currentNode(), currentId());
    key(SDLK_LEFT);
    EXPECT_EQ(currentText().rfind("Projekte", 0), 0u) << currentText();

    // Enter goes on into the list of the node shown; F6 comes back.
    SDL_Delay(1100);
    for (const char* letter : {"a", "l", "l", "e"}) {
        typeText(letter);
    }
    ASSERT_EQ(window->currentNode(), kNodeAllDocuments) << currentText();
    key(SDLK_RETURN);
    EXPECT_EQ(focusName(), "documents");
    EXPECT_EQ(window->openDocuments().size(), 0u) << "Enter in the navigation opens no document";
    key(SDLK_F6);
    EXPECT_EQ(focusName(), "navigation");
    key(SDLK_F6, KMOD_SHIFT);
    EXPECT_EQ(focusName(), "documents");
}

// A document chosen by its letter, the context menu key, the filing row by arrows, a folder by Down
// and Return: the document lands in the folder chosen, not in the first one.
TEST_F(KeyboardReachTest, AFolderChosenByKeyboardAlone)
{
    mainWindow()->root->setFocus(named("documents"));
    auto* documents = static_cast<GuiTreeListCtrl*>(named("documents"));
    key(SDLK_HOME);
    typeText("b");
    ASSERT_EQ(documents->cellText(documents->currentIndex(), 0), "Berta");
    key(SDLK_APPLICATION);
    ASSERT_FALSE(mainWindow()->root->popups.empty());
    auto* menu = dynamic_cast<GuiMenu*>(mainWindow()->root->popups.back());
    ASSERT_NE(menu, nullptr);
    for (int presses = 0; presses < 30; ++presses) {
        if (menu->hoverRow >= 0 && menu->items[std::size_t(menu->hoverRow)] &&
            menu->items[std::size_t(menu->hoverRow)]->name == "documents_file") {
            break;
        }
        key(SDLK_DOWN);
    }
    key(SDLK_RETURN);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::FileIntoFolder);
    AppWindow* chooser = dialogWindow();
    auto* folders = static_cast<GuiTreeListCtrl*>(named("folders", chooser));
    ASSERT_EQ(folders->cellText(folders->currentIndex(), 0), "Projekte");
    key(SDLK_DOWN, KMOD_NONE, chooser);
    EXPECT_EQ(folders->cellText(folders->currentIndex(), 0), "Alt");
    key(SDLK_RETURN, KMOD_NONE, chooser);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(window->database()->foldersOf(documentIds["Berta"]), std::vector<std::string>{old});
}

TEST_F(KeyboardReachTest, F10OpensTheFirstMenuAndArrowsWalkOn)
{
    auto* bar = mainWindow()->root->menuBar<GuiMenuBar>();
    ASSERT_NE(bar, nullptr);
    key(SDLK_F10);
    EXPECT_EQ(bar->openMenuIndex(), 0);
    ASSERT_FALSE(mainWindow()->root->popups.empty());
    key(SDLK_RIGHT);
    EXPECT_EQ(bar->openMenuIndex(), 1);
    key(SDLK_ESCAPE);
    EXPECT_TRUE(mainWindow()->root->popups.empty());
    EXPECT_EQ(bar->openMenuIndex(), -1);
}

} // namespace tovix::test

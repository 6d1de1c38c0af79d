// A search typed for one base does not follow the user into another: the list of the new base shows
// what its navigation counts.
#include "MainWindowFixture.h"

#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "store/KnowledgeBase.h"

#include <cstring>

namespace tovix::test {

using namespace zumbra;

// Both bases are filled before the window opens either, then the window narrows A's list by a
// search and goes on to B with the word still in its field.
TEST_F(MainWindowTest, ASearchEndsWhenAnotherBaseIsOpened)
{
    Identity me;
    auto first = CreateFixtureBase(folder(), "A.kb", "A", me);
    ASSERT_NE(first, nullptr);
    std::string error;
    auto second = KnowledgeBase::create(folder("B.kb"), "B", me, error);
    ASSERT_NE(second, nullptr) << error;
    const auto add = [&](KnowledgeBase& kb, const char* title) {
        KbdDocument document;
        document.title = title;
        std::string id;
        ASSERT_TRUE(kb.createDocument(document, id, error)) << error;
    };
    add(*first, "Alpha");
    add(*first, "Beta");
    add(*second, "Eins");
    add(*second, "Zwei");
    // The test gives up its own handles first, so from here on the window alone has the two files
    // open.
    first.reset();
    second.reset();
    openLastDatabase("A.kb");

    key(SDLK_f, KMOD_LCTRL);
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = mainWindow()->id;
    // The event was zeroed where it was declared and the copy leaves out the last byte, so the
    // text is terminated whatever its length.
    std::strncpy(typed.text.text, "Alpha", sizeof(typed.text.text) - 1);
    inject(typed);
    pump();
    key(SDLK_RETURN);
    auto* documents = static_cast<GuiTreeListCtrl*>(named("documents"));
    // One of A's two titles matches. Without this check the test could pass with a search that
    // never ran.
    ASSERT_EQ(documents->itemCount(), 1);

    window->openStartDatabase(folder("B.kb"), false);
    pump(3);
    ASSERT_EQ(window->database()->name(), "B");
    // Neither "Eins" nor "Zwei" contains "Alpha", so a search carried over would leave 0 rows here
    // instead of 2.
    EXPECT_EQ(documents->itemCount(), 2);
    EXPECT_EQ(static_cast<GuiTextCtrl*>(named("search"))->text, "");
    EXPECT_TRUE(logged("Suche zurückgesetzt: andere Datenbank"));
}

} // namespace tovix::test

// The editor's deferred layout seen from outside: an editor that lays out nothing before it is asked
// (no time slice, no minimum) must move the caret, select, find objects and hit points exactly as one
// that laid out everything at once, also inside a paragraph laid out only part way; and the frames
// that follow must end with the same heights as the eager layout.
#include "RichTextFixtures.h"

#include "gui/WidgetTestSupport.h"
#include "richtext/RichTextEditor.h"

#include <unistd.h>

#include <string>
#include <vector>

namespace zumbra::test {
namespace {

constexpr std::size_t kLongParagraph = 120;

class RichTextEditorLazyLayoutTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The editor's fonts are found relative to the working directory, as beside the program.
        ASSERT_EQ(chdir(TOVIX_BUILD_DIR), 0);
        WidgetTest::SetUp();
        std::vector<RtParagraph> paragraphs;
        for (int i = 0; i < 300; ++i) {
            paragraphs.push_back(
                Para("Absatz " + std::to_string(i) + " mit ein paar Wörtern, die umbrechen, wenn die Zeile voll ist"));
        }
        // A paragraph of many pieces (the layout takes a few kilobytes at a time) with a line break.
        std::string words;
        for (int i = 0; i < 4000; ++i) {
            words += "Wort" + std::to_string(i) + (i == 2500 ? "\n" : " ");
        }
        paragraphs[kLongParagraph] = Para(words);
        paragraphs[200] = ObjectBlock(R"({"type":"diagram","n":1})", "Diagramm");
        paragraphs[250] = CodeBlock("int main()\n{\n    return 0;\n}");
        lazy = add(new RichTextEditor(nullptr, -1, 20, 20, 560, 200));
        eager = add(new RichTextEditor(nullptr, -1, 20, 240, 560, 200));
        lazy->layoutSlice = {};
        lazy->layoutWholeBytes = 0;
        eager->layoutWholeBytes = UINT64_MAX;
        lazy->setDocument(RtDocument(paragraphs));
        eager->setDocument(RtDocument(std::move(paragraphs)));
        lazy->relayout();
        eager->relayout();
    }

    void both(RtPosition caret, RtPosition anchor)
    {
        for (RichTextEditor* editor : {lazy, eager}) {
            editor->moveCaret(anchor, false);
            editor->moveCaret(caret, true);
        }
    }

    RichTextEditor* lazy = nullptr;
    RichTextEditor* eager = nullptr;
};

TEST_F(RichTextEditorLazyLayoutTest, KeysMoveAsInTheLaidOutDocument)
{
    ASSERT_EQ(eager->pendingLayouts, 0u);
    ASSERT_EQ(lazy->pendingLayouts, lazy->blocks.size());
    struct Step
    {
        SDL_Keycode key;
        Uint16 mod;
    };
    const std::vector<Step> steps = {
        {SDLK_DOWN, 0},
        {SDLK_DOWN, 0},
        {SDLK_END, 0},
        {SDLK_HOME, 0},
        {SDLK_UP, 0},
        {SDLK_PAGEDOWN, 0},
        {SDLK_PAGEDOWN, 0},
        {SDLK_END, KMOD_LSHIFT},
        {SDLK_PAGEUP, KMOD_LSHIFT},
        {SDLK_END, KMOD_LCTRL},
        {SDLK_UP, 0},
        {SDLK_PAGEUP, 0},
        {SDLK_HOME, KMOD_LCTRL},
        {SDLK_DOWN, KMOD_LSHIFT},
        {SDLK_RIGHT, KMOD_LCTRL},
        {SDLK_DOWN, 0},
    };
    // From the middle of the long paragraph, from the last line it has before its line break, from
    // the paragraph above it and from below the object.
    for (RtPosition start :
         {At(kLongParagraph, 12000), At(kLongParagraph, 20000), At(kLongParagraph - 1, 5), At(201, 3)}) {
        SCOPED_TRACE(testing::PrintToString(start));
        both(start, start);
        for (std::size_t s = 0; s < steps.size(); ++s) {
            SCOPED_TRACE("Schritt " + std::to_string(s));
            SDL_Keysym key{};
            key.sym = steps[s].key;
            key.mod = steps[s].mod;
            lazy->handleKey(key);
            eager->handleKey(key);
            EXPECT_EQ(lazy->caret, eager->caret);
            EXPECT_EQ(lazy->anchor, eager->anchor);
        }
    }
    EXPECT_GT(lazy->pendingLayouts, 0u) << "the keys laid out only what they needed";
}

TEST_F(RichTextEditorLazyLayoutTest, CaretPointsSelectionAndFindReachUnlaidParagraphs)
{
    const std::string diagram = R"({"type":"diagram","n":1})";
    ASSERT_TRUE(lazy->selectObject(diagram));
    ASSERT_TRUE(eager->selectObject(diagram));
    EXPECT_EQ(lazy->caret, eager->caret);
    EXPECT_EQ(lazy->anchor, eager->anchor);
    both(At(280, 4), At(30, 2));
    for (RichTextEditor* editor : {lazy, eager}) {
        editor->runCommand(kRtCopy);
    }
    EXPECT_EQ(RichClipboard().fragment.paragraphCount(), 251u);
    // A point on a position's caret gives the position back, inside the long paragraph too.
    for (RtPosition pos : {At(kLongParagraph, 17001), At(kLongParagraph, 30), At(250, 12), At(299, 10)}) {
        SCOPED_TRACE(testing::PrintToString(pos));
        SDL_Rect caret{};
        ASSERT_TRUE(lazy->caretRect(pos, caret));
        SDL_Rect expected{};
        ASSERT_TRUE(eager->caretRect(pos, expected));
        EXPECT_EQ(caret.x, expected.x);
        EXPECT_EQ(caret.h, expected.h);
        EXPECT_EQ(lazy->positionFromPoint(caret.x, caret.y + caret.h / 2),
                  eager->positionFromPoint(expected.x, expected.y + expected.h / 2));
    }
}

TEST_F(RichTextEditorLazyLayoutTest, FramesLayOutTheRestAndCorrectTheHeight)
{
    lazy->scrollY = 5000;
    lazy->layoutSlice = std::chrono::milliseconds(1);
    for (int frame = 0; frame < 2000 && lazy->pendingLayouts > 0; ++frame) {
        lazy->draw(root()->renderer());
    }
    ASSERT_EQ(lazy->pendingLayouts, 0u);
    EXPECT_EQ(lazy->contentHeight, eager->contentHeight);
    ASSERT_EQ(lazy->blocks.size(), eager->blocks.size());
    for (std::size_t i = 0; i < lazy->blocks.size(); ++i) {
        ASSERT_EQ(lazy->blocks[i].lines.size(), eager->blocks[i].lines.size()) << "Absatz " << i;
        for (std::size_t l = 0; l < lazy->blocks[i].lines.size(); ++l) {
            EXPECT_EQ(lazy->blocks[i].lines[l].end, eager->blocks[i].lines[l].end) << "Absatz " << i << " Zeile " << l;
        }
    }
}

// The frame that first shows a document lays out what it shows, however much time a frame may spend on
// layout; the frames after it lay out the rest.
TEST_F(RichTextEditorLazyLayoutTest, TheFrameThatShowsADocumentLaysOutOnlyWhatItShows)
{
    RichTextEditor* shown = add(new RichTextEditor(nullptr, -1, 20, 460, 560, 200));
    shown->layoutSlice = std::chrono::hours(1);
    shown->layoutWholeBytes = 0;
    shown->setDocument(lazy->document);
    shown->draw(root()->renderer());
    ASSERT_GT(shown->pendingLayouts, 0u);
    for (std::size_t i = 0; i < shown->blocks.size(); ++i) {
        const RtLayoutBlock& block = shown->blocks[i];
        const bool inView = block.y - block.spaceAbove <= shown->scrollY + shown->height;
        EXPECT_EQ(shown->isLaidOut(i), inView) << "Absatz " << i;
    }
    shown->draw(root()->renderer());
    EXPECT_EQ(shown->pendingLayouts, 0u);
    EXPECT_EQ(shown->contentHeight, eager->contentHeight);
}

// A paragraph of line breaks alone makes a line a byte: its layout must go by lines as well as bytes,
// or a relayout lays out 16,384 lines and every piece of it 4,096.
TEST_F(RichTextEditorLazyLayoutTest, LineBreaksAloneAreLaidOutAFewHundredLinesAtATime)
{
    constexpr std::size_t kBreaks = 100000;
    RichTextEditor* breaks = add(new RichTextEditor(nullptr, -1, 20, 460, 560, 200));
    breaks->layoutSlice = {};
    breaks->setDocument(RtDocument({Para(std::string(kBreaks, '\n'))}));
    breaks->relayout();
    ASSERT_EQ(breaks->blocks.size(), 1u);
    const RtLayoutBlock& block = breaks->blocks.front();
    EXPECT_TRUE(block.waiting);
    EXPECT_LE(block.lines.size(), 4097u) << "the relayout took more than one piece";
    // The caret taken further down lays out about a piece of a few hundred lines past it.
    breaks->moveCaret(RtPosition{0, 5000}, false);
    EXPECT_GT(block.lines.size(), 5000u);
    EXPECT_LE(block.lines.size(), 5000u + 257u) << "the pieces stay thousands of lines";
    breaks->layoutSlice = std::chrono::milliseconds(50);
    for (int frame = 0; frame < 5000 && breaks->pendingLayouts > 0; ++frame) {
        breaks->draw(root()->renderer());
    }
    ASSERT_EQ(breaks->pendingLayouts, 0u);
    EXPECT_EQ(block.lines.size(), kBreaks + 1);
}

// The frame that shows a document only estimates a paragraph before it lays out what is in view; the
// line breaks that estimate counted must still size the lines of the paragraph begun from it, each
// document's paragraph with its own count.
TEST_F(RichTextEditorLazyLayoutTest, AnEstimatedParagraphIsBegunWithItsOwnLineBreaks)
{
    RichTextEditor* shown = add(new RichTextEditor(nullptr, -1, 20, 460, 560, 200));
    shown->layoutSlice = {};
    shown->layoutWholeBytes = 0;
    for (const std::size_t breaks : {std::size_t{20000}, kRtManyLineBreaks + 1, std::size_t{50000}}) {
        SCOPED_TRACE(breaks);
        shown->setDocument(RtDocument({Para("Anfang"), Para("a" + std::string(breaks, '\n') + "Ende")}));
        shown->relayout();
        ASSERT_EQ(shown->blocks.size(), 2u);
        EXPECT_TRUE(shown->blocks[1].lines.empty()) << "the relayout laid out what it should have estimated";
        EXPECT_EQ(shown->blocks[1].estimatedBreaks, breaks);
        shown->draw(root()->renderer());
        const RtLayoutBlock& block = shown->blocks[1];
        ASSERT_FALSE(block.lines.empty());
        EXPECT_GE(block.lines.capacity(), breaks + 1);
    }
}

} // namespace
} // namespace zumbra::test

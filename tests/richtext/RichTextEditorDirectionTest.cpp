// The editor with right-to-left and mixed lines, driven by keys and clicks in a real window: the caret
// walks the text in its logical order while it moves the way each run is read, a click on either half
// of a character gives the offset on that side, the selection is drawn over exactly the characters
// it copies, numbers in right-to-left text read left to right, and a right-to-left paragraph starts
// at its right.
#include "RichTextFixtures.h"

#include "core/Utf8.h"
#include "gui/MixedLines.h"
#include "gui/WidgetTestSupport.h"
#include "richtext/RichTextEditor.h"
#include "richtext/RtText.h"

#include <unistd.h>

#include <cstring>

namespace zumbra::test {
namespace {

const SDL_Color kSelection{0, 120, 215, 255};

class RichTextEditorDirectionTest : public WidgetTest
{
protected:
    void SetUp() override
    {
        // The editor's fonts are found relative to the working directory, as beside the program.
        ASSERT_EQ(chdir(TOVIX_BUILD_DIR), 0);
        WidgetTest::SetUp();
        editor = add(new RichTextEditor(nullptr, -1, 20, 20, 560, 120));
    }

    void show(const std::string& text)
    {
        editor->setDocument(RtDocument({Para({Text(text)})}));
        click(editor->x + 16, editor->y + 12);
        pump();
    }
    int caretX()
    {
        SDL_Rect caret{};
        EXPECT_TRUE(editor->caretRect(editor->caret, caret));
        return editor->x + 14 + caret.x;
    }
    SDL_Rect lineRect()
    {
        SDL_Rect caret{};
        EXPECT_TRUE(editor->caretRect(RtPosition{0, 0}, caret));
        return SDL_Rect{editor->x + 14, editor->y - editor->scrollY + caret.y, editor->width - 28, caret.h};
    }
    // The columns of the line drawn in the selection's colour, as [first, last + 1); (0, 0) for none.
    std::pair<int, int> selectionBand()
    {
        // Read-only, the editor draws no caret over the band's edge.
        editor->readOnly = true;
        SDL_Surface* pixels = drawnPixels(mainWindow);
        editor->readOnly = false;
        EXPECT_NE(pixels, nullptr);
        const SDL_Rect line = lineRect();
        int first = 0;
        int last = -1;
        for (int column = line.x - 8; column < line.x + line.w; ++column) {
            for (int row = line.y; row < line.y + line.h; ++row) {
                const SDL_Color colour = pixelAt(pixels, column, row);
                if (colour.r == kSelection.r && colour.g == kSelection.g && colour.b == kSelection.b) {
                    first = last < 0 ? column : first;
                    last = column;
                    break;
                }
            }
        }
        SDL_FreeSurface(pixels);
        return {first, last + 1};
    }

    RichTextEditor* editor = nullptr;
};

// The direction of the character at a byte offset.
char DirectionAt(const MixedLine& line, uint64_t offset)
{
    std::size_t index = 0;
    for (std::size_t at = 0; at < offset; ++index) {
        at += DecodeUtf8(line.text, at).length;
    }
    return line.directions[index];
}

TEST_F(RichTextEditorDirectionTest, CaretClicksAndSelectionFollowTheDrawnText)
{
    for (const MixedLine& line : kMixedLines) {
        SCOPED_TRACE(line.text);
        show(line.text);
        const std::string text = line.text;
        // The caret's offsets and places, stepping with the arrow key from the start.
        key(SDLK_HOME);
        std::vector<uint64_t> offsets{editor->caret.offset};
        std::vector<int> places{caretX()};
        while (offsets.back() < text.size()) {
            key(SDLK_RIGHT);
            ASSERT_GT(editor->caret.offset, offsets.back());
            offsets.push_back(editor->caret.offset);
            places.push_back(caretX());
        }
        const SDL_Rect row = lineRect();
        for (std::size_t k = 0; k + 1 < offsets.size(); ++k) {
            const uint64_t from = offsets[k];
            const uint64_t to = offsets[k + 1];
            SCOPED_TRACE(text.substr(from, to - from));
            const char direction = DirectionAt(line, from);
            // Within a run of one direction the caret moves the way the run is read.
            // Past the last character the caret stands where that character's reading ends.
            const bool sameRun = to == text.size() || DirectionAt(line, to) == direction;
            if (!sameRun) {
                continue;
            }
            const int left = std::min(places[k], places[k + 1]);
            const int right = std::max(places[k], places[k + 1]);
            // (Not always strictly: inside a ligature of joined letters it may stand still.)
            if (direction == 'L') {
                EXPECT_LE(places[k], places[k + 1]);
            } else {
                EXPECT_GE(places[k], places[k + 1]);
            }
            // A click on each half of the character gives the offset on that side.
            if (right - left >= 6) {
                const int quarter = (right - left) / 4;
                click(left + quarter, row.y + row.h / 2);
                EXPECT_EQ(editor->caret.offset, direction == 'L' ? from : to);
                click(right - 1 - quarter, row.y + row.h / 2);
                EXPECT_EQ(editor->caret.offset, direction == 'L' ? to : from);
            }
            // Selected with Shift and the arrow key, the character is copied and the band covers it.
            editor->caret = editor->anchor = RtPosition{0, from};
            key(SDLK_RIGHT, KMOD_LSHIFT);
            key(SDLK_c, KMOD_LCTRL);
            EXPECT_EQ(clipboardText(), text.substr(from, to - from));
            // A letter that the one before absorbed into a ligature has no band of its own.
            if (right > left) {
                const auto [bandLeft, bandRight] = selectionBand();
                EXPECT_NEAR(bandLeft, left, 1);
                EXPECT_NEAR(bandRight, right, 1);
            }
        }
    }
}

TEST_F(RichTextEditorDirectionTest, RightToLeftParagraphStartsAtItsRightAndNumbersReadLeftToRight)
{
    // A picture of every mixed line for a person to look at.
    std::vector<RtParagraph> paragraphs;
    for (const MixedLine& line : kMixedLines) {
        paragraphs.push_back(Para({Text(line.text)}));
    }
    editor->setDocument(RtDocument(std::move(paragraphs)));
    editor->height = 400;
    EXPECT_TRUE(writeScreenshot(mainWindow, "editor-directions"));
    editor->height = 120;

    struct Case
    {
        const char* text;
        // Offsets before the number's first and second digit and after it.
        uint64_t digits[3];
    };
    const Case cases[] = {
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\xA1\xD9\xA2", {9, 11, 13}}, // سلام ١٢
        {"\xD7\xA9 13", {3, 4, 5}},                                         // ש 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        show(c.text);
        // Read-only, the editor draws no caret among the letters.
        editor->readOnly = true;
        SDL_Surface* pixels = drawnPixels(mainWindow);
        editor->readOnly = false;
        ASSERT_NE(pixels, nullptr);
        const SDL_Rect row = lineRect();
        int inkRight = -1;
        for (int column = row.x; column < row.x + row.w; ++column) {
            for (int y = row.y; y < row.y + row.h; ++y) {
                if (pixelAt(pixels, column, y).r < 128) {
                    inkRight = column;
                    break;
                }
            }
        }
        SDL_FreeSurface(pixels);
        // The caret before the first letter stands at the right end of the drawn text.
        key(SDLK_HOME);
        const int start = caretX();
        EXPECT_NEAR(start, inkRight, 3);
        // The number reads left to right and stands left of the word before it.
        std::vector<int> places;
        for (uint64_t offset : c.digits) {
            editor->caret = editor->anchor = RtPosition{0, offset};
            places.push_back(caretX());
        }
        EXPECT_LT(places[0], places[1]);
        EXPECT_LT(places[1], places[2]);
        EXPECT_LT(places[2], start);
    }
}

} // namespace
} // namespace zumbra::test

// The text field with right-to-left and mixed text, and with bytes that are no UTF-8: the caret stands
// at the edge of the drawn glyph where a character begins to be read, a click on either half of a
// glyph gives the offset on that side, the selection is drawn over exactly the glyphs it copies, and
// a field typed into lays out exactly as a fresh one with the same text.
#include "gui/GuiTextCtrl.h"
#include "gui/MixedLines.h"
#include "gui/WidgetTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <random>

namespace zumbra::test {
namespace {

class TextCtrlDirectionTest : public WidgetTest
{
protected:
    GuiTextCtrl* makeField(unsigned flags, int w, int h, int left = 20)
    {
        field =
            add(new GuiTextCtrl(nullptr, 7, left, 40, w, h, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, flags));
        click(field->x + 2, field->y + 2);
        return field;
    }
    // A press and release that never counts as the second click of a double click.
    void singleClick(int px, int py)
    {
        field->lastClickTime = SDL_GetTicks() - 1000;
        click(px, py);
    }

    GuiTextCtrl* field = nullptr;
};

// The UTF-8 bytes of each character.
std::vector<std::string> Characters(const std::string& text)
{
    std::vector<std::string> characters;
    for (size_t at = 0; at < text.size();) {
        const size_t length = DecodeUtf8(text, at).length;
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

TEST_F(TextCtrlDirectionTest, CaretClicksAndSelectionFollowTheDrawnGlyphs)
{
    makeField(0, 600, 30);
    for (const MixedLine& line : kMixedLines) {
        SCOPED_TRACE(line.text);
        field->setText(line.text);
        const std::vector<std::string> characters = Characters(line.text);
        const size_t count = characters.size();
        ASSERT_EQ(std::strlen(line.directions), count);
        ASSERT_EQ(field->glyphs.size(), count);
        const auto rtl = [&](size_t i) { return line.directions[i] == 'R'; };
        const auto& glyphs = field->glyphs;

        // The arrow keys step through the text in its logical order; before character i the caret is
        // at the edge of its glyph where reading it begins, after the last one where that ends.
        key(SDLK_HOME);
        for (size_t k = 0; k <= count; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(field->cursor, int(k));
            int caretX = 0;
            int baseline = 0;
            field->caretPoint(caretX, baseline);
            const int expected = k < count ? (rtl(k) ? glyphs[k].cellRight() : glyphs[k].cellLeft())
                                           : (rtl(k - 1) ? glyphs[k - 1].cellLeft() : glyphs[k - 1].cellRight());
            EXPECT_EQ(caretX, expected);
            key(SDLK_RIGHT);
        }

        // A click on each half of a glyph gives the offset on that side of its character.
        for (size_t i = 0; i < count; ++i) {
            const GuiTextCtrl::Glyph& glyph = glyphs[i];
            if (glyph.span < 4) {
                continue;
            }
            SCOPED_TRACE(i);
            const int py = glyph.y - 4;
            singleClick(glyph.cellLeft() + glyph.span / 4, py);
            EXPECT_EQ(field->cursor, int(rtl(i) ? i + 1 : i));
            singleClick(glyph.cellRight() - 1 - glyph.span / 4, py);
            EXPECT_EQ(field->cursor, int(rtl(i) ? i : i + 1));
        }

        // One character selected with Shift and an arrow: its bytes are copied, and the selection's
        // colour shows over its glyph and no other.
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            key(SDLK_HOME);
            for (size_t k = 0; k < i; ++k) {
                key(SDLK_RIGHT);
            }
            key(SDLK_RIGHT, KMOD_LSHIFT);
            key(SDLK_c, KMOD_LCTRL);
            EXPECT_EQ(clipboardText(), characters[i]);
            SDL_Surface* pixels = drawnPixels(mainWindow);
            ASSERT_NE(pixels, nullptr);
            for (size_t j = 0; j < count; ++j) {
                if (glyphs[j].span < 3) {
                    continue;
                }
                const int column = glyphs[j].cellLeft() + glyphs[j].span / 2;
                bool selectionShown = false;
                for (int row = field->y + 1; row < field->y + field->height - 1; ++row) {
                    const SDL_Color colour = pixelAt(pixels, column, row);
                    selectionShown = selectionShown || (colour.r == 0 && colour.g == 0 && colour.b == 255);
                }
                EXPECT_EQ(selectionShown, j == i) << "glyph " << j;
            }
            SDL_FreeSurface(pixels);
        }
    }
}

TEST_F(TextCtrlDirectionTest, PictureOfTheMixedLines)
{
    // For a person to look at: every mixed line in a multi-line field, the second one selected.
    makeField(GuiTextCtrl::kMultiLine, 400, 260);
    std::string text;
    for (const MixedLine& line : kMixedLines) {
        text += std::string(text.empty() ? "" : "\n") + line.text;
    }
    field->setText(text);
    field->anchor = int(Utf8Length(kMixedLines[0].text)) + 1;
    field->end = field->anchor + 3;
    EXPECT_TRUE(writeScreenshot(mainWindow, "field-directions"));
}

TEST_F(TextCtrlDirectionTest, UpAndDownLandWhereTheLettersAreDrawnBelow)
{
    // A Latin line, a Hebrew one (letters, blank and line break read right to left) and a Latin one: Down goes
    // to the offset whose caret on the next line stands nearest the caret's place.
    makeField(GuiTextCtrl::kMultiLine, 400, 120);
    field->setText("abcdefghijkl\nשלום עולם\nabcdefghijkl");
    const auto nearest = [&](size_t first, size_t last, int caretX, bool rtl) {
        size_t best = first;
        for (size_t i = first; i < last; ++i) {
            const auto edge = [&](size_t g) {
                return rtl ? field->glyphs[g].cellRight() : field->glyphs[g].cellLeft();
            };
            if (std::abs(edge(i) - caretX) < std::abs(edge(best) - caretX)) {
                best = i;
            }
        }
        return int(best);
    };
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        key(SDLK_HOME, KMOD_LCTRL);
        field->cursor = 0;
        key(SDLK_HOME);
        for (int step = 0; step < k; ++step) {
            key(SDLK_RIGHT);
        }
        int caretX = 0;
        int baseline = 0;
        field->caretPoint(caretX, baseline);
        key(SDLK_DOWN);
        const int onHebrew = nearest(13, 23, caretX, true);
        ASSERT_EQ(field->cursor, onHebrew);
        field->caretPoint(caretX, baseline);
        key(SDLK_DOWN);
        EXPECT_EQ(field->cursor, nearest(23, 35, caretX, false));
    }
}

TEST_F(TextCtrlDirectionTest, ContentWidthReachesTheRightmostRightToLeftLetter)
{
    // The letter read first stands rightmost; the scroll bar must let the view reach it.
    makeField(GuiTextCtrl::kMultiLine, 120, 80);
    field->setText("שלום עולם ומה שלומך היום");
    int rightmost = 0;
    for (const GuiTextCtrl::Glyph& glyph : field->glyphs) {
        rightmost = std::max(rightmost, glyph.cellRight());
    }
    EXPECT_GE(field->x + field->contentWidth(), rightmost);
}

TEST_F(TextCtrlDirectionTest, PastedStrayBytesBecomeReplacementCharacters)
{
    makeField(0, 400, 30);
    field->setText("ab");
    key(SDLK_END);
    SDL_SetClipboardText("x\x80y\xE2\x82");
    key(SDLK_v, KMOD_LCTRL);
    typeText("z");
    // A sequence cut short is two stray bytes, so two characters.
    EXPECT_EQ(field->text, "abx\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD"
                           "z");
    EXPECT_EQ(field->cursor, 8);
    EXPECT_EQ(field->glyphs.size(), 8u);
}

// Random edits of a multi-line field, with and without word wrap (typing several scripts, line breaks,
// deleting, moving, pasting broken UTF-8, text set with stray bytes) against a fresh field given the
// same text: the glyphs match in count, place, cell and direction. TOVIX_TEXT_STEPS gives more steps
// by hand.
TEST_F(TextCtrlDirectionTest, TypedFieldLaysOutLikeAFreshOne)
{
    const char* const pieces[] = {"a", "Wort ", "שלום", " ", "سلام", "١٢", "13", "会议", "e\xCC\x81", "🎉"};
    const char* const pasted[] = {"x\x80y", "\xD7", "ab\ncd\xE2\x82", "\xF0\x9F"};
    const char* const stray[] = {"ab\x80\xBF\ncd", "\xE2\x82\n\xD7\xA9\xD7"};
    const char* steps = std::getenv("TOVIX_TEXT_STEPS");
    const int stepCount = steps ? std::atoi(steps) : 300;
    for (const unsigned flags : {unsigned(GuiTextCtrl::kMultiLine), GuiTextCtrl::kMultiLine | GuiTextCtrl::kWordWrap}) {
        const unsigned seed = 5401 + flags;
        SCOPED_TRACE(flags);
        // Side by side, so that each click reaches its own field.
        makeField(flags, 220, 200, (flags & GuiTextCtrl::kWordWrap) != 0 ? 260 : 20);
        std::mt19937 random(seed);
        GuiTextCtrl fresh(nullptr, 8, field->x, field->y, field->width, field->height, SDL_Color{255, 255, 255, 255},
                          GuiEngine::uiFace, flags);
        for (int step = 0; step < stepCount; ++step) {
            switch (random() % 10) {
            case 0:
            case 1:
            case 2:
                typeText(pieces[random() % std::size(pieces)]);
                break;
            case 3:
                key(SDLK_RETURN);
                break;
            case 4:
                key(SDLK_BACKSPACE);
                break;
            case 5:
                key(SDLK_DELETE);
                break;
            case 6:
                key(random() % 2 ? SDLK_LEFT : SDLK_UP);
                break;
            case 7:
                key(random() % 2 ? SDLK_RIGHT : SDLK_DOWN);
                break;
            case 8:
                SDL_SetClipboardText(pasted[random() % std::size(pasted)]);
                key(SDLK_v, KMOD_LCTRL);
                break;
            default:
                if (random() % 8 == 0) {
                    field->setText(stray[random() % std::size(stray)]);
                } else {
                    key(SDLK_END);
                }
                break;
            }
            fresh.setText(field->text);
            const size_t expected = Utf8Length(field->text) + (!field->text.empty() && field->text.back() == '\n');
            ASSERT_EQ(field->glyphs.size(), expected) << "seed " << seed << ", step " << step;
            ASSERT_EQ(fresh.glyphs.size(), expected) << "seed " << seed << ", step " << step;
            for (size_t i = 0; i < expected; ++i) {
                const GuiTextCtrl::Glyph& typed = field->glyphs[i];
                const GuiTextCtrl::Glyph& laidOut = fresh.glyphs[i];
                ASSERT_TRUE(typed.x == laidOut.x && typed.y == laidOut.y && typed.codepoint == laidOut.codepoint &&
                            typed.span == laidOut.span && typed.rightToLeft == laidOut.rightToLeft)
                    << "seed " << seed << ", step " << step << ", glyph " << i;
            }
            ASSERT_LE(field->cursor, field->characterCount()) << "seed " << seed << ", step " << step;
            // Long texts make the steps slow and show nothing new.
            if (field->text.size() > 400) {
                field->setText("");
            }
        }
    }
}

} // namespace
} // namespace zumbra::test

// The text field lays out only the lines a change touches: after every edit its glyphs must be those a
// fresh field lays out from the same text, with and without word wrap, for changes at the front, in
// the middle and at the end, that add or remove line breaks, and for a text ending in a line break.
#include "gui/GuiTextCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <string>
#include <vector>

namespace zumbra::test {
namespace {

class TextCtrlLayoutTest : public WidgetTest
{
protected:
    GuiTextCtrl* makeField(unsigned flags)
    {
        return add(
            new GuiTextCtrl(nullptr, -1, 20, 40, 260, 200, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, flags));
    }

    static std::string Describe(const GuiTextCtrl::Glyph& glyph)
    {
        return std::to_string(glyph.codepoint) + "@" + std::to_string(glyph.x) + "," + std::to_string(glyph.y) + "/" +
               std::to_string(glyph.width);
    }

    void expectSameLayout(GuiTextCtrl* edited, GuiTextCtrl* fresh)
    {
        // From an empty text the field lays out the whole text.
        fresh->setText("");
        fresh->setText(edited->text);
        ASSERT_EQ(edited->glyphs.size(), fresh->glyphs.size());
        for (size_t i = 0; i < fresh->glyphs.size(); ++i) {
            ASSERT_EQ(Describe(edited->glyphs[i]), Describe(fresh->glyphs[i])) << "Zeichen " << i;
        }
        EXPECT_EQ(edited->contentWidth(), fresh->contentWidth());
        EXPECT_EQ(edited->contentHeight(), fresh->contentHeight());
    }
};

TEST_F(TextCtrlLayoutTest, EditsLayOutAsAFreshField)
{
    const std::string start = "Erste Zeile mit einigen Wörtern\nzweite\n\tdritte mit Tab und einem recht "
                              "langen Satz, der umbrechen muss\nvierte";
    struct Edit
    {
        const char* what;
        size_t at;    // byte offset in the text before the edit
        size_t erase; // bytes erased there
        const char* insert;
    };
    const std::vector<Edit> edits = {
        {"ein Zeichen vorn", 0, 0, "x"},
        {"ein Zeichen in der Mitte", 40, 0, "y"},
        {"ein Zeilenumbruch", 20, 0, "\n"},
        {"ein Zeilenumbruch weg", 20, 1, ""},
        {"Text über zwei Zeilen weg", 10, 30, ""},
        {"am Ende", SIZE_MAX, 0, " Ende"},
        {"ein Umbruch am Ende", SIZE_MAX, 0, "\n"},
        {"nach dem Umbruch am Ende", SIZE_MAX, 0, "z"},
        {"ein Wort, das den Umbruch verschiebt", 75, 0, "Einschub-ohne-Leerzeichen "},
        {"alles weg", 0, SIZE_MAX, ""},
        {"wieder etwas", 0, 0, "neu\n"},
    };
    for (unsigned flags :
         {unsigned(GuiTextCtrl::kMultiLine), unsigned(GuiTextCtrl::kMultiLine | GuiTextCtrl::kWordWrap)}) {
        SCOPED_TRACE(flags);
        GuiTextCtrl* edited = makeField(flags);
        GuiTextCtrl* fresh = makeField(flags);
        edited->setText(start);
        for (const Edit& edit : edits) {
            SCOPED_TRACE(edit.what);
            std::string text = edited->text;
            const size_t at = std::min(edit.at, text.size());
            text.replace(at, std::min(edit.erase, text.size() - at), edit.insert);
            edited->text = text;
            edited->layout();
            expectSameLayout(edited, fresh);
        }
    }
}

} // namespace
} // namespace zumbra::test

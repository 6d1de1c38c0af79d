// A text field with a most number of characters: set, typed and pasted text is cut to it at a whole
// character, and a full field takes nothing more.
#include "core/Utf8.h"
#include "gui/GuiTextCtrl.h"
#include "gui/WidgetTestSupport.h"

#include <string>

namespace zumbra::test {
namespace {

class TextCtrlLimitTest : public WidgetTest
{
};

TEST_F(TextCtrlLimitTest, SetTypedAndPastedTextIsCutAtAWholeCharacter)
{
    auto* field =
        add(new GuiTextCtrl(nullptr, -1, 20, 40, 300, 24, SDL_Color{255, 255, 255, 255}, GuiEngine::uiFace, 0));
    field->maxCharacters = 5;
    field->setText("Grüße aus Köln");
    EXPECT_EQ(field->text, "Grüße");
    click(field->x + 2, field->y + 2);
    typeText("x");
    EXPECT_EQ(field->text, "Grüße") << "a full field takes no more";
    key(SDLK_END);
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    key(SDLK_HOME);
    SDL_SetClipboardText("äöü");
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(field->text, "äöGrü");
    EXPECT_EQ(Utf8Length(field->text), 5u);
    field->maxCharacters = 0;
    field->setText(std::string(3000, 'x'));
    EXPECT_EQ(field->text.size(), 3000u) << "without a limit nothing is cut";
}

} // namespace
} // namespace zumbra::test

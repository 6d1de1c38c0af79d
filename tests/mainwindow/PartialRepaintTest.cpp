// What the main window draws when little changes: a blinking caret repaints its field alone, and the
// picture on screen is then the same as a repaint of the whole window.
#include "MainWindowFixture.h"

#include "gui/GuiWindow.h"

#include <vector>

namespace tovix::test {

using namespace zumbra;

namespace {

std::vector<Uint32> ScreenPixels(SDL_Renderer* renderer, int width, int height)
{
    std::vector<Uint32> pixels(std::size_t(width) * std::size_t(height));
    EXPECT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), width * 4), 0)
        << SDL_GetError();
    return pixels;
}

} // namespace

class PartialRepaintTest : public MainWindowTest
{
};

TEST_F(PartialRepaintTest, ABlinkingCaretRepaintsItsFieldAloneAndTheScreenStaysWhole)
{
    startInFolder();
    openNewBase("Leer.kb", "Leer");
    key(SDLK_f, KMOD_CTRL);
    pump();
    GuiWindow* root = mainWindow()->root.get();
    GuiObject* field = named("search");
    ASSERT_NE(field, nullptr);
    // The field's focus settles first, which repaints the window once more.
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames > 0; }, 10)) << "the caret never blinked alone";
    const int whole = root->wholeFrames;
    const int partial = root->partialFrames;
    ASSERT_TRUE(pumpUntil([&] { return root->partialFrames >= partial + 3; }, 10));
    EXPECT_EQ(root->wholeFrames, whole) << "nothing but the caret changed";
    const SDL_Rect area = field->rect();
    EXPECT_TRUE(SDL_RectEquals(&root->lastDamage, &area))
        << root->lastDamage.x << "," << root->lastDamage.y << " " << root->lastDamage.w << "x" << root->lastDamage.h;

    // The screen after frames drawn in part equals the window drawn whole, the caret in the same phase.
    SDL_Renderer* renderer = mainWindow()->renderer.get();
    const std::vector<Uint32> shown = ScreenPixels(renderer, root->width, root->height);
    root->damageAll();
    ASSERT_TRUE(root->drawFrame(renderer, SDL_Color{212, 208, 200, 255}));
    EXPECT_TRUE(ScreenPixels(renderer, root->width, root->height) == shown);
}

} // namespace tovix::test

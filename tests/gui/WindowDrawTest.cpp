// Drawing a window: widgets drawn through their cached textures look the same as drawn directly.
#include "gui/GuiTestFixture.h"

#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiStatusBar.h"

namespace zumbra::test {
namespace {

// Pixels whose colour channels differ by more than the tolerance.
int CountDifferentPixels(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int tolerance)
{
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        for (int shift : {0, 8, 16, 24}) {
            int difference = int((a[i] >> shift) & 0xff) - int((b[i] >> shift) & 0xff);
            if (difference > tolerance || difference < -tolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

class WindowDrawTest : public GuiTest
{
protected:
    std::vector<Uint32> drawFrame()
    {
        SDL_Renderer* renderer = mainWindow->renderer.get();
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        root()->draw(renderer);
        std::vector<Uint32> pixels(size_t(mainWindow->width * mainWindow->height));
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), mainWindow->width * 4);
        SDL_RenderPresent(renderer);
        return pixels;
    }
};

TEST_F(WindowDrawTest, CachedWidgetsLookAsDrawnDirectly)
{
    auto* button =
        new GuiButton(nullptr, 1, 20, 20, 120, 30, SDL_Color{192, 192, 192, 255}, "Speichern", GuiEngine::uiFont, 0);
    add(button);
    auto* status = new GuiStatusBar(nullptr, 2, SDL_Color{192, 192, 192, 255}, GuiEngine::uiFont);
    add(status);
    status->setText("Bereit", 0);
    // The software renderer keeps no cache of its own accord; the cache works on it all the same.
    root()->rendererChecked = true;
    root()->cacheAllowed = true;
    root()->setSize(mainWindow->renderer.get(), mainWindow->width, mainWindow->height);
    // The first frames after a size change draw directly.
    std::vector<Uint32> direct = drawFrame();
    for (int frame = 0; frame < 14; ++frame) {
        drawFrame();
    }
    EXPECT_EQ(button->cacheTexture, nullptr);
    std::vector<Uint32> cached = drawFrame();
    EXPECT_NE(button->cacheTexture, nullptr);
    EXPECT_FALSE(button->dirty);
    // Blending text twice (into the cache, then onto the window) may round a channel by a step or two.
    EXPECT_EQ(CountDifferentPixels(direct, cached, 3), 0);
    button->state = true;
    button->invalidate();
    std::vector<Uint32> pressed = drawFrame();
    EXPECT_GT(CountDifferentPixels(pressed, cached, 3), 100);
}

TEST_F(WindowDrawTest, TooltipAndDragLabelDrawOverTheWidgets)
{
    auto* probe = new ProbeObject(1, 20, 20, 100, 30);
    probe->tooltip = "Hilfe";
    add(probe);
    std::vector<Uint32> plain = drawFrame();
    move(30, 30);
    root()->tooltipSince = SDL_GetTicks() - 600;
    root()->tick(SDL_GetTicks());
    ASSERT_TRUE(root()->tooltipShown);
    std::vector<Uint32> withTooltip = drawFrame();
    // The tooltip box sits below and right of the mouse.
    size_t inside = size_t((30 + 18 + 3) * mainWindow->width + 30 + 14 + 2);
    EXPECT_NE(plain[inside], withTooltip[inside]);
    EXPECT_EQ(withTooltip[inside] & 0xffffff, 0xffffe1u);
}

// A part of the window drawn again draws the widgets it meets and leaves the others as kept.
TEST_F(WindowDrawTest, APartDrawnAgainSkipsTheWidgetsItMisses)
{
    struct CountingProbe : ProbeObject
    {
        using ProbeObject::ProbeObject;
        void draw(SDL_Renderer* renderer) override
        {
            ++draws;
            ProbeObject::draw(renderer);
        }
        int draws = 0;
    };
    auto* met = new CountingProbe(1, 20, 20, 100, 30);
    auto* missed = new CountingProbe(2, 20, 200, 100, 30);
    add(met);
    add(missed);
    SDL_Renderer* renderer = mainWindow->renderer.get();
    ASSERT_TRUE(root()->drawFrame(renderer, SDL_Color{0, 0, 0, 255}));
    ASSERT_EQ(missed->draws, 1);
    root()->addDamage(SDL_Rect{30, 25, 10, 10});
    ASSERT_TRUE(root()->drawFrame(renderer, SDL_Color{0, 0, 0, 255}));
    ASSERT_EQ(root()->partialFrames, 1);
    EXPECT_EQ(met->draws, 2);
    EXPECT_EQ(missed->draws, 1);
}

// Under the software renderer the window's own pixels are its kept picture: a part drawn again goes
// there alone, with no second picture to copy it from, and the rest stays as drawn before.
TEST_F(WindowDrawTest, APartDrawnAgainGoesStraightIntoTheWindowsPixels)
{
    SDL_Renderer* renderer = mainWindow->renderer.get();
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
    if ((info.flags & SDL_RENDERER_SOFTWARE) == 0) {
        GTEST_SKIP() << "needs the software renderer";
    }
    struct Swatch : ProbeObject
    {
        using ProbeObject::ProbeObject;
        void draw(SDL_Renderer* target) override { FillRect(target, x, y, width, height, shade); }
        SDL_Color shade{0, 0, 200, 255};
    };
    auto* changed = new Swatch(1, 20, 20, 100, 30);
    auto* kept = new Swatch(2, 20, 200, 100, 30);
    add(changed);
    add(kept);
    const auto shown = [&] {
        std::vector<Uint32> pixels(size_t(mainWindow->width * mainWindow->height));
        EXPECT_EQ(
            SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), mainWindow->width * 4), 0);
        return pixels;
    };
    const auto at = [&](const std::vector<Uint32>& pixels, int px, int py) {
        return pixels[size_t(py * mainWindow->width + px)] & 0xffffffu;
    };
    root()->damageAll();
    ASSERT_TRUE(root()->drawFrame(renderer, SDL_Color{0, 0, 0, 255}));
    root()->present(renderer);
    const std::vector<Uint32> before = shown();
    ASSERT_EQ(at(before, 30, 30), 0x0000c8u);
    changed->shade = SDL_Color{200, 0, 0, 255};
    kept->shade = SDL_Color{0, 200, 0, 255};
    root()->addDamage(changed->rect());
    ASSERT_TRUE(root()->drawFrame(renderer, SDL_Color{0, 0, 0, 255}));
    root()->present(renderer);
    EXPECT_EQ(root()->partialFrames, 1);
    EXPECT_EQ(root()->frameTexture, nullptr) << "a second picture of the window was kept";
    const std::vector<Uint32> after = shown();
    EXPECT_EQ(at(after, 30, 30), 0xc80000u);
    // The swatch outside the part shows what was drawn before, not what it would draw now.
    EXPECT_EQ(at(after, 30, 210), 0x0000c8u);
    EXPECT_EQ(CountDifferentPixels(before, after, 0), 100 * 30);
}

} // namespace
} // namespace zumbra::test

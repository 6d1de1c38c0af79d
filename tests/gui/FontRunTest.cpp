// Runs of one font shaped right to left: a number inside reads left to right, placed where it is read,
// and a run is measured as wide as it is drawn.
#include "gui/FontFallback.h"
#include "gui/WidgetTestSupport.h"

#include <memory>

namespace zumbra::test {
namespace {

using FontRunTest = WidgetTest;

// True when the surface's columns from `left` on hold the same coverage as the whole of `part`.
bool ShowsAt(SDL_Surface* whole, SDL_Surface* part, int left)
{
    if (!whole || !part || left + part->w > whole->w || part->h != whole->h) {
        return false;
    }
    for (int y = 0; y < part->h; ++y) {
        for (int x = 0; x < part->w; ++x) {
            const auto alpha = [](SDL_Surface* surface, int px, int py) {
                return static_cast<const Uint32*>(surface->pixels)[py * (surface->pitch / 4) + px] >> 24;
            };
            if (alpha(whole, left + x, y) != alpha(part, x, y)) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(FontRunTest, NumbersInARightToLeftRunReadLeftToRight)
{
    // The engine finds its fallback font beside the program; a test may run from another folder.
    const std::vector<unsigned char>& fontData = FontData("DejaVuSans.ttf");
    ASSERT_FALSE(fontData.empty()) << "data/fonts/DejaVuSans.ttf fehlt im Build-Ordner";
    std::unique_ptr<TTF_Font, decltype(&TTF_CloseFont)> owned(
        TTF_OpenFontRW(SDL_RWFromConstMem(fontData.data(), int(fontData.size())), 1, 14), &TTF_CloseFont);
    TTF_Font* font = owned.get();
    ASSERT_NE(font, nullptr);
    const SDL_Color white{255, 255, 255, 255};
    struct Case
    {
        const char* text;
        const char* number;
        const char* turned;
    };
    const Case cases[] = {
        {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD9\xA1\xD9\xA2", "\xD9\xA1\xD9\xA2", "\xD9\xA2\xD9\xA1"}, // سلام ١٢
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 13", "13", "31"},                                           // שלום 13
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SDL_Surface* whole = RenderRun(FontRun{font, c.text, true}, white);
        SDL_Surface* number = RenderRun(FontRun{font, c.number, false}, white);
        SDL_Surface* turned = RenderRun(FontRun{font, c.turned, false}, white);
        ASSERT_TRUE(whole && number && turned);
        // The number stands leftmost, its digits in their order.
        EXPECT_TRUE(ShowsAt(whole, number, 0));
        EXPECT_FALSE(ShowsAt(whole, turned, 0));
        int width = 0;
        int height = 0;
        ASSERT_TRUE(MeasureRun(FontRun{font, c.text, true}, width, height));
        EXPECT_EQ(width, whole->w);
        for (SDL_Surface* surface : {whole, number, turned}) {
            SDL_FreeSurface(surface);
        }
    }
}

} // namespace
} // namespace zumbra::test

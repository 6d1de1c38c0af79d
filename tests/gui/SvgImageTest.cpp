// Drawings rendered whole: their text is drawn where it stands, colours come out straight, and a
// drawing that cannot be read gives a German reason instead of a picture or a crash.
#include "gui/SvgImage.h"
#include "gui/ImageHeader.h"
#include "gui/SvgFontSizes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zumbra {
namespace {

// Feeds drawings held in strings to the image decoder and judges the result by its pixels or by
// the start of its error text. Decode returns an owning pointer, so the surface is freed when a
// test leaves its scope, while PixelAt and DarkPixels only borrow the raw pointer. The pixel tests
// check for a null picture before they read from it. The font size test asks
// DrawingFontSizesAreSafe first and decodes a drawing meant to be refused only when that check has
// refused it.
struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The length comes from svg.size(), so a zero byte inside the drawing is passed on instead of
// ending it. DecodeImage wants a header to fill in, but the tests have no use for it and it is
// dropped here.
Surface Decode(const std::string& svg, std::string& error)
{
    ImageHeader header;
    return Surface(DecodeImage(reinterpret_cast<const uint8_t*>(svg.data()), svg.size(), header, error));
}

// The pixel as straight ARGB.
uint32_t PixelAt(SDL_Surface* surface, int x, int y)
{
    // An ASSERT cannot stand in a function that returns a value, so a wrong format is recorded as
    // a failure and the read below still happens.
    EXPECT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    // The pitch counts bytes per row and may be more than four times the width, so the row is
    // found on a byte pointer and only then indexed in 32-bit pixels. Nothing checks x and y;
    // callers keep them inside the surface.
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch)[x];
}

// Opaque pixels darker than mid-grey within the rectangle.
int DarkPixels(SDL_Surface* surface, int left, int top, int right, int bottom)
{
    int dark = 0;
    // Right and bottom are exclusive, so a full 400 by 200 sheet is given as 0, 0, 400, 200.
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint32_t pixel = PixelAt(surface, x, y);
            // A plain average of the three channels, so a strong colour can count as dark too:
            // pure red gives 255 / 3 = 85.
            const uint32_t grey = ((pixel >> 16 & 0xff) + (pixel >> 8 & 0xff) + (pixel & 0xff)) / 3;
            // Without the alpha condition an empty pixel, all zero, would count as black.
            dark += (pixel >> 24) > 200 && grey < 128 ? 1 : 0;
        }
    }
    return dark;
}

TEST(SvgImage, TextIsDrawnWhereItStands)
{
    // A white sheet with a word in its upper half, as a sketch with a caption.
    const std::string sketch = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"200\">"
                               "<rect width=\"400\" height=\"200\" fill=\"white\"/>"
                               "<text x=\"20\" y=\"80\" font-family=\"DejaVu Sans\" font-size=\"60\" "
                               "fill=\"black\">Skizze</text></svg>";
    std::string error;
    Surface drawing = Decode(sketch, error);
    ASSERT_NE(drawing, nullptr) << error;
    // The size is asserted before any pixel is read, because the rectangles below rely on it.
    ASSERT_EQ(drawing->w, 400);
    ASSERT_EQ(drawing->h, 200);
    // The baseline is at y = 80 and no letter of the word has a descender, so its ink belongs
    // above that line. The threshold is loose, 1000 of 360 * 80 = 28800 pixels, to leave room for
    // differences in rendering.
    EXPECT_GT(DarkPixels(drawing.get(), 20, 20, 380, 100), 1000) << "the word is drawn";
    EXPECT_EQ(DarkPixels(drawing.get(), 0, 110, 400, 200), 0) << "and nothing below it";
}

TEST(SvgImage, HalfCoveredPixelsKeepTheirColour)
{
    std::string error;
    Surface drawing = Decode("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                             "<rect width=\"4\" height=\"4\" fill=\"#ff0000\" fill-opacity=\"0.5\"/></svg>",
                             error);
    ASSERT_NE(drawing, nullptr) << error;
    const uint32_t pixel = PixelAt(drawing.get(), 1, 1);
    // Half of 255 is 127.5, so the tolerance takes either rounding.
    EXPECT_NEAR(double(pixel >> 24), 128, 2);
    EXPECT_EQ(pixel >> 16 & 0xff, 0xffu) << "red stays full red at half cover, not premultiplied";
    EXPECT_EQ(pixel & 0xffff, 0u);
}

TEST(SvgImage, BadDrawingsGiveAReason)
{
    std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"hahahahahahahahahaha\">";
    // Each entity from b to k names the one before it eight times, so the single &k; below stands
    // for 8^10, about a billion, copies of a's text. A reader that expanded it without a limit
    // would run out of memory or time.
    for (char entity = 'b'; entity <= 'k'; ++entity) {
        const std::string previous(1, char(entity - 1));
        laughs += std::string("<!ENTITY ") + entity + " \"" + "&" + previous + ";&" + previous + ";&" + previous +
                  ";&" + previous + ";&" + previous + ";&" + previous + ";&" + previous + ";&" + previous + ";\">";
    }
    laughs += "]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&k;</text></svg>";
    struct Case
    {
        std::string svg;
        bool mayRender; // a reader may take what it could parse; the picture then keeps to the box
    };
    // The explicit length of 9 keeps the zero byte in the third drawing; built from the bare
    // literal, the string would end before it.
    for (const Case& c : {Case{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect", false},
                          Case{"<svg width=\"10\" height=\"10\"></rect></svg>", false},
                          Case{std::string("<svg \xff\xfe\x00\x01", 9), false}, Case{laughs, true}}) {
        SCOPED_TRACE(c.svg.substr(0, 60));
        std::string error;
        Surface drawing = Decode(c.svg, error);
        // A drawing that may render passes either way: with a picture inside the box, or with none
        // and a reason, which the checks below then cover.
        if (drawing && c.mayRender) {
            EXPECT_LE(drawing->w, kDrawingRenderSide);
            EXPECT_LE(drawing->h, kDrawingRenderSide);
            continue;
        }
        EXPECT_EQ(drawing, nullptr);
        // rfind with position 0 matches only at the start, so this tests the prefix and leaves the
        // rest of the message free.
        EXPECT_EQ(error.rfind("Zeichnung (SVG) nicht ", 0), 0u) << error;
    }
}

// The drawing library ends the program once a font grows to about two million units, so a drawing
// whose text could get there is refused with a reason, however the size is spelt or put together; the
// sizes drawings are made with still render.
TEST(SvgImage, TextTooLargeToSetIsRefusedAndOrdinarySizesRender)
{
    // The defs go in front of the root element, where a DOCTYPE has to stand.
    const auto drawing = [](const std::string& defs, const std::string& body) {
        return defs + "<svg xmlns=\"http://www.w3.org/2000/svg\">" + body + "</svg>";
    };
    // Seven levels make relative sizes multiply: 10em at each one is ten million times the
    // starting size, while 1.2em at each would be only about 3.6 times.
    const std::string sevenDeep = "<g><g><g><g><g><g><g><text y=\"9\">A</text></g></g></g></g></g></g></g>";
    struct Case
    {
        const char* what;
        std::string svg;
        bool refused;
    };
    // Each refused size passes two million once worked out: 30000in at 96 pixels an inch is
    // 2,880,000, and 1000 * 1000% * 1000em is ten million.
    const Case cases[] = {
        {"what the fuzzer found",
         "<svg xmlnsght=\"40\"><text x=\"4\" y=\"30\" font-size=\"2023333333333333333334\">Skizez</text></svg>", true},
        {"an attribute", drawing("", "<text y=\"9\" font-size=\"3e6\">A</text>"), true},
        {"a style attribute", drawing("", "<text y=\"9\" style=\"fill:red; FONT-SIZE : 3e6px\">A</text>"), true},
        {"a sheet's shorthand", drawing("", "<style>text{font:bold 5e6px serif}</style><text y=\"9\">A</text>"), true},
        {"inches", drawing("", "<text y=\"9\" font-size=\"30000in\">A</text>"), true},
        {"relative sizes of the elements",
         drawing("", "<g font-size=\"1000\"><g font-size=\"1000%\"><g font-size=\"1000em\"><text y=\"9\">A</text></g>"
                     "</g></g>"),
         true},
        {"a sheet's relative size at every level", drawing("", "<style>g{font-size:10em}</style>" + sevenDeep), true},
        {"a character reference", drawing("", "<text y=\"9\" font-size=\"&#51;e6\">A</text>"), true},
        {"an entity", drawing("<!DOCTYPE svg [<!ENTITY s \"3e6\">]>", "<text y=\"9\" font-size=\"&s;\">A</text>"),
         true},
        {"a property put together from entities",
         drawing("<!DOCTYPE svg [<!ENTITY a \"font-si\"><!ENTITY b \"ze:3e6px\">]>",
                 "<style>text{&a;&b;}</style><text y=\"9\">A</text>"),
         true},
        {"an escaped property", drawing("", "<text y=\"9\" style=\"font\\-size:3e6px\">A</text>"), true},
        {"a parameter entity",
         drawing("<!DOCTYPE svg [<!ENTITY % p \"<!ENTITY s '3e6'>\"> %p;]>",
                 "<text y=\"9\" font-size=\"&s;\">A</text>"),
         true},
        {"a computed size", drawing("", "<text y=\"9\" style=\"font-size:calc(3e6px)\">A</text>"), true},
        {"ordinary sizes",
         drawing("", "<text y=\"20\" font-size=\"12pt\">A</text><text y=\"40\" font-size=\"large\">B</text>"
                     "<text y=\"60\" style=\"font: italic bold 24px/1.5 'DejaVu Sans', serif\">C</text>"
                     "<text y=\"80\" font-family=\"DejaVu Sans\" font-size=\"2em\">D</text>"),
         false},
        {"a sheet's modest relative size", drawing("", "<style>.t{font-size:1.2em}</style>" + sevenDeep), false},
        {"entities of ordinary sizes",
         drawing("<!DOCTYPE svg [<!ENTITY s \"30\">]>", "<text y=\"40\" font-size=\"&s;\">A</text>"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // A drawing let through wrongly would end this test program in the library.
        if (c.refused && DrawingFontSizesAreSafe(c.svg, error)) {
            // Going on to the next case keeps Decode from being reached with this drawing.
            ADD_FAILURE() << "let through";
            continue;
        }
        Surface picture = Decode(c.svg, error);
        if (c.refused) {
            EXPECT_EQ(picture, nullptr);
            EXPECT_EQ(error.rfind("Zeichnung (SVG) nicht ", 0), 0u) << error;
        } else {
            // Ordinary drawings skip the separate check above, so one that is too strict shows up
            // here as a missing picture.
            EXPECT_NE(picture, nullptr) << error;
        }
    }
    // A packed drawing would be unpacked past the check.
    const std::string packed("\x1f\x8b\x08\x00", 4);
    std::string error;
    // RenderSvg is called directly, so the refusal has to come from it and not from a step before
    // it in DecodeImage.
    EXPECT_EQ(Surface(RenderSvg(reinterpret_cast<const uint8_t*>(packed.data()), packed.size(), 64, error)), nullptr);
    EXPECT_EQ(error.rfind("Zeichnung (SVG) nicht ", 0), 0u) << error;
}

} // namespace
} // namespace zumbra

// Image headers read before decoding: the declared size of every format the program shows, headers
// cut short, and the decoding rule built on them (pixel budget, drawings rendered within a box).
#include "gui/ImageHeader.h"
#include "gui/ClipboardImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zumbra {
namespace {

using Bytes = std::vector<uint8_t>;

// Puts image headers together in memory and checks what is read from them and what the decoder
// makes of them. Small helpers join texts and raw bytes into a header, which goes first to
// ReadImageHeader alone, for kind and declared size, and then to DecodeImage, which fills the same
// kind of header and returns a surface or an error text. No image files are needed, and most
// inputs stop after their header.
Bytes Text(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes Png(uint32_t w, uint32_t h)
{
    // Width and height are written with the highest byte first: 20000 is 0x4e20 and becomes 0, 0,
    // 0x4e, 0x20. The 13 counts the bytes after "IHDR", eight for the size and five more. No pixel
    // data follows, which is enough for reading a header but not for decoding.
    return Concat({{0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13},
                   Text("IHDR"),
                   {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                    uint8_t(h >> 8), uint8_t(h), 8, 6, 0, 0, 0}});
}

struct SurfaceDeleter
{
    // unique_ptr does not call its deleter for a null pointer, so a failed decoding needs no check
    // here.
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

TEST(ImageHeader, DeclaredSizesOfEveryFormat)
{
    // JPEG: an application segment before the frame header, as cameras write it.
    const Bytes jpeg = {0xff, 0xd8, 0xff, 0xe1, 0,    4,    0xaa, 0xbb, 0xff, 0xc2, 0,
                        11,   8,    0x0b, 0xb8, 0x0f, 0xa0, 1,    1,    0x11, 0};
    // GIF: a small screen, a graphic control extension, then a frame far larger than the screen.
    const Bytes gif = Concat({Text("GIF89a"), {10, 0, 20,   0, 0, 0, 0, 0x21, 0xf9, 4,    0,    0, 0,
                                               0,  0, 0x2c, 0, 0, 0, 0, 0xb8, 0x0b, 0xa0, 0x0f, 0}});
    // BMP: a top-down bitmap (negative height).
    const Bytes bmp = Concat({Text("BM"), Bytes(12, 0), {40, 0, 0, 0, 0x30, 0x75, 0, 0, 0xd0, 0x8a, 0xff, 0xff}});
    // Base of the cut case below. Its first 20 bytes end right after the width (8 + 4 + 4 + 4), so
    // the height is missing.
    const Bytes smallPng = Png(1, 1);
    const Bytes webpExtended = Concat(
        {Text("RIFF"), {30, 0, 0, 0}, Text("WEBPVP8X"), {10, 0, 0, 0, 0, 0, 0, 0, 0x1f, 0x4e, 0, 0x1f, 0x4e, 0}});
    const Bytes webpLossless =
        Concat({Text("RIFF"), {30, 0, 0, 0}, Text("WEBPVP8L"), {5, 0, 0, 0, 0x2f, 99, 0xc0, 0x18, 0}});
    struct Case
    {
        const char* what;
        Bytes data;
        bool read;
        ImageKind kind;
        uint32_t width;
        uint32_t height;
    };
    // For drawings the units are converted at 96 pixels per inch: 25.4 mm and 1 in both give 96.
    // The view box steps in where width and height are absent. Percentages declare no size of
    // their own, so the header counts as read with 0 by 0, whereas a PNG of width 0 is refused.
    const Case cases[] = {
        {"png", Png(20000, 30000), true, ImageKind::Png, 20000, 30000},
        {"png cut in its header", Bytes(smallPng.begin(), smallPng.begin() + 20), false, ImageKind::Png, 0, 0},
        {"png of width 0", Png(0, 5), false, ImageKind::Png, 0, 5},
        {"jpeg", jpeg, true, ImageKind::Jpeg, 4000, 3000},
        {"jpeg cut before its frame", Bytes(jpeg.begin(), jpeg.begin() + 10), false, ImageKind::Jpeg, 0, 0},
        {"gif", gif, true, ImageKind::Gif, 3000, 4000},
        {"gif without frame", Bytes(gif.begin(), gif.begin() + 21), false, ImageKind::Gif, 0, 0},
        {"bmp", bmp, true, ImageKind::Bmp, 30000, 30000},
        {"webp extended", webpExtended, true, ImageKind::WebP, 20000, 20000},
        {"webp lossless", webpLossless, true, ImageKind::WebP, 100, 100},
        {"svg in pixels", Text("<?xml version=\"1.0\"?>\n<svg width=\"30000\" height='200px'>"), true, ImageKind::Svg,
         30000, 200},
        {"svg in millimetres", Text("<svg height=\"25.4mm\" width=\"1in\"/>"), true, ImageKind::Svg, 96, 96},
        {"svg by its view box", Text("<svg viewBox=\"0 0 640, 480\">"), true, ImageKind::Svg, 640, 480},
        {"svg in percent", Text("<svg width=\"100%\" height=\"100%\">"), true, ImageKind::Svg, 0, 0},
        {"no image", Text("Hallo Welt, kein Bild"), false, ImageKind::Unknown, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new header per case, so that a kind or size from the case before cannot hide a missing
        // one.
        ImageHeader header;
        EXPECT_EQ(ReadImageHeader(c.data.data(), c.data.size(), header), c.read);
        // Compared for refused headers too: the first bytes already name the format, even if the
        // size is cut off. Sizes are compared just where the reading succeeded.
        EXPECT_EQ(header.kind, c.kind);
        if (c.read) {
            EXPECT_EQ(header.width, c.width);
            EXPECT_EQ(header.height, c.height);
        }
    }
}

TEST(ImageHeader, DecodingKeepsToThePixelBudgetAndRendersDrawingsWithinTheirBox)
{
    std::string error;
    ImageHeader header;
    const Bytes pngBomb = Png(20000, 20000);
    // The header declares 400 million pixels but has no image data behind it. The message about
    // the size shows that the refusal comes from the header, before a decoder could complain of
    // the missing data.
    EXPECT_EQ(Surface(DecodeImage(pngBomb.data(), pngBomb.size(), header, error)), nullptr);
    EXPECT_EQ(error, "zu groß zum Anzeigen (20000 × 20000 Pixel)");
    EXPECT_EQ(header.pixels(), 400000000u);

    struct Case
    {
        const char* svg;
        int width;
        int height;
    };
    // Drawings are scaled instead of refused: 30000 by 30000 exceeds the PNG turned down above,
    // yet it is rendered. The longer side shrinks to kDrawingRenderSide and the other follows, so
    // 40000 by 10000 keeps its 4 to 1. One that fits, 16 by 16, is not enlarged.
    for (const Case& c : {Case{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" height=\"30000\">"
                               "<rect width=\"30000\" height=\"30000\" fill=\"red\"/></svg>",
                               kDrawingRenderSide, kDrawingRenderSide},
                          Case{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40000\" height=\"10000\">"
                               "<rect width=\"40000\" height=\"10000\"/></svg>",
                               kDrawingRenderSide, kDrawingRenderSide / 4},
                          Case{"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                               "<rect width=\"16\" height=\"16\"/></svg>",
                               16, 16}}) {
        SCOPED_TRACE(c.svg);
        const Bytes data = Text(c.svg);
        Surface drawing(DecodeImage(data.data(), data.size(), header, error));
        ASSERT_NE(drawing, nullptr) << error;
        EXPECT_EQ(drawing->w, c.width);
        EXPECT_EQ(drawing->h, c.height);
    }

    // A small image decodes; noise does not.
    Surface pixel(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ABGR8888));
    Bytes bmp;
    // Writes a complete bitmap, pixels included, so this input passes through the whole decoding
    // and not just the header.
    ASSERT_TRUE(WriteBmpFile(pixel.get(), bmp));
    Surface decoded(DecodeImage(bmp.data(), bmp.size(), header, error));
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_EQ(decoded->w, 3);
    const Bytes noise = Text("kein Bild");
    // Without a known format there is nothing to decode; the result is null and the message lists
    // the accepted formats.
    EXPECT_EQ(Surface(DecodeImage(noise.data(), noise.size(), header, error)), nullptr);
    EXPECT_EQ(error, "kein Bild in einem bekannten Format (PNG, JPEG, GIF, BMP, WebP, SVG)");
}

} // namespace
} // namespace zumbra

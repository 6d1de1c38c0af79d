// Clipboard images: the bitmap reader and writer (round trips, row order, alpha, bit fields and
// malformed headers), and the X11 clipboard on a private X server (PNG and BMP, transfers too large
// for one property, and data that decodes to nothing).
#include "gui/ClipboardImage.h"
#include "gui/ClipboardFiles.h"
#include "gui/PrivateXServer.h"
#include "gui/SlowClipboardOwner.h"
#include "gui/X11Clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

namespace zumbra {
namespace {

struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Pixels given as bytes red, green, blue, alpha, row by row.
Surface MakeSurface(int w, int h, const std::vector<uint8_t>& rgba)
{
    Surface surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888));
    for (int row = 0; row < h; ++row) {
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + row * surface->pitch, rgba.data() + row * w * 4,
                    size_t(w) * 4);
    }
    return surface;
}

std::vector<uint8_t> PixelsOf(SDL_Surface* surface)
{
    std::vector<uint8_t> rgba;
    for (int row = 0; row < surface->h; ++row) {
        const auto* line = static_cast<const uint8_t*>(surface->pixels) + row * surface->pitch;
        rgba.insert(rgba.end(), line, line + surface->w * 4);
    }
    return rgba;
}

void Put32(std::vector<uint8_t>& data, size_t at, uint32_t value)
{
    // Checked access: GCC's -O2 flow analysis misreads the unchecked form as an overflow.
    for (int i = 0; i < 4; ++i) {
        data.at(at + size_t(i)) = uint8_t(value >> (8 * i));
    }
}

// A bitmap header of the given size and fields, followed by room for the pixel data.
std::vector<uint8_t> Header(uint32_t headerSize, int32_t w, int32_t h, uint16_t bits, uint32_t compression,
                            size_t extra)
{
    std::vector<uint8_t> data(std::max<size_t>(headerSize, 40) + extra, 0);
    Put32(data, 0, headerSize);
    Put32(data, 4, uint32_t(w));
    Put32(data, 8, uint32_t(h));
    data[12] = 1;
    data[14] = uint8_t(bits);
    Put32(data, 16, compression);
    return data;
}

TEST(DibImage, RoundTripKeepsPixelsAndAlpha)
{
    std::vector<uint8_t> rgba = {255, 0,  0,  255, 0,  255, 0,  128, 0, 0, 255, 1,
                                 10,  20, 30, 0,   40, 50,  60, 255, 7, 8, 9,   77};
    Surface original = MakeSurface(3, 2, rgba);
    std::vector<uint8_t> dib;
    ASSERT_TRUE(WriteDibImage(original.get(), dib));
    ASSERT_EQ(dib.size(), 40u + 3 * 2 * 4);
    const uint8_t header[] = {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), dib.begin()));
    // Bottom-up: the file's first row is the image's last; pixels are blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.begin() + 44), (std::vector<uint8_t>{30, 20, 10, 0}));
    Surface read(ReadDibImage(dib.data(), dib.size()));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format->format, Uint32(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(PixelsOf(read.get()), rgba);

    std::vector<uint8_t> bmp;
    ASSERT_TRUE(WriteBmpFile(original.get(), bmp));
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp.size(), dib.size() + 14);
    Surface fromFile(ReadBmpFile(bmp.data(), bmp.size()));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(PixelsOf(fromFile.get()), rgba);
    EXPECT_FALSE(WriteDibImage(nullptr, dib));
}

TEST(DibImage, ZeroFourthBytesReadOpaqueAndRowOrderFollowsTheHeight)
{
    // Two rows of one 32-bit pixel each, all fourth bytes zero; stored bottom-up.
    std::vector<uint8_t> bottomUp = Header(40, 1, 2, 32, 0, 8);
    const uint8_t rows[] = {1, 2, 3, 0, 4, 5, 6, 0};
    std::copy(std::begin(rows), std::end(rows), bottomUp.begin() + 40);
    Surface image(ReadDibImage(bottomUp.data(), bottomUp.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelsOf(image.get()), (std::vector<uint8_t>{6, 5, 4, 255, 3, 2, 1, 255}));
    std::vector<uint8_t> topDown = bottomUp;
    Put32(topDown, 8, uint32_t(-2));
    Surface flipped(ReadDibImage(topDown.data(), topDown.size()));
    ASSERT_TRUE(flipped);
    EXPECT_EQ(PixelsOf(flipped.get()), (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
}

TEST(DibImage, TwentyFourBitRowsArePadded)
{
    // Width 1: three bytes of pixel and one of padding per row; a colour table of two entries first.
    std::vector<uint8_t> data = Header(40, 1, 2, 24, 0, 8 + 8);
    Put32(data, 32, 2);
    const uint8_t rows[] = {10, 20, 30, 0xee, 40, 50, 60, 0xee};
    std::copy(std::begin(rows), std::end(rows), data.begin() + 48);
    Surface image(ReadDibImage(data.data(), data.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelsOf(image.get()), (std::vector<uint8_t>{60, 50, 40, 255, 30, 20, 10, 255}));
}

TEST(DibImage, BitFieldsScaleNarrowChannels)
{
    // 5-6-5 masks after a 40-byte header; pixel value: red all ones, green half, blue zero.
    std::vector<uint8_t> data = Header(40, 1, 1, 32, 3, 12 + 4);
    Put32(data, 40, 0xf800);
    Put32(data, 44, 0x07e0);
    Put32(data, 48, 0x001f);
    Put32(data, 52, 0xf800 | (32u << 5));
    Surface image(ReadDibImage(data.data(), data.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(PixelsOf(image.get()), (std::vector<uint8_t>{255, 130, 0, 255}));

    // A version-4 header carries an alpha mask; pixels start right after the 108 bytes.
    std::vector<uint8_t> v4 = Header(108, 1, 1, 32, 3, 4);
    Put32(v4, 40, 0x00ff0000);
    Put32(v4, 44, 0x0000ff00);
    Put32(v4, 48, 0x000000ff);
    Put32(v4, 52, 0xff000000);
    Put32(v4, 108, 0x80112233);
    Surface withAlpha(ReadDibImage(v4.data(), v4.size()));
    ASSERT_TRUE(withAlpha);
    EXPECT_EQ(PixelsOf(withAlpha.get()), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80}));
}

TEST(DibImage, MalformedBitmapsGiveNothing)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
    };
    auto patched = [](std::vector<uint8_t> data, size_t at, uint32_t value) {
        Put32(data, at, value);
        return data;
    };
    std::vector<uint8_t> good = Header(40, 2, 2, 32, 0, 16);
    std::vector<uint8_t> truncated = good;
    truncated.pop_back();
    std::vector<uint8_t> bitfieldsWithoutMasks = Header(40, 1, 1, 32, 3, 0);
    std::vector<uint8_t> huge = Header(40, 0x7fffffff, 0x7fffffff, 32, 0, 64);
    std::vector<uint8_t> hugeTopDown = Header(40, 0x7fffffff, int32_t(0x80000001), 32, 0, 64);
    // A larger header with bit fields that ends right after the three colour masks: the alpha mask
    // would lie past the data (a 66-byte BMP file).
    std::vector<uint8_t> cutBeforeAlphaMask = Header(108, 1, 1, 32, 3, 0);
    cutBeforeAlphaMask.resize(52);
    const Case cases[] = {
        {"shorter than a header", std::vector<uint8_t>(39, 0)},
        {"width 0", patched(good, 4, 0)},
        {"negative width", patched(good, 4, uint32_t(-2))},
        {"height 0", patched(good, 8, 0)},
        {"height -2^31", patched(good, 8, 0x80000000u)},
        {"16 bits", Header(40, 2, 2, 16, 0, 16)},
        {"8 bits", Header(40, 2, 2, 8, 0, 16)},
        {"run-length compressed", Header(40, 2, 2, 32, 1, 16)},
        {"pixel data one byte short", truncated},
        {"bit fields without masks", bitfieldsWithoutMasks},
        {"colour table beyond the data", patched(good, 32, 0xffffffffu)},
        {"header size beyond the data", patched(good, 0, 0xfffffff0u)},
        {"size of 2^31 squared", huge},
        {"top-down size of 2^31 squared", hugeTopDown},
        {"larger header cut before its alpha mask", cutBeforeAlphaMask},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Surface image(ReadDibImage(c.data.data(), c.data.size()));
        EXPECT_FALSE(image);
    }
    EXPECT_TRUE(Surface(ReadDibImage(good.data(), good.size())));
    EXPECT_FALSE(Surface(ReadBmpFile(good.data(), good.size())));
    EXPECT_FALSE(Surface(ReadDibImage(nullptr, 100)));
    std::vector<uint8_t> bmpFile = {'B', 'M'};
    bmpFile.resize(14);
    bmpFile.insert(bmpFile.end(), cutBeforeAlphaMask.begin(), cutBeforeAlphaMask.end());
    ASSERT_EQ(bmpFile.size(), 66u);
    EXPECT_FALSE(Surface(ReadBmpFile(bmpFile.data(), bmpFile.size())));
}

class X11ClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!server.start(reason)) {
            GTEST_SKIP() << "kein privater X-Server: " << reason;
        }
        ASSERT_EQ(SDL_Init(0), 0);
    }
    void TearDown() override
    {
        X11ClipboardRelease();
        SDL_Quit();
        server.stop();
    }

    test::PrivateXServer server;
};

TEST_F(X11ClipboardTest, ImageRoundTripThroughTheClipboard)
{
    EXPECT_FALSE(ClipboardHasImage());
    EXPECT_EQ(ReadClipboardImage(), nullptr);
    // Noise does not compress, so the PNG needs several incremental chunks.
    std::mt19937 random(7);
    std::vector<uint8_t> rgba(400 * 300 * 4);
    for (uint8_t& byte : rgba) {
        byte = uint8_t(random());
    }
    Surface original = MakeSurface(400, 300, rgba);
    ASSERT_TRUE(WriteClipboardImage(original.get()));
    EXPECT_TRUE(ClipboardHasImage());
    EXPECT_EQ(X11ClipboardFirstOffered({"image/jpeg", "image/bmp", "image/png"}), "image/bmp");
    Surface read(ReadClipboardImage());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->w, 400);
    EXPECT_EQ(read->h, 300);
    EXPECT_EQ(read->format->format, Uint32(SDL_PIXELFORMAT_ABGR8888));
    EXPECT_EQ(PixelsOf(read.get()), rgba);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(X11ClipboardRead("image/bmp", kMaxClipboardBytes, bmp));
    EXPECT_EQ(bmp.size(), 14u + 40 + rgba.size());
    // The limit holds for transfers in chunks too.
    EXPECT_FALSE(X11ClipboardRead("image/bmp", 100000, bmp));
}

TEST_F(X11ClipboardTest, BitmapOnlyAndUndecodableData)
{
    std::vector<uint8_t> rgba = {1, 2, 3, 255, 4, 5, 6, 255};
    Surface original = MakeSurface(2, 1, rgba);
    std::vector<uint8_t> bmp;
    ASSERT_TRUE(WriteBmpFile(original.get(), bmp));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    formats.emplace_back("image/bmp", bmp);
    ASSERT_TRUE(X11ClipboardOffer(formats));
    Surface read(ReadClipboardImage());
    ASSERT_TRUE(read);
    EXPECT_EQ(PixelsOf(read.get()), rgba);

    // A PNG whose header claims 100000 × 100000 pixels is refused before decoding.
    std::vector<uint8_t> bomb = {0x89, 'P', 'N', 'G',  0x0d, 0x0a, 0x1a, 0x0a, 0,    0, 0, 13, 'I', 'H', 'D',
                                 'R',  0,   1,   0x86, 0xa0, 0,    1,    0x86, 0xa0, 8, 6, 0,  0,   0};
    for (const std::vector<uint8_t>& garbage : {bomb, std::vector<uint8_t>(100, 0xab)}) {
        formats.clear();
        formats.emplace_back("image/png", garbage);
        ASSERT_TRUE(X11ClipboardOffer(formats));
        EXPECT_TRUE(ClipboardHasImage());
        EXPECT_EQ(ReadClipboardImage(), nullptr);
    }
    formats.clear();
    formats.emplace_back("image/bmp", std::vector<uint8_t>{'B', 'M', 0, 0});
    ASSERT_TRUE(X11ClipboardOffer(formats));
    EXPECT_EQ(ReadClipboardImage(), nullptr);
}

// An owner that trickles its data, each chunk just within the wait for one answer, is given up at the
// transfer's deadline with a reason, long before its data would be complete.
TEST_F(X11ClipboardTest, ASlowOwnerIsGivenUpAtTheDeadlineWithAReason)
{
    test::SlowClipboardOwner owner("image/png", std::string(5 << 20, 'x'), 64 << 10, 600);
    ASSERT_TRUE(owner.start());
    std::vector<uint8_t> data;
    std::string error;
    EXPECT_FALSE(X11ClipboardRead("image/png", kMaxClipboardBytes, data, error));
    EXPECT_EQ(error, "Die Übertragung aus der Zwischenablage dauerte zu lange und wurde nach 5 Sekunden abgebrochen");
    EXPECT_LT(owner.chunksSent(), 80 / 2);
}

// Only a file-list target gives files, in either format file managers use.
TEST_F(X11ClipboardTest, OnlyFileListTargetsGiveFiles)
{
    struct Case
    {
        const char* target;
        const char* data;
        bool found;
        const char* list;
    };
    for (const Case& c :
         {Case{"text/uri-list", "# Kommentar\r\nfile:///tmp/a.txt\r\nfile:///tmp/b.png\r\n", true,
               "file:///tmp/a.txt\nfile:///tmp/b.png\n"},
          Case{"x-special/gnome-copied-files", "copy\nfile:///tmp/a.txt", true, "file:///tmp/a.txt\n"},
          Case{"x-special/gnome-copied-files", "cut", false, ""},
          // Text naming a path is text, not a file someone copied.
          Case{"UTF8_STRING", "/tmp/a.txt", false, ""}, Case{"text/plain", "file:///tmp/a.txt", false, ""}}) {
        SCOPED_TRACE(std::string(c.target) + ": " + c.data);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
        formats.emplace_back(c.target, std::vector<uint8_t>(c.data, c.data + std::strlen(c.data)));
        ASSERT_TRUE(X11ClipboardOffer(formats));
        std::string list = "alt";
        EXPECT_EQ(ReadClipboardFileList(list), c.found);
        EXPECT_EQ(list, c.list);
    }
}

} // namespace
} // namespace zumbra

// Device-independent bitmaps: the reader takes data another program put on the clipboard, so every
// size is computed in 64 bits and checked against the bytes actually there before a row is touched.
#include "gui/ClipboardImage.h"
#include "gui/SurfacePtr.h"

#include <algorithm>
#include <bit>
#include <memory>

namespace zumbra {

namespace {

// Turns bitmaps in memory into ABGR surfaces and surfaces into bitmap bytes. Reading runs from
// ReadBmpFile, which strips the 14-byte file header, into ReadDibImage, which settles the channel
// masks and the pixel offset, proves that all rows fit, and only then creates a surface and fills
// it through Channel. Writing runs the other way: WriteDibImage builds header and rows, and
// WriteBmpFile puts the file header in front. No state is kept between calls.
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr size_t kFileHeaderSize = 14;

// Built from single bytes, so neither the host's byte order nor the alignment of the pointer
// matters; the caller must have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint16_t ReadU16(const uint8_t* at)
{
    return uint16_t(at[0] | at[1] << 8);
}

// Writes by index and does not grow the vector, so out must already reach at + 4.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + size_t(i)] = uint8_t(value >> (8 * i));
    }
}

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

// A channel's value scaled to 0-255; a channel without bits reads as 0.
uint8_t Channel(uint32_t pixel, uint32_t mask)
{
    // Without this return the shift below would be by 32 bits, which is undefined, and the
    // division would be by zero.
    if (mask == 0) {
        return 0;
    }
    int shift = std::countr_zero(mask);
    uint64_t maximum = mask >> shift;
    uint64_t value = (pixel & mask) >> shift;
    if (maximum == 255) {
        return uint8_t(value);
    }
    // Rounds to nearest: for the ten-bit mask 0x3ff a value of 512 gives (130560 + 511) / 1023 =
    // 128. The product needs 64 bits because a mask may be up to 32 bits wide.
    return uint8_t((value * 255 + maximum / 2) / maximum);
}

} // namespace

SDL_Surface* ReadDibImage(const uint8_t* data, size_t size)
{
    if (!data || size < kInfoHeaderSize) {
        return nullptr;
    }
    uint32_t headerSize = ReadU32(data);
    auto width = int32_t(ReadU32(data + 4));
    auto height = int32_t(ReadU32(data + 8));
    uint16_t bitsPerPixel = ReadU16(data + 14);
    uint32_t compression = ReadU32(data + 16);
    uint32_t coloursUsed = ReadU32(data + 32);
    // INT32_MIN is refused because its row count, 2147483648, would not fit the int that the
    // surface is created with.
    if (width <= 0 || height == 0 || height == INT32_MIN || (bitsPerPixel != 24 && bitsPerPixel != 32) ||
        (compression != kBiRgb && compression != kBiBitfields)) {
        return nullptr;
    }
    uint32_t redMask = 0x00ff0000;
    uint32_t greenMask = 0x0000ff00;
    uint32_t blueMask = 0x000000ff;
    uint32_t alphaMask = 0;
    uint64_t pixelOffset = uint64_t(headerSize) + uint64_t(coloursUsed) * 4;
    if (compression == kBiBitfields) {
        // The alpha mask is part of the larger headers only, and the data must still hold it.
        const bool hasAlphaMask = headerSize >= kV4HeaderSize;
        if (size < kInfoHeaderSize + (hasAlphaMask ? 16 : 12)) {
            return nullptr;
        }
        redMask = ReadU32(data + 40);
        greenMask = ReadU32(data + 44);
        blueMask = ReadU32(data + 48);
        if (hasAlphaMask) {
            alphaMask = ReadU32(data + 52);
        }
        // After a 40-byte header the three masks stand between header and pixels, so the pixels
        // start at 52 at the earliest; larger headers count the masks in their own size.
        if (headerSize == kInfoHeaderSize) {
            pixelOffset += 12;
        }
    }
    // A negative height means top-down rows. Height 0 was refused above, so the division by rows
    // below is defined.
    uint64_t rows = height < 0 ? uint64_t(-int64_t(height)) : uint64_t(height);
    // Rows are padded to whole 32-bit units: five pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 units, hence 16 bytes.
    uint64_t stride = (uint64_t(bitsPerPixel) * uint64_t(width) + 31) / 32 * 4;
    // rows × stride may exceed 64 bits for absurd headers; dividing the bytes there cannot overflow.
    if (pixelOffset > size || (uint64_t(size) - pixelOffset) / rows < stride) {
        return nullptr;
    }
    const uint8_t* pixels = data + pixelOffset;
    size_t bytesPerPixel = bitsPerPixel / 8;
    // The fourth byte of such pixels may be mere filler. It counts as alpha once a single pixel
    // has it non-zero; if it is zero throughout, the image is taken as opaque instead of fully
    // transparent.
    if (bitsPerPixel == 32 && compression == kBiRgb) {
        for (uint64_t row = 0; row < rows && alphaMask == 0; ++row) {
            const uint8_t* line = pixels + row * stride;
            for (int32_t column = 0; column < width; ++column) {
                if (line[size_t(column) * 4 + 3] != 0) {
                    alphaMask = 0xff000000;
                    break;
                }
            }
        }
    }
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, int(rows), 32, SDL_PIXELFORMAT_ABGR8888));
    if (!surface) {
        return nullptr;
    }
    for (uint64_t row = 0; row < rows; ++row) {
        // The surface is filled from the top: of three bottom-up rows, target row 0 takes source
        // row 2.
        uint64_t sourceRow = height > 0 ? rows - 1 - row : row;
        const uint8_t* source = pixels + sourceRow * stride;
        auto* target = static_cast<uint8_t*>(surface->pixels) + row * uint64_t(surface->pitch);
        for (int32_t column = 0; column < width; ++column) {
            const uint8_t* at = source + size_t(column) * bytesPerPixel;
            uint32_t pixel =
                bitsPerPixel == 32 ? ReadU32(at) : uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
            uint8_t* out = target + size_t(column) * 4;
            out[0] = Channel(pixel, redMask);
            out[1] = Channel(pixel, greenMask);
            out[2] = Channel(pixel, blueMask);
            out[3] = alphaMask != 0 ? Channel(pixel, alphaMask) : 255;
        }
    }
    return surface.release();
}

bool WriteDibImage(SDL_Surface* surface, std::vector<uint8_t>& out)
{
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        return false;
    }
    uint64_t imageSize = uint64_t(surface->w) * uint64_t(surface->h) * 4;
    // Leaves room for the header too, so the whole bitmap's length still fits 32 bits. The product
    // above cannot wrap, as both sides are below 2^31.
    if (imageSize > UINT32_MAX - kInfoHeaderSize) {
        return false;
    }
    SurfacePtr converted(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted) {
        return false;
    }
    out.assign(size_t(kInfoHeaderSize + imageSize), 0);
    PutU32(out, 0, kInfoHeaderSize);
    PutU32(out, 4, uint32_t(surface->w));
    PutU32(out, 8, uint32_t(surface->h));
    PutU16(out, 12, 1);
    PutU16(out, 14, 32);
    PutU32(out, 16, kBiRgb);
    PutU32(out, 20, uint32_t(imageSize));
    size_t rowBytes = size_t(surface->w) * 4;
    for (int row = 0; row < surface->h; ++row) {
        const auto* source = static_cast<const uint8_t*>(converted->pixels) + size_t(row) * size_t(converted->pitch);
        // The header's positive height promises bottom-up rows, so surface row 0 goes last. Only
        // rowBytes are copied, which drops padding in the surface's pitch; rows of 32-bit pixels
        // need none in the file.
        std::copy_n(source, rowBytes, out.begin() + long(kInfoHeaderSize + size_t(surface->h - 1 - row) * rowBytes));
    }
    return true;
}

bool WriteBmpFile(SDL_Surface* surface, std::vector<uint8_t>& out)
{
    std::vector<uint8_t> bitmap;
    // WriteDibImage allows lengths up to the 32-bit limit, so the 14 bytes added here need a check
    // of their own.
    if (!WriteDibImage(surface, bitmap) || bitmap.size() > UINT32_MAX - kFileHeaderSize) {
        return false;
    }
    out.assign(kFileHeaderSize, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out, 2, uint32_t(kFileHeaderSize + bitmap.size()));
    PutU32(out, 10, uint32_t(kFileHeaderSize + kInfoHeaderSize));
    out.insert(out.end(), bitmap.begin(), bitmap.end());
    return true;
}

SDL_Surface* ReadBmpFile(const uint8_t* data, size_t size)
{
    if (!data || size < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') {
        return nullptr;
    }
    return ReadDibImage(data + kFileHeaderSize, size - kFileHeaderSize);
}

} // namespace zumbra

// Clipboard images over the X11 clipboard: PNG is what desktop programs offer first; BMP (a bitmap
// with its file header) is read and written through the bitmap code. Decoded images larger than the
// transfer limit are refused before any pixel memory is allocated.
#include "gui/ClipboardImage.h"

#include "gui/X11Clipboard.h"

#include <SDL_image.h>

#include <memory>
#include <string>

namespace zumbra {

namespace {

const char* const kPng = "image/png";
const std::vector<std::string> kImageTargets{kPng, "image/bmp", "image/x-bmp"};
const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};

struct SurfaceDeleter
{
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

uint32_t ReadBigEndian32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// The decoder allocates what the header claims; a claim beyond the limit is refused before that.
bool PngSizeAcceptable(const std::vector<uint8_t>& data)
{
    // Signature, chunk length, "IHDR", width, height.
    if (data.size() < 24 || !std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin()) ||
        std::string(data.begin() + 12, data.begin() + 16) != "IHDR") {
        return false;
    }
    uint64_t width = ReadBigEndian32(data.data() + 16);
    uint64_t height = ReadBigEndian32(data.data() + 20);
    return width > 0 && height > 0 && width * height * 4 <= kMaxClipboardBytes;
}

SDL_Surface* DecodePng(const std::vector<uint8_t>& data)
{
    if (!PngSizeAcceptable(data)) {
        return nullptr;
    }
    SDL_RWops* stream = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (!stream) {
        return nullptr;
    }
    SurfacePtr decoded(IMG_LoadPNG_RW(stream));
    SDL_RWclose(stream);
    if (!decoded) {
        return nullptr;
    }
    return SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ABGR8888, 0);
}

bool EncodePng(SDL_Surface* surface, std::vector<uint8_t>& out)
{
    SDL_RWops* stream = SDL_AllocRW();
    if (!stream) {
        return false;
    }
    // A write-only stream that appends to the vector; it cannot seek or be read.
    out.clear();
    stream->size = [](SDL_RWops*) -> Sint64 { return -1; };
    stream->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
    stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = [](SDL_RWops* target, const void* data, size_t size, size_t count) -> size_t {
        auto* bytes = static_cast<std::vector<uint8_t>*>(target->hidden.unknown.data1);
        const auto* from = static_cast<const uint8_t*>(data);
        bytes->insert(bytes->end(), from, from + size * count);
        return count;
    };
    stream->close = [](SDL_RWops* target) -> int {
        SDL_FreeRW(target);
        return 0;
    };
    stream->hidden.unknown.data1 = &out;
    return IMG_SavePNG_RW(surface, stream, 1) == 0 && !out.empty();
}

} // namespace

bool ClipboardHasImage()
{
    return !X11ClipboardFirstOffered(kImageTargets).empty();
}

SDL_Surface* ReadClipboardImage()
{
    std::string target = X11ClipboardFirstOffered(kImageTargets);
    std::vector<uint8_t> data;
    if (target.empty() || !X11ClipboardRead(target, kMaxClipboardBytes, data)) {
        return nullptr;
    }
    return target == kPng ? DecodePng(data) : ReadBmpFile(data.data(), data.size());
}

bool WriteClipboardImage(SDL_Surface* surface)
{
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        return false;
    }
    std::vector<uint8_t> png;
    std::vector<uint8_t> bmp;
    if (!EncodePng(surface, png) || !WriteBmpFile(surface, bmp)) {
        return false;
    }
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    formats.emplace_back(kPng, std::move(png));
    formats.emplace_back("image/bmp", std::move(bmp));
    return X11ClipboardOffer(std::move(formats));
}

} // namespace zumbra

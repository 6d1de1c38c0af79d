// Clipboard images over the X11 clipboard: PNG is what desktop programs offer first; BMP (a bitmap
// with its file header) is read and written through the bitmap code. Images beyond the pixel budget
// are refused from their header, before any pixel memory is allocated.
#include "gui/ClipboardImage.h"
#include "gui/SurfacePtr.h"

#include "gui/ImageHeader.h"
#include "gui/X11Clipboard.h"

#include <SDL_image.h>

#include <memory>
#include <string>

namespace zumbra {

namespace {

const char* const kPng = "image/png";
const std::vector<std::string> kImageTargets{kPng, "image/bmp", "image/x-bmp"};

// The decoders allocate what the header claims; a claim beyond the budget is refused before that.
bool WithinBudget(const std::vector<uint8_t>& data, ImageKind kind)
{
    ImageHeader header;
    return ReadImageHeader(data.data(), data.size(), header) && header.kind == kind &&
           header.pixels() <= kImagePixelBudget;
}

SDL_Surface* DecodePng(const std::vector<uint8_t>& data)
{
    if (!WithinBudget(data, ImageKind::Png)) {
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
    if (target == kPng) {
        return DecodePng(data);
    }
    return WithinBudget(data, ImageKind::Bmp) ? ReadBmpFile(data.data(), data.size()) : nullptr;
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

// Image headers as the decoders read them: the size a PNG, JPEG, GIF, BMP or WebP declares is the
// size its decoder allocates, so it is read first and checked against the pixel budget. A drawing's
// declared size means nothing for its cost: it is rendered at a bounded size instead.
#include "gui/ImageHeader.h"
#include "gui/SurfacePtr.h"
#include "gui/SvgImage.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

namespace zumbra {

namespace {

// Bytes the SVG detection of the decoder looks at for the opening tag.
constexpr size_t kSvgProbeBytes = 4096;

struct Bytes
{
    const uint8_t* data;
    size_t size;

    bool has(size_t at, size_t count) const { return at <= size && count <= size - at; }
    bool startsWith(size_t at, const char* text) const
    {
        const size_t length = std::strlen(text);
        return has(at, length) && std::memcmp(data + at, text, length) == 0;
    }
    uint32_t big16(size_t at) const { return uint32_t(data[at]) << 8 | data[at + 1]; }
    uint32_t big32(size_t at) const { return big16(at) << 16 | big16(at + 2); }
    uint32_t little16(size_t at) const { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; }
    uint32_t little24(size_t at) const { return little16(at) | uint32_t(data[at + 2]) << 16; }
    uint32_t little32(size_t at) const { return little16(at) | little16(at + 2) << 16; }
};

bool ReadPng(const Bytes& bytes, ImageHeader& header)
{
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (!bytes.startsWith(0, kSignature) || !bytes.startsWith(12, "IHDR") || !bytes.has(16, 8)) {
        return false;
    }
    header.width = bytes.big32(16);
    header.height = bytes.big32(20);
    return true;
}

// Walks the marker segments up to the first frame header; every length is checked against the data.
bool ReadJpeg(const Bytes& bytes, ImageHeader& header)
{
    size_t at = 2;
    while (bytes.has(at, 4)) {
        if (bytes.data[at] != 0xff) {
            return false;
        }
        const uint8_t marker = bytes.data[at + 1];
        if (marker == 0xff) {
            ++at; // fill byte
            continue;
        }
        if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            at += 2; // markers without a length
            continue;
        }
        const size_t length = bytes.big16(at + 2);
        if (length < 2) {
            return false;
        }
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 7 || !bytes.has(at + 4, 5)) {
                return false;
            }
            header.height = bytes.big16(at + 5);
            header.width = bytes.big16(at + 7);
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// The decoder sizes its image by the first frame, not by the logical screen, so the walk goes to it.
bool ReadGif(const Bytes& bytes, ImageHeader& header)
{
    if (!bytes.has(0, 13)) {
        return false;
    }
    size_t at = 13;
    if (bytes.data[10] & 0x80) {
        at += size_t(3) << ((bytes.data[10] & 0x07) + 1);
    }
    while (bytes.has(at, 1)) {
        const uint8_t introducer = bytes.data[at];
        if (introducer == 0x2c) {
            if (!bytes.has(at, 10)) {
                return false;
            }
            header.width = std::max(bytes.little16(6), bytes.little16(at + 5));
            header.height = std::max(bytes.little16(8), bytes.little16(at + 7));
            return true;
        }
        if (introducer != 0x21 || !bytes.has(at, 2)) {
            return false;
        }
        at += 2;
        // Data sub-blocks up to the empty one.
        while (bytes.has(at, 1) && bytes.data[at] != 0) {
            at += 1 + size_t(bytes.data[at]);
        }
        ++at;
    }
    return false;
}

bool ReadBmp(const Bytes& bytes, ImageHeader& header)
{
    if (!bytes.has(14, 4)) {
        return false;
    }
    const uint32_t infoSize = bytes.little32(14);
    if (infoSize == 12 && bytes.has(18, 4)) {
        header.width = bytes.little16(18);
        header.height = bytes.little16(20);
        return true;
    }
    // Any other header size is read as the common layout, as the bitmap readers take it.
    if (!bytes.has(18, 8)) {
        return false;
    }
    header.width = uint32_t(std::abs(int64_t(int32_t(bytes.little32(18)))));
    header.height = uint32_t(std::min<int64_t>(std::abs(int64_t(int32_t(bytes.little32(22)))), UINT32_MAX));
    return true;
}

bool ReadWebP(const Bytes& bytes, ImageHeader& header)
{
    if (bytes.startsWith(12, "VP8 ") && bytes.has(20, 10) && bytes.data[23] == 0x9d && bytes.data[24] == 0x01 &&
        bytes.data[25] == 0x2a) {
        header.width = bytes.little16(26) & 0x3fff;
        header.height = bytes.little16(28) & 0x3fff;
        return true;
    }
    if (bytes.startsWith(12, "VP8L") && bytes.has(20, 5) && bytes.data[20] == 0x2f) {
        const uint32_t bits = bytes.little32(21);
        header.width = (bits & 0x3fff) + 1;
        header.height = ((bits >> 14) & 0x3fff) + 1;
        return true;
    }
    if (bytes.startsWith(12, "VP8X") && bytes.has(24, 6)) {
        header.width = bytes.little24(24) + 1;
        header.height = bytes.little24(27) + 1;
        return true;
    }
    return false;
}

// A length with its unit in pixels at 96 per inch; 0 for a relative or unreadable one.
uint32_t SvgLength(std::string_view value)
{
    const std::string text(value);
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const std::string_view unit = std::string_view(end).substr(0, std::string_view(end).find_first_of(" \t\r\n"));
    double factor = 0;
    if (unit.empty() || unit == "px") {
        factor = 1;
    } else if (unit == "pt") {
        factor = 96.0 / 72;
    } else if (unit == "pc") {
        factor = 16;
    } else if (unit == "mm") {
        factor = 96 / 25.4;
    } else if (unit == "cm") {
        factor = 96 / 2.54;
    } else if (unit == "in") {
        factor = 96;
    }
    const double pixels = number * factor;
    if (end == text.c_str() || !std::isfinite(pixels) || pixels < 1) {
        return 0;
    }
    return uint32_t(std::min(std::ceil(pixels), double(UINT32_MAX)));
}

// The value of an attribute of the opening tag, without its quotes; empty when it is missing.
std::string_view SvgAttribute(std::string_view tag, std::string_view name)
{
    size_t at = 0;
    while ((at = tag.find(name, at)) != std::string_view::npos) {
        const bool startsName =
            at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n' || tag[at - 1] == '\r');
        size_t next = at + name.size();
        while (next < tag.size() && (tag[next] == ' ' || tag[next] == '\t' || tag[next] == '\n' || tag[next] == '\r')) {
            ++next;
        }
        if (startsName && next < tag.size() && tag[next] == '=') {
            size_t open = tag.find_first_of("\"'", next);
            if (open == std::string_view::npos) {
                return {};
            }
            const size_t close = tag.find(tag[open], open + 1);
            if (close == std::string_view::npos) {
                return {};
            }
            return tag.substr(open + 1, close - open - 1);
        }
        at = next;
    }
    return {};
}

bool ReadSvg(const Bytes& bytes, ImageHeader& header)
{
    const std::string_view probe(reinterpret_cast<const char*>(bytes.data), std::min(bytes.size, kSvgProbeBytes));
    const size_t open = probe.find("<svg");
    if (open == std::string_view::npos) {
        return false;
    }
    header.kind = ImageKind::Svg;
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data) + open, bytes.size - open);
    const std::string_view tag = rest.substr(0, rest.find('>'));
    header.width = SvgLength(SvgAttribute(tag, "width"));
    header.height = SvgLength(SvgAttribute(tag, "height"));
    if (header.width == 0 || header.height == 0) {
        // The view box gives the proportions of a drawing that declares no size of its own.
        const std::string box(SvgAttribute(tag, "viewBox"));
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;
        if (std::sscanf(box.c_str(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &x, &y, &w, &h) == 4) {
            header.width = SvgLength(std::to_string(w));
            header.height = SvgLength(std::to_string(h));
        }
        if (header.width == 0 || header.height == 0) {
            header.width = 0;
            header.height = 0;
        }
    }
    return true;
}

} // namespace

bool ReadImageHeader(const uint8_t* data, size_t size, ImageHeader& header)
{
    header = ImageHeader{};
    if (!data) {
        return false;
    }
    const Bytes bytes{data, size};
    bool read = false;
    if (bytes.startsWith(0, "\x89PNG")) {
        header.kind = ImageKind::Png;
        read = ReadPng(bytes, header);
    } else if (bytes.has(0, 3) && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) {
        header.kind = ImageKind::Jpeg;
        read = ReadJpeg(bytes, header);
    } else if (bytes.startsWith(0, "GIF87a") || bytes.startsWith(0, "GIF89a")) {
        header.kind = ImageKind::Gif;
        read = ReadGif(bytes, header);
    } else if (bytes.startsWith(0, "BM")) {
        header.kind = ImageKind::Bmp;
        read = ReadBmp(bytes, header);
    } else if (bytes.startsWith(0, "RIFF") && bytes.startsWith(8, "WEBP")) {
        header.kind = ImageKind::WebP;
        read = ReadWebP(bytes, header);
    } else {
        return ReadSvg(bytes, header);
    }
    return read && header.width > 0 && header.height > 0;
}

std::string ImageSizeText(const ImageHeader& header)
{
    return std::to_string(header.width) + " × " + std::to_string(header.height) + " Pixel";
}

SDL_Surface* DecodeImage(const uint8_t* data, size_t size, ImageHeader& header, std::string& error)
{
    if (!ReadImageHeader(data, size, header)) {
        error = header.kind == ImageKind::Unknown
                    ? "kein Bild in einem bekannten Format (PNG, JPEG, GIF, BMP, WebP, SVG)"
                    : "Bildkopf nicht lesbar";
        return nullptr;
    }
    if (header.kind != ImageKind::Svg && header.pixels() > kImagePixelBudget) {
        error = "zu groß zum Anzeigen (" + ImageSizeText(header) + ")";
        return nullptr;
    }
    if (size > size_t(INT32_MAX)) {
        error = "zu groß zum Anzeigen";
        return nullptr;
    }
    if (header.kind == ImageKind::Svg) {
        // Within the box, at the declared size when that is smaller; the proportions stay the drawing's.
        int side = kDrawingRenderSide;
        if (header.width > 0 && header.height > 0) {
            side = int(std::min<uint32_t>(std::max(header.width, header.height), kDrawingRenderSide));
        }
        return RenderSvg(data, size, side, error);
    }
    SDL_RWops* stream = SDL_RWFromConstMem(data, int(size));
    if (!stream) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(IMG_Load_RW(stream, 0));
    SDL_RWclose(stream);
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        error = std::string("nicht lesbar: ") + SDL_GetError();
        return nullptr;
    }
    // A decoder that sized its image otherwise than its header said is not trusted with it either.
    if (uint64_t(surface->w) * uint64_t(surface->h) > kImagePixelBudget) {
        error = "zu groß zum Anzeigen (" + std::to_string(surface->w) + " × " + std::to_string(surface->h) + " Pixel)";
        return nullptr;
    }
    return surface.release();
}

} // namespace zumbra

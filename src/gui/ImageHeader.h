// The size of an image as its header declares it, read before anything is decoded. Images come from
// other people (replicated documents, dropped files, the clipboard), and a decoder allocates whatever
// the header claims: a few bytes can ask for gigabytes. Every reader here only looks at bytes that are
// there and never allocates more than the data it is given.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zumbra {

enum class ImageKind
{
    Unknown,
    Png,
    Jpeg,
    Gif,
    Bmp,
    WebP,
    Svg,
};

struct ImageHeader
{
    ImageKind kind = ImageKind::Unknown;
    // The declared size in pixels; for SVG 0 × 0 when the drawing declares none.
    uint32_t width = 0;
    uint32_t height = 0;

    uint64_t pixels() const { return uint64_t(width) * height; }
};

// Most pixels an image may have to be decoded at all; a larger one is shown as a placeholder.
constexpr uint64_t kImagePixelBudget = uint64_t(50) * 1000 * 1000;
// Longest side a drawing (SVG) is rendered at, whatever size it declares.
constexpr int kDrawingRenderSide = 1024;

// Reads the kind and declared size of a PNG, JPEG, GIF, BMP, WebP or SVG image. False when the data
// is none of these or its header is cut short or unreadable.
bool ReadImageHeader(const uint8_t* data, size_t size, ImageHeader& header);

// Decodes an image held in memory, checked against its header first: a raster image above the
// pixel budget or with an unreadable header is not decoded, a drawing is rendered at most
// kDrawingRenderSide on its longer side. Null with a German reason on failure; the header is filled
// as far as it could be read.
SDL_Surface* DecodeImage(const uint8_t* data, size_t size, ImageHeader& header, std::string& error);

// "30000 × 30000 Pixel".
std::string ImageSizeText(const ImageHeader& header);

// What stands in for an image that is not decoded: a framed box with the file name and the reason,
// drawn in the given font (ImagePlaceholder.cpp). Owned by the caller; null only when memory runs out.
SDL_Surface* MakeImagePlaceholder(const std::string& name, const std::string& reason, TTF_Font* font);

} // namespace zumbra

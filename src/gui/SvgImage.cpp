// Rendering drawings with librsvg into a cairo image, then into an SDL surface of straight (not
// premultiplied) colours, as the decoders of the other image kinds give them.
#include "gui/SvgImage.h"

#include "gui/AppWindow.h"
#include "gui/SvgFontSizes.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zumbra {

namespace {

// Turns SVG bytes into a surface the caller owns. Packed data and risky font sizes are refused
// before the parser sees them, since librsvg could end the program on such sizes. The parsed
// drawing's proportions are then scaled so that the longer side meets maxSide, cairo draws it, and
// each pixel is converted while being copied. Every failure returns null with the reason in error,
// and the smart pointers free the library objects on all paths.
struct RsvgHandleDeleter
{
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct GErrorDeleter
{
    void operator()(GError* failure) const { g_error_free(failure); }
};

// Takes over the error and frees it on return, after the text is copied, so the caller must not
// use it again. Null gives the fallback text.
std::string MessageOf(GError* failure)
{
    std::unique_ptr<GError, GErrorDeleter> owned(failure);
    return owned && owned->message ? owned->message : "unbekannter Fehler";
}

// The drawing's proportions: its size in pixels, else its view box; 1 × 1 when it declares neither.
void DrawingSize(RsvgHandle* handle, double& width, double& height)
{
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height) && std::isfinite(width) &&
        std::isfinite(height) && width > 0 && height > 0) {
        return;
    }
    gboolean hasViewBox = FALSE;
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, nullptr, nullptr, nullptr, nullptr, &hasViewBox, &viewBox);
    width = hasViewBox ? viewBox.width : 0;
    height = hasViewBox ? viewBox.height : 0;
    // A missing view box arrives here as 0 × 0. The sizes must leave positive, because the caller
    // divides by the larger one.
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        width = 1;
        height = 1;
    }
}

// Divides the alpha back out of each colour: 0x80400000 has alpha 128 and red 64, so red becomes
// (64 * 255 + 64) / 128 = 128, giving 0x80800000.
uint32_t Straight(uint32_t premultiplied)
{
    const uint32_t alpha = premultiplied >> 24;
    if (alpha == 0 || alpha == 255) {
        return alpha == 0 ? 0 : premultiplied;
    }
    uint32_t pixel = alpha << 24;
    for (const int shift : {16, 8, 0}) {
        const uint32_t channel = (premultiplied >> shift) & 0xff;
        // Half of alpha rounds to nearest; the cap keeps a channel larger than its alpha from
        // spilling into the next one.
        pixel |= std::min<uint32_t>(255, (channel * 255 + alpha / 2) / alpha) << shift;
    }
    return pixel;
}

} // namespace

SDL_Surface* RenderSvg(const uint8_t* data, size_t size, int maxSide, std::string& error)
{
    // A packed drawing would be unpacked by the library, past the check of its font sizes.
    if (size >= 2 && data[0] == 0x1f && data[1] == 0x8b) {
        error = "Zeichnung (SVG) nicht lesbar: gepackte Zeichnungen werden nicht gelesen";
        return nullptr;
    }
    if (!DrawingFontSizesAreSafe(std::string_view(reinterpret_cast<const char*>(data), size), error)) {
        return nullptr;
    }
    GError* failure = nullptr;
    std::unique_ptr<RsvgHandle, RsvgHandleDeleter> handle(rsvg_handle_new_from_data(data, size, &failure));
    if (!handle) {
        error = "Zeichnung (SVG) nicht lesbar: " + MessageOf(failure);
        return nullptr;
    }
    double width = 0;
    double height = 0;
    DrawingSize(handle.get(), width, height);
    const double scale = std::max(1, maxSide) / std::max(width, height);
    // Small drawings grow too: 300 × 150 with maxSide 600 gives 600 × 300. A very thin side would
    // round to 0, so it is kept at 1.
    const int w = std::clamp(int(std::lround(width * scale)), 1, std::max(1, maxSide));
    const int h = std::clamp(int(std::lround(height * scale)), 1, std::max(1, maxSide));

    std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter> target(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    // cairo reports failure through the status and never returns null.
    if (cairo_surface_status(target.get()) != CAIRO_STATUS_SUCCESS) {
        error = "kein Speicher für die Zeichnung";
        return nullptr;
    }
    {
        std::unique_ptr<cairo_t, CairoDeleter> context(cairo_create(target.get()));
        const RsvgRectangle viewport{0, 0, double(w), double(h)};
        if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &failure)) {
            error = "Zeichnung (SVG) nicht darstellbar: " + MessageOf(failure);
            return nullptr;
        }
    }
    // Drawing must be finished before the pixels are read directly.
    cairo_surface_flush(target.get());

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        error = std::string("kein Speicher für die Zeichnung: ") + SDL_GetError();
        return nullptr;
    }
    const unsigned char* pixels = cairo_image_surface_get_data(target.get());
    const int stride = cairo_image_surface_get_stride(target.get());
    for (int y = 0; y < h; ++y) {
        // Both images may pad their rows, so each steps by its own row length.
        const auto* from = reinterpret_cast<const uint32_t*>(pixels + std::ptrdiff_t(y) * stride);
        auto* to =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + std::ptrdiff_t(y) * surface->pitch);
        for (int x = 0; x < w; ++x) {
            to[x] = Straight(from[x]);
        }
    }
    return surface;
}

} // namespace zumbra

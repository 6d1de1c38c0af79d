// The box shown instead of an image that is not decoded, so that the reader sees that an image is
// there, which one, and why it is not shown.
#include "gui/ImageHeader.h"
#include "gui/SurfacePtr.h"

#include <algorithm>
#include <memory>

namespace zumbra {

namespace {

constexpr int kPadding = 8;

SurfacePtr RenderLine(TTF_Font* font, const std::string& text)
{
    if (!font || text.empty()) {
        return nullptr;
    }
    return SurfacePtr(TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{70, 70, 70, 255}));
}

} // namespace

SDL_Surface* MakeImagePlaceholder(const std::string& name, const std::string& reason, TTF_Font* font)
{
    SurfacePtr lines[] = {RenderLine(font, name.empty() ? std::string("Bild") : name), RenderLine(font, reason)};
    int width = 240;
    int height = kPadding;
    for (const SurfacePtr& line : lines) {
        if (line) {
            width = std::max(width, line->w + 2 * kPadding);
            height += line->h + 2;
        }
    }
    height = std::max(height + kPadding, 48);
    SurfacePtr box(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!box) {
        return nullptr;
    }
    SDL_FillRect(box.get(), nullptr, SDL_MapRGB(box->format, 150, 150, 150));
    SDL_Rect inside{1, 1, width - 2, height - 2};
    SDL_FillRect(box.get(), &inside, SDL_MapRGB(box->format, 240, 240, 240));
    int y = kPadding;
    for (const SurfacePtr& line : lines) {
        if (line) {
            SDL_Rect at{kPadding, y, line->w, line->h};
            SDL_BlitSurface(line.get(), nullptr, box.get(), &at);
            y += line->h + 2;
        }
    }
    return box.release();
}

} // namespace zumbra

// Drawing a window: its background, the children (through their cached textures where they ask for
// one and the renderer makes it worthwhile), the drag label, the tooltip and the screenplay overlay.
#include "gui/AppWindow.h"
#include "gui/DemoPlayerHooks.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <cstddef>
#include <cstdint>

namespace zumbra {

namespace {

// A render-target texture of the given size, replacing one of another size (queued for release).
// True when the texture is new, so that its content must be drawn again.
bool EnsureTargetTexture(SDL_Renderer* renderer, SDL_Texture*& texture, int w, int h, SDL_BlendMode blend)
{
    if (texture) {
        int textureW = 0;
        int textureH = 0;
        SDL_QueryTexture(texture, nullptr, nullptr, &textureW, &textureH);
        if (textureW == w && textureH == h) {
            return false;
        }
        ReleaseTextureLater(renderer, texture);
        texture = nullptr;
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (texture) {
        SDL_SetTextureBlendMode(texture, blend);
    }
    return true;
}

} // namespace

void GuiWindow::draw(SDL_Renderer* renderer)
{
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SetDrawColour(renderer, colour);
    SDL_RenderFillRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    drawChildren(renderer);
    drawDragLabel(renderer);
    drawTooltip(renderer);
    if (engine && engine->demoPlayer) {
        engine->demoPlayer->drawOverlay(appWindow, renderer);
    }
}

void GuiWindow::addDamage(const SDL_Rect& area)
{
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    SDL_Rect merged = area;
    for (auto part = damage.begin(); part != damage.end();) {
        if (SDL_HasIntersection(&*part, &merged)) {
            // Joined, the part may now meet one passed over before.
            SDL_UnionRect(&*part, &merged, &merged);
            damage.erase(part);
            part = damage.begin();
        } else {
            ++part;
        }
    }
    if (damage.size() < kDamageParts) {
        damage.push_back(merged);
        return;
    }
    // One part too many: the new one joins the part it makes grow least.
    const auto areaOf = [](const SDL_Rect& rect) { return std::int64_t(rect.w) * rect.h; };
    std::size_t nearest = 0;
    std::int64_t leastGrowth = -1;
    for (std::size_t i = 0; i < damage.size(); ++i) {
        SDL_Rect joined{0, 0, 0, 0};
        SDL_UnionRect(&damage[i], &merged, &joined);
        const std::int64_t growth = areaOf(joined) - areaOf(damage[i]);
        if (leastGrowth < 0 || growth < leastGrowth) {
            leastGrowth = growth;
            nearest = i;
        }
    }
    SDL_UnionRect(&damage[nearest], &merged, &merged);
    damage.erase(damage.begin() + std::ptrdiff_t(nearest));
    addDamage(merged);
}

bool GuiWindow::drawFrame(SDL_Renderer* renderer, SDL_Color background)
{
    const auto drawWhole = [&]() {
        SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, background.a);
        SDL_RenderClear(renderer);
        draw(renderer);
    };
    // The software renderer draws into the window's own pixels, which keep the frame before: they are
    // the kept picture, and a second one would only cost a copy of every part drawn. A new size gives
    // the window new pixels.
    const bool intoWindow = softwareRenderer(renderer);
    if (intoWindow) {
        if (width != keptWidth || height != keptHeight) {
            keptWidth = width;
            keptHeight = height;
            wholeDamaged = true;
        }
    } else if (framesKept && EnsureTargetTexture(renderer, frameTexture, width, height, SDL_BLENDMODE_NONE)) {
        wholeDamaged = true;
    }
    if (!intoWindow && (!framesKept || !frameTexture)) {
        // Without a picture to keep, every frame is drawn whole straight to the window.
        framesKept = false;
        wholeDamaged = false;
        damage.clear();
        drawWhole();
        ++wholeFrames;
        return true;
    }
    const SDL_Rect window{0, 0, width, height};
    std::vector<SDL_Rect> parts;
    for (std::size_t i = 0; !wholeDamaged && i < damage.size(); ++i) {
        SDL_Rect part{0, 0, 0, 0};
        if (SDL_IntersectRect(&damage[i], &window, &part)) {
            parts.push_back(part);
        }
    }
    const bool partial = !parts.empty();
    if (!wholeDamaged && !partial) {
        damage.clear();
        return false;
    }
    if (!intoWindow && SDL_SetRenderTarget(renderer, frameTexture) != 0) {
        framesKept = false;
        return drawFrame(renderer, background);
    }
    // Taken before drawing: what the drawing itself asks for (an image that arrives) is the next
    // frame's.
    wholeDamaged = false;
    damage.clear();
    if (partial) {
        // Everything is drawn in its order, each piece clipped to the part, so that what lies above
        // the changed rectangle (a menu, a tooltip) stays above it. The window's own fill covers the
        // part first.
        lastDamage = SDL_Rect{0, 0, 0, 0};
        for (const SDL_Rect& part : parts) {
            const ClipGuard clip(renderer, part);
            draw(renderer);
            if (SDL_RectEmpty(&lastDamage)) {
                lastDamage = part;
            } else {
                SDL_UnionRect(&lastDamage, &part, &lastDamage);
            }
        }
        ++partialFrames;
        lastDamageParts = parts;
    } else {
        drawWhole();
        ++wholeFrames;
    }
    // Only the parts drawn again go out to the screen from the window's pixels.
    presentPart = partial && intoWindow;
    if (!intoWindow) {
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderCopy(renderer, frameTexture, nullptr, nullptr);
    }
    return true;
}

void GuiWindow::present(SDL_Renderer* renderer)
{
    SDL_Window* shown = appWindow ? appWindow->sdlWindow.get() : nullptr;
    if (!presentPart || !shown || SDL_RenderFlush(renderer) != 0 ||
        SDL_UpdateWindowSurfaceRects(shown, lastDamageParts.data(), int(lastDamageParts.size())) != 0) {
        SDL_RenderPresent(renderer);
    }
    presentPart = false;
}

bool GuiWindow::softwareRenderer(SDL_Renderer* renderer)
{
    if (!rendererChecked) {
        rendererChecked = true;
        SDL_RendererInfo info;
        // The software renderer copies textures no faster than it draws, so the cache only costs there.
        if (SDL_GetRendererInfo(renderer, &info) == 0) {
            software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            cacheAllowed = !software;
        }
    }
    return software;
}

void GuiWindow::drawChildren(SDL_Renderer* renderer)
{
    softwareRenderer(renderer);
    bool useCache = cacheAllowed && cacheOffFrames <= 0;
    if (cacheOffFrames > 0) {
        --cacheOffFrames;
    }
    if (useCache) {
        EnsureTargetTexture(renderer, scratchTexture, width, height, SDL_BLENDMODE_NONE);
        useCache = scratchTexture != nullptr;
    }
    SDL_Texture* windowTarget = SDL_GetRenderTarget(renderer);
    // A change of target may drop the clip of a frame drawn in part; it is set again on the way back.
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    SDL_Rect clip{0, 0, 0, 0};
    SDL_RenderGetClipRect(renderer, &clip);
    for (GuiObject* child : childSnapshot()) {
        if (!useCache || !child->usesRenderCache() || child->width <= 0 || child->height <= 0) {
            // A part drawn again that misses the child leaves it as the kept picture shows it.
            if (!ClipMisses(renderer, child->rect())) {
                child->draw(renderer);
            }
            continue;
        }
        if (EnsureTargetTexture(renderer, child->cacheTexture, child->width, child->height, SDL_BLENDMODE_BLEND)) {
            child->dirty = true;
        }
        bool inside =
            child->x >= 0 && child->y >= 0 && child->x + child->width <= width && child->y + child->height <= height;
        if (!child->cacheTexture || !inside) {
            child->draw(renderer);
            continue;
        }
        SDL_Rect area = child->rect();
        SDL_Rect shown{0, 0, 0, 0};
        if (clipped && !SDL_IntersectRect(&clip, &area, &shown)) {
            // Nothing of it lies in the part drawn now.
            continue;
        }
        if (child->dirty && clipped && !SDL_RectEquals(&shown, &area)) {
            // Its cache made inside this part would keep only what the part shows of it.
            child->draw(renderer);
            continue;
        }
        if (child->dirty) {
            SDL_SetRenderTarget(renderer, scratchTexture);
            SDL_RenderSetClipRect(renderer, &area);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0);
            SDL_RenderFillRect(renderer, &area);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            child->draw(renderer);
            SDL_SetRenderTarget(renderer, child->cacheTexture);
            SDL_SetTextureBlendMode(scratchTexture, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, scratchTexture, &area, nullptr);
            SDL_SetRenderTarget(renderer, windowTarget);
            SDL_RenderSetClipRect(renderer, clipped ? &clip : nullptr);
            child->dirty = false;
        }
        SDL_RenderCopy(renderer, child->cacheTexture, nullptr, &area);
    }
}

void GuiWindow::drawDragLabel(SDL_Renderer* renderer)
{
    if (!dragging || dragPayload.empty() || !GuiEngine::uiFont) {
        return;
    }
    TextImage text = CachedText(renderer, GuiEngine::uiFont, dragPayload, kBlack);
    if (!text.texture) {
        return;
    }
    int boxX = dragX + 14;
    int boxY = dragY + 10;
    FillRect(renderer, boxX, boxY, text.width + 12, text.height + 6, SDL_Color{230, 240, 255, 220});
    FrameRect(renderer, boxX, boxY, text.width + 12, text.height + 6, SDL_Color{0, 90, 180, 255});
    SDL_Rect target{boxX + 6, boxY + 3, text.width, text.height};
    SDL_RenderCopy(renderer, text.texture, nullptr, &target);
}

void GuiWindow::drawTooltip(SDL_Renderer* renderer)
{
    if (!tooltipShown || !tooltipObject || tooltipObject->tooltip.empty() || !GuiEngine::uiFont) {
        return;
    }
    const std::string& text = tooltipObject->tooltip;
    int textW = 0;
    int textH = 0;
    if (!MeasureText(GuiEngine::uiFont, text, textW, textH)) {
        return;
    }
    int boxY = height < textH + mouseY + 24 ? height - textH - 6 : mouseY + 18;
    int boxX = width < textW + mouseX + 26 ? width - textW - 12 : mouseX + 14;
    boxX = boxX < 0 ? 0 : boxX;
    boxY = boxY < 0 ? 0 : boxY;
    FillRect(renderer, boxX, boxY, textW + 12, textH + 6, SDL_Color{255, 255, 225, 255});
    FrameRect(renderer, boxX, boxY, textW + 12, textH + 6, kBlack);
    TextImage image = CachedText(renderer, GuiEngine::uiFont, text, kBlack);
    if (image.texture) {
        SDL_Rect target{boxX + 6, boxY + 3, image.width, image.height};
        SDL_RenderCopy(renderer, image.texture, nullptr, &target);
    }
}

} // namespace zumbra

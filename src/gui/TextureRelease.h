// Deferred destruction of textures that a renderer may still use: rendering commands of the current
// frame can refer to a texture after the widget that made it is done with it, so textures go into a
// per-renderer ring of three slots and are destroyed when the ring comes round again.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <string>

namespace zumbra {

// What the render pass before a turn of the ring drew of its window.
enum class FrameDrawn
{
    // The whole window (or an unknown part): it asked for every text it shows.
    Whole,
    // A part of the kept picture, or nothing: the texts outside it still show.
    InPart,
};

// Queues the texture in the current slot of the renderer's ring; nothing when either is null.
void ReleaseTextureLater(SDL_Renderer* renderer, SDL_Texture* texture);
// Turns the ring once and destroys the slot it reaches, so a queued texture lives through the two
// render passes after the one in which it was queued. Nothing for a renderer without a ring. The
// cached texts age after a pass drawn whole, or after any pass once the cache holds more than
// kKeptTexts.
void ReleaseDueTextures(SDL_Renderer* renderer, FrameDrawn drawn = FrameDrawn::Whole);
// The same operation under the name the engine's run loop uses.
inline void AdvanceTextureRelease(SDL_Renderer* renderer)
{
    ReleaseDueTextures(renderer);
}
// Destroys everything still queued for the renderer and forgets its ring (before the renderer goes).
void ReleaseAllTextures(SDL_Renderer* renderer);
// Destroys everything queued for every renderer (the end of the run loop).
void ReleaseEveryRenderersTextures();
// Number of textures waiting for the renderer (0 without a ring).
size_t PendingTextureCount(SDL_Renderer* renderer);

// Rendered texts kept with the renderer's ring, so that a text drawn every frame is rendered once.
// An entry not asked for during three turns of the ring that aged the texts is destroyed;
// ReleaseAllTextures destroys them all. The texture stays the cache's: callers copy it and never
// destroy it.
inline constexpr size_t kKeptTexts = 2048;
SDL_Texture* FindCachedText(SDL_Renderer* renderer, const std::string& key, int& width, int& height);
void StoreCachedText(SDL_Renderer* renderer, const std::string& key, SDL_Texture* texture, int width, int height);
size_t CachedTextCount(SDL_Renderer* renderer);

} // namespace zumbra

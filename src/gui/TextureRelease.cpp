// Deferred destruction of textures: a ring of three slots per renderer, turned after every render of
// a window. GUI thread only, so the map has no lock.
#include "gui/TextureRelease.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace zumbra {

namespace {

struct RingText
{
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    int idleTurns = 0;
};

struct PendingTextures
{
    static constexpr int kSlotCount = 3;
    std::array<std::vector<SDL_Texture*>, kSlotCount> slots;
    int current = 0;
    std::unordered_map<std::string, RingText> texts;
};

std::unordered_map<SDL_Renderer*, PendingTextures>& Rings()
{
    // Never destroyed: windows closed by static destructors still hand their textures over.
    static auto* rings = new std::unordered_map<SDL_Renderer*, PendingTextures>();
    return *rings;
}

void DestroyAll(PendingTextures& ring)
{
    for (std::vector<SDL_Texture*>& slot : ring.slots) {
        for (SDL_Texture* texture : slot) {
            SDL_DestroyTexture(texture);
        }
        slot.clear();
    }
    for (auto& entry : ring.texts) {
        SDL_DestroyTexture(entry.second.texture);
    }
    ring.texts.clear();
}

} // namespace

void ReleaseTextureLater(SDL_Renderer* renderer, SDL_Texture* texture)
{
    if (!renderer || !texture) {
        return;
    }
    PendingTextures& ring = Rings()[renderer];
    ring.slots[ring.current].push_back(texture);
}

void ReleaseDueTextures(SDL_Renderer* renderer, FrameDrawn drawn)
{
    auto found = Rings().find(renderer);
    if (!renderer || found == Rings().end()) {
        return;
    }
    PendingTextures& ring = found->second;
    ring.current = (ring.current + 1) % PendingTextures::kSlotCount;
    for (SDL_Texture* texture : ring.slots[ring.current]) {
        SDL_DestroyTexture(texture);
    }
    ring.slots[ring.current].clear();
    // A pass drawn in part leaves the texts outside it on the screen, unasked: they age only with a
    // pass drawn whole, unless texts made meanwhile (a status line changed again and again) crowd the
    // cache.
    if (drawn == FrameDrawn::InPart && ring.texts.size() <= kKeptTexts) {
        return;
    }
    for (auto entry = ring.texts.begin(); entry != ring.texts.end();) {
        if (++entry->second.idleTurns >= PendingTextures::kSlotCount) {
            SDL_DestroyTexture(entry->second.texture);
            entry = ring.texts.erase(entry);
        } else {
            ++entry;
        }
    }
}

void ReleaseAllTextures(SDL_Renderer* renderer)
{
    auto found = Rings().find(renderer);
    if (found == Rings().end()) {
        return;
    }
    DestroyAll(found->second);
    Rings().erase(found);
}

void ReleaseEveryRenderersTextures()
{
    for (auto& entry : Rings()) {
        DestroyAll(entry.second);
    }
    Rings().clear();
}

size_t PendingTextureCount(SDL_Renderer* renderer)
{
    auto found = Rings().find(renderer);
    if (found == Rings().end()) {
        return 0;
    }
    size_t count = 0;
    for (const std::vector<SDL_Texture*>& slot : found->second.slots) {
        count += slot.size();
    }
    return count;
}

} // namespace zumbra

namespace zumbra {

SDL_Texture* FindCachedText(SDL_Renderer* renderer, const std::string& key, int& width, int& height)
{
    auto ring = Rings().find(renderer);
    if (!renderer || ring == Rings().end()) {
        return nullptr;
    }
    auto found = ring->second.texts.find(key);
    if (found == ring->second.texts.end()) {
        return nullptr;
    }
    found->second.idleTurns = 0;
    width = found->second.width;
    height = found->second.height;
    return found->second.texture;
}

void StoreCachedText(SDL_Renderer* renderer, const std::string& key, SDL_Texture* texture, int width, int height)
{
    if (!renderer || !texture) {
        return;
    }
    RingText& entry = Rings()[renderer].texts[key];
    if (entry.texture && entry.texture != texture) {
        SDL_DestroyTexture(entry.texture);
    }
    entry = RingText{texture, width, height, 0};
}

size_t CachedTextCount(SDL_Renderer* renderer)
{
    auto ring = Rings().find(renderer);
    return ring == Rings().end() ? 0 : ring->second.texts.size();
}

} // namespace zumbra

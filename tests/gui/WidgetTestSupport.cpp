// Typing, dragging, waiting and screenshots for the widget and dialog tests.
#include "gui/WidgetTestSupport.h"

#include "gui/MessageCatalog.h"

#include <SDL_image.h>

#include <cstring>
#include <filesystem>

namespace zumbra::test {

// The catalog's language outlives a single test, so the one found here is kept in previousLanguage
// for TearDown to put back.
void WidgetTest::SetUp()
{
    GuiTest::SetUp();
    // The toolkit's own texts are checked in German, whatever the machine's locale says.
    previousLanguage = MessageCatalog::language();
    SetLanguage("de_DE");
}

// Undoes SetUp in reverse order, so the language is restored while the base fixture still stands.
void WidgetTest::TearDown()
{
    SetLanguage(previousLanguage);
    GuiTest::TearDown();
}

void WidgetTest::typeText(const std::string& utf8, AppWindow* window)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = (window ? window : mainWindow)->id;
    // The event starts zeroed and its last byte is never written, so the text stays terminated.
    // SDL's field holds 32 bytes: pass at most 31 per call, because the cut falls on a byte and
    // not on a character.
    std::strncpy(event.text.text, utf8.c_str(), sizeof event.text.text - 1);
    inject(event);
    pump();
}

void WidgetTest::drag(int x, int y, AppWindow* window)
{
    SDL_Event event = mouseMotion(x, y, window);
    // Only the motion is sent, with the button bit set as SDL does for a held button; a test that
    // needs the press or the release sends it itself.
    event.motion.state = SDL_BUTTON_LMASK;
    inject(event);
    pump();
}

void WidgetTest::doubleClick(int x, int y, Uint8 button, AppWindow* window)
{
    // The receiver sees a whole single click first, then a second press and release whose click
    // count is 2.
    click(x, y, button, window);
    SDL_Event down = mouseButton(SDL_MOUSEBUTTONDOWN, x, y, button, window);
    SDL_Event up = mouseButton(SDL_MOUSEBUTTONUP, x, y, button, window);
    down.button.clicks = 2;
    up.button.clicks = 2;
    inject(down);
    inject(up);
    pump();
}

std::string WidgetTest::clipboardText()
{
    char* text = SDL_GetClipboardText();
    // SDL hands over an allocated string, so it is copied before SDL_free releases it.
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

void WidgetTest::pumpFor(Uint32 milliseconds)
{
    Uint32 start = SDL_GetTicks();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    while (SDL_GetTicks() - start < milliseconds) {
        engine->runTurn();
        SDL_Delay(2);
    }
}

std::vector<int> WidgetTest::dialogResults() const
{
    std::vector<int> results;
    for (const RecordedCommand& command : engine->commandsOf(kCommandModalClosed)) {
        results.push_back(command.controlId);
    }
    return results;
}

AppWindow* WidgetTest::windowOf(const GuiWindow* root) const
{
    for (AppWindow* window : GuiEngine::windows) {
        if (window->root.get() == root) {
            return window;
        }
    }
    return nullptr;
}

SDL_Surface* WidgetTest::drawnPixels(AppWindow* window)
{
    if (!window || !window->root) {
        return nullptr;
    }
    SDL_Renderer* renderer = window->renderer.get();
    // Reading back takes the current render target, so a texture left set would be read instead of
    // the window.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Cached widgets are drawn afresh, so the picture shows their current state.
    for (const auto& child : window->root->children) {
        child->dirty = true;
    }
    window->root->draw(renderer);
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, window->width, window->height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        return nullptr;
    }
    // Read before presenting, since SDL leaves the back buffer's content undefined afterwards.
    bool read = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, surface->pixels, surface->pitch) == 0;
    SDL_RenderPresent(renderer);
    if (!read) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

SDL_Color WidgetTest::pixelAt(SDL_Surface* surface, int x, int y)
{
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) {
        return SDL_Color{0, 0, 0, 0};
    }
    // The pitch counts bytes and may include padding, hence pitch / 4 pixels per row instead of
    // the width.
    const Uint32 pixel = static_cast<const Uint32*>(surface->pixels)[y * (surface->pitch / 4) + x];
    return SDL_Color{Uint8(pixel >> 16), Uint8(pixel >> 8), Uint8(pixel), Uint8(pixel >> 24)};
}

bool WidgetTest::writeScreenshot(AppWindow* window, const std::string& name)
{
    SDL_Surface* surface = drawnPixels(window);
    if (!surface) {
        return false;
    }
    std::filesystem::path folder = std::filesystem::path(TOVIX_BUILD_DIR) / "screenshots";
    std::error_code error;
    // With an error code this does not throw; a folder that could not be made shows up as a failed
    // save below.
    std::filesystem::create_directories(folder, error);
    bool saved = IMG_SavePNG(surface, (folder / (name + ".png")).string().c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

} // namespace zumbra::test

// Dragging files out: the URI list, the X11 drag and the clean-up of the window's event queue.
#include "gui/DragOut.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/X11DragSource.h"
#include "gui/X11Window.h"

#include <filesystem>

namespace zumbra {

namespace {

// The slash is accepted too, so that FileUri keeps the path separators instead of encoding them.
bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// Drops the window's drop events (freeing their texts): a drop of our own files back onto the
// program must not arrive as a new drop.
int RemoveDropEvents(void* userData, SDL_Event* event)
{
    // SDL removes an event from the queue when this filter returns 0 and keeps it on 1. Events of
    // other windows must therefore return 1.
    Uint32 windowId = *static_cast<Uint32*>(userData);
    switch (event->type) {
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        if (event->drop.windowID != windowId) {
            return 1;
        }
        // The text belongs to whoever receives the event; since nobody will after the removal, it
        // is freed here.
        SDL_free(event->drop.file);
        return 0;
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
        return event->drop.windowID == windowId ? 0 : 1;
    default:
        return 1;
    }
}

} // namespace

std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        // Without the unsigned type, bytes from 0x80 up could be negative and index outside kHex.
        auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0f];
        }
    }
    return uri;
}

// Ends each entry with CR LF and skips empty paths, so the result is empty when no path is usable.
// If a path cannot be made absolute, it is encoded as given.
std::string FileUriList(const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& path : paths) {
        if (path.empty()) {
            continue;
        }
        std::error_code failure;
        std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), failure);
        list += FileUri(failure ? path : absolute.lexically_normal().string()) + "\r\n";
    }
    return list;
}

const char* DragResultName(int result)
{
    switch (result) {
    case kDragDropped:
        return "dropped";
    case kDragCancelled:
        return "cancelled";
    default:
        return "failed";
    }
}

// Runs the drag, then tidies the window's queue. An empty list fails before any drag starts, and
// if the drag did not run the queue is left alone.
int DragFilesOut(SDL_Window* window, const std::vector<std::string>& paths)
{
    std::string uriList = FileUriList(paths);
    if (uriList.empty()) {
        return kDragFailed;
    }
    std::vector<unsigned long> ownWindows;
    for (AppWindow* appWindow : GuiEngine::windows) {
        unsigned long id = 0;
        if (appWindow && X11WindowId(appWindow->sdlWindow.get(), id)) {
            ownWindows.push_back(id);
        }
    }
    bool ran = false;
    int result = X11DragUriList(window, uriList, ownWindows, ran);
    if (!ran || !window) {
        return result;
    }
    // Brings waiting events into the queue first, because the filter sees only what is already
    // there.
    SDL_PumpEvents();
    Uint32 windowId = SDL_GetWindowID(window);
    SDL_FilterEvents(RemoveDropEvents, &windowId);
    int mouseX = 0;
    int mouseY = 0;
    int windowX = 0;
    int windowY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    SDL_GetWindowPosition(window, &windowX, &windowY);
    // Queues a left release at the present mouse position, converted to window coordinates: mouse
    // 500,300 with the window at 400,250 gives 100,50. The values may lie outside the window if
    // the drag ended elsewhere.
    SDL_Event release{};
    release.type = SDL_MOUSEBUTTONUP;
    release.button.windowID = windowId;
    release.button.button = SDL_BUTTON_LEFT;
    release.button.state = SDL_RELEASED;
    release.button.clicks = 1;
    release.button.x = mouseX - windowX;
    release.button.y = mouseY - windowY;
    SDL_PushEvent(&release);
    return result;
}

} // namespace zumbra

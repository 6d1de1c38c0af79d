// The slow owner's X11 side: its own connection, a window that owns CLIPBOARD, and the loop that
// answers requests and pauses before every chunk.
#include "gui/SlowClipboardOwner.h"

#include "gui/X11Library.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace zumbra::test {

// Offers a text on the X11 clipboard and hands it out slowly in pieces. start() opens a
// connection, claims CLIPBOARD and launches the thread that runs serve(). The connection has one
// user at a time: start() before the thread, serve() during it, and the destructor after joining.
struct SlowClipboardOwner::Connection
{
    const X11Api* api = nullptr;
    Display* display = nullptr;
    Window window = None;
};

SlowClipboardOwner::SlowClipboardOwner(std::string target, std::string data, size_t chunkBytes, int pauseMilliseconds)
    : targetName(std::move(target)), data(std::move(data)), chunk(chunkBytes), pause(pauseMilliseconds),
      connection(std::make_unique<Connection>())
{
}

SlowClipboardOwner::~SlowClipboardOwner()
{
    // Must precede the join, because serve() runs until it sees this flag.
    stopping = true;
    if (server.joinable()) {
        server.join();
    }
    // The display can be open without a thread, when start() failed to get the selection.
    if (connection->display) {
        connection->api->XDestroyWindow(connection->display, connection->window);
        connection->api->XCloseDisplay(connection->display);
    }
}

bool SlowClipboardOwner::start()
{
    Connection& c = *connection;
    c.api = LoadX11();
    c.display = c.api ? c.api->XOpenDisplay(nullptr) : nullptr;
    if (!c.display) {
        return false;
    }
    c.window = c.api->XCreateSimpleWindow(c.display, c.api->XDefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = c.api->XInternAtom(c.display, "CLIPBOARD", False);
    c.api->XSetSelectionOwner(c.display, clipboard, c.window, CurrentTime);
    // XSetSelectionOwner returns no verdict, so the owner is asked for. On failure the destructor
    // cleans up.
    if (c.api->XGetSelectionOwner(c.display, clipboard) != c.window) {
        return false;
    }
    c.api->XFlush(c.display);
    // Comes last, since the thread uses the display and window at once.
    server = std::thread([this] { serve(); });
    return true;
}

void SlowClipboardOwner::serve()
{
    Connection& c = *connection;
    // Requestors' windows can vanish at any time, and Xlib's default error handler would end the
    // process.
    X11ErrorGuard guard(c.api, c.display);
    const Atom targets = c.api->XInternAtom(c.display, "TARGETS", False);
    const Atom offered = c.api->XInternAtom(c.display, targetName.c_str(), False);
    const Atom incremental = c.api->XInternAtom(c.display, "INCR", False);
    Window requestor = None;
    Atom property = None;
    size_t offset = 0;
    // 0 means no chunk is due; the reader must first delete the property.
    Uint32 nextChunkAt = 0;
    bool finished = true;
    while (!stopping) {
        while (c.api->XPending(c.display) > 0) {
            XEvent event;
            c.api->XNextEvent(c.display, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XSelectionEvent reply = SelectionReply(c.display, request);
                if (request.target == targets) {
                    // Xlib expects 32-bit property items as an array of long, even where long has
                    // 64 bits.
                    long list[] = {long(targets), long(offered)};
                    c.api->XChangeProperty(c.display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                           reinterpret_cast<unsigned char*>(list), 2);
                } else if (request.target == offered) {
                    // Selected before the property is written, so the reader's deletion can't be
                    // missed.
                    c.api->XSelectInput(c.display, request.requestor, PropertyChangeMask);
                    long total = long(data.size());
                    c.api->XChangeProperty(c.display, request.requestor, reply.property, incremental, 32,
                                           PropModeReplace, reinterpret_cast<unsigned char*>(&total), 1);
                    requestor = request.requestor;
                    property = reply.property;
                    offset = 0;
                    nextChunkAt = 0;
                    finished = false;
                } else {
                    // A property of None tells the requestor that this target is refused.
                    reply.property = None;
                }
                SendSelectionReply(c.api, reply);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                       event.xproperty.window == requestor && event.xproperty.atom == property && !finished) {
                nextChunkAt = SDL_GetTicks() + Uint32(pause);
            }
        }
        if (!finished && nextChunkAt != 0 && SDL_GetTicks() >= nextChunkAt) {
            // With 10 bytes and chunks of 4 the counts are 4, 4, 2 and 0. The empty one tells the
            // reader that the data is complete, and sent counts it too.
            const size_t count = std::min(chunk, data.size() - offset);
            c.api->XChangeProperty(c.display, requestor, property, offered, 8, PropModeReplace,
                                   reinterpret_cast<const unsigned char*>(data.data()) + offset, int(count));
            c.api->XFlush(c.display);
            offset += count;
            finished = count == 0;
            nextChunkAt = 0;
            ++sent;
        }
        // A bounded wait, so that stopping and a due chunk are noticed without any X event.
        WaitForX11Input(c.api, c.display, 10);
    }
}

} // namespace zumbra::test

// Loading libX11 and keeping X errors on our own connections from ending the process.
#include "gui/X11Library.h"

#include <SDL.h>

#include <algorithm>
#include <poll.h>

namespace zumbra {

namespace {

Bool DropError(Display*, XErrorEvent*, void*)
{
    return False;
}

template <class Function> bool Resolve(void* library, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(SDL_LoadFunction(library, name));
    return function != nullptr;
}

X11Api* Load()
{
    void* library = SDL_LoadObject("libX11.so.6");
    if (!library) {
        return nullptr;
    }
    static X11Api api;
    bool complete = true;
#define ZUMBRA_RESOLVE(name) complete = Resolve(library, api.name, #name) && complete;
    ZUMBRA_X11_FUNCTIONS(ZUMBRA_RESOLVE)
#undef ZUMBRA_RESOLVE
    complete = Resolve(library, api.XESetWireToError, "XESetWireToError") && complete;
    if (!complete) {
        SDL_UnloadObject(library);
        return nullptr;
    }
    // The library stays loaded for the life of the process: SDL and the connections refer into it.
    return &api;
}

} // namespace

const X11Api* LoadX11()
{
    static X11Api* loaded = Load();
    return loaded;
}

X11ErrorGuard::X11ErrorGuard(const X11Api* api, Display* display) : api(api), display(display)
{
    for (int code = 1; code < kErrorCodes; ++code) {
        previous[code] = api->XESetWireToError(display, code, DropError);
    }
}

X11ErrorGuard::~X11ErrorGuard()
{
    // Errors of requests made while guarded arrive with the round trip, still guarded.
    api->XSync(display, False);
    for (int code = 1; code < kErrorCodes; ++code) {
        api->XESetWireToError(display, code, previous[code]);
    }
}

XSelectionEvent SelectionReply(Display* display, const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property != None ? request.property : request.target;
    return reply;
}

void SendSelectionReply(const X11Api* api, const XSelectionEvent& reply)
{
    XEvent event{};
    event.xselection = reply;
    api->XSendEvent(reply.display, reply.requestor, False, NoEventMask, &event);
    api->XFlush(reply.display);
}

void WaitForX11Input(const X11Api* api, Display* display, int milliseconds)
{
    pollfd watched{api->XConnectionNumber(display), POLLIN, 0};
    poll(&watched, 1, std::max(0, milliseconds));
}

} // namespace zumbra

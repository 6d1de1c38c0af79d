// libX11 loaded at run time for the clipboard and drag-out layers. The program does not link X11:
// SDL itself loads it the same way, so the program starts on systems without it, and the X11 code
// stays in the few files that include this header (Xlib's macros stay out of the rest).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zumbra {

// Every libX11 function the layers use, once; expanded for the members and for loading them.
#define ZUMBRA_X11_FUNCTIONS(F)                                                                                        \
    F(XOpenDisplay)                                                                                                    \
    F(XCloseDisplay)                                                                                                   \
    F(XDefaultRootWindow)                                                                                              \
    F(XCreateSimpleWindow)                                                                                             \
    F(XDestroyWindow)                                                                                                  \
    F(XMapRaised)                                                                                                      \
    F(XInternAtom)                                                                                                     \
    F(XConvertSelection)                                                                                               \
    F(XGetSelectionOwner)                                                                                              \
    F(XSetSelectionOwner)                                                                                              \
    F(XGetWindowProperty)                                                                                              \
    F(XChangeProperty)                                                                                                 \
    F(XDeleteProperty)                                                                                                 \
    F(XFree)                                                                                                           \
    F(XSendEvent)                                                                                                      \
    F(XFlush)                                                                                                          \
    F(XSync)                                                                                                           \
    F(XSelectInput)                                                                                                    \
    F(XPending)                                                                                                        \
    F(XNextEvent)                                                                                                      \
    F(XCheckIfEvent)                                                                                                   \
    F(XConnectionNumber)                                                                                               \
    F(XMaxRequestSize)                                                                                                 \
    F(XExtendedMaxRequestSize)                                                                                         \
    F(XGrabPointer)                                                                                                    \
    F(XUngrabPointer)                                                                                                  \
    F(XGrabKeyboard)                                                                                                   \
    F(XUngrabKeyboard)                                                                                                 \
    F(XQueryPointer)                                                                                                   \
    F(XTranslateCoordinates)                                                                                           \
    F(XKeysymToKeycode)                                                                                                \
    F(XWarpPointer)

// Xlib's hook that turns an error from the wire into an event; answering False drops the error before
// any error handler sees it. Its last argument is the error as it came over the wire.
using X11WireToError = Bool (*)(Display*, XErrorEvent*, void*);

struct X11Api
{
#define ZUMBRA_X11_MEMBER(name) decltype(&::name) name = nullptr;
    ZUMBRA_X11_FUNCTIONS(ZUMBRA_X11_MEMBER)
#undef ZUMBRA_X11_MEMBER
    // Declared only in Xlib's internal header, so not taken from the list above.
    X11WireToError (*XESetWireToError)(Display*, int, X11WireToError) = nullptr;
};

// The loaded functions, or null when libX11 cannot be loaded (then nothing of X11 is available).
const X11Api* LoadX11();

// While it lives, X errors on the display (a requestor or drop target window that vanished) are
// dropped instead of reaching an error handler, whose default ends the process. The guard works on the
// display alone, not through the process's one error handler, which SDL sets and resets as it likes
// (SDL_Quit puts Xlib's default back) from whatever thread. One guard per display at a time.
class X11ErrorGuard
{
public:
    X11ErrorGuard(const X11Api* api, Display* display);
    ~X11ErrorGuard();
    X11ErrorGuard(const X11ErrorGuard&) = delete;
    X11ErrorGuard& operator=(const X11ErrorGuard&) = delete;

private:
    // Error codes are one byte on the wire.
    static constexpr int kErrorCodes = 256;

    const X11Api* api;
    Display* display;
    X11WireToError previous[kErrorCodes] = {};
};

// The answer to a selection request, naming the requested property (or, for clients from before
// ICCCM that name none, the target); set its property to None to refuse.
XSelectionEvent SelectionReply(Display* display, const XSelectionRequestEvent& request);
// Sends the answer to its requestor and flushes.
void SendSelectionReply(const X11Api* api, const XSelectionEvent& reply);

// Waits for the connection to have data, at most the given milliseconds.
void WaitForX11Input(const X11Api* api, Display* display, int milliseconds);

} // namespace zumbra

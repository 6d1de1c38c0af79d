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
    F(XSetErrorHandler)                                                                                                \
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

struct X11Api
{
#define ZUMBRA_X11_MEMBER(name) decltype(&::name) name = nullptr;
    ZUMBRA_X11_FUNCTIONS(ZUMBRA_X11_MEMBER)
#undef ZUMBRA_X11_MEMBER
};

// The loaded functions, or null when libX11 cannot be loaded (then nothing of X11 is available).
const X11Api* LoadX11();

// While it lives, X errors on the display (a requestor or drop target window that vanished) are
// ignored instead of reaching the default handler, which would end the process.
class X11ErrorGuard
{
public:
    X11ErrorGuard(const X11Api* api, Display* display);
    ~X11ErrorGuard();
    X11ErrorGuard(const X11ErrorGuard&) = delete;
    X11ErrorGuard& operator=(const X11ErrorGuard&) = delete;

private:
    const X11Api* api;
    Display* display;
};

// The answer to a selection request, naming the requested property (or, for clients from before
// ICCCM that name none, the target); set its property to None to refuse.
XSelectionEvent SelectionReply(Display* display, const XSelectionRequestEvent& request);
// Sends the answer to its requestor and flushes.
void SendSelectionReply(const X11Api* api, const XSelectionEvent& reply);

// Waits for the connection to have data, at most the given milliseconds.
void WaitForX11Input(const X11Api* api, Display* display, int milliseconds);

} // namespace zumbra

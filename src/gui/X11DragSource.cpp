// XDND source on SDL's own X11 connection: the press that starts a drag gave SDL's connection the
// pointer, so only that connection can take the grab. The drag picks its events out of the shared
// queue by predicate and leaves every other event for SDL. Targets are other programs' windows that
// announce XDND (version 3 to 5); the data is offered only as text/uri-list.
#include "gui/X11DragSource.h"

#include "gui/DragOut.h"
#include "gui/X11Library.h"

#include <SDL_syswm.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>

namespace zumbra {

namespace {

// Runs one drag as a blocking loop on the calling thread. X11DragUriList builds a session on the
// window's display; run holds the XDND selection around drag, which grabs the pointer and
// alternates between draining events and polling. Motion becomes enter, position and leave
// messages through moveTo, and the target's answers come back through handleMessage into flags
// that the loop and waitUntil read. Once the button is up, drag settles the last status, sends
// drop or leave, and after a drop serves the data until the target reports finished.
constexpr long kXdndVersion = 5;
constexpr long kOldestXdndVersion = 3;
// Milliseconds, as are the two below. A target that gives no status within this time after the
// release is judged by its last answer, or as refusing when it never gave one.
constexpr int kStatusTimeout = 500;
constexpr int kFinishTimeout = 10000;
constexpr int kPollInterval = 10;

struct XdndAtoms
{
    Atom aware = None;
    Atom proxy = None;
    Atom selection = None;
    Atom enter = None;
    Atom position = None;
    Atom status = None;
    Atom leave = None;
    Atom drop = None;
    Atom finished = None;
    Atom actionCopy = None;
    Atom uriList = None;
    Atom targets = None;
};

class DragSession
{
public:
    DragSession(const X11Api* api, Display* display, Window source, std::string uriList,
                std::vector<unsigned long> ownWindows)
        : api(api), display(display), source(source), root(api->XDefaultRootWindow(display)),
          uriList(std::move(uriList)), ownWindows(std::move(ownWindows))
    {
        auto intern = [&](const char* name) { return api->XInternAtom(display, name, False); };
        atoms.aware = intern("XdndAware");
        atoms.proxy = intern("XdndProxy");
        atoms.selection = intern("XdndSelection");
        atoms.enter = intern("XdndEnter");
        atoms.position = intern("XdndPosition");
        atoms.status = intern("XdndStatus");
        atoms.leave = intern("XdndLeave");
        atoms.drop = intern("XdndDrop");
        atoms.finished = intern("XdndFinished");
        atoms.actionCopy = intern("XdndActionCopy");
        atoms.uriList = intern("text/uri-list");
        atoms.targets = intern("TARGETS");
        escapeKey = api->XKeysymToKeycode(display, XK_Escape);
    }

    // Takes the selection before the pointer, since the target fetches the data through it after
    // the drop. XSetSelectionOwner reports no failure, so the owner is read back; on a mismatch
    // the drag ends with ran untouched.
    int run(bool& ran)
    {
        X11ErrorGuard guard(api, display);
        api->XSetSelectionOwner(display, atoms.selection, source, CurrentTime);
        if (api->XGetSelectionOwner(display, atoms.selection) != source) {
            return kDragFailed;
        }
        int result = drag(ran);
        // Cleared only while still ours, so that a program that took the selection during the drag
        // keeps it.
        if (api->XGetSelectionOwner(display, atoms.selection) == source) {
            api->XSetSelectionOwner(display, atoms.selection, None, CurrentTime);
        }
        api->XFlush(display);
        return result;
    }

private:
    int drag(bool& ran)
    {
        Window rootReturn = None;
        Window childReturn = None;
        int rootX = 0;
        int rootY = 0;
        int windowX = 0;
        int windowY = 0;
        unsigned int mask = 0;
        api->XQueryPointer(display, root, &rootReturn, &childReturn, &rootX, &rootY, &windowX, &windowY, &mask);
        bool held = (mask & Button1Mask) != 0;
        if (held) {
            unsigned int events = PointerMotionMask | ButtonMotionMask | ButtonReleaseMask;
            // With owner_events False the grab reports motion and releases against source, even
            // over other programs' windows; wants relies on that when it compares the window. A
            // refused grab returns before ran is set.
            if (api->XGrabPointer(display, source, False, events, GrabModeAsync, GrabModeAsync, None, None,
                                  CurrentTime) != GrabSuccess) {
                return kDragFailed;
            }
            api->XGrabKeyboard(display, source, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        }
        ran = true;
        moveTo(rootX, rootY, CurrentTime);
        // Without a held button the drag ends where it starts, as a release at once would end it.
        while (held && !released && !cancelled) {
            takeEvents();
            if (!released && !cancelled) {
                api->XQueryPointer(display, root, &rootReturn, &childReturn, &rootX, &rootY, &windowX, &windowY, &mask);
                // A release that went elsewhere (another grab) still ends the drag.
                released = (mask & Button1Mask) == 0;
                // The poll sees unread bytes on the connection, not events the pointer query just
                // moved into Xlib's queue; the short limit bounds how long such an event waits.
                WaitForX11Input(api, display, kPollInterval);
            }
        }
        // The release (and the motion before it) may still wait in the queue.
        takeEvents();
        if (held) {
            api->XUngrabKeyboard(display, CurrentTime);
            api->XUngrabPointer(display, CurrentTime);
            api->XFlush(display);
        }
        // A status may send out a pending position, which sets awaitingStatus again, so this waits
        // for the answer to the final point and not merely for the next answer.
        if (target != None && awaitingStatus && !cancelled) {
            waitUntil(kStatusTimeout, [this] { return !awaitingStatus; });
        }
        if (target == None || !accepted || cancelled) {
            if (target != None) {
                send(atoms.leave, {long(source), 0, 0, 0, 0});
            }
            return kDragCancelled;
        }
        send(atoms.drop, {long(source), 0, long(lastTime), 0, 0});
        // The target requests the URI list during this wait and takeEvents serves it, so the
        // selection must stay owned until finished arrives. A timeout gives kDragFailed although
        // ran is already true.
        if (!waitUntil(kFinishTimeout, [this] { return finished; })) {
            return kDragFailed;
        }
        return finishedAccepted ? kDragDropped : kDragCancelled;
    }

    // Handles events before testing the condition, and tests it before the deadline, so an answer
    // already queued counts even when the time is up.
    template <class Condition> bool waitUntil(int timeout, Condition condition)
    {
        Uint32 deadline = SDL_GetTicks() + Uint32(timeout);
        for (;;) {
            takeEvents();
            if (condition()) {
                return true;
            }
            // The unsigned difference survives a wrap of the tick counter: a start at 0xFFFFFF00
            // plus 500 gives the deadline 244, and at tick 16 the remainder is 228.
            int remaining = int(deadline - SDL_GetTicks());
            if (remaining <= 0) {
                return false;
            }
            WaitForX11Input(api, display, std::min(remaining, kPollInterval));
        }
    }

    // Xlib calls this while it scans the queue and forbids Xlib calls from inside it, so wants may
    // only compare fields; requests and replies belong in handle.
    static Bool IsDragEvent(Display*, XEvent* event, XPointer session)
    {
        return reinterpret_cast<DragSession*>(session)->wants(*event) ? True : False;
    }

    bool wants(const XEvent& event) const
    {
        switch (event.type) {
        case MotionNotify:
        case ButtonRelease:
        case KeyPress:
            return event.xany.window == source;
        case ClientMessage:
            return event.xclient.window == source &&
                   (event.xclient.message_type == atoms.status || event.xclient.message_type == atoms.finished);
        case SelectionRequest:
            // Requests for other selections, such as the clipboard, do not match and stay queued
            // for SDL.
            return event.xselectionrequest.selection == atoms.selection;
        default:
            return false;
        }
    }

    void takeEvents()
    {
        XEvent event;
        while (api->XCheckIfEvent(display, &event, IsDragEvent, reinterpret_cast<XPointer>(this))) {
            handle(event);
        }
    }

    void handle(const XEvent& event)
    {
        switch (event.type) {
        case MotionNotify:
            moveTo(event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1) {
                // Moved before released is set, so the window under the release point becomes the
                // target even when no motion event reported that point.
                moveTo(event.xbutton.x_root, event.xbutton.y_root, event.xbutton.time);
                released = true;
            }
            break;
        case KeyPress:
            cancelled = cancelled || event.xkey.keycode == escapeKey;
            break;
        case ClientMessage:
            handleMessage(event.xclient);
            break;
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        default:
            break;
        }
    }

    void handleMessage(const XClientMessageEvent& message)
    {
        // Drops late answers from a window the pointer has left; otherwise an old status could
        // mark the new target as accepting.
        if (target == None || Window(message.data.l[0]) != target) {
            return;
        }
        if (message.message_type == atoms.status) {
            accepted = (message.data.l[1] & 1) != 0;
            awaitingStatus = false;
            // Sends the newest point, skipping those between. Motion to x 10, 20 and 30 over one
            // target before its first status sends 10 at once and 30 after the answer; 20 is never
            // sent.
            if (positionPending) {
                sendPosition();
            }
        } else if (message.message_type == atoms.finished) {
            finished = true;
            // Before version 5 the message does not say; the drop counts as taken.
            finishedAccepted = version < 5 || (message.data.l[1] & 1) != 0;
        }
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply = SelectionReply(display, request);
        if (request.target == atoms.targets) {
            long list[] = {long(atoms.targets), long(atoms.uriList)};
            // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence
            // the element type of list.
            api->XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<unsigned char*>(list), 2);
        } else if (request.target == atoms.uriList) {
            api->XChangeProperty(display, request.requestor, reply.property, atoms.uriList, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*>(uriList.data()), int(uriList.size()));
        } else {
            // The refusal is still sent below, so the requestor learns the outcome instead of
            // waiting for it.
            reply.property = None;
        }
        SendSelectionReply(api, reply);
    }

    // The XDND version a window announces, 0 when it takes no drops.
    long announcedVersion(Window window) const
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (api->XGetWindowProperty(display, window, atoms.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                                    &data) != Success) {
            return 0;
        }
        long version = type == XA_ATOM && format == 32 && count >= 1 ? reinterpret_cast<long*>(data)[0] : 0;
        // A property of another type can also come with a buffer, so the pointer decides about
        // freeing, not the type or count.
        if (data) {
            api->XFree(data);
        }
        return version;
    }

    // The proxy that takes the window's messages, when it names one that names itself.
    Window proxyOf(Window window) const
    {
        auto read = [&](Window from) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            Window found = None;
            if (api->XGetWindowProperty(display, from, atoms.proxy, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && count >= 1) {
                found = Window(reinterpret_cast<long*>(data)[0]);
            }
            if (data) {
                api->XFree(data);
            }
            return found;
        };
        Window proxy = read(window);
        // The second read rejects a stale property whose proxy window is gone or whose id now
        // belongs to an unrelated window.
        return proxy != None && read(proxy) == proxy ? proxy : None;
    }

    // The topmost window under the point that takes drops, descending from the root.
    void findTarget(int rootX, int rootY, Window& found, Window& messages, long& foundVersion) const
    {
        // Cleared first, so each early return below means that there is no target.
        found = None;
        messages = None;
        foundVersion = 0;
        Window current = root;
        // Each step goes one window deeper, typically from a window manager's frame to the client
        // inside it. The limit bounds the round trips made for one motion event.
        for (int depth = 0; depth < 64; ++depth) {
            Window child = None;
            int x = 0;
            int y = 0;
            if (!api->XTranslateCoordinates(display, root, current, rootX, rootY, &x, &y, &child) || child == None) {
                return;
            }
            current = child;
            Window proxy = proxyOf(current);
            long announced = announcedVersion(proxy != None ? proxy : current);
            // The window's own announcement counts when its proxy has none; the messages still go
            // to the proxy.
            if (announced == 0 && proxy != None) {
                announced = announcedVersion(current);
            }
            if (announced >= kOldestXdndVersion) {
                if (std::find(ownWindows.begin(), ownWindows.end(), current) != ownWindows.end()) {
                    // Ends the search instead of going deeper, so a child of an own window is not
                    // picked either.
                    return;
                }
                found = current;
                messages = proxy != None ? proxy : current;
                // Speaks the lower of both versions: an announced 7 becomes 5, while 4 stays 4. A
                // window announcing 2 was passed over above.
                foundVersion = std::min(announced, kXdndVersion);
                return;
            }
        }
    }

    void moveTo(int rootX, int rootY, Time time)
    {
        lastX = rootX;
        lastY = rootY;
        // The opening call has no event time; keeping lastTime avoids replacing a real timestamp,
        // which position and drop messages carry.
        if (time != CurrentTime) {
            lastTime = time;
        }
        Window found = None;
        Window messages = None;
        long foundVersion = 0;
        findTarget(rootX, rootY, found, messages, foundVersion);
        if (found != target) {
            if (target != None) {
                // Must precede the assignments below, because send addresses the current target
                // and messageWindow.
                send(atoms.leave, {long(source), 0, 0, 0, 0});
            }
            target = found;
            messageWindow = messages;
            version = foundVersion;
            accepted = false;
            awaitingStatus = false;
            positionPending = false;
            if (target != None) {
                // The version sits in the top byte, so 5 gives 0x05000000. The low bit stays 0, as
                // the single type fits into the message itself.
                send(atoms.enter, {long(source), version << 24, long(atoms.uriList), 0, 0});
            }
        }
        if (target == None) {
            return;
        }
        // One position at a time: the next goes out when the target has answered this one.
        if (awaitingStatus) {
            positionPending = true;
        } else {
            sendPosition();
        }
    }

    void sendPosition()
    {
        // Packs x above y: (300, 200) gives 0x012C00C8. The mask keeps a negative y from
        // overwriting the bits of x.
        long point = (long(lastX) << 16) | (long(lastY) & 0xffff);
        send(atoms.position, {long(source), 0, point, long(lastTime), long(atoms.actionCopy)});
        awaitingStatus = true;
        positionPending = false;
    }

    void send(Atom type, std::initializer_list<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        // Names the real target while the event is delivered to messageWindow, so a proxy can tell
        // which window is meant.
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        // The message holds five longs, so data must not have more; shorter lists leave zeros.
        std::copy(data.begin(), data.end(), event.xclient.data.l);
        api->XSendEvent(display, messageWindow, False, NoEventMask, &event);
        api->XFlush(display);
    }

    const X11Api* api;
    Display* display;
    Window source;
    Window root;
    std::string uriList;
    std::vector<unsigned long> ownWindows;
    XdndAtoms atoms;
    KeyCode escapeKey = 0;
    Window target = None;
    Window messageWindow = None;
    long version = 0;
    bool accepted = false;
    bool awaitingStatus = false;
    bool positionPending = false;
    bool released = false;
    bool cancelled = false;
    bool finished = false;
    bool finishedAccepted = false;
    int lastX = 0;
    int lastY = 0;
    Time lastTime = CurrentTime;
};

} // namespace

int X11DragUriList(SDL_Window* window, const std::string& uriList, const std::vector<unsigned long>& ownWindows,
                   bool& ran)
{
    ran = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    const X11Api* api = LoadX11();
    if (!api || !window) {
        return kDragFailed;
    }
    SDL_SysWMinfo info;
    // SDL checks this version before filling the structure, so it must be set before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return kDragFailed;
    }
    // The display remains SDL's: the session borrows it and never closes it.
    DragSession session(api, info.info.x11.display, info.info.x11.window, uriList, ownWindows);
    return session.run(ran);
#else
    (void)window;
    (void)uriList;
    (void)ownWindows;
    return kDragFailed;
#endif
}

} // namespace zumbra

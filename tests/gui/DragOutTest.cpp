// Dragging files out: the file URIs, the result names, and whole drags on a private X server against
// a drop target of the test's own that speaks XDND (accepting, refusing), over no target, over the
// program's own window, and with the button really held down and released over the target.
#include "gui/GuiTestFixture.h"

#include "gui/DragOut.h"
#include "gui/PrivateXServer.h"
#include "gui/X11Library.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zumbra::test {
namespace {

TEST(DragOut, FileUrisEscapeEverythingButUnreservedBytes)
{
    struct Case
    {
        const char* path;
        const char* uri;
    };
    for (const Case& c : {Case{"/tmp/a.txt", "file:///tmp/a.txt"}, Case{"/tmp/a b.txt", "file:///tmp/a%20b.txt"},
                          Case{"/ä/~x_y-z", "file:///%C3%A4/~x_y-z"}, Case{"C:\\a", "file://C%3A%5Ca"},
                          Case{"/100%", "file:///100%25"}, Case{"", "file://"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileUri(c.path), c.uri);
    }
    // Empty entries are dropped, ".." is resolved ("/tmp/b c/../d" becomes /tmp/d), and each
    // remaining entry ends in CR LF, the last one included.
    EXPECT_EQ(FileUriList({"/tmp/a", "", "/tmp/b c/../d"}), "file:///tmp/a\r\nfile:///tmp/d\r\n");
    EXPECT_EQ(FileUriList({"", ""}), "");
    // rfind with position 0 tests for a prefix. The third slash shows that the relative path was
    // made absolute first.
    EXPECT_EQ(FileUriList({"relativ"}).rfind("file:///", 0), 0u);
}

TEST(DragOut, ResultNamesAndNothingToDrag)
{
    EXPECT_STREQ(DragResultName(kDragDropped), "dropped");
    EXPECT_STREQ(DragResultName(kDragCancelled), "cancelled");
    EXPECT_STREQ(DragResultName(kDragFailed), "failed");
    // A value outside the known results is named like a failure.
    EXPECT_STREQ(DragResultName(7), "failed");
    EXPECT_EQ(DragFilesOut(nullptr, {"", ""}), kDragFailed);
}

// A drop target in a window of its own connection, answered on a thread: announces XDND 5, accepts or
// refuses, and on a drop fetches the URI list and reports it finished.
class DropTarget
{
public:
    // The thread starts last, because serve() uses the display and window set up before it. From
    // then until the join in the destructor, the connection belongs to that thread alone; other
    // threads go through the mutex to data and log.
    DropTarget(const X11Api* api, int x, int y, bool accepting) : api(api), accepting(accepting)
    {
        display = api->XOpenDisplay(nullptr);
        window = api->XCreateSimpleWindow(display, api->XDefaultRootWindow(display), x, y, 200, 200, 0, 0, 0);
        // Xlib takes format 32 property data as an array of long, even where long has 64 bits, so
        // a 32-bit integer type would be wrong here.
        long version = 5;
        api->XChangeProperty(display, window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<unsigned char*>(&version), 1);
        api->XMapRaised(display, window);
        // Waits until the server has handled the property and the mapping, so a drag started right
        // after construction can find the window.
        api->XSync(display, False);
        serving = std::thread([this] { serve(); });
    }
    ~DropTarget()
    {
        // The flag ends the loop in serve() after its current wait. The join must come before the
        // window and display are destroyed, as the thread uses both.
        stopping = true;
        serving.join();
        api->XDestroyWindow(display, window);
        api->XCloseDisplay(display);
    }

    std::string received()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
    // The messages received, after waiting (at most two seconds) for at least `count` of them.
    std::vector<std::string> messages(size_t count = 0)
    {
        // messagesSoFar() takes the lock for each look and releases it before the delay, so the
        // serving thread can go on logging. It must not be called with the lock held, since the
        // mutex is not recursive.
        for (int i = 0; i < 200 && messagesSoFar() < count; ++i) {
            SDL_Delay(10);
        }
        std::lock_guard<std::mutex> lock(mutex);
        return log;
    }

private:
    size_t messagesSoFar()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return log.size();
    }
    Atom atom(const char* name) const { return api->XInternAtom(display, name, False); }

    // Answers the drag source with this window as sender. XdndStatus carries its action in l[4],
    // XdndFinished in l[2]; for a status l[2] and l[3] stay 0, which is an empty rectangle. In
    // both, l1 is the accept flag.
    void reply(Window source, Atom type, long l1, long l2)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = source;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(window);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[4] = l2;
        event.xclient.data.l[2] = type == atom("XdndFinished") ? l2 : 0;
        api->XSendEvent(display, source, False, NoEventMask, &event);
        // The thread may go on to wait for input, and an unflushed reply would stay in Xlib's
        // buffer meanwhile.
        api->XFlush(display);
    }

    void note(const std::string& message)
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.push_back(message);
    }

    void serve()
    {
        Window source = None;
        while (!stopping) {
            // XPending also counts events Xlib has already read from the connection, so the queue
            // is emptied before waiting for new input.
            while (api->XPending(display) > 0) {
                XEvent event;
                api->XNextEvent(display, &event);
                if (event.type == ClientMessage) {
                    const XClientMessageEvent& message = event.xclient;
                    // XDND messages from a source carry its window in l[0]. It is kept across
                    // events because the SelectionNotify below needs it for the XdndFinished
                    // reply.
                    source = Window(message.data.l[0]);
                    if (message.message_type == atom("XdndEnter")) {
                        bool uriList = Atom(message.data.l[2]) == atom("text/uri-list");
                        // The top byte of l[1] is the protocol version, so 5 << 24 is logged as
                        // "enter 5". Only the first offered type, in l[2], is looked at.
                        note("enter " + std::to_string(message.data.l[1] >> 24) + (uriList ? " uri-list" : ""));
                    } else if (message.message_type == atom("XdndPosition")) {
                        note("position");
                        reply(source, atom("XdndStatus"), accepting ? 1 : 0,
                              accepting ? long(atom("XdndActionCopy")) : 0);
                    } else if (message.message_type == atom("XdndLeave")) {
                        note("leave");
                    } else if (message.message_type == atom("XdndDrop")) {
                        note("drop");
                        // Asks the source to write the list into the property ABLAGE of this
                        // window, with the drop's own timestamp. The data arrives later, announced
                        // by SelectionNotify.
                        api->XConvertSelection(display, atom("XdndSelection"), atom("text/uri-list"), atom("ABLAGE"),
                                               window, Time(message.data.l[2]));
                        api->XFlush(display);
                    }
                } else if (event.type == SelectionNotify && event.xselection.property != None) {
                    Atom type = None;
                    int format = 0;
                    unsigned long count = 0;
                    unsigned long after = 0;
                    unsigned char* bytes = nullptr;
                    // The length counts 32-bit units, so up to 256 KiB are read. True deletes the
                    // property once it has been read completely.
                    api->XGetWindowProperty(display, window, event.xselection.property, 0, 65536, True, AnyPropertyType,
                                            &type, &format, &count, &after, &bytes);
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        data.assign(reinterpret_cast<char*>(bytes), count);
                    }
                    api->XFree(bytes);
                    // Sent after data is stored, so a source that waits for this message can rely
                    // on received() being filled.
                    reply(source, atom("XdndFinished"), 1, long(atom("XdndActionCopy")));
                }
            }
            WaitForX11Input(api, display, 10);
        }
    }

    const X11Api* api;
    bool accepting;
    Display* display = nullptr;
    Window window = None;
    std::thread serving;
    // Atomic because the destructor sets it while serve() reads it on the other thread.
    std::atomic<bool> stopping = false;
    std::mutex mutex;
    std::string data;
    std::vector<std::string> log;
};

class DragOutX11Test : public GuiTest
{
protected:
    // The private server has to run before the fixture and the test's own connection look for a
    // display. A skip returns before GuiTest::SetUp(), but TearDown() still runs.
    void SetUp() override
    {
        std::string reason;
        if (!server.start(reason)) {
            GTEST_SKIP() << "kein privater X-Server: " << reason;
        }
        api = LoadX11();
        ASSERT_NE(api, nullptr);
        GuiTest::SetUp();
        display = api->XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        pump(5);
    }
    // Copes with a SetUp() that stopped early: display and engine are checked before use. The
    // clients go before the server they are connected to.
    void TearDown() override
    {
        if (display) {
            api->XCloseDisplay(display);
        }
        if (engine) {
            GuiTest::TearDown();
        }
        server.stop();
    }

    void warp(int x, int y)
    {
        api->XWarpPointer(display, None, api->XDefaultRootWindow(display), 0, 0, 0, 0, x, y);
        // The drag uses another connection, so the server must have moved the pointer before this
        // returns.
        api->XSync(display, False);
    }

    // The events SDL has queued after the drag, by type.
    int queued(Uint32 type)
    {
        SDL_PumpEvents();
        // Without a buffer SDL_PeepEvents only counts the matching events and leaves them in the
        // queue.
        return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, type, type);
    }

    PrivateXServer server;
    const X11Api* api = nullptr;
    Display* display = nullptr;
    const std::vector<std::string> files{"/tmp/Bericht 1.txt", "/tmp/b.png"};
    const std::string uriList = "file:///tmp/Bericht%201.txt\r\nfile:///tmp/b.png\r\n";
};

TEST_F(DragOutX11Test, AcceptingTargetGetsTheFiles)
{
    DropTarget target(api, 0, 0, true);
    warp(100, 100);
    // Empties the queue so that the release found below can only have come from the drag.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    EXPECT_EQ(DragFilesOut(mainWindow->sdlWindow.get(), files), kDragDropped);
    EXPECT_EQ(target.received(), uriList);
    // No waiting is needed: the target logs "drop" before it fetches the list and reports the drop
    // finished.
    EXPECT_EQ(target.messages(), (std::vector<std::string>{"enter 5 uri-list", "position", "drop"}));
    // The drag took the real release; a left release stands in for it.
    SDL_Event release{};
    ASSERT_EQ(SDL_PeepEvents(&release, 1, SDL_PEEKEVENT, SDL_MOUSEBUTTONUP, SDL_MOUSEBUTTONUP), 1);
    EXPECT_EQ(release.button.button, SDL_BUTTON_LEFT);
    EXPECT_EQ(release.button.windowID, mainWindow->id);
}

TEST_F(DragOutX11Test, RefusingTargetNoTargetAndOwnWindowCancel)
{
    {
        // The target lives only in this block, so its window is gone before the next drags.
        DropTarget target(api, 0, 0, false);
        warp(100, 100);
        EXPECT_EQ(DragFilesOut(mainWindow->sdlWindow.get(), files), kDragCancelled);
        EXPECT_EQ(target.received(), "");
        // A leave gets no reply, so the drag can return before the target's thread has logged it;
        // hence the wait for three messages.
        EXPECT_EQ(target.messages(3), (std::vector<std::string>{"enter 5 uri-list", "position", "leave"}));
    }
    warp(1000, 10);
    EXPECT_EQ(DragFilesOut(mainWindow->sdlWindow.get(), files), kDragCancelled);
    // Over the program's own window nothing is offered to SDL, and no drop arrives.
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(mainWindow->sdlWindow.get(), &wx, &wy);
    warp(wx + 320, wy + 240);
    EXPECT_EQ(DragFilesOut(mainWindow->sdlWindow.get(), files), kDragCancelled);
    pump(5);
    // After pump() a drop could be still queued or already delivered to the root, so both places
    // are checked.
    EXPECT_EQ(queued(SDL_DROPFILE), 0);
    EXPECT_TRUE(root()->droppedFiles.empty());
}

using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

TEST_F(DragOutX11Test, HeldButtonDragsOntoTheTarget)
{
    // Loaded at run time, so the test is skipped rather than the program failing to start where
    // the library is missing.
    void* library = SDL_LoadObject("libXtst.so.6");
    if (!library) {
        GTEST_SKIP() << "libXtst fehlt";
    }
    auto fakeButton = reinterpret_cast<FakeButton>(SDL_LoadFunction(library, "XTestFakeButtonEvent"));
    auto fakeMotion = reinterpret_cast<FakeMotion>(SDL_LoadFunction(library, "XTestFakeMotionEvent"));
    ASSERT_TRUE(fakeButton && fakeMotion);
    DropTarget target(api, 0, 0, true);
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(mainWindow->sdlWindow.get(), &wx, &wy);
    // The pointer is moved into the main window before the press, so the button goes down over the
    // drag's own window.
    fakeMotion(display, 0, wx + 100, wy + 100, 0);
    fakeButton(display, Button1, True, 0);
    api->XSync(display, False);
    // The user's hand: over the target after a moment, then the button comes up.
    std::thread hand([&] {
        // Gives DragFilesOut() time to start while the button is still held. Until the join, this
        // thread alone uses the test's display connection.
        SDL_Delay(200);
        fakeMotion(display, 0, 150, 120, 0);
        api->XSync(display, False);
        SDL_Delay(200);
        // Both points lie inside the target's 200 by 200 area, and the release follows at the
        // second one.
        fakeMotion(display, 0, 100, 100, 0);
        fakeButton(display, Button1, False, 0);
        api->XSync(display, False);
    });
    int result = DragFilesOut(mainWindow->sdlWindow.get(), files);
    // Joined before any assertion can leave the test, because destroying a thread that is still
    // joinable terminates the program.
    hand.join();
    // libXtst stays loaded: closing the display calls back into it.
    EXPECT_EQ(result, kDragDropped);
    EXPECT_EQ(target.received(), uriList);
    std::vector<std::string> messages = target.messages();
    ASSERT_FALSE(messages.empty());
    // Just the first and last messages are compared, since the number of positions in between
    // depends on timing.
    EXPECT_EQ(messages.front(), "enter 5 uri-list");
    EXPECT_EQ(messages.back(), "drop");
}

} // namespace
} // namespace zumbra::test

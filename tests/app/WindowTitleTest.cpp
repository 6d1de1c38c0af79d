// The window title as a window manager reads it: the real program on an X server of the test's own,
// started in a UTF-8 environment, must give its main window a UTF-8 title property, or a title with
// umlauts or a dash shows as mojibake in the task bar.
#include "HeadlessModeFixture.h"
#include "gui/PrivateXServer.h"

#include "store/KnowledgeBase.h"

#include <chrono>
#include <csignal>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// The few Xlib calls the test reads with; the program itself does not link libX11 either.
struct XlibCalls
{
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XDefaultRootWindow) rootWindow = nullptr;
    decltype(&XQueryTree) queryTree = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XGetWindowProperty) getProperty = nullptr;
    decltype(&XFree) free = nullptr;

    XlibCalls()
    {
        if (!library) {
            return;
        }
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(library, "XCloseDisplay"));
        rootWindow = reinterpret_cast<decltype(rootWindow)>(dlsym(library, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<decltype(queryTree)>(dlsym(library, "XQueryTree"));
        internAtom = reinterpret_cast<decltype(internAtom)>(dlsym(library, "XInternAtom"));
        getProperty = reinterpret_cast<decltype(getProperty)>(dlsym(library, "XGetWindowProperty"));
        free = reinterpret_cast<decltype(free)>(dlsym(library, "XFree"));
    }
    ~XlibCalls()
    {
        if (library) {
            dlclose(library);
        }
    }
    bool complete() const
    {
        return openDisplay && closeDisplay && rootWindow && queryTree && internAtom && getProperty && free;
    }
};

struct TitleProperty
{
    bool present = false;
    std::string type;
    std::string value;
};

TitleProperty ReadProperty(const XlibCalls& x, Display* display, Window window, const char* name)
{
    TitleProperty property;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (x.getProperty(display, window, x.internAtom(display, name, False), 0, 1024, False, AnyPropertyType, &type,
                      &format, &count, &after, &data) != Success ||
        type == 0) {
        if (data) {
            x.free(data);
        }
        return property;
    }
    property.present = true;
    // Compared by atom: the two types the test tells apart need no name lookup.
    property.type = type == x.internAtom(display, "UTF8_STRING", False) ? "UTF8_STRING"
                    : type == XA_STRING                                 ? "STRING"
                                                                        : "anders";
    if (data) {
        property.value.assign(reinterpret_cast<const char*>(data), count);
        x.free(data);
    }
    return property;
}

// The _NET_WM_NAME of the first top-level window whose WM_NAME or _NET_WM_NAME is present.
bool FindTitledWindow(const XlibCalls& x, Display* display, TitleProperty& netName, TitleProperty& plainName)
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (x.queryTree(display, x.rootWindow(display), &root, &parent, &children, &count) == 0) {
        return false;
    }
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i) {
        plainName = ReadProperty(x, display, children[i], "WM_NAME");
        netName = ReadProperty(x, display, children[i], "_NET_WM_NAME");
        found = plainName.present || netName.present;
    }
    if (children) {
        x.free(children);
    }
    return found;
}

class WindowTitle : public HeadlessModeFixture
{
protected:
    void TearDown() override
    {
        if (running > 0) {
            kill(running, SIGKILL);
            waitpid(running, nullptr, 0);
        }
    }
    pid_t running = 0;
};

} // namespace

TEST_F(WindowTitle, UmlautsReachTheWindowManagerAsUtf8)
{
    const XlibCalls x;
    if (!x.complete()) {
        GTEST_SKIP() << "libX11 nicht ladbar";
    }
    zumbra::test::PrivateXServer server;
    std::string reason;
    if (!server.start(reason)) {
        GTEST_SKIP() << reason;
    }
    const std::string name = "Prüfung Straßenverkehrsgesetz";
    std::string error;
    ASSERT_TRUE(KnowledgeBase::create(folder.path("pruefung.kb"), name, owner, error)) << error;

    running = StartTovixIn(folder.path(), {"pruefung.kb", "--log", folder.path("log.txt")}, [] {
        // As a German desktop session starts it: the character type comes from LANG alone.
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C.UTF-8", 1);
    });
    ASSERT_GT(running, 0);

    Display* display = x.openDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    TitleProperty netName;
    TitleProperty plainName;
    const std::string wanted = name + " – Tovix";
    const Clock::time_point until = Clock::now() + std::chrono::seconds(60);
    // Both properties are set in one go once the base is open; its plain title ends like the wanted one
    // in any locale.
    while (Clock::now() < until && !(FindTitledWindow(x, display, netName, plainName) && plainName.value.size() > 6 &&
                                     plainName.value.compare(plainName.value.size() - 6, 6, " Tovix") == 0)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    FindTitledWindow(x, display, netName, plainName);
    x.closeDisplay(display);
    EXPECT_TRUE(netName.present) << "WM_NAME: " << plainName.value;
    EXPECT_EQ(netName.type, "UTF8_STRING");
    EXPECT_EQ(netName.value, wanted);
}

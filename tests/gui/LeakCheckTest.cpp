// The leak check of the sanitizer build must still see what our code makes with the desktop libraries
// and drops: the suppressions name the libraries' own functions that keep memory, never a whole
// library through which our surfaces, fonts and textures are made. The X11 clipboard and drag tests
// (and the X11 canary here) unwind fully and pass over no part of libX11 (tests/own-display.sh), so an
// X11 reply our code is handed and drops is reported too.
#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool, Status) would rename parts of it.
#include "gui/X11Library.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVIX_LEAK_CHECK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOVIX_LEAK_CHECK 1
#endif

#ifdef TOVIX_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef TOVIX_LEAK_CHECK
// Out of line, so that no pointer to the surfaces stays in a live frame of the caller.
__attribute__((noinline)) void DropSurfaces()
{
    for (int i = 0; i < 4; ++i) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr) << SDL_GetError();
    }
}

// A property reply of our own window read the way the clipboard reads one, and never given back with
// XFree: the reply is Xlib's allocation, made for our code.
__attribute__((noinline)) void DropPropertyReplies()
{
    const zumbra::X11Api* api = zumbra::LoadX11();
    ASSERT_NE(api, nullptr);
    Display* display = api->XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = api->XCreateSimpleWindow(display, api->XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom property = api->XInternAtom(display, "TOVIX_LECK", False);
    static const unsigned char kText[] = "fallen gelassen";
    api->XChangeProperty(display, window, property, XA_STRING, 8, PropModeReplace, kText, int(sizeof kText));
    for (int i = 0; i < 4; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        ASSERT_EQ(api->XGetWindowProperty(display, window, property, 0, 64, False, AnyPropertyType, &type, &format,
                                          &count, &after, &data),
                  Success);
        ASSERT_NE(data, nullptr);
    }
    api->XDestroyWindow(display, window);
    api->XCloseDisplay(display);
}

// Runs `drop` in a child that inherits the options and suppressions the test runs with; true when the
// child's leak check reported what it dropped.
bool ChildReportsLeak(void (*drop)())
{
    const pid_t child = fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        drop();
        _exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 3;
}
#endif

TEST(LeakCheck, ASurfaceOurCodeDropsIsReported)
{
#ifndef TOVIX_LEAK_CHECK
    GTEST_SKIP() << "Nur im Bau mit AddressSanitizer";
#else
    EXPECT_TRUE(ChildReportsLeak(DropSurfaces)) << "Der Leck-Test hat die fallen gelassenen SDL-Flächen nicht gemeldet";
#endif
}

TEST(X11LeakCheck, AnX11ReplyOurCodeDropsIsReported)
{
#ifndef TOVIX_LEAK_CHECK
    GTEST_SKIP() << "Nur im Bau mit AddressSanitizer";
#else
    EXPECT_TRUE(ChildReportsLeak(DropPropertyReplies))
        << "Der Leck-Test hat die nicht freigegebenen X11-Antworten nicht gemeldet";
#endif
}

} // namespace

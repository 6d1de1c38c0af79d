// The leak check of the sanitizer build must still see what our code makes with the desktop libraries
// and drops: the suppressions name the libraries' own functions that keep memory, never a whole
// library through which our surfaces, fonts and textures are made.
#include <SDL.h>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
#endif

TEST(LeakCheck, ASurfaceOurCodeDropsIsReported)
{
#ifndef TOVIX_LEAK_CHECK
    GTEST_SKIP() << "Nur im Bau mit AddressSanitizer";
#else
    // The child inherits the suppressions the test runs with; its exit code is the leak check's verdict.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DropSurfaces();
        _exit(__lsan_do_recoverable_leak_check() != 0 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "Der Leck-Test hat die fallen gelassenen SDL-Flächen nicht gemeldet";
#endif
}

} // namespace

// X errors on the clipboard's own connection never end the process: not after an engine has ended and
// SDL has put Xlib's default error handler back, and not while a second engine runs.
#include "gui/GuiTestFixture.h"
#include "gui/PrivateXServer.h"
#include "gui/X11Clipboard.h"
#include "gui/X11Library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zumbra::test {
namespace {

const std::string kTarget = "text/x-tovix-probe";

class X11ErrorGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!server.start(reason)) {
            GTEST_SKIP() << "kein privater X-Server: " << reason;
        }
        const std::vector<unsigned char>& font = FontData("Vera.ttf");
        ASSERT_FALSE(font.empty());
        GuiEngine::setUiFontData(font.data(), font.size());
    }
    void TearDown() override
    {
        X11ClipboardRelease();
        GuiEngine::setUiFontData(nullptr, 0);
        server.stop();
    }

    // Hands the clipboard's owner a request on behalf of a window that is already gone, so that its
    // answer meets BadWindow.
    static void RequestForAVanishedWindow()
    {
        const X11Api* api = LoadX11();
        ASSERT_NE(api, nullptr);
        Display* display = api->XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const Atom clipboard = api->XInternAtom(display, "CLIPBOARD", False);
        const Window gone = api->XCreateSimpleWindow(display, api->XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        api->XDestroyWindow(display, gone);
        XEvent event{};
        event.xselectionrequest.type = SelectionRequest;
        event.xselectionrequest.display = display;
        event.xselectionrequest.owner = api->XGetSelectionOwner(display, clipboard);
        event.xselectionrequest.requestor = gone;
        event.xselectionrequest.selection = clipboard;
        event.xselectionrequest.target = api->XInternAtom(display, kTarget.c_str(), False);
        event.xselectionrequest.property = api->XInternAtom(display, "TOVIX_PROBE", False);
        event.xselectionrequest.time = CurrentTime;
        ASSERT_NE(event.xselectionrequest.owner, Window(None));
        api->XSendEvent(display, event.xselectionrequest.owner, False, NoEventMask, &event);
        api->XSync(display, False);
        api->XCloseDisplay(display);
    }

    PrivateXServer server;
};

TEST_F(X11ErrorGuardTest, AnAnswerToAVanishedWindowAfterASecondEngineEndsNothing)
{
    const std::vector<uint8_t> offered = {'d', 'a', 't', 'e', 'n'};
    {
        TestEngine first;
        ASSERT_TRUE(X11ClipboardOffer({{kTarget, offered}}));
    }
    TestEngine second;
    ASSERT_TRUE(X11ClipboardOffer({{kTarget, offered}}));
    RequestForAVanishedWindow();
    // The owner answers in order: once a later request is answered, the error of the first has
    // arrived on its connection; the one after that is served after the error was handled.
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> read;
        std::string error;
        ASSERT_TRUE(X11ClipboardRead(kTarget, 1000, read, error)) << error;
        EXPECT_EQ(read, offered);
    }
}

} // namespace
} // namespace zumbra::test

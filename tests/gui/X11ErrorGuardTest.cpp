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
        if (requester) {
            LoadX11()->XCloseDisplay(requester);
        }
        GuiEngine::setUiFontData(nullptr, 0);
        server.stop();
    }

    // Hands the clipboard's owner a request on behalf of a window that is already gone, so that its
    // answer meets BadWindow. The connection that made the window stays open until the test ends: the
    // server would give a later client the same range of ids, and a window of that client could take
    // the gone one's id before the owner answers.
    void requestForAVanishedWindow()
    {
        const X11Api* api = LoadX11();
        ASSERT_NE(api, nullptr);
        if (!requester) {
            requester = api->XOpenDisplay(nullptr);
            ASSERT_NE(requester, nullptr);
        }
        const Atom clipboard = api->XInternAtom(requester, "CLIPBOARD", False);
        const Window gone =
            api->XCreateSimpleWindow(requester, api->XDefaultRootWindow(requester), 0, 0, 1, 1, 0, 0, 0);
        api->XDestroyWindow(requester, gone);
        XEvent event{};
        event.xselectionrequest.type = SelectionRequest;
        event.xselectionrequest.display = requester;
        event.xselectionrequest.owner = api->XGetSelectionOwner(requester, clipboard);
        event.xselectionrequest.requestor = gone;
        event.xselectionrequest.selection = clipboard;
        event.xselectionrequest.target = api->XInternAtom(requester, kTarget.c_str(), False);
        event.xselectionrequest.property = api->XInternAtom(requester, "TOVIX_PROBE", False);
        event.xselectionrequest.time = CurrentTime;
        ASSERT_NE(event.xselectionrequest.owner, Window(None));
        api->XSendEvent(requester, event.xselectionrequest.owner, False, NoEventMask, &event);
        api->XSync(requester, False);
    }

    PrivateXServer server;
    Display* requester = nullptr;
};

// The owner answers in order: once a later request is answered, the error of the vanished window's
// request has arrived on its connection; the one after that is served after the error was handled.
void ExpectServedTwice(const std::vector<uint8_t>& offered)
{
    for (int round = 0; round < 2; ++round) {
        std::vector<uint8_t> read;
        std::string error;
        ASSERT_TRUE(X11ClipboardRead(kTarget, 1000, read, error)) << error;
        EXPECT_EQ(read, offered);
    }
}

// First with no engine running any more, whose SDL_Quit put Xlib's default error handler back (that
// handler ends the process), then with a second engine whose SDL has set its own handler again.
// Without the guard on the clipboard's own connection, the first answer ends the test process.
TEST_F(X11ErrorGuardTest, AnAnswerToAVanishedWindowEndsNothingAfterAnEngineEndedNorBesideASecondOne)
{
    const std::vector<uint8_t> offered = {'d', 'a', 't', 'e', 'n'};
    {
        TestEngine first;
        ASSERT_TRUE(X11ClipboardOffer({{kTarget, offered}}));
    }
    requestForAVanishedWindow();
    ExpectServedTwice(offered);

    TestEngine second;
    ASSERT_TRUE(X11ClipboardOffer({{kTarget, offered}}));
    requestForAVanishedWindow();
    ExpectServedTwice(offered);
}

} // namespace
} // namespace zumbra::test

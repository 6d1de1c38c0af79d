// Pasting into a document window from a clipboard that another program owns, on an X server of the
// test's own: an owner that trickles its text is given up at the transfer's deadline, and a text
// beyond the paste limit is refused; both say why in the status line and insert nothing.
#include "MainWindowFixture.h"

#include "gui/GuiWindow.h"
#include "gui/PrivateXServer.h"
#include "gui/SlowClipboardOwner.h"
#include "gui/X11Clipboard.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

namespace tovix::test {

using namespace zumbra;
using zumbra::test::PrivateXServer;
using zumbra::test::SlowClipboardOwner;

class ClipboardPasteTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        std::string reason;
        if (!server.start(reason)) {
            GTEST_SKIP() << "kein privater X-Server: " << reason;
        }
        MainWindowTest::SetUp();
        startInFolder();
        openNewBase("einfuegen.kb", "Einfügen");
        opened = openNewDocument("Notiz");
        ASSERT_NE(opened, nullptr);
    }
    void TearDown() override
    {
        X11ClipboardRelease();
        if (window) {
            MainWindowTest::TearDown();
        }
        server.stop();
    }

    void pasteByKey()
    {
        key(SDLK_v, KMOD_LCTRL, opened->window);
        pump();
    }

    std::string editorText() const
    {
        const RtDocument& text = opened->editor->document;
        return text.plainText(RtPosition{}, text.endPosition());
    }

    PrivateXServer server;
    MainWindow::OpenDocument* opened = nullptr;
};

TEST_F(ClipboardPasteTest, ASlowOwnerAndAnOversizedTextAreRefusedWithTheirReason)
{
    {
        // 5 MB in 64 KB pieces, each a little before the wait for one answer runs out: 50 s in all.
        SlowClipboardOwner owner("UTF8_STRING", std::string(5 << 20, 'x'), 64 << 10, 600);
        ASSERT_TRUE(owner.start());
        pasteByKey();
        EXPECT_EQ(window->statusText(), "Nicht eingefügt: Die Übertragung aus der Zwischenablage dauerte zu lange und "
                                        "wurde nach 5 Sekunden abgebrochen");
        EXPECT_TRUE(logged("Nicht eingefügt: Die Übertragung aus der Zwischenablage dauerte zu lange und wurde nach 5 "
                           "Sekunden abgebrochen"));
    }
    const std::string huge(8 << 20, 'a');
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    formats.emplace_back("UTF8_STRING", std::vector<uint8_t>(huge.begin(), huge.end()));
    ASSERT_TRUE(X11ClipboardOffer(formats));
    pasteByKey();
    EXPECT_EQ(window->statusText(), "Nicht eingefügt: Die Zwischenablage enthält mehr als 4 MB");
    EXPECT_EQ(editorText(), "");
    EXPECT_FALSE(opened->editor->modified);

    // A text within the limit still arrives whole, in chunks.
    const std::string text(300 << 10, 'b');
    formats.clear();
    formats.emplace_back("UTF8_STRING", std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(X11ClipboardOffer(formats));
    pasteByKey();
    EXPECT_EQ(editorText(), text);
}

} // namespace tovix::test

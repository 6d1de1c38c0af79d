// The preview pane driven through the real list: what it shows of a document, when it is rebuilt, the
// delayed read mark, links clicked in it (refused, asked about, followed inside the database), and a
// big image that arrives from the decode worker after the first frame.
#include "ObjectsFixture.h"

#include "gui/GuiChildList.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/ImageDecodeQueue.h"
#include "model/Attachments.h"
#include "model/KbdDocument.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

namespace tovix::test {

using namespace zumbra;

// The helpers look the preview's widgets up anew at each call, so they report what the window
// shows at that moment. A pointer a test keeps across another selection may belong to an editor
// that has been replaced; one test compares such pointers to tell whether a rebuild took place.
class PreviewTest : public ObjectsTest
{
protected:
    // Null both when there is no widget of that name and when it is not a text editor, so callers
    // check it before use.
    RichTextEditor* previewEditor() const { return dynamic_cast<RichTextEditor*>(named("preview")); }
    // Clicks the first line of the preview's body, where the fixture's documents have their link.
    void clickFirstLine()
    {
        RichTextEditor* editor = previewEditor();
        // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
        ASSERT_NE(editor, nullptr);
        // The offset is taken from the editor's corner, so the click follows the layout: with the
        // editor at 300,200 it lands at 340,214.
        click(editor->x + 40, editor->y + 14);
    }
    std::string textOf(AppWindow* dialog) const
    {
        std::string text;
        // Only direct children of the root are read; a label nested deeper would not appear in the
        // text.
        for (GuiObject* child : ChildSnapshot(dialog->root->children)) {
            std::string piece;
            if (dynamic_cast<GuiLabel*>(child) && child->getValueText(piece)) {
                text += piece + "\n";
            }
        }
        return text;
    }
    bool isUnread(const std::string& title) const
    {
        // Asks the window's list, not the database, so the document has to be listed. The first
        // entry with the title decides, which requires distinct titles.
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.info.title == title) {
                return entry.info.unread;
            }
        }
        // The returned false would otherwise pass for "read", so a title that is not listed is
        // recorded as a failure of its own.
        ADD_FAILURE() << title;
        return false;
    }
};

namespace {

// Keeps the image decode worker busy: it takes its jobs in order, so a decode queued while the hold
// stands waits until the hold is let go (at the latest when it is destroyed).
class DecodeHold
{
public:
    // The initializer of ticket takes the future out of released, which works because released is
    // declared first and is therefore constructed first. share() makes the captured future
    // copyable, and the lambda with it.
    DecodeHold()
        : ticket(ImageDecodeQueue::Submit([held = released.get_future().share()]() -> SDL_Surface* {
              // Blocks the worker's thread, not the test's, until letGo() fulfils the promise. The
              // job has no picture to deliver, hence the null surface.
              held.wait();
              return nullptr;
          }))
    {
    }
    // Covers the tests that leave early through a failed ASSERT: the worker is let go on that path
    // too.
    ~DecodeHold() { letGo(); }
    DecodeHold(const DecodeHold&) = delete;
    DecodeHold& operator=(const DecodeHold&) = delete;

    void letGo()
    {
        // Setting a promise twice throws, and a test that calls letGo() itself reaches it again
        // through the destructor. The flag turns the second call into a no-op.
        if (!isHeld) {
            return;
        }
        isHeld = false;
        released.set_value();
        // The worker is released first; then the ticket is given up, since nothing here collects
        // its result.
        ImageDecodeQueue::Cancel(ticket);
    }

private:
    std::promise<void> released;
    uint64_t ticket;
    bool isHeld = true;
};

} // namespace

class PreviewBigImageTest : public PreviewTest
{
protected:
    void SetUp() override
    {
        PreviewTest::SetUp();
        std::string error;
        std::string blob;
        // The blob is stored before the document because the image block refers to it by the name
        // that putBlob returns.
        ASSERT_TRUE(window->database()->putBlob(PictureBytes(2000, 1500, folder()), blob, error)) << error;
        KbdDocument document;
        document.title = "Großes Bild";
        // The file name given here is what bigImage() searches for; the two have to stay the same.
        document.body.blocks = {MakeImageBlock(blob, "gross.png", "image/png")};
        ASSERT_TRUE(window->database()->createDocument(document, bigImageId, error)) << error;
        // The document was written straight to the database, so the list must be refreshed before
        // selectDocument() can find its row.
        window->refreshList();
        pump();
    }

    static const RtImageEntry* bigImage(RichTextEditor* editor)
    {
        if (!editor) {
            return nullptr;
        }
        // The images are keyed by their JSON text, so the file name is searched in the key, with
        // its quotes so that a longer name ending the same way does not match. The pointer
        // returned leads into the editor's map and is good only as long as that entry exists.
        for (const auto& [json, entry] : editor->images) {
            if (json.find("\"gross.png\"") != std::string::npos) {
                return &entry;
            }
        }
        return nullptr;
    }

    bool previewShowsBigImage() const
    {
        const RtImageEntry* shown = bigImage(previewEditor());
        // An entry without a texture is laid out but has no pixels yet, which does not count as
        // shown.
        return shown && shown->texture;
    }

    // Waits until no decode is queued or running any more.
    void expectWorkerIdle()
    {
        EXPECT_TRUE(pumpUntil([] { return ImageDecodeQueue::Pending() == 0; }, 20));
    }

    std::string bigImageId;
};

// The first frames of the preview come while the decode waits: the image is laid out from the size its
// header declares and the frames go on until its pixels arrive.
TEST_F(PreviewBigImageTest, TheWindowAnswersBeforeTheImageIsDecodedAndShowsItWhenItArrives)
{
    // Has to stand before the selection: otherwise the worker could finish the decode before the
    // checks below look at the entry.
    DecodeHold hold;
    selectDocument("Großes Bild");
    RichTextEditor* editor = previewEditor();
    const RtImageEntry* image = bigImage(editor);
    ASSERT_NE(image, nullptr);
    // Being loaded means that the size is known, not that the pixels are there: the texture is
    // still null a few lines below.
    EXPECT_TRUE(image->loaded);
    EXPECT_EQ(image->pixelWidth, 2000);
    EXPECT_EQ(image->pixelHeight, 1500);
    // A ticket other than 0 marks a decode that is still awaited; it is back to 0 once the pixels
    // have arrived.
    EXPECT_NE(image->decodeTicket, 0u);
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_TRUE(editor->dirty) << "the frames stop before the image is there";

    hold.letGo();
    ASSERT_TRUE(pumpUntil([this] { return previewShowsBigImage(); }, 20));
    // Looked up again, since the frames run while waiting may have changed the editor or its
    // entries.
    image = bigImage(previewEditor());
    EXPECT_EQ(image->decodeTicket, 0u);
    EXPECT_FALSE(image->decodeFailed);
    EXPECT_EQ(image->pixelWidth, 2000);
    expectWorkerIdle();
}

// A preview left and a document window closed while their decodes wait or run leave nothing behind:
// the queued decode never runs, the running one's surface is freed when it ends (the leak check of the
// sanitizer build sees any that is not).
TEST_F(PreviewBigImageTest, LeavingTheImageWhileItDecodesLeavesNothingBehind)
{
    {
        // The inner scope ends this hold before the worker is expected to be idle; with the hold
        // standing, the wait could not succeed.
        DecodeHold hold;
        selectDocument("Großes Bild");
        ASSERT_NE(bigImage(previewEditor()), nullptr);
        selectDocument("Antwort");
        // The one job left is the hold's own, which counts while it runs. A count of 2 would mean
        // that the image's decode had stayed in the queue.
        EXPECT_EQ(ImageDecodeQueue::Pending(), 1u) << "the decode of the preview left is still queued";
    }
    expectWorkerIdle();

    // A second hold, so that the decode for the document window is also queued behind a running
    // job.
    DecodeHold hold;
    window->openDocument(bigImageId);
    pump();
    ASSERT_EQ(window->openDocuments().size(), 1u);
    AppWindow* opened = window->openDocuments().front()->window;
    ASSERT_NE(bigImage(window->openDocuments().front()->editor), nullptr);
    hold.letGo();
    // The worker takes the next job under the same lock as it ends the hold: once one job is left, the
    // image's decode runs (no frame may take its surface before the window is closed).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count falls from 2 (hold and image) to 1 when the hold ends. The deadline turns a stuck
    // worker into a failed assertion instead of an endless loop.
    while (ImageDecodeQueue::Pending() > 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_LT(ImageDecodeQueue::Pending(), 2u);
    closeByWindowManager(opened);
    EXPECT_TRUE(window->openDocuments().empty());
    expectWorkerIdle();
    // Selecting the document once more needs a new decode, which shows that the cancelled ones did
    // not leave the image marked as done or failed.
    selectDocument("Großes Bild");
    EXPECT_TRUE(pumpUntil([this] { return previewShowsBigImage(); }, 20))
        << "the image shows again after its decodes were cancelled";
}

TEST_F(PreviewTest, ShowsTitleTagsInfoAndBodyAndRebuildsOnlyForAnotherDocument)
{
    // Before anything is selected the pane describes the database. Comparing rfind(text, 0) with 0
    // tests for a prefix.
    EXPECT_EQ(labelText("document_view").rfind("Datenbank Objekte", 0), 0u) << labelText("document_view");

    selectDocument("Bericht");
    EXPECT_EQ(labelText("preview_title"), "Bericht");
    EXPECT_EQ(labelText("preview_tags"), "Tags: Projekt/Halle; offen");
    const std::string info = labelText("preview_info");
    // Only the beginning of the date is compared, because the rest depends on when the test runs.
    EXPECT_EQ(info.rfind("Geändert 20", 0), 0u) << info;
    EXPECT_NE(info.find(" von Testperson · 1 Bild, 3 Anhänge · 1 Antwort"), std::string::npos) << info;
    RichTextEditor* editor = previewEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->readOnly);
    std::string body;
    editor->getValueText(body);
    EXPECT_NE(body.find("Inhalt des Berichts"), std::string::npos) << body;
    pump(3);
    bool imageShown = false;
    // One loaded image is enough, whatever its key in the map.
    for (const auto& [json, image] : editor->images) {
        imageShown = imageShown || image.loaded;
    }
    EXPECT_TRUE(imageShown) << "the image comes from the database";

    EXPECT_NE(saveScreenshot("preview.png"), "");

    selectDocument("Bericht");
    // The same pointer after selecting the row again shows that the editor was kept.
    EXPECT_EQ(previewEditor(), editor) << "the same document and revision is not rebuilt";

    selectDocument("Antwort");
    EXPECT_NE(labelText("preview_info").find(" · Antwort auf: Bericht"), std::string::npos)
        << labelText("preview_info");

    selectDocument("");
    EXPECT_EQ(labelText("preview_title"), "(ohne Titel)");
    EXPECT_EQ(labelText("preview_tags"), "Keine Tags");
    // The separator precedes each optional part, so its absence means that no images, attachments
    // or answers are mentioned.
    EXPECT_EQ(labelText("preview_info").find(" · "), std::string::npos) << labelText("preview_info");

    selectDocument("Geheim");
    const std::string secret = labelText("preview_info");
    // Cuts off as many characters at the end as the expected text has, since the front holds a
    // changing date.
    EXPECT_EQ(secret.substr(secret.size() - std::string(" · 1 Anhang · Verschlüsselt für: Testperson").size()),
              " · 1 Anhang · Verschlüsselt für: Testperson")
        << secret;

    selectDocument("Fremd");
    EXPECT_TRUE(window->pendingReadMark().empty()) << "a delay of 0 never marks an unread document";

    // The key goes to the focused widget, so the list needs the focus for Escape to clear its
    // selection.
    mainWindow()->root->setFocus(list());
    key(SDLK_ESCAPE);
    EXPECT_TRUE(logged("Auswahl aufgehoben"));
    EXPECT_EQ(named("preview"), nullptr);
    EXPECT_NE(named("document_view"), nullptr);
    EXPECT_TRUE(window->previewDocument().empty());
}

class PreviewReadMarkTest : public PreviewTest
{
protected:
    // Replaces the delay of 0, with which nothing is ever marked, by a short one that the test can
    // wait out.
    std::string documentSettings() const override { return "PreviewMarksReadAfter=1\n"; }
};

TEST_F(PreviewReadMarkTest, OnlyADocumentThatStayedForTheDelayIsMarkedRead)
{
    ASSERT_TRUE(isUnread("Fremd"));
    ASSERT_TRUE(isUnread("Notiz von Anna"));
    selectDocument("Fremd");
    EXPECT_EQ(window->pendingReadMark(), ids["Fremd"]);
    selectDocument("Notiz von Anna");
    // There is a single pending mark, so the newer selection takes the place of the older one, and
    // "Fremd" has to be still unread at the end.
    EXPECT_EQ(window->pendingReadMark(), ids["Notiz von Anna"]) << "another selection moves the pending mark";

    const Uint32 start = SDL_GetTicks();
    // The mark depends on real time and is set while frames run, so each round sleeps 20 ms and
    // pumps one frame, for 5 seconds at most. The unsigned difference stays right even if the tick
    // counter wraps.
    while (!logged("Gelesen (Vorschau): Notiz von Anna") && SDL_GetTicks() - start < 5000) {
        SDL_Delay(20);
        pump(1);
    }
    EXPECT_TRUE(logged("Gelesen (Vorschau): Notiz von Anna"));
    EXPECT_FALSE(isUnread("Notiz von Anna"));
    EXPECT_TRUE(isUnread("Fremd"));
    EXPECT_FALSE(logged("Gelesen (Vorschau): Fremd"));
    EXPECT_TRUE(window->pendingReadMark().empty());

    // Marking by command cancels a pending mark of the document.
    selectDocument("Fremd");
    ASSERT_EQ(window->pendingReadMark(), ids["Fremd"]);
    window->markSelectedRead(false);
    EXPECT_TRUE(window->pendingReadMark().empty());
}

TEST_F(PreviewTest, ALinkOfTheOwnDocumentOpensOnAPlainClick)
{
    selectDocument("Bericht");
    clickFirstLine();
    EXPECT_TRUE(logged("Link geöffnet: https://example.org/bericht"));
    // In a test run the address is logged at the point where it would be handed to the system, so
    // no browser starts.
    EXPECT_TRUE(logged("Testlauf, nicht an das System übergeben: https://example.org/bericht"));
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
}

TEST_F(PreviewTest, ALinkOfAnotherAuthorAsksFirstShowingTheAddress)
{
    selectDocument("Fremd");
    clickFirstLine();
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ConfirmLink);
    AppWindow* question = windowTitled("Link öffnen");
    ASSERT_NE(question, nullptr);
    EXPECT_NE(textOf(question).find("https://example.com/angebot"), std::string::npos) << textOf(question);
    clickNamed("no", question);
    EXPECT_FALSE(logged("Link geöffnet: https://example.com/angebot"));

    // Clicking again after "no" has to bring the question back: a refusal is not remembered.
    clickFirstLine();
    question = windowTitled("Link öffnen");
    ASSERT_NE(question, nullptr);
    clickNamed("yes", question);
    EXPECT_TRUE(logged("Link geöffnet: https://example.com/angebot"));

    // From a document window (a deliberate Ctrl+click there) nothing is asked.
    logLines.clear();
    RtStyle link;
    link.link = "https://example.com/angebot";
    // The second argument tells whether the link was clicked in the preview; with false the
    // question is skipped even for this address.
    window->openLink(link, false);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(logged("Link geöffnet: https://example.com/angebot"));
}

TEST_F(PreviewTest, AddressesOutsideTheRulesAreRefused)
{
    selectDocument("Bericht");
    struct Case
    {
        const char* url;
        const char* status;
    };
    // The first three fail on their scheme, which is compared with its case: "HTTP" is refused
    // although "https" is opened elsewhere. The last two have an accepted scheme but contain a
    // space or a line break, and so get the other message.
    for (const Case& c :
         {Case{"HTTP://example.org", "Diese Adresse öffnet Tovix nicht: HTTP://example.org"},
          Case{"file:///etc/passwd", "Diese Adresse öffnet Tovix nicht: file:///etc/passwd"},
          Case{"javascript:alert(1)", "Diese Adresse öffnet Tovix nicht: javascript:alert(1)"},
          Case{"https://example.org/a b", "Diese Adresse enthält Leer- oder Steuerzeichen und wird nicht geöffnet"},
          Case{"https://example.org/\n--help",
               "Diese Adresse enthält Leer- oder Steuerzeichen und wird nicht geöffnet"}}) {
        SCOPED_TRACE(c.url);
        RtStyle link;
        link.link = c.url;
        window->openLink(link, true);
        EXPECT_EQ(status(), c.status);
        // A refused address must not get as far as the question, where a "yes" could still open
        // it.
        EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    }
    EXPECT_FALSE(loggedStartingWith("Link geöffnet"));
    EXPECT_FALSE(loggedStartingWith("Testlauf, nicht an das System übergeben"));
}

TEST_F(PreviewTest, ADocumentLinkInThePreviewSelectsItsRow)
{
    selectDocument("Bericht");
    RtStyle link;
    link.document = ids["Antwort"];
    window->openLink(link, true);
    EXPECT_EQ(window->previewDocument(), ids["Antwort"]);
    EXPECT_TRUE(window->openDocuments().empty()) << "the preview selects, it opens no window";

    // The document ID still exists in this database, so only the foreign database ID can be the
    // reason for the refusal.
    link.documentDatabase = "00000000-0000-4000-8000-000000000000";
    window->openLink(link, true);
    EXPECT_EQ(status(), "Der Link zeigt in eine andere Datenbank");
}

TEST_F(PreviewTest, EnterOpensTheDocumentOnceAndMarksItRead)
{
    selectDocument("Notiz von Anna");
    ASSERT_TRUE(isUnread("Notiz von Anna"));
    mainWindow()->root->setFocus(list());
    key(SDLK_RETURN);
    ASSERT_EQ(window->openDocuments().size(), 1u);
    const MainWindow::OpenDocument& opened = *window->openDocuments().front();
    EXPECT_EQ(opened.documentId, ids["Notiz von Anna"]);
    // The window carries the ID of the list row it was opened from.
    EXPECT_EQ(opened.windowNumber, list()->selectedId());
    EXPECT_FALSE(opened.readOnly);
    EXPECT_TRUE(logged("Gelesen: Notiz von Anna"));
    EXPECT_FALSE(isUnread("Notiz von Anna"));

    // Emptied so that a second read message would be noticed when the window is only raised.
    logLines.clear();
    mainWindow()->root->setFocus(list());
    key(SDLK_RETURN);
    EXPECT_EQ(window->openDocuments().size(), 1u) << "an open document's window is raised, not doubled";
    EXPECT_FALSE(loggedStartingWith("Gelesen"));

    // Opened by its ID, without selecting a row first.
    window->openDocument(ids["Alt"]);
    ASSERT_EQ(window->openDocuments().size(), 2u);
    EXPECT_TRUE(window->openDocuments().back()->readOnly) << "a document in the trash only reads";
    EXPECT_EQ(window->openDocuments().back()->statusText,
              "Im Papierkorb – nur lesbar (Wiederherstellen im Kontextmenü der Liste)");

    window->openDocument(ids["Aufgabe"]);
    // The count stays at 2 because a form gets a dialog instead of a document window.
    EXPECT_EQ(window->openDocuments().size(), 2u) << "a form goes to the form editor";
    EXPECT_EQ(window->awaitedDialog(), DialogKind::EditDesign);
}

} // namespace tovix::test

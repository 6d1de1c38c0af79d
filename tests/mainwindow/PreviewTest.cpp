// The preview pane driven through the real list: what it shows of a document, when it is rebuilt, the
// delayed read mark, and links clicked in it (refused, asked about, followed inside the database).
#include "ObjectsFixture.h"

#include "gui/GuiChildList.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

namespace tovix::test {

using namespace zumbra;

class PreviewTest : public ObjectsTest
{
protected:
    RichTextEditor* previewEditor() const { return dynamic_cast<RichTextEditor*>(named("preview")); }
    // Clicks the first line of the preview's body, where the fixture's documents have their link.
    void clickFirstLine()
    {
        RichTextEditor* editor = previewEditor();
        ASSERT_NE(editor, nullptr);
        click(editor->x + 40, editor->y + 14);
    }
    std::string textOf(AppWindow* dialog) const
    {
        std::string text;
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
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.info.title == title) {
                return entry.info.unread;
            }
        }
        ADD_FAILURE() << title;
        return false;
    }
};

TEST_F(PreviewTest, ShowsTitleTagsInfoAndBodyAndRebuildsOnlyForAnotherDocument)
{
    EXPECT_EQ(labelText("document_view").rfind("Datenbank Objekte", 0), 0u) << labelText("document_view");

    selectDocument("Bericht");
    EXPECT_EQ(labelText("preview_title"), "Bericht");
    EXPECT_EQ(labelText("preview_tags"), "Tags: Projekt/Halle; offen");
    const std::string info = labelText("preview_info");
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
    for (const auto& [json, image] : editor->images) {
        imageShown = imageShown || image.loaded;
    }
    EXPECT_TRUE(imageShown) << "the image comes from the database";

    EXPECT_NE(saveScreenshot("preview.png"), "");

    selectDocument("Bericht");
    EXPECT_EQ(previewEditor(), editor) << "the same document and revision is not rebuilt";

    selectDocument("Antwort");
    EXPECT_NE(labelText("preview_info").find(" · Antwort auf: Bericht"), std::string::npos)
        << labelText("preview_info");

    selectDocument("");
    EXPECT_EQ(labelText("preview_title"), "(ohne Titel)");
    EXPECT_EQ(labelText("preview_tags"), "Keine Tags");
    EXPECT_EQ(labelText("preview_info").find(" · "), std::string::npos) << labelText("preview_info");

    selectDocument("Geheim");
    const std::string secret = labelText("preview_info");
    EXPECT_EQ(secret.substr(secret.size() - std::string(" · 1 Anhang · Verschlüsselt für: Testperson").size()),
              " · 1 Anhang · Verschlüsselt für: Testperson")
        << secret;

    selectDocument("Fremd");
    EXPECT_TRUE(window->pendingReadMark().empty()) << "a delay of 0 never marks an unread document";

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
    std::string documentSettings() const override { return "PreviewMarksReadAfter=1\n"; }
};

TEST_F(PreviewReadMarkTest, OnlyADocumentThatStayedForTheDelayIsMarkedRead)
{
    ASSERT_TRUE(isUnread("Fremd"));
    ASSERT_TRUE(isUnread("Notiz von Anna"));
    selectDocument("Fremd");
    EXPECT_EQ(window->pendingReadMark(), ids["Fremd"]);
    selectDocument("Notiz von Anna");
    EXPECT_EQ(window->pendingReadMark(), ids["Notiz von Anna"]) << "another selection moves the pending mark";

    const Uint32 start = SDL_GetTicks();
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

    clickFirstLine();
    question = windowTitled("Link öffnen");
    ASSERT_NE(question, nullptr);
    clickNamed("yes", question);
    EXPECT_TRUE(logged("Link geöffnet: https://example.com/angebot"));

    // From a document window (a deliberate Ctrl+click there) nothing is asked.
    logLines.clear();
    RtStyle link;
    link.link = "https://example.com/angebot";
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
    EXPECT_EQ(opened.windowNumber, list()->selectedId());
    EXPECT_FALSE(opened.readOnly);
    EXPECT_TRUE(logged("Gelesen: Notiz von Anna"));
    EXPECT_FALSE(isUnread("Notiz von Anna"));

    logLines.clear();
    mainWindow()->root->setFocus(list());
    key(SDLK_RETURN);
    EXPECT_EQ(window->openDocuments().size(), 1u) << "an open document's window is raised, not doubled";
    EXPECT_FALSE(loggedStartingWith("Gelesen"));

    window->openDocument(ids["Alt"]);
    ASSERT_EQ(window->openDocuments().size(), 2u);
    EXPECT_TRUE(window->openDocuments().back()->readOnly) << "a document in the trash only reads";
    EXPECT_EQ(window->openDocuments().back()->statusText,
              "Im Papierkorb – nur lesbar (Wiederherstellen im Kontextmenü der Liste)");

    window->openDocument(ids["Aufgabe"]);
    EXPECT_EQ(window->openDocuments().size(), 2u) << "a form goes to the form editor";
    EXPECT_EQ(window->awaitedDialog(), DialogKind::EditDesign);
}

} // namespace tovix::test

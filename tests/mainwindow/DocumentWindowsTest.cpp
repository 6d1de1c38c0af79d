// Document windows driven as a user drives them: opening, typing, the modified mark, saving and what the
// database then holds, form rows with numbering and unique rules, new documents and answers, the form
// chooser, the information dialog, a locked ID, closing with the question and the cascade.
#include "MainWindowFixture.h"

#include "core/Identity.h"
#include "gui/GuiButton.h"
#include "gui/GuiComboBox.h"
#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ListRules.h"
#include "mainwindow/ShellConstants.h"
#include "model/Json.h"
#include "richtext/RichTextEditor.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tovix::test {

using namespace zumbra;

namespace {

// Kunde is unique, Nummer numbered per Bereich, Status a choice, Intern hidden.
const char* const kTicketForm = R"({"name": "Ticket", "default": true, "window_title": "Ticket {$Title}",
  "response_form": "Antwort", "fields": [
  {"name": "Bereich", "type": "text", "show": "edit", "default": ["IT"]},
  {"name": "Nummer", "type": "number", "show": "read", "rules": [{"sequence": {"per": ["Bereich"]}}]},
  {"name": "Kunde", "type": "text", "show": "edit", "rules": [{"unique": {}}]},
  {"name": "Status", "type": "text", "show": "edit", "choices": {"values": ["offen", "zu"]}},
  {"name": "Intern", "type": "text", "show": "hidden"}]})";

} // namespace

// Tests run in two phases. SetUp creates an ID and an empty database on disk, and a test fills it
// through kb with addDocument and addForm. openBase then closes kb and has the main window open
// the same file, and from there on the test acts with keys and clicks and reads the result back
// with stored(). The helpers of the first phase need kb, those of the second need the window's
// database, so neither works in the other's phase.
class DocumentWindowsTest : public MainWindowTest
{
protected:
    // The base class goes first because folder() and window are used right after it or in the
    // helpers. A failed ASSERT here ends SetUp, and googletest then skips the test body, so no
    // test starts without an ID and a database.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::string error;
        // The ID comes before the database, which is created with it. Its name shows up again as
        // $Author in the information dialog test.
        ASSERT_TRUE(Identity::create("Testperson", me, error)) << error;
        kb = KnowledgeBase::create(folder("Akten.kb"), "Akten", me, error);
        ASSERT_NE(kb, nullptr) << error;
    }

    // Stores a document directly through kb, past the windows and their checks of the form rules;
    // that is how tests get two documents with the same unique value, or a Ticket without a
    // Nummer. Works only before openBase. The returned id is the UUID by which the window later
    // opens the document.
    std::string addDocument(const std::string& title,
                            const std::vector<std::pair<std::string, std::string>>& fields = {})
    {
        KbdDocument document;
        document.title = title;
        for (const auto& [name, value] : fields) {
            // Each value becomes a list of one JSON string of type "text", whatever type the form
            // declares for that field. A test that needs a real number has to set the field
            // itself.
            document.setField(name, "text", {json(value)});
        }
        std::string id;
        std::string error;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
        // void; on a failure the test goes on with whatever is in id.
        EXPECT_TRUE(kb->createDocument(document, id, error)) << error;
        return id;
    }
    // A form is itself a document: $Design says "form" and $Definition carries the JSON as one
    // text value. Other documents refer to it by the "name" inside that JSON, for instance
    // "Ticket" in their $Form, and not by the title "Maske", which all forms made here share.
    void addForm(const std::string& definition)
    {
        KbdDocument document;
        document.title = "Maske";
        document.setField("$Design", "text", {json("form")});
        document.setField("$Definition", "text", {json(definition)});
        std::string id;
        std::string error;
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
    }
    // Opens the database in the window with the ID in the test's folder; with a password the ID stays
    // locked.
    void openBase(const std::string& password = std::string())
    {
        // The test's own handle is given up before the window opens the file. From here on kb is
        // null, so calling addDocument or addForm after openBase would dereference a null pointer.
        kb.reset();
        std::string error;
        if (!password.empty()) {
            // The password has to be set before the ID is written below; the other way round
            // default.id would hold the ID without it and the window would have nothing to ask
            // for.
            ASSERT_TRUE(me.setPassword(password, error, Argon2Params{64, 1, 1})) << error;
        }
        ASSERT_TRUE(me.writeFile(folder("default.id"), error)) << error;
        const std::string settings = folder("tovix.ini");
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before loadSettings reads it. Last names the database that SetUp
        // created.
        std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Akten.kb\n";
        window->loadSettings(settings);
        window->loadIdentity(window->identityFilePath());
        window->openStartDatabase("", true);
        pump(3);
        // Escape turns the password question down. The assertion below then still demands an open
        // database, since a locked ID only prevents writing.
        if (!password.empty() && window->awaitedDialog() == DialogKind::Unlock) {
            key(SDLK_ESCAPE, KMOD_NONE, windowTitled("Passwort"));
        }
        ASSERT_NE(window->database(), nullptr);
    }

    // The list owns its documents, so this pointer ends with the window: after closing one, fetch
    // it again. Returns null when no document window is open. A newly opened document is the last
    // entry.
    MainWindow::OpenDocument* lastWindow() const
    {
        return window->openDocuments().empty() ? nullptr : window->openDocuments().back().get();
    }

    // Right only for a document that is not open yet. Opening one a second time adds no entry, so
    // with several windows open the last entry could be another document.
    MainWindow::OpenDocument* openStored(const std::string& id)
    {
        window->openDocument(id);
        pump();
        return lastWindow();
    }
    // Clicks into the named field and types, as a user does.
    void typeInto(const std::string& name, const std::string& text, AppWindow* target)
    {
        // The click gives the field the focus but may put the caret inside the text, so End
        // follows and the typed text is appended: "Brief" with " an Anna" becomes "Brief an Anna".
        // To replace a value, tests empty the field with setText("") first.
        clickNamed(name, target);
        key(SDLK_END, KMOD_NONE, target);
        typeText(text, target);
    }
    // The first click opens the menu, and only then does the row exist to be clicked, so the order
    // matters. Both are found by their object names, not by their labels.
    void chooseMenuIn(AppWindow* target, const std::string& menu, const std::string& row)
    {
        clickNamed(menu, target);
        clickNamed(row, target);
    }
    // A missing object and an empty one both give an empty text. Where the difference matters,
    // tests ask named() for the object itself, as for the hidden field Intern.
    std::string textOf(const std::string& name, AppWindow* target) const
    {
        std::string text;
        GuiObject* found = named(name, target);
        if (found) {
            found->getValueText(text);
        }
        return text;
    }
    // Reads what the database holds, not the window's working copy, so a difference between the
    // two shows edits that are not saved yet. Needs openBase first. infoOut is optional and gives
    // access to the revision's UUID; after a failed load the expectation has failed and the
    // document returned may be empty.
    KbdDocument stored(const std::string& documentId, KbDocumentInfo* infoOut = nullptr)
    {
        KbdDocument document;
        KbDocumentInfo info;
        std::string error;
        EXPECT_TRUE(window->database()->loadDocument(documentId, document, info, error)) << error;
        if (infoOut) {
            *infoOut = info;
        }
        return document;
    }
    // Gives an empty text both for a field that is missing and for one without values; tests that
    // must tell these apart call findField.
    std::string firstValue(const KbdDocument& document, const std::string& field)
    {
        const KbdField* found = document.findField(field);
        return found && !found->values.empty() ? FieldValueText(found->values.front()) : std::string();
    }

    Identity me;
    // Open only from SetUp until openBase resets it; afterwards the database is reached through
    // window->database().
    std::unique_ptr<KnowledgeBase> kb;
};

// Follows one stored document through edits in the page, the title and the tags, a save, a link
// and a save without changes. The revision UUID is the measure throughout: it has to change with a
// save that stores something and stay when there is nothing to store.
TEST_F(DocumentWindowsTest, TypingMarksModifiedAndCtrlSStoresOneRevision)
{
    const std::string id = addDocument("Brief");
    openBase();
    MainWindow::OpenDocument* document = openStored(id);
    ASSERT_NE(document, nullptr);
    AppWindow* documentWindow = document->window;
    EXPECT_EQ(documentWindow->title, "Brief – Tovix");
    EXPECT_EQ(document->windowNumber, window->documentRowIdOf(id));
    // rfind with position 0 can only match at the very start, so this checks the beginning of the
    // text and leaves open what follows it.
    EXPECT_EQ(textOf("doc_info", documentWindow).rfind("Geändert ", 0), 0u) << textOf("doc_info", documentWindow);
    EXPECT_FALSE(document->modified) << "filling the page marks nothing";

    // No click comes first: a stored document opens with the focus in the editor. In a new
    // document the same call types into the title instead.
    typeText("Hallo", documentWindow);
    EXPECT_TRUE(document->modified);
    EXPECT_EQ(textOf("doc_info", documentWindow), "Ungespeicherte Änderungen – Strg+S speichert");
    typeInto("doc_title", " an Anna", documentWindow);
    typeInto("doc_tags", "a / b ; ; c/", documentWindow);

    key(SDLK_s, KMOD_LCTRL, documentWindow);
    EXPECT_FALSE(document->modified);
    EXPECT_TRUE(logged("Dokument gespeichert: Brief an Anna"));
    EXPECT_EQ(window->statusText(), "Gespeichert: Brief an Anna");
    EXPECT_EQ(documentWindow->title, "Brief an Anna – Tovix");
    EXPECT_EQ(textOf("doc_info", documentWindow).rfind("Gespeichert ", 0), 0u);
    KbDocumentInfo info;
    const KbdDocument saved = stored(id, &info);
    EXPECT_EQ(saved.title, "Brief an Anna");
    // The typed "a / b ; ; c/" is split at the semicolons into "a / b", a blank piece and "c/".
    // Blanks around the parts go, and so do the empty piece and the empty part after the last
    // slash, which leaves a/b and c.
    EXPECT_EQ(JoinTagPaths(saved.tags), "a/b; c");
    EXPECT_NE(saved.plainText().find("Hallo"), std::string::npos);
    // The window must have moved on to the revision it has just stored, or its next save would
    // start from an outdated one.
    EXPECT_EQ(document->baseRevision, info.revision_uuid);

    // Ctrl+K links the selected text; the link is stored with the next save.
    clickNamed("editor", documentWindow);
    // Ctrl+A selects the whole page first, so that Ctrl+K has a text to put the link on.
    key(SDLK_a, KMOD_LCTRL, documentWindow);
    key(SDLK_k, KMOD_LCTRL, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Link);
    AppWindow* linkDialog = windowTitled("Link");
    ASSERT_NE(linkDialog, nullptr);
    typeText(" https://example.org ", linkDialog);
    key(SDLK_RETURN, KMOD_NONE, linkDialog);
    // The address was typed with a blank on either side, and neither is part of the link.
    EXPECT_EQ(document->editor->linkAtCaret(), "https://example.org");
    EXPECT_TRUE(document->modified);
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    // Overwrites info with the revision that holds the link, so the comparison below is with this
    // save and not with the first one.
    stored(id, &info);

    // A second save without changes stores nothing new.
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    KbDocumentInfo again;
    stored(id, &again);
    EXPECT_EQ(again.revision_uuid, info.revision_uuid);

    // The same document opens once; closing an unchanged window asks nothing.
    window->openDocument(id);
    pump();
    EXPECT_EQ(window->openDocuments().size(), 1u);
    // From here on document and documentWindow must not be used any more, as the window they
    // belong to has closed.
    key(SDLK_w, KMOD_LCTRL, documentWindow);
    EXPECT_TRUE(window->openDocuments().empty());
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
}

// The save reads the new document back once, for its row and its state; the preview of the new row
// shows what was read there instead of reading it twice more.
TEST_F(DocumentWindowsTest, SavingANewDocumentReadsItOnce)
{
    openBase();
    key(SDLK_n, KMOD_LCTRL);
    MainWindow::OpenDocument* document = lastWindow();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isNew);
    typeText("Einmal gelesen", document->window);
    // Taken after typing and right before the save, so that only the loads the save causes are
    // counted. The five pumps after the key let the preview catch up before the count is read
    // again.
    const std::int64_t loadsBefore = window->database()->loadCount();
    key(SDLK_s, KMOD_LCTRL, document->window);
    pump(5);
    ASSERT_FALSE(document->isNew);
    EXPECT_EQ(window->database()->loadCount() - loadsBefore, 1);
    EXPECT_EQ(window->previewDocument(), document->documentId);
    EXPECT_EQ(textOf("preview_title", mainWindow()), "Einmal gelesen");
}

// Saved again, the document is not read back: the preview shows what the save wrote.
TEST_F(DocumentWindowsTest, SavingADocumentAgainReadsItNotAtAll)
{
    openBase();
    key(SDLK_n, KMOD_LCTRL);
    MainWindow::OpenDocument* document = lastWindow();
    ASSERT_NE(document, nullptr);
    typeText("Zweimal", document->window);
    key(SDLK_s, KMOD_LCTRL, document->window);
    pump(5);
    // The preview must already show this document; otherwise the second save could need a load
    // only because the selection changed.
    ASSERT_EQ(window->previewDocument(), document->documentId);
    // The caret is still at the end of the title after the first save, so the text is appended and
    // gives "Zweimal gespeichert".
    typeText(" gespeichert", document->window);
    const std::int64_t loadsBefore = window->database()->loadCount();
    key(SDLK_s, KMOD_LCTRL, document->window);
    pump(5);
    EXPECT_FALSE(document->modified);
    EXPECT_EQ(window->database()->loadCount() - loadsBefore, 0);
    EXPECT_EQ(textOf("preview_title", mainWindow()), "Zweimal gespeichert");
}

// The title bar is written again only when a save changed what it shows.
TEST_F(DocumentWindowsTest, ASaveSetsTheWindowTitleOnlyWhenItChanges)
{
    const std::string id = addDocument("Brief");
    openBase();
    MainWindow::OpenDocument* document = openStored(id);
    ASSERT_NE(document, nullptr);
    AppWindow* documentWindow = document->window;
    struct Step
    {
        const char* field; // null: the editor, which has the focus first
        const char* typed;
        const char* title;
        int changes;
    };
    const Step steps[] = {
        {nullptr, "Hallo", "Brief – Tovix", 0},
        {"doc_title", " an Anna", "Brief an Anna – Tovix", 1},
        {"doc_tags", "Post", "Brief an Anna – Tovix", 0},
    };
    // The steps build on each other in one window: the title reached in the second step is what
    // the third has to leave alone. An edit of the page or the tags is saved too, but is not part
    // of what the title bar shows.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        const int changesBefore = documentWindow->titleChanges;
        if (step.field) {
            typeInto(step.field, step.typed, documentWindow);
        } else {
            typeText(step.typed, documentWindow);
        }
        // Without a real change the save would have nothing to do, and a count of 0 title changes
        // would prove nothing.
        ASSERT_TRUE(document->modified);
        key(SDLK_s, KMOD_LCTRL, documentWindow);
        EXPECT_FALSE(document->modified);
        EXPECT_EQ(documentWindow->title, step.title);
        // The window's own copy of the title and the one SDL holds are compared separately, so
        // skipping a needed SDL_SetWindowTitle call would be noticed even if the copy is right.
        EXPECT_STREQ(SDL_GetWindowTitle(documentWindow->sdlWindow.get()), step.title);
        EXPECT_EQ(documentWindow->titleChanges - changesBefore, step.changes);
    }
}

// A save that leaves the design as it was finds the duplicate values with the forms the last rebuild
// read, instead of asking the design of the store again.
TEST_F(DocumentWindowsTest, ASaveFindsDuplicateValuesWithTheFormsItHolds)
{
    addForm(kTicketForm);
    addDocument("Erstes", {{"$Form", "Ticket"}, {"Kunde", "Acme"}, {"Bereich", "IT"}});
    // The later of the two breaks the rule.
    SDL_Delay(5);
    const std::string second = addDocument("Zweites", {{"$Form", "Ticket"}, {"Kunde", "Acme"}, {"Bereich", "IT"}});
    openBase();
    MainWindow::OpenDocument* document = openStored(second);
    ASSERT_NE(document, nullptr);
    // Both documents were stored past the check that a save in a window makes, so the duplicate
    // exists and the window can only report it. The note names the older document as the other
    // owner of the value.
    const std::string note = textOf("doc_info", document->window);
    EXPECT_EQ(note.rfind("Doppelt: Kunde Acme hat auch \"Erstes\"", 0), 0u) << note;
    const std::int64_t designReads = window->designReadCount();
    const int renewals = window->countRenewalCount();
    clickNamed("editor", document->window);
    typeText("Notiz", document->window);
    key(SDLK_s, KMOD_LCTRL, document->window);
    ASSERT_FALSE(document->modified);
    // Shows that the save did renew the counts. Only with that do the 0 design reads below mean
    // that the forms already held were used, and not that nothing was worked out at all.
    EXPECT_EQ(window->countRenewalCount() - renewals, 1) << "the counts were renewed in place";
    EXPECT_EQ(window->designReadCount() - designReads, 0);
    EXPECT_EQ(textOf("doc_info", document->window), note);
    EXPECT_NE(stored(second).plainText().find("Notiz"), std::string::npos);
}

// Takes a new Ticket through a refused save, a successful one and a move to another Bereich. The
// stored "Erstes" already owns the Kunde "Acme" but has no Nummer, as it was created without a
// window.
TEST_F(DocumentWindowsTest, FormRowsNumberAndRefuseADuplicate)
{
    addForm(kTicketForm);
    const std::string first = addDocument("Erstes", {{"$Form", "Ticket"}, {"Kunde", "Acme"}, {"Bereich", "IT"}});
    openBase();

    key(SDLK_n, KMOD_LCTRL);
    MainWindow::OpenDocument* document = lastWindow();
    ASSERT_NE(document, nullptr);
    AppWindow* documentWindow = document->window;
    EXPECT_TRUE(document->isNew);
    EXPECT_TRUE(document->hasForm) << "the default form";
    // The form's window_title "Ticket {$Title}" with the proposed title "Unbenannt 1" filled in,
    // followed by the program's name.
    EXPECT_EQ(documentWindow->title, "Ticket Unbenannt 1 – Tovix");
    EXPECT_EQ(textOf("form_Bereich", documentWindow), "IT") << "the form's default";
    ASSERT_NE(named("form_Nummer", documentWindow), nullptr);
    EXPECT_TRUE(static_cast<GuiTextCtrl*>(named("form_Nummer", documentWindow))->readOnly);
    EXPECT_NE(dynamic_cast<GuiComboBox*>(named("form_Status", documentWindow)), nullptr);
    EXPECT_EQ(named("form_Intern", documentWindow), nullptr) << "hidden fields get no row";
    EXPECT_EQ(textOf("doc_info", documentWindow), "Neu – erst Speichern (Strg+S) legt es in der Datenbank an");

    // Typing replaces the proposed title.
    typeText("Drucker", documentWindow);
    EXPECT_EQ(textOf("doc_title", documentWindow), "Drucker");
    typeInto("form_Kunde", "Acme", documentWindow);
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    // A refused save leaves the window as it was, still new and still modified, so the next Ctrl+S
    // tries again to create the document and the typed values are not lost.
    EXPECT_TRUE(document->isNew) << "the unique rule refuses";
    EXPECT_TRUE(document->modified);
    EXPECT_TRUE(logged("Dokument nicht gespeichert: Kunde Acme gibt es schon (in \"Erstes\")"));
    AppWindow* errorBox = windowTitled("Tovix");
    ASSERT_NE(errorBox, nullptr);
    // The error box has to be closed before the test types into the document window again.
    key(SDLK_RETURN, KMOD_NONE, errorBox);

    // typeInto appends, so without emptying the row first the value would become "AcmeBeta".
    static_cast<GuiTextCtrl*>(named("form_Kunde", documentWindow))->setText("");
    typeInto("form_Kunde", "Beta", documentWindow);
    // The index is that of the box's own rows and not the position in the form's "values": row 2
    // is stored as "zu", as the check after the save shows.
    static_cast<GuiComboBox*>(named("form_Status", documentWindow))->select(2, true);
    pump();
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    ASSERT_FALSE(document->isNew);
    EXPECT_TRUE(logged("Dokument angelegt: Drucker"));
    EXPECT_EQ(window->statusText(), "Angelegt: Drucker");
    // "Erstes" has the same Bereich but no Nummer, so the sequence for IT starts at 1. The window
    // has to refill its read-only row, because the number is only given during the save.
    EXPECT_EQ(textOf("form_Nummer", documentWindow), "1") << "the number shows after the save";
    const KbdDocument saved = stored(document->documentId);
    EXPECT_EQ(firstValue(saved, "Nummer"), "1");
    EXPECT_EQ(firstValue(saved, "Status"), "zu");
    EXPECT_EQ(firstValue(saved, "$Form"), "Ticket");
    // Before the save the document had no stored id to have a row for; now the window must carry
    // the same number as its row in the list.
    EXPECT_EQ(document->windowNumber, window->documentRowIdOf(document->documentId));
    EXPECT_FALSE(window->openDocuments().front()->modified) << "the refilled rows mark nothing";
    EXPECT_TRUE(stored(first).findField("Nummer") == nullptr) << "the other document is untouched";

    // Moving the document to another Bereich renumbers it there.
    static_cast<GuiTextCtrl*>(named("form_Bereich", documentWindow))->setText("");
    typeInto("form_Bereich", "Einkauf", documentWindow);
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    // The sequence is kept per Bereich, and Einkauf has no other document yet, so counting starts
    // at 1 there as well.
    EXPECT_EQ(firstValue(stored(document->documentId), "Nummer"), "1");
    EXPECT_TRUE(logged("Fortlaufend: Nummer = 1"));
}

// When the values needed for numbering and for the unique check cannot be read, the save has to
// stop, since it could otherwise store a duplicate or a wrong number. The typed text must survive
// in the window.
TEST_F(DocumentWindowsTest, UnreadableRuleValuesRefuseTheSave)
{
    addForm(kTicketForm);
    openBase();
    key(SDLK_n, KMOD_LCTRL);
    MainWindow::OpenDocument* document = lastWindow();
    ASSERT_TRUE(document->hasForm);
    typeInto("form_Kunde", "Acme", document->window);
    // Another connection takes the derived values away, as a damaged file would.
    sqlite3* other = nullptr;
    // A second connection to the file the window has open. SQLite notices the changed schema on
    // the window's connection too, so its next query for field_values fails. The connection is
    // closed again before the save, so it holds no lock that could be the reason for the refusal.
    ASSERT_EQ(sqlite3_open(folder("Akten.kb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "ALTER TABLE field_values RENAME TO field_values_away", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    key(SDLK_s, KMOD_LCTRL, document->window);
    EXPECT_TRUE(logged("Dokument nicht gespeichert: Die Werte der Maske \"Ticket\" ließen sich nicht lesen: Nummern "
                       "und eindeutige Werte sind nicht prüfbar"));
    EXPECT_TRUE(document->isNew) << "nothing was stored without the checks";
    EXPECT_TRUE(document->modified);
    EXPECT_EQ(textOf("form_Kunde", document->window), "Acme");
}

// An answer gets its form from "response_form" of the parent's form, so the parent has to be a
// Ticket and the form "Antwort" has to exist. The second half opens a new document through the
// chooser, where pressing ok without choosing means no form.
TEST_F(DocumentWindowsTest, AnswersAndTheFormChooser)
{
    addForm(kTicketForm);
    addForm(R"({"name": "Antwort", "fields": [{"name": "Art", "type": "text", "show": "edit"}]})");
    const std::string parent = addDocument("Anfrage", {{"$Form", "Ticket"}});
    openBase();
    window->openDocument(parent);
    pump();
    AppWindow* parentWindow = lastWindow()->window;
    key(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, parentWindow);
    MainWindow::OpenDocument* answer = lastWindow();
    // If no answer had opened, the last window would still be the parent's and the checks below
    // would look at the wrong document.
    ASSERT_NE(answer->window, parentWindow);
    EXPECT_EQ(textOf("doc_title", answer->window), "Antwort: Anfrage");
    EXPECT_TRUE(logged("Neue Antwort auf Anfrage"));
    // The link to the parent is its document UUID in $Ref. It is set in the working copy at once,
    // before the answer is stored.
    EXPECT_EQ(firstValue(answer->document, "$Ref"), parent);
    EXPECT_EQ(firstValue(answer->document, "$Form"), "Antwort");
    EXPECT_NE(named("form_Art", answer->window), nullptr);
    EXPECT_EQ(textOf("doc_info", answer->window), "Antwort auf „Anfrage“ – erst Speichern (Strg+S) legt sie an");
    key(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, answer->window);
    EXPECT_EQ(window->statusText(), "Zuerst speichern: erst dann lässt sich darauf antworten");

    // The chooser: "Ohne Maske" is chosen first.
    key(SDLK_n, KMOD_LCTRL | KMOD_LSHIFT);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ChooseForm);
    AppWindow* chooser = windowTitled("Neues Dokument");
    ASSERT_NE(chooser, nullptr);
    clickNamed("ok", chooser);
    EXPECT_EQ(lastWindow()->document.findField("$Form"), nullptr);
    // The answer took its title from its parent, so this is the first document to use up a number
    // for "Unbenannt".
    EXPECT_EQ(textOf("doc_title", lastWindow()->window), "Unbenannt 1");
    EXPECT_TRUE(logged("Neues Dokument ohne Maske"));
}

// The dialog shows the working copy of an open window, not the stored document. That is why the
// unsaved title appears in it, and why removing a field marks the window modified and leaves the
// database alone until Ctrl+S.
TEST_F(DocumentWindowsTest, InformationDialogShowsTheWindowsState)
{
    const std::string id = addDocument("Notiz", {{"Zweck", "Test"}, {"$Ref", "x"}});
    openBase();
    window->openDocument(id);
    pump();
    AppWindow* documentWindow = lastWindow()->window;
    typeInto("doc_title", " neu", documentWindow);
    chooseMenuIn(documentWindow, "document", "document_info");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo);
    AppWindow* info = windowTitled("Informationen");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(textOf("info_title", info), "Notiz neu") << "what the window holds, unsaved edits included";
    EXPECT_EQ(textOf("info_document", info), id);
    EXPECT_EQ(textOf("info_folders", info), "(keiner)");
    EXPECT_TRUE(logged("Feld $Title (text): Notiz neu"));
    EXPECT_TRUE(logged("Feld $Author (text): Testperson"));
    EXPECT_EQ(window->documentInfoTarget(), id);

    // Nothing chosen, or a system field: the dialog says why it stays.
    clickNamed("fields_remove", info);
    EXPECT_EQ(textOf("info_status", info), "Erst ein Feld in der Liste wählen");
    auto* fields = static_cast<GuiTreeListCtrl*>(named("info_fields", info));
    fields->select(0, false);
    clickNamed("fields_remove", info);
    EXPECT_EQ(textOf("info_status", info), "$Title ist nur lesbar (Tovix setzt es selbst)");

    // Removing a stored field of an open window changes only its working copy.
    int zweck = -1;
    // Looks the field up by the name in its first column, because system fields such as $Title
    // stand in the same list and the position of "Zweck" is not fixed.
    for (int i = 0; i < fields->itemCount(); ++i) {
        zweck = fields->item(i)->texts[0] == "Zweck" ? i : zweck;
    }
    ASSERT_GE(zweck, 0);
    fields->select(zweck, false);
    clickNamed("fields_remove", info);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RemoveField);
    clickNamed("yes", windowTitled("Feld entfernen"));
    EXPECT_TRUE(logged("Feld entfernt: Zweck"));
    EXPECT_EQ(lastWindow()->document.findField("Zweck"), nullptr);
    EXPECT_TRUE(lastWindow()->modified);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DocumentInfo) << "the dialog shows again";
    // The question replaced the dialog while it was open, so the window is looked up again instead
    // of using the earlier pointer.
    info = windowTitled("Informationen");
    EXPECT_EQ(textOf("info_status", info), "Feld Zweck entfernt – Strg+S speichert");
    EXPECT_NE(stored(id).findField("Zweck"), nullptr) << "saved only with Ctrl+S";
    key(SDLK_ESCAPE, KMOD_NONE, info);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
}

// A document in the trash can be read, but typing, linking, saving and answering all have to leave
// it as it is. Each is tried in turn on the same window.
TEST_F(DocumentWindowsTest, TrashedDocumentOpensReadOnly)
{
    const std::string id = addDocument("Alt");
    KbdDocument document;
    KbDocumentInfo info;
    std::string error;
    // moveToTrash takes the UUID of a revision and not that of the document, so the document is
    // loaded first to learn its current revision.
    ASSERT_TRUE(kb->loadDocument(id, document, info, error)) << error;
    ASSERT_TRUE(kb->moveToTrash(info.revision_uuid, error)) << error;
    openBase();
    window->openDocument(id);
    pump();
    MainWindow::OpenDocument* open = lastWindow();
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->readOnly);
    EXPECT_EQ(textOf("doc_info", open->window),
              "Im Papierkorb – nur lesbar (Wiederherstellen im Kontextmenü der Liste)");
    typeText("x", open->window);
    key(SDLK_k, KMOD_LCTRL, open->window);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None) << "no link dialog in a read-only document";
    EXPECT_FALSE(open->modified);
    key(SDLK_s, KMOD_LCTRL, open->window);
    EXPECT_FALSE(logged("Dokument gespeichert: Alt"));
    key(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, open->window);
    EXPECT_EQ(window->statusText(), "Im Papierkorb wird nicht geantwortet (erst wiederherstellen)");
}

// With a locked ID the database opens for reading only. Ctrl+S is then the way to unlock:
// cancelled, it changes nothing; with the right password, the window already open becomes editable
// without being opened again.
TEST_F(DocumentWindowsTest, LockedIdReadsButNeverTypesAndSavingOffersTheUnlock)
{
    const std::string id = addDocument("Geheimsache");
    openBase("geheim");
    ASSERT_FALSE(window->database()->isWritable());
    window->openDocument(id);
    pump();
    MainWindow::OpenDocument* document = lastWindow();
    ASSERT_NE(document, nullptr) << "it opens for reading";
    AppWindow* documentWindow = document->window;
    typeText("x", documentWindow);
    typeInto("doc_title", "y", documentWindow);
    EXPECT_FALSE(document->modified) << "no edit that could not be saved";
    // The typed "y" never reached the field: the text is refused at input and not merely left out
    // of the modified mark.
    EXPECT_EQ(textOf("doc_title", documentWindow), "Geheimsache");
    EXPECT_NE(textOf("doc_info", documentWindow).find("Strg+S entsperrt sie"), std::string::npos);

    // Cancelled, the window stays as it was.
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    key(SDLK_ESCAPE, KMOD_NONE, windowTitled("Passwort"));
    EXPECT_TRUE(document->editor->readOnly);

    key(SDLK_s, KMOD_LCTRL, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    AppWindow* prompt = windowTitled("Passwort");
    static_cast<GuiTextCtrl*>(named("password", prompt))->setText("geheim");
    key(SDLK_RETURN, KMOD_NONE, prompt);
    // Return only starts the unlocking, so the test has to wait for it to finish before it looks
    // at the editor.
    awaitPasswordWork();
    EXPECT_FALSE(document->editor->readOnly);
    typeInto("doc_title", " offen", documentWindow);
    ASSERT_TRUE(document->modified);
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    EXPECT_EQ(stored(id).title, "Geheimsache offen");
}

// Ctrl+W on a modified window asks before it closes. "yes" saves first and closes afterwards, so
// the list of open documents is empty and the new title has to be read from the database.
TEST_F(DocumentWindowsTest, CloseQuestionSavesOrKeepsTheEdits)
{
    const std::string id = addDocument("Plan");
    openBase();
    window->openDocument(id);
    pump();
    AppWindow* documentWindow = lastWindow()->window;
    typeInto("doc_title", " B", documentWindow);
    key(SDLK_w, KMOD_LCTRL, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
    EXPECT_TRUE(logged("Änderungen an \"Plan B\" speichern?") || windowTitled("Dokument schließen"));
    clickNamed("yes", windowTitled("Dokument schließen"));
    EXPECT_TRUE(window->openDocuments().empty());
    EXPECT_EQ(stored(id).title, "Plan B");
}

// A save rebuilds the navigation (its counts, a new document's node) once and the list at most once: a
// saved document that keeps its place has its row renewed alone; closing a window rebuilds the list
// only when its row loses the unsaved mark.
TEST_F(DocumentWindowsTest, SavingRebuildsOnceAndTypingOrClosingRebuildNothing)
{
    const std::string id = addDocument("Brief");
    openBase();
    std::pair<int, int> before;
    // Notes both counters; rebuilt() then gives the difference as (navigation, list). count() has
    // to come right before the action measured, after any typing that is not meant to be included.
    const auto count = [&] { before = {window->navigationRebuildCount(), window->listRebuildCount()}; };
    const auto rebuilt = [&] {
        // Pumping before reading the counters also catches rebuilds that are put off to a later
        // frame.
        pump(3);
        return std::pair<int, int>(window->navigationRebuildCount() - before.first,
                                   window->listRebuildCount() - before.second);
    };

    // A new document saved while the trash is shown: the save also switches to all documents.
    showNode(NavNode::Trash);
    key(SDLK_n, KMOD_LCTRL);
    AppWindow* documentWindow = lastWindow()->window;
    typeText("Notiz", documentWindow);
    count();
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    ASSERT_TRUE(logged("Dokument angelegt: Notiz"));
    EXPECT_EQ(rebuilt(), std::make_pair(1, 1));
    EXPECT_EQ(window->currentNode(), NodeId(NavNode::AllDocuments));
    EXPECT_EQ(window->listedEntries().size(), 2u);

    typeInto("doc_title", " 2", documentWindow);
    count();
    key(SDLK_s, KMOD_LCTRL, documentWindow);
    ASSERT_TRUE(logged("Dokument gespeichert: Notiz 2"));
    EXPECT_EQ(rebuilt(), std::make_pair(1, 0)) << "the row keeps its place after \"Brief\"";

    count();
    key(SDLK_w, KMOD_LCTRL, documentWindow);
    ASSERT_TRUE(window->openDocuments().empty());
    EXPECT_EQ(rebuilt(), std::make_pair(0, 0)) << "nothing the list shows changed";

    auto* list = static_cast<GuiTreeListCtrl*>(named("documents"));
    // Searches by the start of the title, since the cell may end in the unsaved mark, and returns
    // the whole cell so that the mark can be checked. The text for no row matches none of the
    // expected values.
    const auto briefRow = [&] {
        for (int i = 0; i < list->itemCount(); ++i) {
            if (list->cellText(i, 0).rfind("Brief", 0) == 0) {
                return list->cellText(i, 0);
            }
        }
        return std::string("(keine Zeile)");
    };
    window->openDocument(id);
    pump();
    documentWindow = lastWindow()->window;
    count();
    typeInto("doc_title", " an Anna", documentWindow);
    EXPECT_EQ(rebuilt(), std::make_pair(0, 0)) << "the first change marks its row alone";
    // The list keeps the stored title while the window holds "Brief an Anna"; only the star tells
    // of the unsaved change.
    EXPECT_EQ(briefRow(), "Brief *");
    key(SDLK_w, KMOD_LCTRL, documentWindow);
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CloseDocument);
    // Counted anew after the question has opened, so that only answering it and closing the window
    // are measured.
    count();
    clickNamed("no", windowTitled("Dokument schließen"));
    ASSERT_TRUE(window->openDocuments().empty());
    EXPECT_EQ(rebuilt(), std::make_pair(0, 0)) << "only the row's unsaved mark changes";
    EXPECT_EQ(briefRow(), "Brief");
    for (int i = 0; i < list->itemCount(); ++i) {
        EXPECT_EQ(list->cellText(i, 0).find(" *"), std::string::npos) << list->cellText(i, 0);
    }
}

// A save that leaves its document in its place in the list renews that row alone, exactly as a rebuild
// would show it, and keeps the selection and the scroll position, also where the row moves in a sorted
// list; a save that moves the document in the store's order or out of a view rebuilds the list.
TEST_F(DocumentWindowsTest, SavingRenewsTheRowAloneWhileTheDocumentKeepsItsPlace)
{
    std::vector<std::string> ids;
    for (int i = 0; i < 80; ++i) {
        // The padding makes the order by title match the order of the numbers, from "Akte 00" to
        // "Akte 79". Without it "Akte 10" would come before "Akte 2", and the positions expected
        // below would not hold.
        ids.push_back(addDocument((i < 10 ? "Akte 0" : "Akte ") + std::to_string(i)));
    }
    // A view is a document as well, with its definition as JSON text. It selects on a title equal
    // to "Akte 40", so changing that title is enough to take the document out of it.
    addDocument("Nur Akte 40", {{"$Design", "view"},
                                {"$Definition", R"({"name": "Nur Akte 40", "select": {"field": "$title", "eq": )"
                                                R"("Akte 40"}, "columns": [{"field": "$title"}]})"}});
    std::string error;
    ASSERT_TRUE(kb->setRead({ids[79]}, false, error)) << error;
    openBase();
    auto* list = static_cast<GuiTreeListCtrl*>(named("documents"));
    // Gives the item's index, which is not its row on screen once the list is sorted; rowOfItem
    // and itemAtRow convert between the two. -1 means the document is not listed.
    const auto indexOf = [&](const std::string& id) {
        for (int i = 0; i < list->itemCount(); ++i) {
            if (list->item(i)->id == window->documentRowIdOf(id)) {
                return i;
            }
        }
        return -1;
    };
    // Row by row in display order: the row id, every cell and whether the title is bold.
    const auto shown = [&] {
        std::vector<std::string> rows;
        for (int row = 0; row < list->visibleRowCount(); ++row) {
            const int index = list->itemAtRow(row);
            std::string text = std::to_string(list->item(index)->id);
            for (int column = 0; column < list->columnCount(); ++column) {
                text += " | " + list->cellText(index, column);
            }
            const std::vector<GuiTreeListCtrl::Piece>& pieces = list->cellPieces(index, 0);
            rows.push_back(text + (!pieces.empty() && pieces.front().bold ? " (fett)" : ""));
        }
        return rows;
    };
    // Opens the document, types into its title where the key puts the caret and saves; the rebuilds of
    // the navigation and the list the save made.
    const auto save = [&](const std::string& id, SDL_Keycode caret, const std::string& typed) {
        window->openDocument(id);
        pump();
        AppWindow* documentWindow = lastWindow()->window;
        clickNamed("doc_title", documentWindow);
        key(caret, KMOD_NONE, documentWindow);
        typeText(typed, documentWindow);
        // Noted after opening and typing and compared before Ctrl+W, so the pair holds what the
        // save alone caused.
        const std::pair<int, int> before(window->navigationRebuildCount(), window->listRebuildCount());
        key(SDLK_s, KMOD_LCTRL, documentWindow);
        pump(3);
        const std::pair<int, int> rebuilt(window->navigationRebuildCount() - before.first,
                                          window->listRebuildCount() - before.second);
        key(SDLK_w, KMOD_LCTRL, documentWindow);
        return rebuilt;
    };

    // One save each: document is an index into ids, sortColumn -1 leaves the list unsorted, caret
    // decides whether typed goes before or after the title, and lastShown tells whether the row is
    // the bottom one afterwards.
    struct Case
    {
        const char* what;
        int sortColumn;
        std::size_t document;
        SDL_Keycode caret;
        const char* typed;
        bool rebuildsList;
        const char* title;
        bool lastShown;
    };
    // The cases run on one database and see each other's changes. Typing "Z " in front of "Akte
    // 10" makes it sort after "Akte 79 neu", so the store's order changes and the list is rebuilt;
    // "Akte 20b" stays between "Akte 19" and "Akte 21".
    for (const Case& c : {
             Case{"unsorted, unread, scrolled to the end", -1, 79, SDLK_END, " neu", false, "Akte 79 neu", true},
             Case{"sorted by size, the row grows to the end", 4, 30, SDLK_END, " mit längerem Titel", false,
                  "Akte 30 mit längerem Titel", true},
             Case{"sorted by title descending", 0, 20, SDLK_END, "b", false, "Akte 20b", false},
             Case{"a title that moves it in the store's order", -1, 10, SDLK_HOME, "Z ", true, "Z Akte 10", true},
         }) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(window->currentNode(), NodeId(NavNode::AllDocuments));
        // The second argument is false only for column 0, which gives the descending order by
        // title of the third case; the sort by size runs the other way and puts the largest at the
        // end.
        list->sortBy(c.sortColumn, c.sortColumn != 0);
        list->select(indexOf(ids[c.document]), false);
        const std::vector<int> selected = list->selectedIds();
        const int scrolled = list->scrollOffsetY();
        const bool wasBold = shown()[std::size_t(list->rowOfItem(indexOf(ids[c.document])))].ends_with(" (fett)");
        EXPECT_EQ(wasBold, c.document == 79) << "only the unread document is bold";
        if (c.document == 79) {
            EXPECT_GT(scrolled, 0) << "the list is scrolled to its end";
        }

        // The navigation is rebuilt once in every case because of its counts; only the list's
        // number depends on whether the document keeps its place.
        EXPECT_EQ(save(ids[c.document], c.caret, c.typed), std::make_pair(1, c.rebuildsList ? 1 : 0));
        // Looked up again, because a rebuild may give the document another index than before.
        const int index = indexOf(ids[c.document]);
        ASSERT_GE(index, 0);
        EXPECT_EQ(list->cellText(index, 0), c.title);
        EXPECT_EQ(list->rowOfItem(index) == list->visibleRowCount() - 1, c.lastShown);
        EXPECT_EQ(list->selectedIds(), selected);
        if (!c.rebuildsList) {
            EXPECT_EQ(list->scrollOffsetY(), scrolled);
        }
        // The rows as the save left them are compared with those of a full rebuild, so a renewed
        // row that missed a cell, the bold title or its sorted position would show as a
        // difference.
        const std::vector<std::string> renewed = shown();
        window->refreshList();
        EXPECT_EQ(shown(), renewed) << "the rebuilt list shows the same";
    }

    // A save that takes the document out of the view shown rebuilds the list without it.
    auto* tree = static_cast<GuiTreeListCtrl*>(named("navigation"));
    int viewNode = -1;
    for (int i = 0; i < tree->itemCount(); ++i) {
        // The node's number is not known beforehand, so it is found by its label. Only the start
        // is compared, which leaves room for further text after the name.
        viewNode = tree->cellText(i, 0).rfind("Nur Akte 40", 0) == 0 ? tree->item(i)->id : viewNode;
    }
    showNode(viewNode);
    ASSERT_EQ(list->itemCount(), 1);
    // "Akte 40 neu" no longer equals "Akte 40", so the view loses its only document and the list
    // ends up empty.
    EXPECT_EQ(save(ids[40], SDLK_END, " neu"), std::make_pair(1, 1));
    EXPECT_EQ(list->itemCount(), 0);
}

// Window i opens 30 * i pixels to the right of and below the first, for i from 0 to 7: the fourth
// window is 90 pixels off. The ninth starts over at the first position, while the number in its
// title goes on counting.
TEST_F(DocumentWindowsTest, WindowsCascadeInEightSteps)
{
    openBase();
    int firstX = 0;
    int firstY = 0;
    for (int i = 0; i < 9; ++i) {
        key(SDLK_n, KMOD_LCTRL);
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(lastWindow()->window->sdlWindow.get(), &x, &y);
        if (i == 0) {
            firstX = x;
            firstY = y;
        } else if (i < 8) {
            EXPECT_EQ(x - firstX, 30 * i);
            EXPECT_EQ(y - firstY, 30 * i);
        } else {
            EXPECT_EQ(x, firstX) << "the ninth window opens where the first did";
            EXPECT_EQ(y, firstY);
        }
    }
    EXPECT_EQ(textOf("doc_title", lastWindow()->window), "Unbenannt 9");
}

// Builds a document with form values, a picture and a file by hand, as addDocument can only set
// text fields, and checks the attachment list, the window title and a screenshot.
TEST_F(DocumentWindowsTest, PictureOfAWindowWithFormRowsAndAttachments)
{
    addForm(kTicketForm);
    std::string error;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, 160, 90, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(picture, nullptr);
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 40, 110, 190));
    const SDL_Rect band{0, 60, 160, 30};
    SDL_FillRect(picture, &band, SDL_MapRGB(picture->format, 240, 200, 40));
    const std::string pngPath = folder("bild.png");
    // SDL_image writes the PNG to a file, while putBlob takes the bytes, so the file is read back
    // in binary mode below.
    ASSERT_EQ(IMG_SavePNG(picture, pngPath.c_str()), 0);
    SDL_FreeSurface(picture);
    std::string png;
    {
        std::ifstream in(pngPath, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string imageBlob;
    std::string fileBlob;
    // Blobs are stored first, because the blocks of the document refer to them by the key that
    // putBlob returns.
    ASSERT_TRUE(kb->putBlob(png, imageBlob, error)) << error;
    ASSERT_TRUE(kb->putBlob(std::string(3000, 'x'), fileBlob, error)) << error;

    KbdDocument document;
    document.title = "Drucker im Flur";
    document.tags = {{"Technik", "Drucker"}};
    document.setField("$Form", "text", {json("Ticket")});
    document.setField("Kunde", "text", {json("Acme")});
    document.setField("Status", "text", {json("offen")});
    document.setField("Nummer", "number", {json(7)});
    RtBlock text;
    RtRun run;
    run.text = "Der Drucker zieht kein Papier ein. Foto und Angebot anbei.";
    text.runs.push_back(run);
    RtBlock image;
    image.type = RtBlock::kImage;
    image.blob = imageBlob;
    image.filename = "flur.png";
    image.mime_type = "image/png";
    RtBlock file;
    file.type = RtBlock::kAttachment;
    file.blob = fileBlob;
    file.filename = "Angebot.pdf";
    file.mime_type = "application/pdf";
    file.size = 3000;
    // The same blob is used by two blocks. The list of attachments goes by blob, so the four
    // blocks give two rows: the image first, then the file, in the order in which they first
    // appear.
    document.body.blocks = {text, image, file, image};
    std::string id;
    ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
    openBase();
    window->openDocument(id);
    pump(5);
    MainWindow::OpenDocument* open = lastWindow();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->attachments.objects.size(), 2u) << "the image shown twice is one row";
    EXPECT_EQ(open->attachments.toggle->label, "Anhänge (2)");
    // The size is shown in units of 1024 bytes with one decimal: 3000 / 1024 is 2.93, so 2.9 KB.
    EXPECT_EQ(open->attachments.list->item(1)->texts,
              (std::vector<std::string>{"Angebot.pdf", "Anhang (application/pdf)", "2.9 KB"}));
    EXPECT_EQ(open->attachments.list->item(0)->texts[1], "Bild (image/png)");
    EXPECT_EQ(textOf("form_Status", open->window), "offen");
    EXPECT_EQ(open->window->title, "Ticket Drucker im Flur – Tovix");

    AppWindow* shown = open->window;
    EXPECT_NE(saveScreenshot(shown, SDL_Color{200, 200, 200, 255}, "document-window.png"), "");

    // The switch hides the list in every window and remembers it.
    clickNamed("attachments_toggle", shown);
    // Hidden means a height of 0; the list object stays, so it can still be asked here.
    EXPECT_EQ(open->attachments.list->height, 0);
    EXPECT_EQ(window->settingsStore().get("Window", "Attachments"), "0");
    EXPECT_TRUE(logged("Liste Anhänge ausgeblendet"));
}

// Splitting and joining again gives the normal form of a list of tags: "/" without blanks between
// the parts of a path and "; " between paths.
TEST(TagPaths, SplitAndJoin)
{
    struct Case
    {
        const char* text;
        const char* joined;
    };
    // " ; / ;" gives two blank pieces and a "/" whose parts are both empty, so nothing is left.
    // Tabs are trimmed like blanks, which turns "x\t/\ty;" into x/y, and a text already in normal
    // form comes back unchanged.
    for (const Case& c : {Case{"a / b ; ; c/", "a/b; c"}, Case{"", ""}, Case{" ; / ;", ""},
                          Case{"Linux/Apache; Server", "Linux/Apache; Server"}, Case{"x\t/\ty;", "x/y"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JoinTagPaths(SplitTagPaths(c.text)), c.joined);
    }
}

} // namespace tovix::test

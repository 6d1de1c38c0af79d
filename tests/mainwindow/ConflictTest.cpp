// Conflicts made by two real replicas of one base (the same document changed in both, then replicated
// file to file) and resolved through the conflict dialog: keeping either version, merging a form's
// definition in the editor, a version that arrives while the dialog is open, and the refusals.
#include "ColumnFit.h"
#include "DesignTestSupport.h"
#include "app/TovixRun.h"

#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "mainwindow/ConflictDialog.h"
#include "richtext/RichTextEditor.h"

namespace tovix::test {

using namespace zumbra;

// Drives the conflict dialog from a real conflict to its outcome. A test opens a base, lets
// conflicted() give one document two heads, opens the dialog through the menu with
// openConflictOf() and then presses its buttons, judging the result by the heads left in the
// database, the log and the status line. The replica's path is shared state: the first
// conflicted() call creates the file, and later calls in the same test reuse it. openBase() has to
// come first, and conflicted() before openConflictOf(), since it also refreshes the list in which
// the row is selected.
class ConflictTest : public DesignTest
{
protected:
    // Text documents and forms get their bodies or definitions changed on both sides of one head.
    std::string conflicted(const std::string& title, const std::string& here, const std::string& there,
                           bool isForm = false, bool partnerLast = false)
    {
        // The document must exist before the replica is made or brought up to date: both sides
        // then change the same head, which is what makes two heads out of one.
        const std::string id = isForm ? addForm(title, title) : addDocument(title);
        if (replica.empty()) {
            replica = makeReplica();
        } else {
            replicate(replica);
        }
        // Returns the change as a callable. The inner lambda copies its captures, because the
        // parameter `text` is gone by the time the change is applied.
        auto change = [&](const std::string& text) {
            return [isForm, title, text](KbdDocument& document) {
                if (isForm) {
                    document.setField("$Definition", "text", {formText(title, text)});
                    return;
                }
                // The whole body is replaced by one paragraph with one run, so paragraphOf() gets
                // back exactly the text that was written.
                RtBlock paragraph;
                RtRun run;
                run.text = text;
                paragraph.runs = {run};
                document.body.blocks = {paragraph};
            };
        };
        // Neither side has seen the other's change yet, so both orders end in two heads; the order
        // only decides which version is the later one.
        if (partnerLast) {
            changeHere(id, change(here));
            changeInReplica(replica, id, change(there));
        } else {
            changeInReplica(replica, id, change(there));
            changeHere(id, change(here));
        }
        replicate(replica);
        window->refreshList();
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. A test goes on after a failure here.
        EXPECT_EQ(window->database()->heads(id).size(), 2u);
        return id;
    }
    // Returns null when no dialog or one of another class is open, so callers assert the pointer
    // before they use it.
    ConflictDialog* openConflictOf(const std::string& title)
    {
        showNode(NavNode::Conflicts);
        selectRow(title);
        chooseMenu("document", "document_resolve");
        EXPECT_EQ(dialogClass(), "ConflictDialog");
        return dynamic_cast<ConflictDialog*>(window->activeDialog());
    }
    // Reads the first run of the first paragraph only, and gives an empty string for a document
    // without blocks or runs.
    std::string paragraphOf(const KbdDocument& document)
    {
        return document.body.blocks.empty() || document.body.blocks[0].runs.empty()
                   ? std::string()
                   : document.body.blocks[0].runs[0].text;
    }
    std::string editorText(const std::string& name) { return dialogValue(name); }
    // Empty until the first conflicted() call. GoogleTest builds a new fixture object for each
    // test, so no replica carries over from one test to the next.
    std::string replica;
};

TEST_F(ConflictTest, KeepingTheChosenVersionResolvesOverBothHeads)
{
    openBase();
    const std::string id = conflicted("Protokoll", "hier geschrieben", "dort geschrieben");
    ConflictDialog* dialog = openConflictOf("Protokoll");
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->rows.size(), 2u);
    auto* versions = static_cast<zumbra::GuiTreeListCtrl*>(named("versions", dialogWindow()));
    EXPECT_EQ(versions->cellText(0, 0), "A");
    EXPECT_EQ(versions->cellText(1, 0), "B");
    EXPECT_EQ(versions->cellText(0, 5), "Inhalt");
    ExpectColumnShowsTextsWhole(*versions, 4, zumbra::GuiEngine::uiFont);
    EXPECT_EQ(versions->totalColumnWidth(), versions->width - 20) << "the dialog's layout stays";
    // Collected in a set so that the check does not depend on which row is the local one; a size
    // of 2 also proves that the two names differ.
    std::set<std::string> replicas{versions->cellText(0, 3), versions->cellText(1, 3)};
    EXPECT_EQ(replicas.count("diese Datei"), 1u);
    EXPECT_EQ(replicas.size(), 2u) << "the other replica goes by its partner row's name";
    // rfind with position 0 can only match at the start, so this compares the beginning of the
    // caption and leaves its variable rest open.
    EXPECT_EQ(dialogValue("left_caption").rfind("Links: A – Testperson, ", 0), 0u) << dialogValue("left_caption");
    EXPECT_EQ(dialogValue("right_caption").rfind("Rechts: B – ", 0), 0u);
    EXPECT_TRUE(logged("Konflikt: Protokoll, 2 Fassungen"));

    // Choosing B puts it on the left and A on the right; choosing A again swaps back.
    const std::string newest = paragraphOf(dialog->rows[0].version.document);
    // Both texts are copies taken now, because `older` is still compared after "keep_version" has
    // closed the dialog that owns the rows.
    const std::string older = paragraphOf(dialog->rows[1].version.document);
    // Clicks the middle of a row: for index 1 that is the header plus one and a half row heights
    // below the table's top. The scroll offset is not counted in, so the table must stand at its
    // top.
    auto clickVersion = [&](int index) {
        const SDL_Rect table = versions->rect();
        click(table.x + 20,
              table.y + versions->headerHeight() + versions->rowHeightPixels() * index +
                  versions->rowHeightPixels() / 2,
              dialogWindow());
    };
    clickVersion(1);
    EXPECT_EQ(dialog->leftIndex, 1);
    EXPECT_EQ(dialog->rightIndex, 0);
    EXPECT_EQ(dialogValue("left_caption").rfind("Links: B", 0), 0u);
    EXPECT_NE(editorText("version_left").find(older), std::string::npos);
    EXPECT_NE(editorText("version_right").find(newest), std::string::npos);
    screenshot(dialogWindow(), "conflict-dialog");
    clickVersion(0);
    EXPECT_EQ(dialog->leftIndex, 0);
    EXPECT_EQ(dialog->rightIndex, 1);
    // Leaves B on the left for the next step: "keep_version" keeps the version shown on the left,
    // not the newest one.
    clickVersion(1);

    clickInDialog("keep_version");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(window->database()->heads(id).size(), 1u);
    EXPECT_EQ(paragraphOf(stored(id)), older);
    EXPECT_TRUE(logged("Konflikt gelöst: Protokoll, Fassung B behalten"));
    EXPECT_EQ(status(), "Konflikt gelöst: Protokoll");

    // The resolution travels back: the other replica is out of conflict too.
    replicate(replica);
    // Opens the replica's file as a base of its own, so the head count comes from what replication
    // wrote there and not from the window's database.
    std::string error;
    auto other = KnowledgeBase::open(replica, me, error);
    ASSERT_NE(other, nullptr) << error;
    EXPECT_EQ(other->heads(id).size(), 1u);
}

TEST_F(ConflictTest, MergingAFormResolvesWithTheEditedDefinition)
{
    openBase();
    const std::string id = conflicted("Ticket", ", \"alias\": [\"Hier\"]", ", \"alias\": [\"Dort\"]", true);
    ConflictDialog* dialog = openConflictOf("Ticket");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isDesign);
    EXPECT_NE(editorText("version_left").find("\"alias\""), std::string::npos) << "definitions compare as JSON";

    clickInDialog("merge_version");
    // A form is merged in the form dialog, whereas a text document opens in a document window for
    // it.
    ASSERT_EQ(dialogClass(), "FormEditDialog");
    EXPECT_TRUE(logged("Konflikt zusammenführen: Ticket, Fassung A"));
    dialogText("form_definition")->setText(formText("Ticket", ", \"alias\": [\"Hier\", \"Dort\"]"));
    clickInDialog("ok");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(logged("Konflikt gelöst: Ticket, zusammengeführt"));
    EXPECT_EQ(window->database()->heads(id).size(), 1u);
    // Both aliases lead to the same form only if the merged definition is the one in force: either
    // original version knows just one of them. The lower-case names also show that the lookup
    // ignores case.
    EXPECT_EQ(window->findDesignNamed("form", "dort", ""), id);
    EXPECT_EQ(window->findDesignNamed("form", "hier", ""), id);
}

TEST_F(ConflictTest, AVersionArrivingMeanwhileStaysInConflict)
{
    openBase();
    const std::string id = conflicted("Notiz", "eins", "zwei");
    ConflictDialog* dialog = openConflictOf("Notiz");
    ASSERT_NE(dialog, nullptr);
    // Another version, written on one of the shown heads, comes in while the dialog is open.
    changeInReplica(replica, id, [](KbdDocument& document) { document.tags = {{"neu"}}; });
    replicate(replica);
    clickInDialog("keep_version");
    // The dialog knew heads A and B. The third version replaced one of them in the replica, so
    // keeping A settles A and B but not the newcomer: the kept version and the arrived one make
    // two heads.
    EXPECT_EQ(window->database()->heads(id).size(), 2u);
    EXPECT_TRUE(logged("Konflikt gelöst: Notiz, Fassung A behalten; eine neuere Fassung bleibt im Konflikt"));
    EXPECT_EQ(status(), "Konflikt gelöst: Notiz (eine inzwischen angekommene Fassung bleibt im Konflikt)");

    // Cancelling changes nothing; a document without conflict says so.
    const std::string calm = addDocument("Ruhig");
    window->refreshList();
    showNode(NavNode::AllDocuments);
    selectRow("Ruhig");
    // Chosen directly and not through openConflictOf(), which expects a dialog to open; here the
    // command only answers in the status line.
    chooseMenu("document", "document_resolve");
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(status(), "Dieses Dokument hat keinen Konflikt");
    EXPECT_EQ(window->database()->heads(calm).size(), 1u);
}

// "Linke bearbeiten ..." resolves over the heads the dialog showed: a version that arrived while it was
// open is neither superseded by the save nor hidden, it stays current and in conflict. The version comes
// as it does in use: the program replicates into the open file, and the window notices while the dialog
// is still open.
TEST_F(ConflictTest, MergingLeavesAVersionArrivingMeanwhileInConflict)
{
    openBase();
    const std::string id = conflicted("Bericht", "hier", "dort");
    // Remembered before the third version exists, so that the arrived head can be told apart later
    // as the one not in this list.
    const std::vector<std::string> shownHeads = window->database()->heads(id);
    ConflictDialog* dialog = openConflictOf("Bericht");
    ASSERT_NE(dialog, nullptr);
    changeInReplica(replica, id, [](KbdDocument& document) { document.tags = {{"neu"}}; });
    const std::string file = window->database()->path();
    const TovixRun run = RunTovixIn(folder(), {"--replicate", file, replica, "--id", folder("default.id")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The merge must not start before the window has noticed the change, or the test would miss
    // the case of a dialog that outlives a reload.
    ASSERT_TRUE(pumpUntil([&] { return logged("Datenbank von außen geändert: " + file); }, 5));
    ASSERT_EQ(window->activeDialog(), dialog) << "the dialog stays open over the change";
    std::string arrived;
    for (const std::string& head : window->database()->heads(id)) {
        if (std::find(shownHeads.begin(), shownHeads.end(), head) == shownHeads.end()) {
            arrived = head;
        }
    }
    ASSERT_NE(arrived, "");

    clickInDialog("merge_version");
    ASSERT_EQ(window->openDocuments().size(), 1u);
    MainWindow::OpenDocument& merging = *window->openDocuments().back();
    // Compared as sets because the order of the heads does not matter. The arrived head must be
    // missing here, as saving supersedes the heads in this list.
    EXPECT_EQ(std::set<std::string>(merging.conflictHeads.begin(), merging.conflictHeads.end()),
              std::set<std::string>(shownHeads.begin(), shownHeads.end()));
    EXPECT_EQ(merging.statusText,
              "Zusammenführen: Fassung A von Testperson; Speichern löst den Konflikt (2 Fassungen)");
    // In a narrow window the line ends in "…" left of the button beside it instead of running under it.
    SDL_SetWindowSize(merging.window->sdlWindow.get(), 560, 600);
    auto* info = static_cast<GuiLabel*>(named("doc_info", merging.window));
    GuiObject* toggle = named("attachments_toggle", merging.window);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(toggle, nullptr);
    // The new width takes effect only once the window has laid itself out again; the button's
    // position inside 560 px shows that this has happened.
    ASSERT_TRUE(pumpUntil([&] { return toggle->x < 560; }, 5)) << toggle->x;
    EXPECT_LE(info->x + TextWidth(GuiEngine::uiFont, info->shownText()), toggle->x) << info->shownText();
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes and not the last
    // character.
    EXPECT_EQ(info->shownText().substr(info->shownText().size() - 3), "\xE2\x80\xA6");
    key(SDLK_s, KMOD_LCTRL, merging.window);
    EXPECT_TRUE(logged("Dokument gespeichert: Bericht"));

    const std::vector<std::string> heads = window->database()->heads(id);
    // One head is the saved merge, the other the version that arrived meanwhile.
    EXPECT_EQ(heads.size(), 2u);
    EXPECT_NE(std::find(heads.begin(), heads.end(), arrived), heads.end()) << "the arrived version stays current";
    EXPECT_TRUE(merging.inConflict);
    std::string line;
    named("doc_info", merging.window)->getValueText(line);
    EXPECT_EQ(line.rfind("Konflikt: 2 Fassungen", 0), 0u) << "the window says the conflict goes on: " << line;
    // Still listed among the conflicts.
    showNode(NavNode::Conflicts);
    selectRow("Bericht");
}

TEST_F(ConflictTest, TrashAndRestoreKeepEachVersionWithItsOrigin)
{
    openBase();
    // Whichever side wrote last, the list's revision is the one trashed and restored.
    for (const bool partnerLast : {false, true}) {
        SCOPED_TRACE(partnerLast ? "partner last" : "here last");
        // Each pass needs its own title, since both run in the same base and the rows are selected
        // by title.
        const std::string title = partnerLast ? "Notiz" : "Bericht";
        conflicted(title, "hier", "dort", false, partnerLast);
        showNode(7);
        selectRow(title);
        chooseMenu("document", "document_delete");
        showNode(6);
        selectRow(title);
        chooseMenu("document", "document_restore");
        ConflictDialog* dialog = openConflictOf(title);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->rows.size(), 2u);
        auto* versions = static_cast<GuiTreeListCtrl*>(named("versions", dialogWindow()));
        std::set<std::string> texts;
        for (int row = 0; row < 2; ++row) {
            const std::string text = paragraphOf(dialog->rows[size_t(row)].version.document);
            texts.insert(text);
            SCOPED_TRACE(text);
            // Compares two truth values: the row with "hier" must name this file, and the row with
            // "dort" must not. This holds whichever row comes first.
            EXPECT_EQ(versions->cellText(row, 3) == "diese Datei", text == "hier") << versions->cellText(row, 3);
        }
        // If trashing and restoring had left the same text in both rows, the set would hold one
        // entry and fail here.
        EXPECT_EQ(texts, (std::set<std::string>{"hier", "dort"}));
        // Closes the dialog without resolving anything, so the next pass can use the main window's
        // menus again.
        clickInDialog("cancel");
    }
}

} // namespace tovix::test

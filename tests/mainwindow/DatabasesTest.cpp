// The database folder from the window: new (plain and refused encryption), copy, rename and delete
// into "Gelöscht", the information dialog against the storage's figures, clean-up, purge, archive and
// the replication log viewer.
#include "ColumnFit.h"
#include "MainWindowFixture.h"

#include "core/IniFile.h"
#include "core/Paths.h"
#include "gui/GuiDialog.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/ReplicationLogDialog.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <fstream>

namespace tovix::test {

using namespace zumbra;

namespace {

// The tests drive the database menu as a user would: a menu choice opens a dialog, awaitedDialog()
// confirms which one, answer() or a click closes it, and the result is read from the window, the
// disk and the log. addDocument() skips the dialogs and writes straight into the open database, so
// a database has to be open before it is called. The dialog helpers act on whatever dialogWindow()
// returns at that moment, so each check of a dialog's contents must come before the click that
// closes it.
class DatabasesTest : public MainWindowTest
{
protected:
    // An empty text leaves the input as the dialog filled it, so answer("") accepts the suggested
    // name. The ASSERT macros leave only this helper: if the dialog is missing, the test is marked
    // as failed but goes on after the call.
    void answer(const std::string& text, const std::string& button = "ok")
    {
        AppWindow* in = dialogWindow();
        ASSERT_NE(in, nullptr);
        if (!text.empty()) {
            ASSERT_TRUE(named("input", in)->setValueText(text));
        }
        clickNamed(button, in);
    }

    // Uses EXPECT because the fatal macros cannot be used in a function that returns a value; a
    // missing control therefore yields an empty string besides the failure.
    std::string value(const std::string& name, AppWindow* in)
    {
        std::string text;
        GuiObject* found = named(name, in);
        EXPECT_NE(found, nullptr) << name;
        if (found) {
            found->getValueText(text);
        }
        return text;
    }

    std::string addDocument(const std::string& title)
    {
        KbdDocument document;
        document.title = title;
        std::string id;
        std::string error;
        EXPECT_TRUE(window->database()->createDocument(document, id, error)) << error;
        return id;
    }
};

} // namespace

TEST_F(DatabasesTest, NewCopyRenameAndDeleteDatabases)
{
    startInFolder();
    chooseMenu("database", "database_new");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewDatabase);
    answer("Akten/2024: Plan.");
    ASSERT_NE(window->database(), nullptr);
    EXPECT_EQ(window->database()->name(), "Akten/2024: Plan.");
    // The name keeps what was typed, while the file name is adapted: slash and colon each become
    // an underscore and the final dot is dropped, so "Akten/2024: Plan." gives "Akten_2024_
    // Plan.kb".
    EXPECT_EQ(window->database()->path(), folder("Akten_2024_ Plan.kb"));

    // Encryption needs an ID with a password: refused, nothing left behind, the database stays.
    chooseMenu("database", "database_new");
    // The box has to be ticked before answer(), which also presses ok.
    ASSERT_TRUE(named("encrypt", dialogWindow())->setValueText("1"));
    answer("Tresor");
    EXPECT_TRUE(logged("Datenbank nicht angelegt: Zum Verschlüsseln braucht die ID ein Passwort (Extras → ID ... → "
                       "Passwort)"));
    EXPECT_FALSE(PathExists(folder("Tresor.kb")));
    AppWindow* errorBox = windowTitled("Tovix");
    ASSERT_NE(errorBox, nullptr);
    clickNamed("ok", errorBox);
    EXPECT_EQ(window->database()->name(), "Akten/2024: Plan.");

    chooseMenu("database", "database_new");
    answer("Wissen");
    ASSERT_EQ(window->database()->path(), folder("Wissen.kb"));
    // One document is enough to show further down that the copy carries the contents and not just
    // the name.
    addDocument("Notiz");

    // The copy chooser preselects the open database; the copy is a new database and is opened.
    chooseMenu("database", "database_copy");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ChooseDatabaseToCopy);
    EXPECT_EQ(value("kbs", dialogWindow()), "Wissen");
    // A base that is not offered on the network says so rather than leaving its cell empty.
    auto* bases = static_cast<GuiTreeListCtrl*>(named("kbs", dialogWindow()));
    EXPECT_EQ(bases->cellText(bases->currentIndex(), 1), "nein");
    clickNamed("ok", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::CopyDatabaseName);
    EXPECT_EQ(value("input", dialogWindow()), "Kopie von Wissen");
    // Nothing is typed, so the suggestion "Kopie von Wissen" becomes both the name and the file
    // name of the copy.
    answer("");
    ASSERT_EQ(window->database()->path(), folder("Kopie von Wissen.kb"));
    EXPECT_EQ(window->statusText(), "Kopie angelegt und geöffnet: Kopie von Wissen");
    EXPECT_EQ(window->database()->listDocuments(kKbListAll).size(), 1u);
    // Copying also leaves its trace in the replication log.
    EXPECT_NE(window->replicationLogStore().readEntries(10).size(), 0u);

    chooseMenu("database", "database_rename");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameDatabase);
    answer("Zweitschrift");
    // Renaming changes the name inside the database and the window title, but not the file: the
    // last line of this test still finds it as "Kopie von Wissen.kb".
    EXPECT_EQ(window->database()->name(), "Zweitschrift");
    EXPECT_EQ(mainWindow()->title, "Zweitschrift – Tovix");
    EXPECT_TRUE(logged("Datenbank umbenannt: Kopie von Wissen → Zweitschrift"));

    // Deleting Wissen twice (made again in between) never overwrites the first in "Gelöscht"; the
    // second time it is the open database, which is closed first.
    const auto deleteWissen = [&] {
        deleteDatabaseByMenu("Wissen");
        // The message gives the database's own name in both rounds, even when the file gets a
        // number in the folder.
        EXPECT_EQ(window->statusText(), "„Wissen“ gelöscht (liegt im Ordner „Gelöscht“)");
        EXPECT_FALSE(PathExists(folder("Wissen.kb")));
    };
    // In the first round Zweitschrift is the open database, so it must survive the deletion of
    // another one.
    deleteWissen();
    EXPECT_TRUE(PathExists(folder("Gelöscht/Wissen.kb")));
    ASSERT_NE(window->database(), nullptr) << "another database stays open";
    EXPECT_EQ(window->database()->name(), "Zweitschrift");
    // The file name is free again because the first Wissen.kb was moved away, so the new one gets
    // no number.
    chooseMenu("database", "database_new");
    answer("Wissen");
    ASSERT_EQ(window->database()->path(), folder("Wissen.kb"));
    deleteWissen();
    // "Wissen.kb" is already taken in the folder, so the second file is stored as "Wissen 2.kb"
    // beside it.
    EXPECT_TRUE(PathExists(folder("Gelöscht/Wissen 2.kb")));
    EXPECT_EQ(window->database(), nullptr);
    EXPECT_EQ(mainWindow()->title, "Tovix – Quelmora");
    // The remembered database is cleared too, as it would otherwise name a file that is no longer
    // there.
    EXPECT_EQ(window->settingsStore().get("KnowledgeBase", "Last"), "");
    EXPECT_TRUE(PathExists(folder("Kopie von Wissen.kb")));
}

// A rename asks for the automatic run after a save as a save does, but without that run in the
// settings it also drops the one an earlier save asked for.
TEST_F(DatabasesTest, RenamingWithoutAfterSaveRunDropsThePendingOne)
{
    // Rewrites the whole settings file and loads it again. The stream is a temporary, destroyed at
    // the end of its statement, so the text is on disk before loadSettings() reads it.
    const auto settings = [&](int afterSave) {
        std::ofstream(folder("tovix.ini")) << "[KnowledgeBase]\nFolder=.\n[Replication]\nAuto=1\nStartDelay=3600\n"
                                           << "AfterSave=" << afterSave << "\n[NetPartners]\n127.0.0.1:9=; Niemand\n";
        window->loadSettings(folder("tovix.ini"));
    };
    settings(2);
    window->loadIdentity(window->identityFilePath());
    openNewBase("Wissen.kb", "Wissen");
    addDocument("Notiz");
    // addDocument() writes past the window, so the save is reported by hand; this is what asks for
    // the automatic run.
    window->noteDocumentSaved();
    // The run is switched off while the earlier request is still pending, and only then does the
    // rename follow.
    settings(0);
    chooseMenu("database", "database_rename");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::RenameDatabase);
    answer("Neuer Name");
    EXPECT_EQ(window->database()->name(), "Neuer Name");
    const Uint32 until = SDL_GetTicks() + 2500;
    // Keeps the window's event loop turning for 2500 ms, so that a run left pending would have the
    // chance to start.
    while (SDL_GetTicks() < until) {
        pump(1);
        SDL_Delay(10);
    }
    EXPECT_FALSE(window->isReplicating());
    // isReplicating() only tells about this moment; the log also reveals a run that started and
    // ended during the wait. Searching with rfind from position 0 matches only at the start of a
    // line.
    for (const std::string& line : logLines) {
        EXPECT_EQ(line.rfind("Replikation gestartet", 0), std::string::npos) << line;
    }
}

TEST_F(DatabasesTest, InformationCleanUpPurgeAndArchive)
{
    startInFolder();
    chooseMenu("database", "database_new");
    answer("Wissen");
    ASSERT_NE(window->database(), nullptr);
    // The reference is valid only while the window keeps this database open, so no step that uses
    // it may follow the opening of another one.
    KnowledgeBase& kb = *window->database();
    std::string error;
    std::string blobId;
    // The length 8 is given so that exactly the PNG signature is taken, which makes 3008 bytes
    // with the filler. No document refers to this blob, so it counts as unused, and putBlob() gets
    // no type, so the name "PNG-Bild" below has to come from the contents.
    ASSERT_TRUE(kb.putBlob(std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, 'x'), blobId, error)) << error;
    const std::string kept = addDocument("Bleibt");
    const std::string trashed = addDocument("Weg");
    KbDocumentInfo trashedInfo;
    // createDocument() returns the document's ID but moveToTrash() wants the revision's, so it is
    // looked up in the list.
    for (const KbDocumentInfo& each : kb.listDocuments(kKbListAll)) {
        if (each.document_uuid == trashed) {
            trashedInfo = each;
        }
    }
    ASSERT_TRUE(kb.moveToTrash(trashedInfo.revision_uuid, error)) << error;
    KbdDocument form;
    form.title = "Aufgabe";
    form.setField("$Design", "text", {"form"});
    form.setField("$Definition", "text", {"{\"name\": \"Aufgabe\", \"fields\": []}"});
    std::string formId;
    ASSERT_TRUE(kb.createDocument(form, formId, error)) << error;
    window->refreshList();

    // Read before the dialog opens and with no write in between, so the table can be compared with
    // the storage's own figures.
    KbStatistics stats;
    ASSERT_TRUE(kb.statistics(stats, error)) << error;
    chooseMenu("database", "database_info");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::DatabaseInfo);
    AppWindow* info = dialogWindow();
    auto* table = static_cast<GuiTreeListCtrl*>(named("kb_info", info));
    // The rows are checked by position below, so a row added or moved in the dialog means new
    // indexes here.
    ASSERT_EQ(table->itemCount(), 10);
    EXPECT_EQ(table->item(0)->texts[1], "unverschlüsselt (gewöhnliche SQLite-Datei)");
    // The form counts among the documents, and the line says so, as the lists show it only under Design.
    EXPECT_EQ(table->item(3)->texts[1], std::to_string(stats.liveDocuments) + ", davon 1 Maske oder Ansicht (Design)");
    EXPECT_EQ(table->item(4)->texts[1], "1 Dokument");
    EXPECT_EQ(table->item(5)->texts[1], std::to_string(stats.revisions));
    ASSERT_EQ(stats.unused.size(), 1u);
    EXPECT_EQ(static_cast<GuiTreeListCtrl*>(named("kb_unused", info))->item(0)->texts[0], "PNG-Bild");
    EXPECT_EQ(value("kb_info_status", info),
              "Aufräumen löscht die Bilder und Anhänge der unteren Liste und verdichtet die Datei");

    clickNamed("kb_cleanup", info);
    EXPECT_NE(value("kb_info_status", info).find("Aufgeräumt: 1 Bild/Anhang ("), std::string::npos)
        << value("kb_info_status", info);
    // The dialog stays open and refills its list after the clean-up.
    EXPECT_EQ(static_cast<GuiTreeListCtrl*>(named("kb_unused", info))->itemCount(), 0);
    // A second run with nothing left to delete still reports on the file.
    clickNamed("kb_cleanup", info);
    EXPECT_NE(value("kb_info_status", info).find("Aufgeräumt: nichts gelöscht, Datei "), std::string::npos);
    clickNamed("close", info);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);

    // Emptying the trash asks, and No leaves everything.
    chooseMenu("database", "database_empty_trash");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Purge);
    clickNamed("no", dialogWindow());
    EXPECT_EQ(kb.listDocuments(kKbListTrash).size(), 1u);
    chooseMenu("database", "database_empty_trash");
    clickNamed("yes", dialogWindow());
    EXPECT_EQ(kb.listDocuments(kKbListTrash).size(), 0u);
    EXPECT_EQ(window->statusText(), "1 Dokument endgültig gelöscht");
    // With an empty trash there is no question to answer, only the status line.
    chooseMenu("database", "database_empty_trash");
    EXPECT_EQ(window->statusText(), "Der Papierkorb ist leer");

    // Archiving the selected document moves it into "Wissen – Archiv.kb".
    ASSERT_TRUE(named("documents")->setValueText("Bleibt"));
    chooseMenu("database", "database_archive");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Archive);
    clickNamed("yes", dialogWindow());
    EXPECT_EQ(window->statusText(), "1 Dokument archiviert in \"Wissen – Archiv\"");
    // No archive existed yet, so this first run creates it, and the log says so.
    EXPECT_TRUE(logged("Archiviert: 1 Dokument(e) nach Wissen – Archiv (neu angelegt)"));
    ASSERT_TRUE(PathExists(folder("Wissen – Archiv.kb")));
    auto archive = KnowledgeBase::open(folder("Wissen – Archiv.kb"), window->currentIdentity(), error);
    ASSERT_NE(archive, nullptr) << error;
    ASSERT_EQ(archive->listDocuments(kKbListAll).size(), 1u);
    EXPECT_EQ(archive->listDocuments(kKbListAll)[0].title, "Bleibt");
    // "Bleibt" has moved to the archive and "Weg" was purged. The form is still stored, but this
    // listing leaves design documents out, so it is empty.
    EXPECT_TRUE(window->database()->listDocuments(kKbListAll).empty());
    (void)kept;
}

TEST_F(DatabasesTest, ReplicationLogFollowsItsFile)
{
    startInFolder();
    ReplicationLog& log = window->replicationLogStore();
    // Written before the dialog opens, so the first status shows what was already there, the
    // second what arrives later.
    log.append("Partner", "Erster");
    chooseMenu("extras", "extras_replication_log");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ReplicationLog);
    AppWindow* dialog = dialogWindow();
    EXPECT_EQ(value("repl_log_status", dialog), "1 Eintrag");
    log.append("Server", "Zweiter");
    // Only the event loop turns here; the dialog has to notice the new entry by itself.
    pump();
    auto* list = static_cast<GuiTreeListCtrl*>(named("repl_log", dialog));
    ASSERT_EQ(list->itemCount(), 2);
    EXPECT_EQ(list->item(0)->texts[2], "Zweiter") << "the newest on top, without any action";
    EXPECT_EQ(value("repl_log_status", dialog), "2 Einträge");
    {
        // Column widths are checked with the log's own font, or with the interface font if that
        // cannot be opened. The pointer closes the font at the end of the block and calls nothing
        // when it is null.
        std::unique_ptr<TTF_Font, void (*)(TTF_Font*)> mono{OpenMonoFontForLog(), TTF_CloseFont};
        ExpectColumnShowsTextsWhole(*list, 0, mono ? mono.get() : GuiEngine::uiFont);
    }
    EXPECT_NE(saveScreenshot(dialog, SDL_Color{200, 200, 200, 255}, "replication-log.png"), "");
    clickNamed("repl_log_clear", dialog);
    pump();
    EXPECT_EQ(value("repl_log_status", dialog), "Keine Einträge");
    EXPECT_TRUE(logged("Replikationsprotokoll geleert"));
}

// With the database folder above the settings' own, the last base is stored as the folder is:
// relative to the settings, so that both can move together.
TEST_F(DatabasesTest, TheLastBaseInAFolderAboveTheSettingsIsStoredRelative)
{
    const std::string settingsFolder = folder("einstellungen");
    const std::string dataFolder = folder("daten");
    std::filesystem::create_directories(settingsFolder);
    std::filesystem::create_directories(dataFolder);
    Identity me;
    std::string error;
    ASSERT_TRUE(Identity::create("Testperson", me, error)) << error;
    ASSERT_TRUE(me.writeFile(settingsFolder + "/default.id", error)) << error;
    // The created database is held only by a temporary, so it is released at the end of this
    // statement, before the window opens the same file.
    ASSERT_TRUE(KnowledgeBase::create(dataFolder + "/Wissen.kb", "Wissen", me, error)) << error;
    IniFile settings;
    settings.set("KnowledgeBase", "Folder", "../daten");
    ASSERT_TRUE(settings.save(settingsFolder + "/tovix.ini", error)) << error;
    window->loadSettings(settingsFolder + "/tovix.ini");
    window->loadIdentity(settingsFolder + "/default.id");
    window->openStartDatabase(dataFolder + "/Wissen.kb", false);
    pump();
    ASSERT_NE(window->database(), nullptr);
    // A fresh IniFile reads from disk, so the check proves that the value was saved and not just
    // kept in memory.
    IniFile saved;
    ASSERT_TRUE(saved.load(settingsFolder + "/tovix.ini"));
    // The window was given the path through dataFolder; seen from "einstellungen", the file in the
    // neighbouring folder "daten" is "../daten/Wissen.kb".
    EXPECT_EQ(saved.get("KnowledgeBase", "Last"), "../daten/Wissen.kb");
}

} // namespace tovix::test

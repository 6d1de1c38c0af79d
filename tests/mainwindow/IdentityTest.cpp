// The ID from the window: unlocking with a wrong and a right password, renaming, setting and removing
// the password, export and import, a switch to a new ID after which every database of the folder opens
// and verifies, and a switch whose backup cannot be made, which must leave everything as it was.
#include "MainWindowFixture.h"

#include "core/Paths.h"
#include "core/TestHooks.h"
#include "core/Timestamp.h"
#include "gui/GuiDialog.h"
#include "gui/GuiFileDialog.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace tovix::test {

using namespace zumbra;

namespace {

// Drives the ID dialog of a real window by its named controls and checks the result in three
// places: the dialog's note, the window's current ID and the files in the test's folder. A test
// starts the window in that folder, opens the dialog from the menu, presses a button with action()
// and answers the prompt that follows. The databases are made with the window's current ID, so
// makeDatabase needs a started window. After a switch, or a refused one, expectDatabasesUsable
// opens them again with whatever ID the window then holds.
class IdentityTest : public MainWindowTest
{
protected:
    // Gives "" when no dialog is open or it has no status field, so a test fails on the compared
    // text instead of on a null pointer.
    std::string note()
    {
        std::string text;
        if (AppWindow* in = dialogWindow(); in && named("id_status", in)) {
            named("id_status", in)->getValueText(text);
        }
        return text;
    }

    // Pass repeat for prompts that set a password, which have a second field; the unlock prompt
    // has one only. The key is derived off the frame, so the helper waits for that work before it
    // returns; without the wait, the checks after it could still see the old state.
    void typePassword(const std::string& password, bool repeat)
    {
        AppWindow* in = dialogWindow();
        ASSERT_NE(in, nullptr);
        ASSERT_TRUE(named("password", in)->setValueText(password));
        if (repeat) {
            ASSERT_TRUE(named("password_repeat", in)->setValueText(password));
        }
        clickNamed("ok", in);
        awaitPasswordWork();
    }

    // Presses an action button of the open ID dialog.
    void action(const std::string& button)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so the checks that follow
        // there still run.
        ASSERT_EQ(window->awaitedDialog(), DialogKind::Identity);
        clickNamed(button, dialogWindow());
    }

    // The database is signed with the window's ID at the time of the call. The handle ends with
    // the function, so the window can open the file afterwards.
    void makeDatabase(const std::string& name, const std::string& title)
    {
        std::string error;
        auto kb = KnowledgeBase::create(folder(name + ".kb"), name, window->currentIdentity(), error);
        ASSERT_NE(kb, nullptr) << error;
        KbdDocument document;
        document.title = title;
        std::string id;
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
    }

    // Every database of the folder opens writable with the window's ID, and its documents verify.
    void expectDatabasesUsable()
    {
        // The names are fixed: a test that calls this must first have made both Alpha and Beta.
        for (const char* name : {"Alpha.kb", "Beta.kb"}) {
            std::string error;
            auto kb = KnowledgeBase::open(folder(name), window->currentIdentity(), error);
            ASSERT_NE(kb, nullptr) << name << ": " << error;
            EXPECT_TRUE(kb->isWritable()) << name;
            for (const KbDocumentInfo& document : kb->listDocuments(kKbListAll)) {
                // Checks the signature of the revision that the list names for each document. This
                // shows that documents written before a switch still verify after it.
                EXPECT_EQ(kb->checkSignature("rev", document.revision_uuid).status, KbSignatureStatus::Valid)
                    << name << " " << document.title;
            }
        }
    }
};

} // namespace

// One run whose steps build on each other: the ID is renamed, exported while it has no password,
// protected, unlocked in a new window, freed of its password and at last replaced by the exported
// file. Moving a step changes what the later ones find.
TEST_F(IdentityTest, RenamePasswordUnlockExportAndImport)
{
    startInFolder();
    const std::string idFile = folder("default.id");
    chooseMenu("extras", "extras_identity");
    action("id_rename");
    // One character above the limit of 200. The refusal leads back to the ID dialog, so the next
    // try has to press id_rename again.
    ASSERT_TRUE(named("input", dialogWindow())->setValueText(std::string(201, 'x')));
    clickNamed("ok", dialogWindow());
    EXPECT_EQ(note(), "Der Name darf nicht leer und nicht länger als 200 Zeichen sein");
    action("id_rename");
    // The blanks around the name are trimmed before it is stored.
    ASSERT_TRUE(named("input", dialogWindow())->setValueText("  Erika  "));
    clickNamed("ok", dialogWindow());
    EXPECT_EQ(note(), "Name geändert");
    EXPECT_EQ(window->currentIdentity().name, "Erika");
    Identity stored;
    std::string error;
    // Read from disk, to show that the new name was written and not just kept in memory.
    ASSERT_TRUE(Identity::readFile(idFile, stored, error)) << error;
    EXPECT_EQ(stored.name, "Erika");

    // Exporting without a password asks first; the chosen name gets ".id" before the overwrite check.
    std::ofstream(folder("kopie.id")) << "alt";
    action("id_export");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ExportIdentity);
    clickNamed("yes", dialogWindow());
    ASSERT_TRUE(named("filename", dialogWindow())->setValueText("kopie"));
    clickNamed("ok", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ExportIdentity) << "the existing kopie.id needs a second OK";
    clickNamed("ok", dialogWindow());
    EXPECT_EQ(note(), "Exportiert, ohne Passwort: wer die Datei hat, signiert als diese ID");
    struct stat status = {};
    ASSERT_EQ(::stat(folder("kopie.id").c_str(), &status), 0);
    // The mask removes the file type from st_mode; what remains must be read and write for the
    // owner alone, as the file holds an unprotected key.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The second OK must not append the ending to a name that already has it.
    EXPECT_FALSE(PathExists(folder("kopie.id.id")));

    // Setting the password: different entries never reach the check, an empty one is refused.
    action("id_password");
    ASSERT_TRUE(named("password", dialogWindow())->setValueText("geheim"));
    ASSERT_TRUE(named("password_repeat", dialogWindow())->setValueText("anders"));
    clickNamed("ok", dialogWindow());
    std::string message;
    named("password_message", dialogWindow())->getValueText(message);
    EXPECT_EQ(message, "Die beiden Passwörter sind verschieden");
    typePassword("", true);
    named("password_message", dialogWindow())->getValueText(message);
    EXPECT_EQ(message, "Bitte ein Passwort eingeben");
    std::string left;
    named("password", dialogWindow())->getValueText(left);
    EXPECT_EQ(left, "") << "a refused entry is wiped";
    typePassword("geheim", true);
    EXPECT_EQ(note(), "Passwort gesetzt");
    EXPECT_TRUE(window->currentIdentity().isProtected);
    // Closes the ID dialog before the window is destroyed below.
    clickNamed("ok", dialogWindow());

    // A new run: the ID is locked, the unlock refuses a wrong password and takes the right one.
    window.reset();
    window = std::make_unique<MainWindow>();
    window->framesPerSecond = 1000;
    startInFolder();
    EXPECT_FALSE(window->currentIdentity().isUnlocked());
    chooseMenu("extras", "extras_identity");
    action("id_password");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    typePassword("falsch", false);
    named("password_message", dialogWindow())->getValueText(message);
    EXPECT_EQ(message, "Falsches Passwort");
    typePassword("geheim", false);
    EXPECT_TRUE(window->currentIdentity().isUnlocked());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::IdentityPassword) << "the unlock resumes the action";
    // An empty entry means something else here than above: the ID now has a password, so leaving
    // both fields empty removes it, while for an ID without one it was refused.
    typePassword("", true);
    EXPECT_EQ(note(), "Passwort entfernt");
    EXPECT_FALSE(window->currentIdentity().isProtected);

    // Importing the exported file (same UUID): it becomes the ID file beside the settings.
    const std::string uuid = window->currentIdentity().id;
    action("id_import");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ImportIdentity);
    ASSERT_TRUE(named("filename", dialogWindow())->setValueText("kopie.id"));
    clickNamed("ok", dialogWindow());
    // No database was made in this test, hence the 0. Only the start is compared, because the note
    // goes on after it.
    EXPECT_EQ(note().rfind("ID importiert: 0 Datenbanken umgestellt", 0), 0u) << note();
    EXPECT_EQ(window->currentIdentity().id, uuid);
    EXPECT_EQ(window->identityFileName(), folder("kopie.id"));
    EXPECT_EQ(window->settingsStore().get("Identity", "File"), "kopie.id");
}

// A key derivation that takes long (held by a test hook, as on a slow machine or with a costly file)
// runs off the frame: the window goes on drawing, the prompt and the status bar say to wait, Cancel
// ends the prompt at once with the ID still locked, and a later try unlocks when its derivation ends.
TEST_F(IdentityTest, TheUnlockDerivesOffTheFrameAndCancelEndsItAtOnce)
{
    Identity owner;
    std::string error;
    ASSERT_TRUE(Identity::create("Langsam", owner, error)) << error;
    ASSERT_TRUE(owner.setPassword("geheim", error, Argon2Params{64, 1, 1})) << error;
    // Written before the window starts, so that it finds this protected ID and begins locked.
    ASSERT_TRUE(owner.writeFile(folder("default.id"), error)) << error;
    startInFolder();
    ASSERT_FALSE(window->currentIdentity().isUnlocked());
    const std::string statusBefore = window->statusText();
    TestHooks& hooks = ActiveTestHooks();
    struct HookOff
    {
        // Runs also when an ASSERT leaves the test early. The hooks are shared by the whole
        // process, so a delay left on would hold up the derivations of later tests.
        ~HookOff() { ActiveTestHooks().keyDerivationDelayMs = 0; }
    } hookOff;
    // Set back to zero because the check after the second OK expects a count of exactly 1.
    hooks.keyDerivationsDelayed = 0;
    // Ten minutes, far longer than the test runs, so what is checked up to Cancel happens while
    // the key is still being derived.
    hooks.keyDerivationDelayMs = 600000;

    chooseMenu("extras", "extras_identity");
    action("id_password");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    AppWindow* prompt = dialogWindow();
    ASSERT_TRUE(named("password", prompt)->setValueText("geheim"));
    clickNamed("ok", prompt);
    // Waits until the derivation has really begun; the frames counted from here on are then drawn
    // during it.
    ASSERT_TRUE(pumpUntil([&] { return hooks.keyDerivationsDelayed.load() > 0; }));
    const int framesBefore = window->drawnFrames;
    const auto start = std::chrono::steady_clock::now();
    // The message counts the seconds, so seeing "1 s" proves that it is refreshed while the work
    // goes on.
    ASSERT_TRUE(pumpUntil([&] { return window->statusText().find(" 1 s ") != std::string::npos; }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_GT(window->drawnFrames, framesBefore) << "the window draws while the key is derived";
    std::string message;
    named("password_message", prompt)->getValueText(message);
    EXPECT_EQ(message, "Schlüssel wird abgeleitet, bitte warten … 1 s (Abbrechen bricht ab)");
    EXPECT_EQ(window->statusText(), message);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    clickNamed("ok", prompt);
    EXPECT_EQ(hooks.keyDerivationsDelayed.load(), 1) << "a second OK starts no second derivation";

    clickNamed("cancel", prompt);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::Identity);
    EXPECT_FALSE(window->currentIdentity().isUnlocked());
    EXPECT_EQ(window->statusText(), statusBefore);
    hooks.keyDerivationDelayMs = 0;
    // Gives the abandoned derivation some frames in which a late result could arrive; the ID must
    // stay locked even so.
    pump(5);
    EXPECT_FALSE(window->currentIdentity().isUnlocked()) << "the derivation left behind is not heard";

    action("id_password");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    typePassword("geheim", false);
    EXPECT_TRUE(window->currentIdentity().isUnlocked());
    EXPECT_EQ(window->awaitedDialog(), DialogKind::IdentityPassword);
}

TEST_F(IdentityTest, NewIdHandsEveryDatabaseOver)
{
    startInFolder();
    makeDatabase("Alpha", "Erstes");
    makeDatabase("Beta", "Zweites");
    std::string error;
    // Alpha is open in the window during the switch and Beta is not, so both situations are
    // covered.
    window->openStartDatabase(folder("Alpha.kb"), false);
    ASSERT_NE(window->database(), nullptr);
    const std::string oldUuid = window->currentIdentity().id;

    chooseMenu("extras", "extras_identity");
    action("id_new");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewIdentity);
    ASSERT_TRUE(named("input", dialogWindow())->setValueText("Neu"));
    clickNamed("ok", dialogWindow());
    // The first ten characters of the timestamp are the date, which gives a name such as
    // default.alt-2026-07-01.id.
    const std::string backup = "default.alt-" + NowUtcTimestamp().substr(0, 10) + ".id";
    EXPECT_EQ(note(), "Neue ID: 2 Datenbanken umgestellt; die bisherige ist gesichert als " + folder(backup));
    EXPECT_NE(window->currentIdentity().id, oldUuid);
    EXPECT_EQ(window->currentIdentity().name, "Neu");
    Identity previous;
    // The backup must hold the old ID, or nobody could return to it.
    ASSERT_TRUE(Identity::readFile(folder(backup), previous, error)) << error;
    EXPECT_EQ(previous.id, oldUuid);
    // The new ID waits under this name during the switch; once it has become default.id, the file
    // must be gone.
    EXPECT_FALSE(PathExists(folder("default.id.neu")));
    Identity stored;
    ASSERT_TRUE(Identity::readFile(folder("default.id"), stored, error)) << error;
    EXPECT_EQ(stored.id, window->currentIdentity().id);
    expectDatabasesUsable();
}

TEST_F(IdentityTest, SwitchStopsWhenTheBackupCannotBeMade)
{
    startInFolder();
    makeDatabase("Alpha", "Erstes");
    makeDatabase("Beta", "Zweites");
    window->openStartDatabase(folder("Alpha.kb"), false);
    ASSERT_NE(window->database(), nullptr);
    const std::string oldUuid = window->currentIdentity().id;
    // Every backup name of the day is taken: none may be reused.
    const std::string day = NowUtcTimestamp().substr(0, 10);
    // Takes the plain name for n = 1 and the endings -2 to -99, so all 99 names of the day exist.
    for (int n = 1; n <= 99; ++n) {
        std::ofstream(folder("default.alt-" + day + (n == 1 ? "" : "-" + std::to_string(n)) + ".id")) << "frühere";
    }
    chooseMenu("extras", "extras_identity");
    action("id_new");
    ASSERT_TRUE(named("input", dialogWindow())->setValueText("Neu"));
    clickNamed("ok", dialogWindow());
    EXPECT_TRUE(logged("Bisherige ID nicht gesichert: kein freier Name für die Sicherung"));
    EXPECT_EQ(window->currentIdentity().id, oldUuid);
    Identity stored;
    std::string error;
    // The file must still hold the old ID, as the window does: without a backup nothing may be
    // replaced.
    ASSERT_TRUE(Identity::readFile(folder("default.id"), stored, error)) << error;
    EXPECT_EQ(stored.id, oldUuid);
    EXPECT_FALSE(PathExists(folder("default.id.neu")));
    // Reads the last name tried, to show that the search did not end by overwriting it.
    std::ifstream last(folder("default.alt-" + day + "-99.id"));
    std::string kept;
    std::getline(last, kept);
    EXPECT_EQ(kept, "frühere");
    expectDatabasesUsable();
}

TEST_F(IdentityTest, InterruptedSwitchIsReportedAtStart)
{
    // Written by hand, with the loading steps called one by one below, so that the leftover file
    // is there before the ID is loaded.
    std::ofstream(folder("tovix.ini")) << "[KnowledgeBase]\nFolder=.\n";
    Identity fresh;
    std::string error;
    ASSERT_TRUE(Identity::create("Neu", fresh, error)) << error;
    ASSERT_TRUE(fresh.writeFile(folder("default.id.neu"), error)) << error;
    // The settings come first, because they can name the ID file whose path is asked for next.
    window->loadSettings(folder("tovix.ini"));
    window->loadIdentity(window->identityFilePath());
    // The start only reports the leftover: it neither deletes it nor finishes the switch.
    EXPECT_TRUE(PathExists(folder("default.id.neu")));
    EXPECT_TRUE(
        logged("ID-Umstellung unterbrochen: die neue ID liegt noch als " + folder("default.id.neu") + " bereit"));
    // A new ID now would overwrite it: refused.
    chooseMenu("extras", "extras_identity");
    action("id_new");
    ASSERT_TRUE(named("input", dialogWindow())->setValueText("Noch eine"));
    clickNamed("ok", dialogWindow());
    EXPECT_NE(note().find("unterbrochene Umstellung"), std::string::npos) << note();
    Identity kept;
    ASSERT_TRUE(Identity::readFile(folder("default.id.neu"), kept, error)) << error;
    // Compares the UUID, since the mere existence of the file would not show whether the refused
    // attempt had replaced it.
    EXPECT_EQ(kept.id, fresh.id);
}

} // namespace tovix::test

// Settings read at start, the defaults they gain, a settings file that cannot be read, and the start
// database with an unprotected and a protected ID.
#include "MainWindowFixture.h"

#include "core/IniFile.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <fstream>
#include <sstream>

namespace tovix::test {

using namespace zumbra;

namespace {

// Reads in binary mode, so line ends are compared as they stand in the file. A file that cannot be
// opened gives an empty string, which fails a comparison with expected text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Starts from a file that lacks some keys and holds one unknown value, then looks at the file and
// at the settings in memory separately, because the two differ until the next save.
TEST_F(MainWindowTest, SettingsGainPortAndDisplayDefaults)
{
    const std::string settings = folder("tovix.ini");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // window reads the complete file in the next one.
    std::ofstream(settings) << "; eigene Zeile\n[Network]\nListen=0.0.0.0\n[Navigation]\nCounts=all\n";
    window->loadSettings(settings);
    // Port is saved at once; the display defaults reach the file with the next save.
    EXPECT_EQ(ReadText(settings), "; eigene Zeile\n[Network]\nListen=0.0.0.0\nPort=auto\n[Navigation]\nCounts=all\n");
    const IniFile& store = window->settingsStore();
    EXPECT_EQ(store.get("Navigation", "UnreadColor"), "#C00000");
    EXPECT_EQ(store.get("Documents", "UnreadBold"), "1");
    EXPECT_EQ(store.get("Documents", "PreviewFitImage"), "1");
    EXPECT_EQ(store.get("Documents", "PreviewMarksReadAfter"), "2");
    // An unknown value is logged but not replaced by a default, so the user's entry survives in
    // the store as it does in the file.
    EXPECT_EQ(store.get("Navigation", "Counts"), "all");
    EXPECT_TRUE(logged("Einstellungen: [Navigation] Counts=all unbekannt (none, total, unread, both)"));
    EXPECT_TRUE(window->isSavingSettings());
    EXPECT_EQ(window->identityFilePath(), folder("default.id"));
}

// Follows the failed read through to a later attempt to save: the refusal has to hold for the
// whole run, not just for the start.
TEST_F(MainWindowTest, UnreadableSettingsAreNeverOverwritten)
{
    // A folder where the file should be: it exists, and reading it fails.
    const std::string settings = folder("tovix.ini");
    std::filesystem::create_directories(settings);
    window->loadSettings(settings);
    window->openStartDatabase("", true);
    EXPECT_FALSE(window->isSavingSettings());
    EXPECT_TRUE(logged("Einstellungen nicht lesbar: " + settings));
    EXPECT_TRUE(logged("Einstellungen werden in diesem Lauf nicht gespeichert: " + settings));
    EXPECT_EQ(window->statusText(), "Einstellungen nicht lesbar, werden in diesem Lauf nicht gespeichert: " + settings);
    // Toggling this setting normally writes the file at once, so it is a direct way to provoke a
    // save.
    chooseMenu("view", "view_fit_images");
    EXPECT_TRUE(logged("Einstellungen nicht gespeichert: " + settings + " war beim Start nicht lesbar"));
    // The refused save leaves no second file beside the settings either.
    EXPECT_FALSE(std::filesystem::exists(settings + ".neu"));
}

// Covers both outcomes for the remembered database with the same settings file: first it exists,
// then it has been removed before a second window starts.
TEST_F(MainWindowTest, StartOpensTheLastDatabase)
{
    const std::string settings = folder("tovix.ini");
    std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Archiv.kb\n";
    window->loadSettings(settings);
    // The ID has to be loaded before the base is created, because the base is made with the
    // window's current ID.
    window->loadIdentity(window->identityFilePath());
    std::string error;
    {
        // The handle lives only in this block, so the base is closed again before the window opens
        // it.
        auto kb = KnowledgeBase::create(folder("Archiv.kb"), "Archiv", window->currentIdentity(), error);
        ASSERT_NE(kb, nullptr) << error;
        KbdDocument document;
        document.title = "Protokoll";
        std::string id;
        ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
    }
    // With an empty path no database is named by the caller, and the one under Last is taken.
    window->openStartDatabase("", true);
    pump();
    ASSERT_NE(window->database(), nullptr);
    EXPECT_EQ(mainWindow()->title, "Archiv – Tovix");
    std::string row;
    GuiObject* list = named("documents");
    ASSERT_TRUE(list->setValueText("Protokoll")) << "the document is listed";

    // A last database that went away is reported, and nothing is opened.
    window.reset();
    // The old window is already destroyed, so it no longer has the database open when the file
    // goes away.
    std::filesystem::remove(folder("Archiv.kb"));
    window = std::make_unique<MainWindow>();
    window->loadSettings(settings);
    window->openStartDatabase("", true);
    EXPECT_EQ(window->database(), nullptr);
    EXPECT_EQ(window->statusText(), "Zuletzt geöffnete Datenbank nicht gefunden: " + folder("Archiv.kb"));
}

// Walks through the prompt twice, with a wrong and then the right password, and checks that the
// start picks up where it stopped once the ID is unlocked.
TEST_F(MainWindowTest, ProtectedIdAsksForItsPasswordFirst)
{
    const std::string settings = folder("tovix.ini");
    std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Tresor.kb\n";
    Identity owner;
    std::string error;
    ASSERT_TRUE(Identity::create("Geschützt", owner, error)) << error;
    {
        // The base is created while the owner's ID has no password yet; the password is set
        // afterwards and goes into the ID file written below.
        auto kb = KnowledgeBase::create(folder("Tresor.kb"), "Tresor", owner, error);
        ASSERT_NE(kb, nullptr) << error;
    }
    ASSERT_TRUE(owner.setPassword("geheim", error, Argon2Params{64, 1, 1})) << error;
    // default.id in the settings folder is the path the window uses when the settings name no
    // other ID, so loadIdentity finds this one.
    ASSERT_TRUE(owner.writeFile(folder("default.id"), error)) << error;

    window->loadSettings(settings);
    window->loadIdentity(window->identityFilePath());
    EXPECT_FALSE(window->currentIdentity().isUnlocked());
    window->openStartDatabase("", true);
    pump();
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Unlock);
    EXPECT_EQ(window->database(), nullptr) << "nothing opens before the prompt is answered";
    AppWindow* prompt = windowTitled("Passwort");
    ASSERT_NE(prompt, nullptr);
    auto* field = static_cast<GuiTextCtrl*>(named("password", prompt));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->password) << "the password is masked";

    field->setText("falsch");
    key(SDLK_RETURN, KMOD_NONE, prompt);
    // The password is not checked within the key press. Without this wait the message would be
    // read before there is a result.
    awaitPasswordWork();
    std::string message;
    ASSERT_TRUE(named("password_message", prompt)->getValueText(message));
    EXPECT_EQ(message, "Falsches Passwort");
    // A wrong password leaves the same prompt open, which is why its field can be used again for
    // the second try.
    EXPECT_EQ(window->awaitedDialog(), DialogKind::Unlock);

    // setText replaces the content, so the second try is "geheim" and not "falschgeheim".
    field->setText("geheim");
    key(SDLK_RETURN, KMOD_NONE, prompt);
    awaitPasswordWork();
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(window->currentIdentity().isUnlocked());
    // The start database opens as a result of the unlocking; the test does not call
    // openStartDatabase a second time.
    ASSERT_NE(window->database(), nullptr);
    EXPECT_TRUE(window->database()->isWritable());
    EXPECT_TRUE(logged("ID entsperrt: Geschützt"));
}

} // namespace tovix::test

// Draws the main window with a small database open and writes screenshots/main-window.png into the
// build folder (the README shows a copy of it), so that a person can look at it.
#include "MainWindowFixture.h"

#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <fstream>

namespace tovix::test {

TEST_F(MainWindowTest, ScreenshotOfTheMainWindow)
{
    const std::string settings = folder("tovix.ini");
    std::ofstream(settings) << "[KnowledgeBase]\nFolder=.\nLast=Projekte.kb\n";
    window->loadSettings(settings);
    window->loadIdentity(window->identityFilePath());
    std::string error;
    {
        auto kb = KnowledgeBase::create(folder("Projekte.kb"), "Projekte", window->currentIdentity(), error);
        ASSERT_NE(kb, nullptr) << error;
        const struct
        {
            const char* title;
            std::vector<std::vector<std::string>> tags;
        } documents[] = {
            {"Protokoll der Sitzung vom Montag", {{"Besprechungen"}}},
            {"Angebot für die neue Halle", {{"Kunden", "Hallenbau"}}},
            {"Urlaubsplanung Sommer", {{"Team"}}},
            {"Checkliste Inbetriebnahme", {{"Technik"}, {"Listen"}}},
            {"Notizen zum Lieferanten", {{"Einkauf"}}},
        };
        for (const auto& each : documents) {
            KbdDocument document;
            document.title = each.title;
            document.tags = each.tags;
            std::string id;
            ASSERT_TRUE(kb->createDocument(document, id, error)) << error;
        }
        std::string folderId;
        ASSERT_TRUE(kb->createFolder("Laufende Projekte", "", folderId, error)) << error;
        ASSERT_TRUE(kb->createFolder("Archiv", "", folderId, error)) << error;
    }
    window->openStartDatabase("", true);
    pump(5);
    ASSERT_NE(window->database(), nullptr);

    EXPECT_NE(saveScreenshot("main-window.png"), "");
}

} // namespace tovix::test

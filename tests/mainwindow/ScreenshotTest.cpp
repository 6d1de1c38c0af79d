// Draws the main window with a small database open and writes screenshots/main-window.png into the
// build folder (the README shows a copy of it), so that a person can look at it; the picture read back
// must show the bars, the selected navigation row and the documents where the widgets say they are.
#include "MainWindowFixture.h"

#include "gui/GuiMenuBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>

#include <fstream>
#include <memory>

namespace tovix::test {

using namespace zumbra;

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

    const std::string path = saveScreenshot("main-window.png");
    ASSERT_NE(path, "");

    // The picture as written shows the window: read back from the file, the menu bar and status bar
    // carry text, the navigation's current row is drawn selected, and the list has one row with text
    // for each document and nothing below them.
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> loaded(IMG_Load(path.c_str()), SDL_FreeSurface);
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> picture(
        SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->w, mainWindow()->width);
    ASSERT_EQ(picture->h, mainWindow()->height);
    const auto pixel = [&](int x, int y) {
        const Uint32 value = static_cast<const Uint32*>(picture->pixels)[y * (picture->pitch / 4) + x];
        return SDL_Color{Uint8(value >> 16), Uint8(value >> 8), Uint8(value), 255};
    };
    const auto same = [](SDL_Color a, SDL_Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    // Pixels of the rectangle that differ from `fill`: the marks drawn on it.
    const auto marksIn = [&](const SDL_Rect& rect, SDL_Color fill) {
        int marks = 0;
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            for (int x = rect.x; x < rect.x + rect.w; ++x) {
                marks += same(pixel(x, y), fill) ? 0 : 1;
            }
        }
        return marks;
    };

    auto* bar = mainWindow()->root->menuBar<GuiMenuBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(marksIn(SDL_Rect{bar->x, bar->y, 200, bar->height}, pixel(bar->x + bar->width - 2, bar->y + 2)), 20);
    GuiObject* status = named("statusbar");
    ASSERT_NE(status, nullptr);
    EXPECT_GT(marksIn(SDL_Rect{status->x + 4, status->y + 3, 200, status->height - 6},
                      pixel(status->x + 2, status->y + status->height / 2)),
              20);

    const auto rowTop = [](GuiTreeListCtrl* list, int row) {
        return list->y + list->headerHeight() + row * list->rowHeightPixels() - list->scrollOffsetY();
    };
    auto* navigation = dynamic_cast<GuiTreeListCtrl*>(named("navigation"));
    ASSERT_NE(navigation, nullptr);
    const int currentRow = navigation->rowOfItem(navigation->currentIndex());
    ASSERT_GE(currentRow, 0);
    EXPECT_TRUE(same(pixel(navigation->x + 2, rowTop(navigation, currentRow) + 2), navigation->selectionColour));

    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->visibleRowCount(), 5);
    const int rowHeight = list->rowHeightPixels();
    for (int row = 0; row <= 5; ++row) {
        SCOPED_TRACE(row);
        // The title column, left of its grid line.
        const SDL_Rect rect{list->x + 1, rowTop(list, row) + 1, list->columnX(1) - list->x - 2, rowHeight - 2};
        const SDL_Color fill = pixel(rect.x, rect.y);
        EXPECT_TRUE(same(fill, list->background) || same(fill, list->selectionColour));
        if (row < 5) {
            EXPECT_GT(marksIn(rect, fill), 20);
        } else {
            EXPECT_TRUE(same(fill, list->background));
            EXPECT_EQ(marksIn(rect, fill), 0);
        }
    }
}

} // namespace tovix::test

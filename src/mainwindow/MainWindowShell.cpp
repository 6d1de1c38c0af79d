// Construction, panes, layout and teardown of the main window. The widget tree is made once; later
// layouts only follow the window's size and keep the sash positions the user chose.
// State: owns shell, search; reads documents.
#include "mainwindow/MainWindow.h"
#include "mainwindow/ShellConstants.h"

#include "gui/GuiBoxSizer.h"
#include "gui/GuiButton.h"
#include "gui/GuiLabel.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiPanel.h"
#include "gui/GuiSplitterWindow.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiToolBar.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "gui/MessageCatalog.h"
#include "mainwindow/MainWindowHelpers.h"
#include "store/KnowledgeBase.h"

#include <stdexcept>

using namespace zumbra;

namespace {

// Below this the menu bar, the navigation and a few list rows no longer fit side by side.
constexpr int kMinimumWindowWidth = 480;
constexpr int kMinimumWindowHeight = 360;

// The search field's face: OpenSans at 15 pixels from the program's data folder, loaded once for the
// process with a FreeType library of its own, so it outlives every engine.
FT_Face UiFontFace()
{
    // The face is released before its library, because FT_Done_FreeType also frees the faces still
    // open in it and a later FT_Done_Face would touch freed memory.
    struct Face
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        bool tried = false;
        ~Face()
        {
            if (face) {
                FT_Done_Face(face);
            }
            if (library) {
                FT_Done_FreeType(library);
            }
        }
    };
    static Face loaded;
    // Set before the attempt, so a missing font is tried and logged once and not again at each
    // call. The path is relative, so it depends on the working directory of the process.
    if (!loaded.tried) {
        loaded.tried = true;
        if (FT_Init_FreeType(&loaded.library) != 0 ||
            FT_New_Face(loaded.library, "data/fonts/OpenSans-Regular.ttf", 0, &loaded.face) != 0) {
            loaded.face = nullptr;
            SDL_Log("Schrift fehlt: data/fonts/OpenSans-Regular.ttf");
        } else {
            FT_Select_Charmap(loaded.face, FT_ENCODING_UNICODE);
            // A width of 0 tells FreeType to use the height for both, hence 15 by 15 pixels.
            FT_Set_Pixel_Sizes(loaded.face, 0, 15);
        }
    }
    // Falls back to the engine's face when the font did not load. The caller only borrows the
    // result: the static above frees its own face at exit.
    return loaded.face ? loaded.face : GuiEngine::uiFace;
}

// Adds the widget to the pane and lets it fill the pane.
GuiObject* AddFilling(GuiPanel* pane, GuiObject* widget)
{
    // The pane owns the widget from here on. Weight 1 in a column takes the whole height and
    // kExpand the whole width.
    pane->add(widget);
    auto* sizer = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
    sizer->add(widget, 1, GuiBoxSizer::kExpand, 0);
    pane->setSizer(sizer);
    return widget;
}

// Gives the index of the display the mouse is on, in SDL's numbering, which the constructor needs
// to centre the window there.
int DisplayUnderMouse()
{
    int mouseX = 0;
    int mouseY = 0;
    SDL_GetGlobalMouseState(&mouseX, &mouseY);
    // SDL reports a failure as a negative count; it is raised to 0, since converting it to size_t
    // would ask for a huge vector.
    std::vector<SDL_Rect> bounds(std::size_t(std::max(0, SDL_GetNumVideoDisplays())));
    for (std::size_t i = 0; i < bounds.size(); ++i) {
        if (SDL_GetDisplayBounds(int(i), &bounds[i]) != 0) {
            // A display whose bounds cannot be read keeps its slot as an empty rectangle, so the
            // indices after it still match SDL's.
            bounds[i] = SDL_Rect{0, 0, 0, 0};
        }
    }
    return DisplayContaining(bounds, mouseX, mouseY);
}

} // namespace

// The menus in the list live on after their window. Their links to it are cleared, so that nothing
// done with a menu later, its destruction included, reaches for a window that is gone.
void ForgetClosedWindow(std::vector<std::unique_ptr<GuiMenu>>& menus)
{
    for (std::unique_ptr<GuiMenu>& menu : menus) {
        menu->window = nullptr;
        menu->parent = nullptr;
        menu->cacheTexture = nullptr;
    }
}

// The window must be in GuiEngine::mainWindow before the panes are made, because createPanes and
// layoutPanes read it there. layoutPanes in turn needs the tool bar, the splitters and the status
// bar, so it comes after them all.
MainWindow::MainWindow()
{
    // Every text of the program is German; the toolkit's buttons follow it, not the system's language,
    // so that no question asks in German and offers "Yes" and "No".
    SetLanguage("de");
    const int displayIndex = DisplayUnderMouse();
    AppWindow* window = createWindow("Tovix – Quelmora", int(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex)),
                                     int(SDL_WINDOWPOS_CENTERED_DISPLAY(displayIndex)), 1024, 768,
                                     SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE, SDL_Color{200, 200, 200, 255});
    if (!window) {
        // The destructor does not run after a throw from the constructor; at this point
        // GuiEngine::mainWindow has not been set by it and no widget has been made.
        throw std::runtime_error(SDL_GetError());
    }
    GuiEngine::mainWindow = window;
    SDL_SetWindowMinimumSize(window->sdlWindow.get(), kMinimumWindowWidth, kMinimumWindowHeight);
    redrawOnDemand = true;
    createMenuBar();
    createToolBar();
    createPanes();
    shell.statusBar = new GuiStatusBar(nullptr, -1, kBarGrey, uiFont);
    window->root->add(shell.statusBar);
    shell.statusBar->name = "statusbar";
    shell.statusBar->setText(kNoDatabaseStatus, 0);
    layoutPanes();
    window->root->setFocus(shell.navigation);
}

// Replication stops first, because the server's callbacks hold this object and use its lists and
// log from other threads; the same call also saves requests not yet written. The document windows
// follow, then the main window.
MainWindow::~MainWindow()
{
    shutDownReplication();
    // Hands the hidden search widgets back to their pane, so they go with the window's tree and
    // are not left in search.hidden to be destroyed after the window.
    showSearchRow(true);
    // One by one, so that a blob two windows share goes only with the last of them.
    while (!documents.open.empty()) {
        dropUnsavedBlobs(*documents.open.back());
        if (documents.open.back()->window) {
            closeAppWindow(documents.open.back()->window->id);
        }
        documents.open.pop_back();
    }
    if (GuiEngine::mainWindow) {
        closeAppWindow(GuiEngine::mainWindow->id);
        GuiEngine::mainWindow = nullptr;
    }
    ForgetClosedWindow(shell.menus);
}

// Builds the tree from the outside in: navigation on one side, and on the other a stacked splitter
// with search row and list in its first pane and the preview in its second.
void MainWindow::createPanes()
{
    GuiWindow* root = GuiEngine::mainWindow->root.get();
    shell.mainSplitter = new GuiSplitterWindow(nullptr, -1, 0, 0, 1024, 768, kPaneGrey, GuiSplitterWindow::kSideBySide);
    root->add(shell.mainSplitter);
    shell.mainSplitter->name = "main_splitter";

    shell.navigation = new GuiTreeListCtrl(nullptr, -1, 0, 0, 100, 100, kWhiteColour, uiFont);
    AddFilling(shell.mainSplitter->first.get(), shell.navigation);
    shell.navigation->name = "navigation";
    shell.navigation->addColumn("Navigation", 272);
    // Runs before the document list and the search row are made, so refreshFolders must not count
    // on either.
    refreshFolders();

    shell.documentSplitter = new GuiSplitterWindow(nullptr, -1, 0, 0, 100, 100, kPaneGrey, GuiSplitterWindow::kStacked);
    AddFilling(shell.mainSplitter->second.get(), shell.documentSplitter);
    shell.documentSplitter->name = "document_splitter";

    shell.searchPane = shell.documentSplitter->first.get();
    createSearchRow(shell.searchPane);
    shell.documentList = new GuiTreeListCtrl(nullptr, -1, 0, 0, 100, 100, kWhiteColour, uiFont);
    shell.searchPane->add(shell.documentList);
    // showSearchRow does nothing when the state already matches. Claiming the row is open makes
    // this call detach the four widgets and give the pane its first sizer, which needs the list to
    // be in the pane already.
    search.isOpen = true;
    showSearchRow(false);

    shell.documentList->name = "documents";
    // Only the first entry spells out the pair type; the compiler takes it over for the others.
    for (const auto& [title, width] :
         {std::pair<const char*, int>{"Titel", 250}, {"Tags", 120}, {"Autor", 100}, {"Geändert", 160}, {"Größe", 80}}) {
        shell.documentList->addColumn(title, width);
    }
    shell.documentList->sortOnHeaderClick = true;
    // The callbacks capture this. That holds because the list belongs to the main window, which
    // the destructor closes while the object still exists.
    shell.documentList->setSortFunction([this](const GuiTreeListCtrl::Item& a, const GuiTreeListCtrl::Item& b,
                                               int column) { return DocumentListCompare(a, b, column); });
    shell.documentList->setSortKeyFunction(
        [this](const GuiTreeListCtrl::Item& item, int column, std::string& key, std::int64_t& tie) {
            return documentListSortKey(item, column, key, tie);
        });
    shell.documentList->setLaterTexts(
        [this](int rowId, std::vector<std::string>& cells) { laterRowCells(rowId, cells); });
    shell.documentList->setMultiSelect(true);
    shell.documentList->dragEnabled = true;

    shell.previewPane = shell.documentSplitter->second.get();
    shell.previewPane->name = "document_pane";
    showPreviewPlaceholder();
}

// Only creates the widgets and gives them to the pane; their places come from the sizer that
// showSearchRow builds. The pointers in search do not own them.
void MainWindow::createSearchRow(GuiPanel* pane)
{
    search.label = new GuiLabel(nullptr, -1, 0, 0, 64, 26, kPaneGrey, " Suchen:", uiFont, GuiLabel::kLeftAligned);
    pane->add(search.label);
    search.field = new GuiTextCtrl(nullptr, -1, 0, 0, 200, 26, kWhiteColour, UiFontFace(), 0);
    pane->add(search.field);
    search.field->name = "search";
    search.field->selectionColour = SDL_Color{0, 120, 215, 255};
    search.field->selectedTextColour = kWhiteColour;
    search.field->tooltip = "Titel, Text, Tags und Felder; Wortanfänge genügen (Enter sucht, Escape schließt)";
    search.goButton = new GuiButton(nullptr, -1, 0, 0, 70, 26, kPaneGrey, "Suchen", uiFont, 0);
    pane->add(search.goButton);
    search.goButton->name = "search_go";
    search.goButton->tooltip = "Suchen (Enter)";
    search.closeButton = new GuiButton(nullptr, -1, 0, 0, 28, 26, kPaneGrey, "x", uiFont, 0);
    pane->add(search.closeButton);
    search.closeButton->name = "search_close";
    search.closeButton->tooltip = "Suche schließen (Escape)";
}

// A hidden search row leaves its pane, so the pane's sizer gives the list the whole height; the search
// state keeps its widgets until the row is shown again or the window goes.
void MainWindow::showSearchRow(bool shown)
{
    // Leaving on an unchanged state keeps the widgets from being detached or added twice.
    if (!shell.searchPane || shown == search.isOpen) {
        return;
    }
    search.isOpen = shown;
    // Each switch builds a new sizer, since the previous one was made for a different set of
    // widgets.
    auto* column = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
    if (shown) {
        for (std::unique_ptr<GuiObject>& widget : search.hidden) {
            // Ownership goes back to the pane; the list is cleared afterwards because only empty
            // pointers are left in it.
            shell.searchPane->add(widget.release());
        }
        search.hidden.clear();
        auto* row = new GuiBoxSizer(GuiBoxSizer::kRow, 0);
        // Only the field has a weight, so it takes what the others leave: in a pane 700 wide, 700
        // - 64 - 70 - 28 = 538.
        row->add(search.label, 0, 0, 0);
        row->add(search.field, 1, 0, 0);
        row->add(search.goButton, 0, 0, 0);
        row->add(search.closeButton, 0, 0, 0);
        column->addSizer(row, 0, GuiBoxSizer::kExpand, 0);
    } else {
        for (GuiObject* widget :
             {static_cast<GuiObject*>(search.label), static_cast<GuiObject*>(search.field),
              static_cast<GuiObject*>(search.goButton), static_cast<GuiObject*>(search.closeButton)}) {
            // The focus moves to the list before the widget leaves, or the root would go on
            // sending keys to a widget outside its tree.
            if (GuiEngine::mainWindow && GuiEngine::mainWindow->root && GuiEngine::mainWindow->root->focus == widget) {
                GuiEngine::mainWindow->root->setFocus(shell.documentList);
            }
            // search.hidden now owns the widget, so the plain pointers in search stay valid.
            // showSearch relies on this when it empties the field after closing the row.
            search.hidden.push_back(shell.searchPane->detachChild(widget));
        }
    }
    column->add(shell.documentList, 1, GuiBoxSizer::kExpand, 0);
    shell.searchPane->setSizer(column);
    requestRedraw();
}

// Places the bars first and gives the splitter the rest. With a menu bar 24 high, a tool bar of 30
// and a status bar of 22, a window 768 high leaves 768 - 54 - 22 = 692.
void MainWindow::layoutPanes()
{
    GuiWindow* root = GuiEngine::mainWindow->root.get();
    const int w = root->width;
    const int h = root->height;
    shell.statusBar->y = h - shell.statusBar->height;
    shell.statusBar->x = 0;
    shell.statusBar->relX = 0;
    shell.statusBar->relY = shell.statusBar->y;
    shell.statusBar->layout();
    const int barHeight = shell.menuBar ? shell.menuBar->height : 0;
    // MoveObjectBy takes a distance, so the current position is subtracted from the target; a bar
    // already in place moves by 0.
    MoveObjectBy(shell.toolBar, -shell.toolBar->x, barHeight - shell.toolBar->y);
    shell.toolBar->setSize(root->renderer(), w, 30);
    const int top = shell.toolBar->y + shell.toolBar->height;
    // Never below 1, even when the bars need more height than the window has.
    const int height = std::max(1, h - top - shell.statusBar->height);
    MoveObjectBy(shell.mainSplitter, -shell.mainSplitter->x, top - shell.mainSplitter->y);
    shell.mainSplitter->setSize(root->renderer(), w, height);
    // The sashes are set after setSize, because their positions are worked out from the same width
    // and height. The constructor's call uses this branch up, so a later resize leaves them alone.
    if (shell.firstLayout) {
        shell.firstLayout = false;
        const FirstSashes sashes = FirstLayoutSashes(w, height);
        shell.mainSplitter->setSashPosition(sashes.navigation);
        shell.documentSplitter->setSashPosition(sashes.preview);
    }
    requestRedraw();
}

// Uses the status bar without a check, unlike statusText, so it must not be called before the
// constructor has made the bar.
void MainWindow::setStatus(const std::string& text)
{
    // The text it shows already leaves the bar as drawn; what else asked for the redraw is drawn.
    if (shell.statusBar->text(0) != text) {
        shell.statusBar->setText(text, 0);
        shell.statusBar->invalidate();
    }
    requestRedraw();
}

std::string MainWindow::statusText() const
{
    return shell.statusBar ? shell.statusBar->text(0) : std::string();
}

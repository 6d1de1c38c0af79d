// Renders one window with every basic widget of the toolkit and writes it to
// screenshots/toolkit-widgets.png in the build folder, so that a person can look at it.
#include "gui/GuiTestFixture.h"

#include "gui/GuiBoxSizer.h"
#include "gui/GuiButton.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"
#include "gui/GuiPanel.h"
#include "gui/GuiScrollBar.h"
#include "gui/GuiSplitterWindow.h"
#include "gui/GuiStatusBar.h"
#include "gui/GuiToolBar.h"

#include <SDL_image.h>
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <functional>

namespace zumbra::test {
namespace {

// Puts the toolkit's widgets into one window, draws it, checks three pixels and saves the picture
// as PNG. The Paint functions draw small icons with cairo, and MakeIcon writes them to files whose
// paths the tool bar receives. Label, CheckBox and Button create widgets at position 0, 0, and the
// box sizers lay them out later. The test creates the window first, since build() fills its root,
// then brings up a tooltip, draws two frames and reads the pixels back before presenting.
const SDL_Color kWindowGrey{200, 200, 200, 255};
const SDL_Color kButtonGrey{192, 192, 192, 255};

// A list of rows with a vertical scroll bar, as the scrollable controls embed one.
class ScrolledRows : public GuiObject
{
public:
    // The parameter rows hides the member of the same name: in the constructor's body, rows would
    // be the string list that has already been moved from.
    ScrolledRows(int x, int y, int w, int h, std::vector<std::string> rows)
        : GuiObject(nullptr, -1, x, y, w, h, SDL_Color{255, 255, 255, 255}), rows(std::move(rows))
    {
        // Keeps the thumb at least 20 pixels long, however many rows there are.
        bar.minThumb = 20;
    }
    // Ignores input, so offset and selected keep their initial values and the picture stays the
    // same from run to run.
    void handleEvent(GuiEvent*) override {}
    // Works from the current position and size on each call, because the sizer changes them after
    // construction. The bar's geometry is therefore updated here too, before it is drawn.
    void draw(SDL_Renderer* renderer) override
    {
        FillRect(renderer, x, y, width, height, colour);
        FrameRect(renderer, x, y, width, height, SDL_Color{120, 120, 120, 255});
        int rowHeight = 22;
        int total = int(rows.size()) * rowHeight;
        // The bar is 14 pixels wide and starts 15 from the right edge, which leaves the one-pixel
        // frame free. The -1 lets the bar take total minus visible height as the largest offset.
        bar.update(x + width - 15, y + 1, 14, height - 2, total, height - 2, offset, -1);
        {
            // The clip ends exactly where the bar begins: it starts at x + 1 and is width - 16
            // wide. The inner block ends it before bar.draw, which would otherwise be cut away
            // entirely.
            ClipGuard clip(renderer, SDL_Rect{x + 1, y + 1, width - 16, height - 2});
            for (size_t i = 0; i < rows.size(); ++i) {
                // With offset 44, row 0 starts at y - 43 and is clipped away, row 2 is the first
                // visible one at y + 1, and the selected row 3 starts at y + 23.
                int top = y + 1 + int(i) * rowHeight - offset;
                if (int(i) == selected) {
                    FillRect(renderer, x + 1, top, width - 16, rowHeight, SDL_Color{0, 0, 150, 255});
                }
                SDL_Color text = int(i) == selected ? kWhite : kBlack;
                DrawTextCentredY(renderer, GuiEngine::uiFont, rows[i], text, x + 8, top, rowHeight);
            }
        }
        bar.draw(renderer, 0xffe6e6e6, 0xffa0a0a0);
    }

    std::vector<std::string> rows;
    GuiScrollBar bar;
    // Exactly two rows of 22 pixels, so the list starts with a whole row; change it together with
    // rowHeight in draw().
    int offset = 44;
    int selected = 3;
};

// Draws a 24-pixel icon with cairo and saves it as PNG for the tool bar.
std::string MakeIcon(const std::filesystem::path& folder, const std::string& name,
                     const std::function<void(cairo_t*)>& paint)
{
    // Creates missing parent folders too and accepts a folder that already exists, so each icon
    // can call it.
    std::filesystem::create_directories(folder);
    // A new cairo image surface is fully transparent, so whatever the painter leaves out lets the
    // tool bar show through.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 24);
    cairo_t* cairo = cairo_create(surface);
    // Only a default: a painter that needs a thicker line sets its own width afterwards.
    cairo_set_line_width(cairo, 1.5);
    paint(cairo);
    std::string path = (folder / (name + ".png")).string();
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return path;
}

void PaintPage(cairo_t* cairo)
{
    // The edge from 14, 2 to 19, 7 cuts off the top right corner, like a folded page.
    cairo_move_to(cairo, 5, 2);
    cairo_line_to(cairo, 14, 2);
    cairo_line_to(cairo, 19, 7);
    cairo_line_to(cairo, 19, 22);
    cairo_line_to(cairo, 5, 22);
    cairo_close_path(cairo);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    // Keeps the path so that the stroke below can outline the same shape; a plain cairo_fill would
    // clear it and leave nothing to stroke.
    cairo_fill_preserve(cairo);
    cairo_set_source_rgb(cairo, 0.2, 0.25, 0.35);
    cairo_stroke(cairo);
    // Collects four separate lines at y 10, 13, 16 and 19 in one path, which is stroked once after
    // the loop.
    for (int line = 0; line < 4; ++line) {
        cairo_move_to(cairo, 8, 10 + 3 * line);
        cairo_line_to(cairo, 16, 10 + 3 * line);
    }
    cairo_set_source_rgb(cairo, 0.45, 0.55, 0.75);
    cairo_stroke(cairo);
}

void PaintFolder(cairo_t* cairo)
{
    // The step from 9, 6 down to 11, 8 forms the folder's tab.
    cairo_move_to(cairo, 2, 6);
    cairo_line_to(cairo, 9, 6);
    cairo_line_to(cairo, 11, 8);
    cairo_line_to(cairo, 22, 8);
    cairo_line_to(cairo, 22, 20);
    cairo_line_to(cairo, 2, 20);
    cairo_close_path(cairo);
    cairo_set_source_rgb(cairo, 0.96, 0.78, 0.3);
    cairo_fill_preserve(cairo);
    cairo_set_source_rgb(cairo, 0.6, 0.42, 0.05);
    cairo_stroke(cairo);
}

void PaintDisk(cairo_t* cairo)
{
    // The body comes first because the two lighter rectangles are painted over it. Each fill
    // clears the path, so a colour applies only to its own rectangle.
    cairo_rectangle(cairo, 3, 3, 18, 18);
    cairo_set_source_rgb(cairo, 0.25, 0.4, 0.7);
    cairo_fill(cairo);
    cairo_rectangle(cairo, 7, 3, 10, 6);
    cairo_set_source_rgb(cairo, 0.9, 0.9, 0.95);
    cairo_fill(cairo);
    cairo_rectangle(cairo, 6, 13, 12, 8);
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_fill(cairo);
}

void PaintSearch(cairo_t* cairo)
{
    cairo_set_line_width(cairo, 2.5);
    cairo_arc(cairo, 10, 10, 6, 0, 2 * M_PI);
    cairo_set_source_rgb(cairo, 0.2, 0.25, 0.35);
    cairo_stroke(cairo);
    cairo_set_line_width(cairo, 3.5);
    // The handle starts 4.5 pixels right of and below the centre, about 6.4 away from it, and so
    // touches the ring of radius 6.
    cairo_move_to(cairo, 14.5, 14.5);
    cairo_line_to(cairo, 21, 21);
    cairo_stroke(cairo);
}

void PaintSync(cairo_t* cairo)
{
    cairo_set_line_width(cairo, 2.5);
    cairo_set_source_rgb(cairo, 0.1, 0.55, 0.3);
    // Each arc spans 1.2 pi, or 216 degrees, and they start half a turn apart, so their ends
    // overlap and the ring closes. Stroking between them drops the current point; otherwise cairo
    // would join the two arcs with a straight line.
    cairo_arc(cairo, 12, 12, 8, M_PI * 1.1, M_PI * 2.3);
    cairo_stroke(cairo);
    cairo_arc(cairo, 12, 12, 8, M_PI * 0.1, M_PI * 1.3);
    cairo_stroke(cairo);
}

void PaintTrash(cairo_t* cairo)
{
    cairo_rectangle(cairo, 6, 7, 12, 15);
    cairo_set_source_rgb(cairo, 0.55, 0.55, 0.58);
    cairo_fill(cairo);
    // Fill clears the path but not the source colour, so the lid gets the same grey as the bin.
    cairo_rectangle(cairo, 4, 4, 16, 3);
    cairo_fill(cairo);
}

// The background has alpha 0, so that the label takes on the colour of whatever it lies on. The
// height is fixed at 22; only the width varies.
GuiLabel* Label(const std::string& text, int w, int flags = GuiLabel::kLeftAligned)
{
    return new GuiLabel(nullptr, -1, 0, 0, w, 22, SDL_Color{0, 0, 0, 0}, text, GuiEngine::uiFont, flags);
}

GuiCheckBox* CheckBox(const std::string& text, bool checked)
{
    auto* box = new GuiCheckBox(nullptr, -1, 0, 0, 260, 18, kWindowGrey, text, GuiEngine::uiFont, 0);
    // Sets the state field directly, as the constructor call has no argument for it.
    box->state = checked;
    return box;
}

GuiButton* Button(int id, const std::string& text, int w = 100, int flags = 0)
{
    return new GuiButton(nullptr, id, 0, 0, w, 26, kButtonGrey, text, GuiEngine::uiFont, flags);
}

// Holds what build() and the test body share. shotWindow must be set before build() runs, and
// toolbar is null until build() has set it.
class ScreenshotTest : public GuiTest
{
protected:
    // Builds the window: tool bar, splitter with a list and two group boxes, status bar.
    void build()
    {
        // A subfolder of the one that receives the finished picture, inside the build folder and
        // not the source tree.
        std::filesystem::path icons = std::filesystem::path(TOVIX_BUILD_DIR) / "screenshots" / "icons";
        GuiWindow* window = root(shotWindow);
        auto* toolbar = new GuiToolBar(nullptr, 1, 0, 0, width, 34, SDL_Color{236, 236, 236, 255}, GuiEngine::uiFont);
        window->add(toolbar);
        toolbar->setShowText(true);
        // The order of the addTool and addSeparator calls matters: the test later finds the
        // preview tool by its index in tools.
        toolbar->addTool(0x101, "Neu", MakeIcon(icons, "neu", PaintPage), "Neues Dokument (Strg+N)", "new");
        toolbar->addTool(0x102, "Öffnen", MakeIcon(icons, "oeffnen", PaintFolder), "Datenbank öffnen", "open");
        toolbar->addTool(0x103, "Speichern", MakeIcon(icons, "speichern", PaintDisk), "Speichern (Strg+S)", "save");
        toolbar->addSeparator();
        toolbar->addTool(0x104, "Suchen", MakeIcon(icons, "suchen", PaintSearch), "Volltextsuche", "search");
        toolbar->addTool(0x105, "Replizieren", MakeIcon(icons, "sync", PaintSync), "Jetzt replizieren", "sync");
        toolbar->addSeparator();
        // Has no icon path, so this tool shows its text alone. It is made a toggle first and then
        // checked, to get the pressed look into the picture.
        toolbar->addTool(0x106, "Vorschau", "", "Vorschau ein/aus", "preview");
        toolbar->setToggle(0x106, true);
        toolbar->setChecked(0x106, true);
        toolbar->addTool(0x107, "Löschen", MakeIcon(icons, "papierkorb", PaintTrash), "In den Papierkorb", "trash");
        // Puts the disabled look into the picture as well.
        toolbar->setEnabled(0x107, false);
        this->toolbar = toolbar;

        auto* status = new GuiStatusBar(nullptr, 2, SDL_Color{192, 192, 192, 255}, GuiEngine::uiFont);
        window->add(status);
        status->setFieldWidths({-1, 170, 130});
        status->setText("Datenbank geöffnet: Projekte.kb", 0);
        status->setText("ID: Anna Berger", 1);
        status->setText("128 Dokumente", 2);

        // Fills the space between the 34-pixel tool bar and the bottom 22 pixels kept for the
        // status bar: 600 - 34 - 22 gives 544.
        auto* splitter = new GuiSplitterWindow(nullptr, 3, 0, 34, width, height - 34 - 22, kWindowGrey,
                                               GuiSplitterWindow::kSideBySide);
        window->add(splitter);
        splitter->setSashPosition(230);
        // The splitter owns its two panes; the build functions only borrow them to add contents.
        buildNavigation(splitter->first.get());
        buildDocument(splitter->second.get());
        // Comes last, when the whole tree of widgets and sizers is in place to be laid out.
        window->setSize(shotWindow->renderer.get(), width, height);
    }

    void buildNavigation(GuiPanel* pane)
    {
        auto* caption = Label("Ansichten", 200);
        pane->add(caption);
        // 26 rows of 22 pixels make 572, more than the 544 of the whole pane, so the list has
        // something to scroll. Leading spaces in the text are what indents the subfolders.
        auto* rows = new ScrolledRows(0, 0, 200, 300,
                                      {"Alle Dokumente",
                                       "Ungelesen",
                                       "Zuletzt geändert",
                                       "Nach Schlagwort",
                                       "Konflikte",
                                       "Papierkorb",
                                       "Ordner",
                                       "  Berichte",
                                       "  Protokolle",
                                       "  Verträge",
                                       "  Rechnungen 2024",
                                       "  Rechnungen 2025",
                                       "  Angebote",
                                       "  Personal",
                                       "  Reisekosten",
                                       "  Schulungen",
                                       "  Marketing",
                                       "  Einkauf",
                                       "Entwürfe",
                                       "Vorlagen",
                                       "Archiv",
                                       "  2023",
                                       "  2024",
                                       "Freigaben",
                                       "Partner",
                                       "Replikationsprotokoll"});
        // Widgets are registered twice: with the pane as its children and with the sizer for their
        // place. One without the other leaves a widget undrawn or not laid out.
        pane->add(rows);
        auto* sizer = new GuiBoxSizer(GuiBoxSizer::kColumn, 4);
        sizer->add(caption, 0, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderLeft | GuiBoxSizer::kBorderTop, 10);
        // The caption has share 0 and keeps its height, while the list has share 1 and takes what
        // is left.
        sizer->add(rows, 1, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderAll, 10);
        pane->setSizer(sizer);
    }

    void buildDocument(GuiPanel* pane)
    {
        auto* document = new GuiPanel(nullptr, 10, 0, 0, 520, 250, kWindowGrey, "Dokument", GuiEngine::uiFont);
        pane->add(document);
        auto* form = new GuiBoxSizer(GuiBoxSizer::kColumn, 6);
        // Builds one line of the form: a caption of fixed width and a value that takes the
        // remaining width. Both labels become children of the document panel, while the row only
        // arranges them.
        auto addRow = [&](const std::string& caption, GuiLabel* value) {
            auto* row = new GuiBoxSizer(GuiBoxSizer::kRow, 8);
            GuiLabel* name = Label(caption, 90);
            document->add(name);
            document->add(value);
            row->add(name, 0, 0, 0);
            row->add(value, 1, 0, 0);
            form->addSizer(row, 0, GuiBoxSizer::kExpand, 0);
        };
        addRow("Titel:", Label("Quartalsbericht Vertrieb", 200));
        addRow("Form:", Label("Bericht", 200));
        // Long on purpose, to show a text shortened at the front, where the end with the file name
        // stays readable.
        addRow("Datei:", Label("/home/anna/Dokumente/Datenbanken/Abteilungen/Vertrieb/Projekte.kb", 200,
                               GuiLabel::kLeftAligned | GuiLabel::kElideFront));
        addRow("Geändert:", Label("2025-03-14 09:42 von Anna Berger", 200));
        GuiCheckBox* unread = CheckBox("Ungelesene Dokumente fett anzeigen", true);
        GuiCheckBox* fit = CheckBox("Bilder in der Vorschau einpassen", false);
        document->add(unread);
        document->add(fit);
        form->add(unread, 0, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderTop, 6);
        form->add(fit, 0, GuiBoxSizer::kExpand, 0);
        auto* view = new GuiBoxSizer(GuiBoxSizer::kRow, 0);
        // 98 is the 90 of the other captions plus their 8-pixel gap. This row has no gap of its
        // own, so the first button lines up with the values above.
        GuiLabel* viewCaption = Label("Ansicht:", 98);
        document->add(viewCaption);
        view->add(viewCaption, 0, 0, 0);
        for (const char* text : {"Liste", "Baum", "Kacheln"}) {
            GuiButton* toggle = Button(-1, text, 80, GuiButton::kToggle);
            document->add(toggle);
            // The group is a member of the fixture, so it is still there when the test draws the
            // buttons after build() has returned.
            group.add(toggle);
            view->add(toggle, 0, 0, 0);
        }
        // Index 0 is "Liste", the first button added in the loop.
        group.buttons[0]->state = true;
        form->addSizer(view, 0, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderTop, 6);
        // A margin is given when something is added to a sizer, not to setSizer, so the form is
        // wrapped in an outer sizer just to get its 12 pixels all round.
        auto* outer = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
        outer->addSizer(form, 1, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderAll, 12);
        document->setSizer(outer);

        auto* replication = new GuiPanel(nullptr, 11, 0, 0, 520, 150, kWindowGrey, "Replikation", GuiEngine::uiFont);
        pane->add(replication);
        auto* options = new GuiBoxSizer(GuiBoxSizer::kColumn, 6);
        GuiCheckBox* automatic = CheckBox("Automatisch alle 10 Minuten", true);
        GuiCheckBox* afterSave = CheckBox("Nach dem Speichern (30 Sekunden)", true);
        GuiCheckBox* lan = CheckBox("Im lokalen Netz gefunden werden", false);
        for (GuiCheckBox* box : {automatic, afterSave, lan}) {
            replication->add(box);
            options->add(box, 0, GuiBoxSizer::kExpand, 0);
        }
        auto* line = Label("Letzte Replikation: heute 09:40, 3 Partner, keine Konflikte", 400);
        replication->add(line);
        options->add(line, 0, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderTop, 4);
        auto* box = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
        box->addSizer(options, 1, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderAll, 12);
        replication->setSizer(box);

        auto* buttons = new GuiBoxSizer(GuiBoxSizer::kRow, 10);
        GuiButton* replicate = Button(20, "Jetzt replizieren", 140);
        replicate->setColour(SDL_Color{176, 200, 236, 255});
        GuiButton* ok = Button(1, "OK");
        GuiButton* cancel = Button(0, "Abbrechen");
        // An invisible panel without width of its own. Added below with share 1, it takes the
        // spare width and pushes OK and Abbrechen to the right, while the replicate button stays
        // on the left.
        auto* spacer = new GuiPanel(nullptr, -1, 0, 0, 0, 26, SDL_Color{0, 0, 0, 0}, "", nullptr);
        // The list type is spelled out because the pointers have different types, from which a
        // plain braced list can't deduce one. The order here is that of the children; the order on
        // screen comes from the sizer.
        for (GuiObject* object : std::initializer_list<GuiObject*>{replicate, spacer, ok, cancel}) {
            pane->add(object);
        }
        buttons->add(replicate, 0, 0, 0);
        buttons->add(spacer, 1, 0, 0);
        buttons->add(ok, 0, 0, 0);
        buttons->add(cancel, 0, 0, 0);

        auto* column = new GuiBoxSizer(GuiBoxSizer::kColumn, 12);
        // Share 0 for all three entries: they are stretched in width by kExpand but keep their
        // heights.
        column->add(document, 0, GuiBoxSizer::kExpand, 0);
        column->add(replication, 0, GuiBoxSizer::kExpand, 0);
        column->addSizer(buttons, 0, GuiBoxSizer::kExpand, 0);
        auto* margin = new GuiBoxSizer(GuiBoxSizer::kColumn, 0);
        margin->addSizer(column, 1, GuiBoxSizer::kExpand | GuiBoxSizer::kBorderAll, 12);
        pane->setSizer(margin);
    }

    // Also used by the pixel checks, which count from the right and bottom edges, so those follow
    // a changed size.
    const int width = 820;
    const int height = 600;
    GuiButtonGroup group;
    GuiToolBar* toolbar = nullptr;
    AppWindow* shotWindow = nullptr;
};

TEST_F(ScreenshotTest, EveryWidgetInOneWindow)
{
    shotWindow = engine->createWindow("Tovix", 0, 0, width, height, SDL_WINDOW_SHOWN, kWindowGrey);
    // build() uses the window at once, so the test must stop here if there is none.
    ASSERT_NE(shotWindow, nullptr);
    build();
    // Hover over a tool until its tooltip shows.
    const GuiToolBar::Tool& preview = toolbar->tools[7];
    // 17 is half the tool bar's height of 34.
    move(preview.x + 10, 17, shotWindow);
    Uint32 now = SDL_GetTicks();
    // Moves the start of the hover 600 ms into the past instead of sleeping. The tick gets the
    // same now, so the waiting time it sees is exact.
    root(shotWindow)->tooltipSince = now - 600;
    root(shotWindow)->tick(now);
    ASSERT_TRUE(root(shotWindow)->tooltipShown);

    SDL_Renderer* renderer = shotWindow->renderer.get();
    // Twice: the second frame comes from the widgets' cached textures where the renderer keeps them.
    for (int frame = 0; frame < 2; ++frame) {
        // Black appears nowhere among the window's backgrounds, so an area no widget paints stands
        // out in the picture.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        root(shotWindow)->draw(renderer);
    }
    // The same pixel format as in the read below, which the shifts in pixel() rely on.
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels, shot->pitch), 0)
        << SDL_GetError();
    // Only after reading: once a frame is presented, the back buffer's contents are no longer
    // defined.
    SDL_RenderPresent(renderer);
    auto pixel = [shot](int x, int y) {
        // The pitch is in bytes and may include padding, so the row step is pitch / 4 and not
        // width. In ARGB8888 a value of 0xffc8c8c8 gives 200 for red, green and blue.
        Uint32 value = static_cast<Uint32*>(shot->pixels)[y * (shot->pitch / 4) + x];
        return SDL_Color{Uint8(value >> 16), Uint8(value >> 8), Uint8(value), 255};
    };
    // Status bar background, tool bar background and the sash.
    EXPECT_EQ(pixel(width - 20, height - 4).r, 192);
    EXPECT_EQ(pixel(width - 5, 2).r, 236);
    // The sash was set to 230, so x 232 lies on it. Red alone is compared, since these greys have
    // three equal channels.
    EXPECT_EQ(pixel(232, 300).r, 200);

    std::filesystem::path folder = std::filesystem::path(TOVIX_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    std::filesystem::path file = folder / "toolkit-widgets.png";
    ASSERT_EQ(IMG_SavePNG(shot, file.string().c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(shot);
    // A picture of one colour in this size would compress to far less, so the limit catches an
    // empty window.
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

} // namespace
} // namespace zumbra::test

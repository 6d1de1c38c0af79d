// The toolkit's single-column list: text rows with integer ids, at most one selected row, scroll bars
// that appear only when the rows do not fit, mouse selection, scroll-bar dragging and paging, the
// wheel, and the keyboard (arrows, Home, End, pages, a letter for the next row beginning with it). It
// posts no command: its owner reads the selection or asks rowAt where the mouse hit.
#pragma once

#include "gui/GuiObject.h"
#include "gui/GuiScrollBar.h"
#include "gui/WidestWidth.h"

#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

// Draws the shown bars of a scrollable control in the toolkit's colours and fills the corner square
// where both meet.
void DrawScrollBars(SDL_Renderer* renderer, const GuiScrollBar& vertical, const GuiScrollBar& horizontal,
                    int thickness);

class GuiListCtrl : public GuiObject
{
public:
    struct Item
    {
        int id = 0;
        std::string text;
    };

    static constexpr int kBarThickness = 14;

    // The font is borrowed and never closed; without one the rows are 20 pixels high and show no text.
    GuiListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color background, TTF_Font* font);

    // Appends a row and returns its index; the selection and the offsets stay.
    int addItem(int itemId, const std::string& text);
    // Replaces a row's text; false for an index outside the rows.
    bool setItemText(int index, const std::string& text);
    // Removes a row; the selection stays on its row (none when that row goes). False for an index
    // outside the rows.
    bool removeItem(int index);
    // Removes every row, the selection and both offsets.
    void clear();
    // An index outside the rows clears the selection; otherwise the row is selected and scrolled into
    // view. Posts nothing.
    void select(int index);
    const Item* item(int index) const;
    // The rows in display order. They change only through the operations above, which keep the
    // widest text's width that the horizontal bar needs.
    const std::vector<Item>& items() const { return rows; }
    const Item* selectedItem() const;
    int selectedId() const;
    // The row under a window point, -1 outside the rows (the scroll bars and their corner included).
    int rowAt(int px, int py) const;
    void updateRowHeight();
    // Shows or hides the bars for the current rows and size and clamps both offsets.
    void updateScrollBars();
    void ensureSelectionVisible();
    void scrollToTop();

    // The selected row's text (empty for none); always true.
    bool getValueText(std::string& out) const override;
    // Empty text clears the selection; otherwise the first row with exactly that text is selected.
    // False, with nothing changed, when no row has it.
    bool setValueText(const std::string& text) override;
    bool acceptsWheel() const override;
    bool isTabStop() const override { return true; }
    bool usesRenderCache() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void layout() override;

    bool layoutPending = true;
    SDL_Color background{255, 255, 255, 255};
    SDL_Color textColour{0, 0, 0, 255};
    SDL_Color selectionBackground{0, 120, 215, 255};
    SDL_Color selectionTextColour{255, 255, 255, 255};
    TTF_Font* font = nullptr;
    int rowHeight = 20;
    int scrollX = 0;
    int scrollY = 0;
    GuiScrollBar vScroll{false, GuiScrollBar::kVertical, 16};
    GuiScrollBar hScroll{false, GuiScrollBar::kHorizontal, 16};
    int selected = -1;

private:
    // The widest row text in the list's font, measured once per row rather than on every layout.
    int contentWidth();
    int measure(const std::string& text) const;
    int contentHeight() const { return int(rows.size()) * rowHeight; }
    int viewWidth() const { return vScroll.visible ? width - kBarThickness : width; }
    int viewHeight() const { return hScroll.visible ? height - kBarThickness : height; }
    void pressScrollBars(int px, int py, bool& handled);
    // True when the key moved the selection.
    bool keyPressed(const SDL_Keysym& key);

    std::vector<Item> rows;
    WidestWidth textWidths;
    // The font textWidths was measured with; another font (or none) measures every row again.
    TTF_Font* measuredFont = nullptr;
};

} // namespace zumbra

// The toolkit's list with columns and a tree: a header of resizable, optionally sortable columns over
// rows of items, each of which may hold child items shown indented below it while it is expanded.
// Items keep their insertion index as identity until clear(); every child list is ordered by the sort
// column (ties by insertion index), so sorting is a strict total order and insertion order is
// column -1. Selection, expansion, sorting and column resizing report as commands 1016-1020.
#pragma once

#include "gui/GuiObject.h"
#include "gui/GuiScrollBar.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zumbra {

class GuiTreeListCtrl : public GuiObject
{
public:
    struct Column
    {
        std::string title;
        int width = 0;
    };

    // One styled run of a cell's text; an alpha of 0 stands for the row's text colour.
    struct Piece
    {
        std::string text;
        SDL_Color colour{0, 0, 0, 0};
        bool bold = false;
    };

    struct Item
    {
        int id = 0;
        // For an item added with later texts, those it was added with until the list makes the rest.
        mutable std::vector<std::string> texts;
        // The texts it was added without are still to be made by the list's LaterTexts.
        mutable bool textsLater = false;
        // Per column the pieces of that cell; an empty list shows the plain text. Filled on first need
        // for the cells setBoldCells left pending.
        mutable std::vector<std::vector<Piece>> pieces;
        // The first this many cells show their text in bold, their pieces not yet made: an unread row
        // of a long list costs no pieces until it is drawn or asked for.
        mutable int pendingBoldCells = 0;
        int parent = -1;
        std::vector<int> children;
        bool expanded = true;
        int depth = 0;
    };

    using SortFunction = std::function<int(const Item&, const Item&, int column)>;
    // Appends to `key` the item's sort key in the column, for a list with a comparator: bytes whose
    // plain (unsigned) order, then the order of `tie`, is exactly the comparator's ascending order of
    // the items. The item's later texts may still be pending. False when the column has no such keys:
    // the comparator then sorts it.
    using SortKeyFunction = std::function<bool(const Item& item, int column, std::string& key, std::int64_t& tie)>;
    // Appends to `texts`, which hold those the item with this id was added with, the texts it was added
    // without; a list of 100,000 rows shows a few dozen of them, so it makes the rest when a row is first
    // drawn, measured, sorted or asked for.
    using LaterTexts = std::function<void(int itemId, std::vector<std::string>& texts)>;

    static constexpr int kScrollBarSize = 14;
    static constexpr int kIndent = 16;
    static constexpr int kMinColumnWidth = 24;
    static constexpr int kMaxColumnWidth = 2000;

    GuiTreeListCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, TTF_Font* font);
    ~GuiTreeListCtrl() override;

    // Set-up.
    int addColumn(const std::string& title, int width);
    // The width a column after the first needs to show each text whole in the list's font, with the
    // cell's margins; for columns whose texts have a known widest form, such as time stamps.
    int fittingColumnWidth(const std::vector<std::string>& texts) const;
    // Replaces the columns; a sort column that no longer exists falls back to insertion order.
    void setColumns(const std::vector<Column>& newColumns);
    void setMultiSelect(bool enabled);
    // The comparator for the sort column (reversed for a descending sort); empty = CompareNatural.
    void setSortFunction(SortFunction&& function);
    // Keys that stand for the comparator when a whole list is sorted: a sort of 100,000 rows then
    // compares bytes instead of calling the comparator some two million times.
    void setSortKeyFunction(SortKeyFunction&& function);

    // Content.
    void clear();
    // A parent index that is not an item puts the new item at the top level. Returns its index.
    int addItem(int parentIndex, int itemId, const std::vector<std::string>& texts);
    // The same for texts the caller gives up: a list of 100,000 rows copies none of them.
    int addItem(int parentIndex, int itemId, std::vector<std::string>&& texts);
    // An item whose texts after the first come from the LaterTexts when first needed.
    int addItemWithLaterTexts(int parentIndex, int itemId, std::string&& firstText);
    // An item whose texts all come from the LaterTexts when first needed.
    int addItemWithLaterTexts(int parentIndex, int itemId);
    // Whether the item's later texts are still to be made.
    bool textsPending(int index) const;
    void setLaterTexts(LaterTexts&& maker);
    // Room for this many items in all, so that adding a long list moves none of the rows added before.
    void reserveItems(std::size_t count);
    void setCellPieces(int index, int column, std::vector<Piece>&& cellPieces);
    // Gives an item new texts, without pieces or bold cells, and in a sorted list its place among its
    // siblings by them; its index, selection and the scroll position stay.
    void setItemTexts(int index, std::vector<std::string>&& texts);
    // Each of the first `cells` cells gets one bold piece of its text (its pieces joined, if it has
    // some), made when the pieces are first needed, from the cell as it is then.
    void setBoldCells(int index, int cells);
    // The item with its texts made.
    Item* item(int index);
    const Item* item(int index) const;
    // The item's id and its parent's index, -1 for none, without making its later texts: for the
    // walks over every row of a long list.
    int itemId(int index) const;
    int itemParent(int index) const;
    Column* column(int index);
    const std::vector<Piece>& cellPieces(int index, int column) const;
    // The piece texts joined when the cell has pieces, else its plain text.
    std::string cellText(int index, int column) const;
    // The cell's text as its column shows it: a text too wide for the column ends in "…".
    std::string shownCellText(int index, int column) const;
    int itemCount() const { return int(items.size()); }
    int columnCount() const { return int(columns.size()); }
    int visibleRowCount() const { return int(rows().size()); }
    // The items that have children, in no particular order: only they can be collapsed.
    const std::vector<int>& itemsWithChildren() const { return parents; }

    // Selection and tree state. Only a notifying change posts command 1016 (1017 for expansion).
    void select(int index, bool notify);
    void selectIndices(const std::vector<int>& indices, bool notify);
    void selectAll(bool notify);
    int selectedId() const;
    Item* currentItem();
    int currentIndex() const { return current; }
    // Selected items in tree pre-order over all items, collapsed subtrees included.
    std::vector<int> selectedIndices() const;
    std::vector<int> selectedIds() const;
    bool isSelected(int index) const;
    int selectedCount() const;
    // Whether any row is selected, without counting them all.
    bool hasSelection() const;
    void setExpanded(int index, bool expanded, bool notify);
    bool isExpanded(int index) const;
    void setDropRow(int index);
    int dropRow() const { return dropItem; }

    // Sorts every child list; a column not below the column count changes nothing and gives that
    // count. Negative columns mean insertion order. Posts nothing.
    int sortBy(int column, bool ascending);
    int sortedColumn() const { return sortColumn; }
    bool isSortedAscending() const { return sortAscending; }

    // Geometry (window coordinates).
    int itemAt(int px, int py);
    int itemAtRow(int row) const;
    int rowOfItem(int index) const;
    void setColumnWidth(int column, int newWidth);
    int totalColumnWidth() const;
    // The left edge of column `count` on screen.
    int columnX(int count) const;
    void scrollToTop();
    // Scrolls so that the rows start `offset` pixels above the view, as far as the rows reach.
    void scrollToOffsetY(int offset);
    void updateRowHeight();
    int rowHeightPixels() const { return rowHeight; }
    int scrollOffsetX();
    int scrollOffsetY();
    int headerHeight() const;
    // The width a double click on the column's edge gives it.
    int optimalColumnWidth(int column) const;

    // "header.N" is column N's title cell, "header.N.edge" its resize edge.
    bool findDemoItem(const std::string& itemName, SDL_Rect* rect) override;
    // The current item's path: first-column texts from the top down, joined by "/", with "/" and "\"
    // inside a text escaped by a backslash.
    bool getValueText(std::string& out) const override;
    // "" clears the selection silently; a path expands its ancestors and selects the item.
    bool setValueText(const std::string& value) override;
    bool acceptsWheel() const override;
    bool isTabStop() const override { return true; }
    bool usesRenderCache() const override;
    // The mouse changes the list alone (its selection, scrolling, columns, the cursor over its header).
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void mouseLeft() override;
    void layout() override;

    // A click on a column title sorts by that column (and posts 1019).
    bool sortOnHeaderClick = false;
    // A left press dragged more than 5 pixels starts an internal drag of the window.
    bool dragEnabled = false;

    SDL_Color background{255, 255, 255, 255};
    SDL_Color textColour{0, 0, 0, 255};
    SDL_Color selectionColour{0, 120, 215, 255};
    SDL_Color selectedTextColour{255, 255, 255, 255};
    SDL_Color dropRowColour{204, 228, 255, 255};
    SDL_Color dropFrameColour{0, 120, 215, 255};
    SDL_Color headerColour{225, 225, 225, 255};
    SDL_Color headerTextColour{0, 0, 0, 255};
    SDL_Color gridColour{210, 210, 210, 255};
    SDL_Color markColour{112, 112, 112, 255};

private:
    struct ViewSize
    {
        int width = 0;
        int height = 0;
    };

    // The visible rows, rebuilt first when the tree changed since the last call.
    const std::vector<int>& rows() const;
    void rebuildVisibleRows();
    // Brings the scroll bars up to date when content or geometry changed since the last update.
    void syncScrollBars();
    int compare(int a, int b) const;
    void insertSorted(std::vector<int>& list, int index);
    void updateScrollBars();
    ViewSize viewSize() const;
    void ensureCurrentVisible();
    void selectionChanged(bool notify);
    void selectRange(int from, int to, bool add);
    // Posts to the application with the list's ordinary repaints: what it changes in answer may show
    // anywhere.
    void post(int command, int64_t value);
    // Draws the list again: only its own rectangle while it handles the mouse, where nothing it does
    // shows outside it, else the whole window, on which callers that change more than the list rely.
    void repaint();
    // Draws the item's row alone while the engine redraws in place and no row has moved; else as repaint.
    void repaintItem(int index);
    std::string itemPath(int index) const;

    int headerColumnAt(int px, int py) const;
    int headerEdgeAt(int px, int py) const;
    int rowAt(int px, int py) const;
    const std::string& textOf(int index, int column) const;
    int addItem(int parentIndex, int itemId, std::vector<std::string>&& texts, bool textsLater);
    // Makes the texts an item was added without.
    void makeLaterTexts(const Item& entry) const;
    // Makes the pieces setBoldCells left pending.
    void makePendingPieces(const Item& entry) const;
    bool onExpander(int index, int px) const;

    void mousePressed(const SDL_MouseButtonEvent& button);
    // False when the press has been fully handled (modifier clicks), so no drag may start.
    bool pressOnRow(int index, const SDL_MouseButtonEvent& button);
    void mouseMoved(const SDL_MouseMotionEvent& motion);
    void mouseReleased(const SDL_MouseButtonEvent& button);
    void wheelTurned(const SDL_MouseWheelEvent& wheel);
    void keyPressed(const SDL_Keysym& key);
    // Left folds the current row or steps to its parent, Right unfolds it or steps into its first child.
    void foldKey(bool right);
    // Type-ahead: selects the next visible row whose first cell begins with the letters typed so far.
    void textTyped(const char* text);
    // Sets the resize or arrow cursor when the wanted one differs from the shown one.
    void showResizeCursor(bool shown);
    void applyCursor(bool resize);

    void drawHeader(SDL_Renderer* renderer, const ViewSize& view);
    void drawRows(SDL_Renderer* renderer, const ViewSize& view);
    void drawRow(SDL_Renderer* renderer, const ViewSize& view, int row, int top);
    void drawCell(SDL_Renderer* renderer, int index, int column, const SDL_Rect& cell, SDL_Color colour, bool selected);
    void drawExpander(SDL_Renderer* renderer, int left, int middle, bool expanded, SDL_Color colour);
    int cellWidth(int index, int column) const;
    // Pixels from the cell's left edge to its text: the expander's room and the indent in column 0.
    int cellTextLead(int index, int column) const;
    // The cell's pieces (its plain text as one piece) that fit `room` pixels, the last one cut to end in "…".
    std::vector<Piece> fittedPieces(int index, int column, int room) const;

    bool handlingMouse = false;
    std::vector<Column> columns;
    std::vector<Item> items;
    std::vector<int> roots;
    // Items with children, so that sorting visits only the lists that can need it.
    std::vector<int> parents;
    // Rebuilt on demand, so filling a list of many rows stays linear.
    mutable std::vector<int> visibleRows;
    mutable bool rowsDirty = false;
    bool scrollBarsDirty = false;
    SDL_Rect scrollBarsGeometry{0, 0, 0, 0};
    TTF_Font* font = nullptr;
    int rowHeight = 20;
    int scrollX = 0;
    int scrollY = 0;
    GuiScrollBar vScroll;
    GuiScrollBar hScroll;
    int current = -1;
    bool multiSelect = false;
    std::vector<char> selected;
    int anchor = -1;
    int sortColumn = -1;
    bool sortAscending = true;
    SortFunction sortFunction;
    SortKeyFunction sortKeyFunction;
    LaterTexts laterTexts;
    class SortKeys;
    std::unique_ptr<SortKeys> sortKeys;
    int dropItem = -1;
    int resizeColumn = -1;
    int resizeStartX = 0;
    int resizeStartWidth = 0;
    bool resizeCursorShown = false;
    static constexpr Uint32 kTypeAheadPause = 1000;
    std::string typedPrefix;
    Uint32 lastTypedAt = 0;
    // Made on first need and freed with the list, before SDL shuts down.
    SDL_Cursor* resizeCursor = nullptr;
    SDL_Cursor* arrowCursor = nullptr;
    int dragItem = -1;
    int pendingClick = -1;
    int dragStartX = 0;
    int dragStartY = 0;
};

} // namespace zumbra

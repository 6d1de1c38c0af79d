// Drawing the tree list: header with sort arrow, the visible rows with expander marks, styled cell
// pieces, selection and drop-target marks, grid lines and scroll bars; and the widths that text needs.
#include "gui/GuiTreeListCtrl.h"

#include "gui/FontFallback.h"
#include "gui/GuiDraw.h"
#include "gui/GuiLabel.h"

#include <algorithm>

namespace zumbra {

namespace {

constexpr Uint32 kTrackColour = 0xffe6e6e6;
constexpr Uint32 kThumbColour = 0xffa0a0a0;
constexpr SDL_Color kCornerColour{230, 230, 230, 255};

// The font of one piece's measurement or rendering: for a bold piece the font's bold twin, or, for a
// font without one, the font itself with its bold style set and restored afterwards.
class PieceFont
{
public:
    PieceFont(TTF_Font* plain, bool bold)
        : font(bold && BoldFont(plain) ? BoldFont(plain) : plain), previous(font ? TTF_GetFontStyle(font) : 0)
    {
        // A font whose style already has the bold bit is left as it is, so the destructor undoes
        // only what this object set. A null font is skipped here as well.
        if (font && bold && (previous & TTF_STYLE_BOLD) == 0) {
            TTF_SetFontStyle(font, previous | TTF_STYLE_BOLD);
            changed = true;
        }
    }
    ~PieceFont()
    {
        if (changed) {
            TTF_SetFontStyle(font, previous);
        }
    }
    // A copy would restore the style a second time, possibly while another piece is still using
    // the font.
    PieceFont(const PieceFont&) = delete;
    PieceFont& operator=(const PieceFont&) = delete;

    TTF_Font* get() const { return font; }

private:
    // Must stay declared before `previous`, whose initialiser reads the style from this member.
    TTF_Font* font;
    int previous;
    bool changed = false;
};

} // namespace

void GuiTreeListCtrl::draw(SDL_Renderer* renderer)
{
    // Comes first because the view size, the scroll offsets and the `visible` flags are all read
    // below.
    syncScrollBars();
    ViewSize view = viewSize();
    int header = headerHeight();
    FillRect(renderer, x, y, width, height, background);
    if (!columns.empty()) {
        drawHeader(renderer, view);
    }
    drawRows(renderer, view);
    // The grid lines come after the rows, since each row fills the whole view width and would
    // paint over them. A line takes the last pixel of its column, as in the header: a first column
    // 100 wide, unscrolled, has its line at x + 99.
    if (!columns.empty() && view.width > 0 && view.height > 0) {
        ClipGuard clip(renderer, SDL_Rect{x, y + header, view.width, view.height});
        for (int i = 1; i <= int(columns.size()); ++i) {
            int edge = columnX(i) - 1;
            DrawLine(renderer, edge, y + header, edge, y + header + view.height - 1, gridColour);
        }
    }
    if (vScroll.visible) {
        vScroll.draw(renderer, kTrackColour, kThumbColour);
    }
    if (hScroll.visible) {
        hScroll.draw(renderer, kTrackColour, kThumbColour);
    }
    // The square where the two bars meet belongs to neither of them, so it gets its own fill.
    if (vScroll.visible && hScroll.visible) {
        FillRect(renderer, x + view.width, y + header + view.height, kScrollBarSize, kScrollBarSize, kCornerColour);
    }
}

void GuiTreeListCtrl::drawHeader(SDL_Renderer* renderer, const ViewSize& view)
{
    int header = headerHeight();
    if (view.width <= 0 || header <= 0) {
        return;
    }
    ClipGuard clip(renderer, SDL_Rect{x, y, view.width, header});
    FillRect(renderer, x, y, view.width, header, headerColour);
    int left = x - scrollX;
    for (int i = 0; i < int(columns.size()); ++i) {
        const Column& entry = columns[size_t(i)];
        int right = left + entry.width;
        if (right > x && left < x + view.width) {
            if (i == sortColumn && entry.width > kMinColumnWidth) {
                // The arrow is five lines, 1, 3, 5, 7 and 9 pixels long, spanning right - 12 to
                // right - 4. Ascending puts the shortest line on top, so the arrow points up;
                // descending stacks the same lines the other way round.
                int middle = y + (header - 4) / 2;
                for (int j = 0; j < 5; ++j) {
                    int lineY = sortAscending ? middle + j : middle + 4 - j;
                    DrawLine(renderer, right - 8 - j, lineY, right - 8 + j, lineY, markColour);
                }
            }
            {
                // The cell stops one pixel short of the column, which leaves the separator line
                // clear of the title.
                ClipGuard cell(renderer, SDL_Rect{left, y, std::max(0, entry.width - 1), header});
                // A title cut by its column ends in "…", never in half a letter; the sort arrow keeps its room.
                const int room = entry.width - 8 - (i == sortColumn && entry.width > kMinColumnWidth ? 14 : 0);
                const std::string shown = ElideEnd(entry.title, room, [this](const std::string& text, int& width) {
                    width = TextWidth(font, text);
                    return true;
                });
                DrawTextCentredY(renderer, font, shown, headerTextColour, left + 4, y, header);
            }
            DrawLine(renderer, right - 1, y, right - 1, y + header - 1, gridColour);
        }
        // Advances for skipped columns too, or the ones after them would be drawn in the wrong
        // place.
        left = right;
    }
    DrawLine(renderer, x, y + header - 1, x + view.width - 1, y + header - 1, gridColour);
}

void GuiTreeListCtrl::drawRows(SDL_Renderer* renderer, const ViewSize& view)
{
    int header = headerHeight();
    if (view.width <= 0 || view.height <= 0 || rowHeight <= 0) {
        return;
    }
    ClipGuard clip(renderer, SDL_Rect{x, y + header, view.width, view.height});
    const std::vector<int>& visible = rows();
    int bottom = y + header + view.height;
    // The first row may be partly scrolled out. With rows of 20 and scrollY at 50, drawing starts
    // with row 2, placed 10 pixels above the view's top, and the clip keeps it off the header.
    int top = y + header - scrollY % rowHeight;
    for (int row = scrollY / rowHeight; row < int(visible.size()) && top < bottom; ++row, top += rowHeight) {
        drawRow(renderer, view, row, top);
    }
}

void GuiTreeListCtrl::drawRow(SDL_Renderer* renderer, const ViewSize& view, int row, int top)
{
    int index = rows()[size_t(row)];
    bool isRowSelected = selected[size_t(index)] != 0;
    // Selection wins over the drop-target colour; a selected drop target is still recognisable by
    // the double frame drawn last.
    SDL_Color fill = isRowSelected ? selectionColour : (index == dropItem ? dropRowColour : background);
    FillRect(renderer, x, top, view.width, rowHeight, fill);
    SDL_Color text = isRowSelected ? selectedTextColour : textColour;
    if (columns.empty()) {
        // Without columns the row is one cell as wide as the view, and scrollX plays no part.
        drawCell(renderer, index, 0, SDL_Rect{x, top, view.width, rowHeight}, text, isRowSelected);
    } else {
        int left = x - scrollX;
        for (int i = 0; i < int(columns.size()); ++i) {
            int columnWidth = columns[size_t(i)].width;
            if (left + columnWidth > x && left < x + view.width) {
                drawCell(renderer, index, i, SDL_Rect{left, top, columnWidth, rowHeight}, text, isRowSelected);
            }
            left += columnWidth;
        }
    }
    if (index == dropItem) {
        FrameRect(renderer, x, top, view.width, rowHeight, dropFrameColour);
        FrameRect(renderer, x + 1, top + 1, view.width - 2, rowHeight - 2, dropFrameColour);
    }
}

void GuiTreeListCtrl::drawCell(SDL_Renderer* renderer, int index, int column, const SDL_Rect& cell, SDL_Color colour,
                               bool selectedRow)
{
    if (cell.w <= 0) {
        return;
    }
    ClipGuard clip(renderer, cell);
    const Item& entry = items[size_t(index)];
    // The x offset used here is repeated in onExpander(), so the two must change together for
    // clicks to hit the mark.
    if (column == 0 && !entry.children.empty()) {
        drawExpander(renderer, cell.x + entry.depth * kIndent + 4, cell.y + cell.h / 2, entry.expanded,
                     selectedRow ? colour : markColour);
    }
    const int lead = cellTextLead(index, column);
    int textX = cell.x + lead;
    for (const Piece& piece : fittedPieces(index, column, cell.w - lead - 4)) {
        // An alpha of 0 means the piece has no colour of its own. In a selected row the row's text
        // colour replaces even a piece's own colour, to stay readable on the selection.
        SDL_Color pieceColour = !selectedRow && piece.colour.a != 0 ? piece.colour : colour;
        PieceFont pieceFont(font, piece.bold);
        // The returned x is taken as the width just drawn and puts the next piece directly behind
        // this one.
        textX += DrawTextCentredY(renderer, pieceFont.get(), piece.text, pieceColour, textX, cell.y, cell.h).x;
    }
}

// Distance from the cell's left edge to its text. The first column adds one kIndent for the
// expander even on items without children, so that siblings line up.
int GuiTreeListCtrl::cellTextLead(int index, int column) const
{
    return column == 0 ? items[size_t(index)].depth * kIndent + 4 + kIndent : 4;
}

// Returns the pieces of a cell as they can be shown in `room` pixels. It works on a copy, so the
// stored pieces keep their full text.
std::vector<GuiTreeListCtrl::Piece> GuiTreeListCtrl::fittedPieces(int index, int column, int room) const
{
    const std::vector<Piece>& given = cellPieces(index, column);
    std::vector<Piece> pieces = given;
    if (pieces.empty()) {
        // Plain text is treated as a single piece, with alpha 0 so that it takes the row's colour.
        pieces.push_back({textOf(index, column), {0, 0, 0, 0}, false});
    }
    std::vector<int> widths;
    int total = 0;
    for (const Piece& piece : pieces) {
        // Each piece is measured in the font it will be drawn with, as bold text can be wider.
        PieceFont pieceFont(font, piece.bold);
        widths.push_back(TextWidth(pieceFont.get(), piece.text));
        total += widths.back();
    }
    if (total <= room) {
        return pieces;
    }
    // A cut cell says so: the piece that no longer fits with the ellipsis after it is the one cut, and
    // nothing follows it, so a count never shows as a shorter number.
    int left = room;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        PieceFont pieceFont(font, pieces[i].bold);
        // With 60 pixels of room, pieces of 30 and 40 and an ellipsis of 10, the first piece
        // passes (40 <= 60) and leaves 30; the second needs 50 and is cut to those 30. As the
        // total exceeds the room, the last piece at the latest fails this test, so a cut is sure
        // to happen.
        if (widths[i] + TextWidth(pieceFont.get(), "\xE2\x80\xA6") <= left) {
            left -= widths[i];
            continue;
        }
        pieces[i].text = CutEnd(pieces[i].text, left, [&pieceFont](const std::string& text, int& width) {
            width = TextWidth(pieceFont.get(), text);
            return true;
        });
        pieces.resize(i + 1);
        break;
    }
    return pieces;
}

// Gives the text as drawCell() shows it, ellipsis included, by using the same lead and the same
// right margin of 4. Changing the room in one place means changing it in the other. An index
// outside the items gives an empty string.
std::string GuiTreeListCtrl::shownCellText(int index, int column) const
{
    if (index < 0 || index >= int(items.size())) {
        return std::string();
    }
    const int cellPixels = columns.empty()                               ? viewSize().width
                           : column >= 0 && column < int(columns.size()) ? columns[size_t(column)].width
                                                                         : 0;
    std::string shown;
    for (const Piece& piece : fittedPieces(index, column, cellPixels - cellTextLead(index, column) - 4)) {
        shown += piece.text;
    }
    return shown;
}

void GuiTreeListCtrl::drawExpander(SDL_Renderer* renderer, int left, int middle, bool expanded, SDL_Color colour)
{
    // Five lines of 9, 7, 5, 3 and 1 pixels form the triangle: stacked downwards when expanded,
    // side by side towards the right when collapsed.
    for (int k = 0; k < 5; ++k) {
        int length = 9 - 2 * k;
        if (expanded) {
            DrawLine(renderer, left + k, middle - 2 + k, left + k + length - 1, middle - 2 + k, colour);
        } else {
            DrawLine(renderer, left + 2 + k, middle - 4 + k, left + 2 + k, middle - 4 + k + length - 1, colour);
        }
    }
}

// Width of the uncut content without lead or margin, which the caller adds. It measures the full
// pieces rather than the fitted ones, whose width depends on the current column width.
int GuiTreeListCtrl::cellWidth(int index, int column) const
{
    const std::vector<Piece>& cellPiecesList = cellPieces(index, column);
    if (cellPiecesList.empty()) {
        return TextWidth(font, textOf(index, column));
    }
    int total = 0;
    for (const Piece& piece : cellPiecesList) {
        PieceFont pieceFont(font, piece.bold);
        total += TextWidth(pieceFont.get(), piece.text);
    }
    return total;
}

int GuiTreeListCtrl::optimalColumnWidth(int column) const
{
    if (column < 0 || column >= int(columns.size())) {
        return kMinColumnWidth;
    }
    int best = TextWidth(font, columns[size_t(column)].title) + (column == sortColumn ? 20 : 8);
    // Only items that currently have a row count, so unfolding a branch can make a larger width
    // optimal.
    for (int index : rows()) {
        int lead = column == 0 ? items[size_t(index)].depth * kIndent + 24 : 8;
        best = std::max(best, lead + cellWidth(index, column));
    }
    return std::clamp(best, kMinColumnWidth, kMaxColumnWidth);
}

} // namespace zumbra

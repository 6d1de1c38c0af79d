// Popup menus: label parsing, geometry, keyboard and mouse choice, submenus and drawing. A context
// menu and its submenus are deleted by the window when they close; menu-bar menus only leave it.
#include "gui/GuiMenu.h"

#include "core/Utf8.h"
#include "gui/GuiDraw.h"
#include "gui/GuiMenuBar.h"
#include "gui/GuiWindow.h"

#include <algorithm>

namespace zumbra {

namespace {

// Sizes, places, draws and operates popup menus whose rows may be null, which makes a row that
// draws no text and cannot be chosen. Labels are parsed on each use into shown text, mnemonic and
// shortcut, so width, drawing and key choice agree. popup puts a menu on the window's popup stack;
// hovering or keys open submenus above it, linked back by parentMenu, and choosing a row closes
// the popups before its command is posted. Mouse and keyboard share hoverRow, which draw
// highlights.
constexpr Uint16 kNoMnemonicModifiers = 0xFC0;
const SDL_Color kHighlight{0, 0, 150, 255};
const SDL_Color kHighlightEdge{160, 160, 200, 255};

} // namespace

// Splits at the first tab: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the shortcut is
// cleared, so nothing from an earlier call remains in it.
void splitMenuLabel(const std::string& text, std::string& label, std::string& shortcut)
{
    size_t tab = text.find('\t');
    if (tab == std::string::npos) {
        label = text;
        shortcut.clear();
        return;
    }
    label = text.substr(0, tab);
    shortcut = text.substr(tab + 1);
}

// The position and length count bytes in the shown text, not in the label. "&Save && Exit" becomes
// "Save & Exit" with position 0 and length 1; without a mnemonic the position is -1. When several
// letters are marked, the last one counts, and a single "&" at the very end is dropped.
void stripMnemonic(const std::string& label, std::string& shown, int& mnemonicPos, int& mnemonicLen)
{
    shown.clear();
    mnemonicPos = -1;
    mnemonicLen = 0;
    size_t i = 0;
    while (i < label.size()) {
        if (label[i] != '&') {
            shown += label[i++];
            continue;
        }
        if (i + 1 >= label.size()) {
            break;
        }
        if (label[i + 1] == '&') {
            shown += '&';
            i += 2;
            continue;
        }
        // Takes the whole UTF-8 character after the "&", so a two-byte letter gives a length of 2
        // and is underlined as one.
        size_t length = DecodeUtf8(label, i + 1).length;
        mnemonicPos = int(shown.size());
        mnemonicLen = int(length);
        shown.append(label, i + 1, length);
        i += 1 + length;
    }
}

MenuLabel ParseMenuLabel(const std::string& text)
{
    MenuLabel parsed;
    std::string label;
    splitMenuLabel(text, label, parsed.shortcut);
    stripMnemonic(label, parsed.shown, parsed.mnemonicPos, parsed.mnemonicLen);
    return parsed;
}

void DrawMnemonic(SDL_Renderer* renderer, TTF_Font* font, const MenuLabel& label, int textX, int textY, int textHeight)
{
    if (label.mnemonicPos < 0 || label.mnemonicLen <= 0 || !font) {
        return;
    }
    const std::string& shown = label.shown;
    // The underline is placed by measuring the text in front of the letter: with 10 pixels before
    // it and a letter 8 wide, the line runs from textX + 10 to textX + 17.
    int before = TextWidth(font, shown.substr(0, size_t(label.mnemonicPos)));
    int letter = TextWidth(font, shown.substr(size_t(label.mnemonicPos), size_t(label.mnemonicLen)));
    if (letter <= 0) {
        return;
    }
    int lineY = textY + textHeight - 2;
    DrawLine(renderer, textX + before, lineY, textX + before + letter - 1, lineY, kBlack);
}

GuiMenuItem::GuiMenuItem(int id, std::string label, bool opensSubmenu, std::function<void(GuiMenu*)> fillSubmenu)
    : id(id), label(std::move(label)), opensSubmenu(opensSubmenu), fillSubmenu(std::move(fillSubmenu))
{
}

GuiMenu::GuiMenu(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, const std::string& title,
                 TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, colour), title(title), font(font)
{
}

// The result is above zero with or without a font, which handleEvent relies on when it divides by
// it.
int GuiMenu::rowHeight() const
{
    int skip = font ? TTF_FontLineSkip(font) + 5 : 0;
    return skip > 0 ? skip : 25;
}

// One checkable row indents all rows, so that their labels stay aligned.
int GuiMenu::checkColumn() const
{
    bool anyCheckable = std::any_of(items.begin(), items.end(), [](const auto& row) { return row && row->checkable; });
    return anyCheckable ? 18 : 0;
}

int GuiMenu::preferredWidth() const
{
    if (items.empty()) {
        return 16;
    }
    if (!font) {
        return width;
    }
    int widestLabel = 0;
    int widestShortcut = 0;
    bool anySubmenu = false;
    for (const auto& row : items) {
        if (!row) {
            continue;
        }
        MenuLabel label = ParseMenuLabel(row->label);
        widestLabel = std::max(widestLabel, label.shown.empty() ? 0 : TextWidth(font, label.shown));
        widestShortcut = std::max(widestShortcut, label.shortcut.empty() ? 0 : TextWidth(font, label.shortcut));
        anySubmenu = anySubmenu || row->opensSubmenu;
    }
    // For a widest label of 100 and a widest shortcut of 40, with a submenu and a checkable row,
    // this gives 100 + 88 + 14 + 18 = 220. With the label alone it is 116.
    return widestLabel + (widestShortcut > 0 ? widestShortcut + 48 : 16) + (anySubmenu ? 14 : 0) + checkColumn();
}

// Only widens the menu: a width given at construction remains as a minimum.
int GuiMenu::fitWidth()
{
    width = std::max(width, preferredWidth());
    return width;
}

void GuiMenu::popup(GuiWindow* target, int px, int py)
{
    if (!target) {
        return;
    }
    // The size has to be settled before the edge tests below, which use it to place the menu.
    fitHeight();
    fitWidth();
    hoverRow = -1;
    hangsFromBar = false;
    // A menu that would cross the right edge opens to the left of the point, but not beyond the
    // window's left edge. In a window from 0 to 800, a menu 200 wide asked for at 700 goes to 500.
    // The next line does the same vertically.
    x = px + width <= target->x + target->width ? px : std::max(px - width, target->x);
    y = py + height <= target->y + target->height ? py : std::max(py - height, target->y);
    target->closePopups(false);
    // pushPopup adds the window's position once more when it makes the menu a child.
    x -= target->x;
    y -= target->y;
    target->pushPopup(this);
    invalidate();
}

// Only rows with a matching name count, and an empty name finds nothing. The rectangle may be null
// when the caller just wants to know whether the row exists.
bool GuiMenu::findDemoItem(const std::string& item, SDL_Rect* rect)
{
    if (item.empty()) {
        return false;
    }
    for (int row = 0; row < rowCount(); ++row) {
        if (items[size_t(row)] && items[size_t(row)]->name == item) {
            if (rect) {
                *rect = SDL_Rect{x, y + row * rowHeight(), width, rowHeight()};
            }
            return true;
        }
    }
    return false;
}

bool GuiMenu::usesRenderCache() const
{
    return true;
}

const char* GuiMenu::className() const
{
    return "GuiMenu";
}

void GuiMenu::mouseLeft()
{
    hoverRow = -1;
    invalidate();
}

void GuiMenu::close()
{
    if (window) {
        window->closePopups(true);
    }
    hoverRow = -1;
    invalidate();
}

void GuiMenu::choose(int row)
{
    // Window and id are read before close(), so that the post below depends on neither the menu's
    // window pointer nor its rows once the popups are gone.
    GuiWindow* target = window;
    int itemId = items[size_t(row)]->id;
    // The popups are closed before the application hears of the choice, so that it finds text input
    // running again and may open a popup of its own.
    close();
    if (target) {
        target->postCommand(kCommandMenu, itemId, 0, this);
    }
}

void GuiMenu::openSubmenu(int row, bool fromKeyboard)
{
    if (!window) {
        return;
    }
    // Removes a submenu still open from another row, so that at most one hangs from this menu.
    window->closePopupsAbove(this);
    int rh = rowHeight();
    // Overlaps this menu by 2 pixels and starts level with its row. The height of 0 is a
    // placeholder until the rows are filled in; 240 is the least width.
    auto* submenu = new GuiMenu(window, -1, x + width - 2, y + row * rh, 240, 0, colour, "submenu", font);
    submenu->parentMenu = this;
    const GuiMenuItem& item = *items[size_t(row)];
    if (item.fillSubmenu) {
        item.fillSubmenu(submenu);
    }
    // Must follow fillSubmenu, since both sizes depend on the rows it adds.
    submenu->fitHeight();
    submenu->fitWidth();
    // The window's position is taken off because pushPopup adds it again, as in popup.
    submenu->x -= window->x;
    submenu->y -= window->y;
    window->pushPopup(submenu);
    // Opened by key, the submenu starts with its first row highlighted, so Enter works at once;
    // opened by mouse, it waits for the pointer.
    if (fromKeyboard && !submenu->items.empty()) {
        submenu->hoverRow = 0;
    }
    submenu->invalidate();
}

// The first row whose mnemonic matches wins, whatever row is highlighted, and case is ignored.
// True means that the key was used up.
bool GuiMenu::chooseByMnemonic(SDL_Keycode key)
{
    for (int row = 0; row < rowCount(); ++row) {
        const auto& item = items[size_t(row)];
        if (!item) {
            continue;
        }
        MenuLabel label = ParseMenuLabel(item->label);
        if (label.mnemonicPos < 0) {
            continue;
        }
        int letter = static_cast<unsigned char>(label.shown[size_t(label.mnemonicPos)]);
        if (SDL_tolower(letter) != SDL_tolower(int(key))) {
            continue;
        }
        if (item->opensSubmenu) {
            openSubmenu(row, false);
            // The highlight moves to the row the submenu belongs to, which need not be where it
            // was before the key.
            hoverRow = row;
            invalidate();
        } else {
            choose(row);
        }
        return true;
    }
    return false;
}

// Submenus above are closed because they belong to the row that loses the highlight.
void GuiMenu::moveHighlight(int row)
{
    hoverRow = row;
    if (window) {
        window->closePopupsAbove(this);
    }
    invalidate();
}

void GuiMenu::handleKey(const SDL_Keysym& key)
{
    if (items.empty()) {
        return;
    }
    // Mnemonics come before the navigation keys; holding one of the masked modifiers skips them.
    if ((key.mod & kNoMnemonicModifiers) == 0 && chooseByMnemonic(key.sym)) {
        return;
    }
    // The highlight can rest on a null row, so the pointer is checked as well as the range before
    // a row is opened or chosen.
    bool validRow = hoverRow >= 0 && hoverRow < rowCount() && items[size_t(hoverRow)];
    GuiMenuBar* bar = window ? window->menuBar<GuiMenuBar>() : nullptr;
    switch (key.sym) {
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER:
        if (validRow) {
            if (items[size_t(hoverRow)]->opensSubmenu) {
                openSubmenu(hoverRow, true);
            } else {
                choose(hoverRow);
            }
        }
        return;
    case SDLK_ESCAPE:
        close();
        return;
    case SDLK_RIGHT:
        if (validRow && items[size_t(hoverRow)]->opensSubmenu) {
            openSubmenu(hoverRow, true);
        } else if (!parentMenu && bar) {
            // In a top-level menu, Right on a row without a submenu moves along the menu bar; in a
            // submenu it does nothing.
            bar->openNextMenu();
        }
        return;
    case SDLK_LEFT:
        if (parentMenu) {
            if (window) {
                // Left in a submenu first closes what lies above it and then takes the submenu
                // itself off the stack, which returns to the parent menu.
                window->closePopupsAbove(this);
                window->popPopup();
            }
        } else if (bar) {
            bar->openPreviousMenu();
        }
        return;
    case SDLK_DOWN:
        // Wraps round: from the last row, or with no highlight, Down goes to row 0. Up goes to the
        // last row from row 0 or from none.
        moveHighlight(hoverRow < 0 || hoverRow >= rowCount() - 1 ? 0 : hoverRow + 1);
        return;
    case SDLK_UP:
        moveHighlight(hoverRow <= 0 ? rowCount() - 1 : hoverRow - 1);
        return;
    default:
        return;
    }
}

void GuiMenu::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    int rh = rowHeight();
    switch (sdl.type) {
    case SDL_KEYDOWN:
        handleKey(sdl.key.keysym);
        return;
    case SDL_MOUSEMOTION: {
        if (items.empty()) {
            hoverRow = -1;
            invalidate();
            return;
        }
        int py = sdl.motion.y;
        if (py < y || py >= y + height) {
            if (window) {
                window->closePopupsAbove(this);
            }
            hoverRow = -1;
            invalidate();
            return;
        }
        // The upper bound keeps the index inside items even when the menu is taller than its rows.
        int row = std::min((py - y) / rh, rowCount() - 1);
        // Without this return, each small movement within a row would close its submenu and build
        // it again.
        if (row == hoverRow) {
            return;
        }
        hoverRow = row;
        invalidate();
        if (!items[size_t(row)]) {
            return;
        }
        if (items[size_t(row)]->opensSubmenu) {
            openSubmenu(row, false);
        } else if (window) {
            window->closePopupsAbove(this);
        }
        return;
    }
    case SDL_MOUSEBUTTONDOWN: {
        int py = sdl.button.y;
        if (items.empty() || py < y || py >= y + height) {
            return;
        }
        int row = std::min((py - y) / rh, rowCount() - 1);
        // A press on a submenu row does nothing, since hovering has already opened the submenu.
        if (items[size_t(row)] && !items[size_t(row)]->opensSubmenu) {
            choose(row);
        }
        return;
    }
    default:
        return;
    }
}

void GuiMenu::draw(SDL_Renderer* renderer)
{
    // Fitted again at each draw, so rows or labels changed while the menu is open still get room.
    fitWidth();
    fitHeight();
    FillRect(renderer, x, y, width, height, colour);
    int left = x;
    int top = y;
    int right = x + width - 1;
    int bottom = y + height - 1;
    auto* parentWindow = dynamic_cast<GuiWindow*>(parent);
    // A border line is drawn only where it lies strictly inside the parent window's frame: for a
    // window at 0 with length 600, edges from 1 to 598 count.
    auto inside = [](int edge, int start, int length) { return edge > start && edge < start + length - 1; };
    bool drawTop = !hangsFromBar && (!parentWindow || inside(top, parentWindow->y, parentWindow->height));
    bool drawLeft = !parentWindow || inside(left, parentWindow->x, parentWindow->width);
    bool drawRight = !parentWindow || inside(right, parentWindow->x, parentWindow->width);
    if (height > 0) {
        DrawLine(renderer, left, bottom, right, bottom, kBlack);
        if (drawTop) {
            DrawLine(renderer, left, top, right, top, kBlack);
        }
        if (drawLeft) {
            DrawLine(renderer, left, top, left, bottom, kBlack);
        }
        if (drawRight) {
            DrawLine(renderer, right, top, right, bottom, kBlack);
        }
    }
    int rh = rowHeight();
    if (hoverRow >= 0 && hoverRow < rowCount()) {
        int rowTop = y + hoverRow * rh;
        // Painted before the rows so that their text lands on top, and kept one pixel in from each
        // side to spare the border.
        FillRect(renderer, x + 1, rowTop, width - 2, rh, kHighlight);
        DrawLine(renderer, x + 1, rowTop, x + width - 2, rowTop, kHighlightEdge);
        DrawLine(renderer, x + 1, rowTop + rh - 1, x + width - 2, rowTop + rh - 1, kHighlightEdge);
    }
    for (int index = 0; index < rowCount(); ++index) {
        if (items[size_t(index)]) {
            drawRow(renderer, index);
        }
    }
}

void GuiMenu::drawRow(SDL_Renderer* renderer, int index)
{
    const GuiMenuItem& item = *items[size_t(index)];
    int rh = rowHeight();
    int rowTop = y + index * rh;
    int middle = rowTop + rh / 2;
    SDL_Color text = index == hoverRow ? kWhite : kBlack;
    if (item.checkable && item.checked) {
        // Draws the tick twice, one pixel apart, to make its strokes thicker.
        for (int k = middle; k <= middle + 1; ++k) {
            DrawLine(renderer, x + 9, k, x + 12, k + 3, text);
            DrawLine(renderer, x + 12, k + 3, x + 18, k - 4, text);
        }
    }
    MenuLabel label = ParseMenuLabel(item.label);
    if (!label.shortcut.empty()) {
        TextImage image = CachedText(renderer, font, label.shortcut, text);
        if (image.texture) {
            // With a submenu the shortcut ends 22 pixels from the right edge instead of 8, clear
            // of the arrow, which takes up the pixels from 15 to 10 before that edge.
            int rightEdge = x + width - (item.opensSubmenu ? 22 : 8);
            SDL_Rect target{rightEdge - image.width, rowTop + (rh - image.height) / 2, image.width, image.height};
            SDL_RenderCopy(renderer, image.texture, nullptr, &target);
        }
    }
    int labelX = x + checkColumn() + 8;
    TextImage image = CachedText(renderer, font, label.shown, text);
    if (image.texture) {
        int labelY = rowTop + (rh - image.height) / 2;
        SDL_Rect target{labelX, labelY, image.width, image.height};
        SDL_RenderCopy(renderer, image.texture, nullptr, &target);
        DrawMnemonic(renderer, font, label, labelX, labelY, image.height);
    }
    if (item.opensSubmenu) {
        DrawLine(renderer, x + width - 15, middle - 4, x + width - 10, middle, kBlack);
        DrawLine(renderer, x + width - 15, middle + 4, x + width - 10, middle, kBlack);
    }
}

} // namespace zumbra

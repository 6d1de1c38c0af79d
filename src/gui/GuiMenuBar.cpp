// The menu bar: title layout, opening a title's menu as a persistent popup, switching between menus
// and drawing the titles with their mnemonics.
#include "gui/GuiMenuBar.h"

#include "core/Utf8.h"
#include "gui/GuiDraw.h"
#include "gui/GuiWindow.h"

namespace zumbra {

namespace {

const SDL_Color kOpenTitle{0, 0, 150, 255};
const SDL_Color kOpenTitleEdge{160, 160, 200, 255};

} // namespace

GuiMenuBar::GuiMenuBar(GuiObject* parent, int id, SDL_Color colour, const std::string& text, TTF_Font* font)
    : GuiObject(parent, id, 0, 0, 100, 25, colour), text(text), font(font)
{
}

void GuiMenuBar::addMenu(const std::string& title, GuiMenu* menu)
{
    entries.push_back(Entry{title, menu, 0, 0});
    layout();
}

void GuiMenuBar::layout()
{
    if (parent) {
        width = parent->width;
    }
    int running = 0;
    for (Entry& entry : entries) {
        entry.x = running;
        entry.width = (font ? TextWidth(font, ParseMenuLabel(entry.title).shown) : 0) + 24;
        running += entry.width;
    }
    invalidate();
}

bool GuiMenuBar::openMenu(size_t index)
{
    if (index >= entries.size() || !window || !entries[index].menu) {
        return false;
    }
    SDL_StopTextInput();
    GuiMenu* menu = entries[index].menu;
    menu->persistent = true;
    window->closePopups(false);
    menu->parent = window;
    menu->x = entries[index].x;
    menu->y = y + height - window->y;
    menu->hangsFromBar = true;
    // Sized now so that the first press after opening already finds its rows.
    menu->fitWidth();
    menu->height = menu->rowHeight() * int(menu->items.size());
    menu->invalidate();
    openIndex = int(index);
    invalidate();
    window->pushPopup(menu);
    return true;
}

bool GuiMenuBar::openMenuByTitle(const std::string& title)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].title == title) {
            return openMenu(i);
        }
    }
    return false;
}

bool GuiMenuBar::openMenuByMnemonic(int key)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const MenuLabel label = ParseMenuLabel(entries[i].title);
        if (label.mnemonicPos < 0 || !entries[i].menu) {
            continue;
        }
        const char32_t letter = DecodeUtf8(label.shown, size_t(label.mnemonicPos)).codePoint;
        if (SDL_tolower(int(letter)) != SDL_tolower(key) || !openMenu(i)) {
            continue;
        }
        highlightFirstRow(*entries[i].menu);
        return true;
    }
    return false;
}

bool GuiMenuBar::openFirstMenu()
{
    if (entries.empty() || !entries.front().menu || !openMenu(0)) {
        return false;
    }
    highlightFirstRow(*entries.front().menu);
    return true;
}

void GuiMenuBar::highlightFirstRow(GuiMenu& menu)
{
    for (size_t row = 0; row < menu.items.size(); ++row) {
        if (menu.items[row]) {
            menu.hoverRow = int(row);
            break;
        }
    }
    menu.invalidate();
}

bool GuiMenuBar::openNextMenu()
{
    if (entries.empty()) {
        return false;
    }
    size_t next = openIndex < 0 ? 0 : (size_t(openIndex) + 1) % entries.size();
    return openMenu(next);
}

bool GuiMenuBar::openPreviousMenu()
{
    if (entries.empty()) {
        return false;
    }
    size_t count = entries.size();
    size_t previous = openIndex < 0 ? count - 1 : (size_t(openIndex) + count - 1) % count;
    return openMenu(previous);
}

int GuiMenuBar::titleAt(int px, int py)
{
    if (py < y || py >= y + height) {
        return -1;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        int cellX = x + entries[i].x;
        if (px >= cellX && px < cellX + entries[i].width) {
            return int(i);
        }
    }
    return -1;
}

void GuiMenuBar::resetOpenMenu()
{
    openIndex = -1;
    invalidate();
}

bool GuiMenuBar::findDemoItem(const std::string& item, SDL_Rect* rect)
{
    if (item.empty()) {
        return false;
    }
    for (const Entry& entry : entries) {
        if (entry.menu && entry.menu->name == item) {
            if (rect) {
                *rect = SDL_Rect{x + entry.x, y, entry.width, height};
            }
            return true;
        }
    }
    return false;
}

bool GuiMenuBar::usesRenderCache() const
{
    return true;
}

const char* GuiMenuBar::className() const
{
    return "GuiMenuBar";
}

bool GuiMenuBar::mouseChangesOnlyItself() const
{
    return true;
}

void GuiMenuBar::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_MOUSEBUTTONDOWN) {
        int index = titleAt(sdl.button.x, sdl.button.y);
        if (index >= 0 && window) {
            openMenu(size_t(index));
        }
    } else if (sdl.type == SDL_MOUSEMOTION && openIndex >= 0) {
        int index = titleAt(sdl.motion.x, sdl.motion.y);
        if (index >= 0 && index != openIndex) {
            openMenu(size_t(index));
        }
    }
}

void GuiMenuBar::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x, y, width, height, kWhite);
    DrawLine(renderer, x, y + height - 1, x + width - 1, y + height - 1, kBlack);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries[i];
        int cellX = x + entry.x;
        bool isOpen = int(i) == openIndex;
        if (isOpen) {
            FillRect(renderer, cellX, y, entry.width, height, kOpenTitle);
            FrameRect(renderer, cellX, y, entry.width, height, kOpenTitleEdge);
        }
        MenuLabel label = ParseMenuLabel(entry.title);
        TextImage image = CachedText(renderer, font, label.shown, isOpen ? kWhite : kBlack);
        if (!image.texture) {
            continue;
        }
        int textY = y + (height - image.height) / 2;
        SDL_Rect target{cellX + 12, textY, image.width, image.height};
        SDL_RenderCopy(renderer, image.texture, nullptr, &target);
        DrawMnemonic(renderer, font, label, cellX + 12, textY, image.height);
    }
}

} // namespace zumbra

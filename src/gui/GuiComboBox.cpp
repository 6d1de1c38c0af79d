// The combo box and its drop-down list. The list exists only while open and belongs to the window
// from the moment it becomes a popup; the box and the list tell each other when they go, so neither
// is left pointing at the other.
#include "gui/GuiComboBox.h"

#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"

#include <SDL_image.h>

#include <algorithm>
#include <unordered_map>

namespace zumbra {

namespace {

// A downward triangle on a transparent ground.
const char* kArrowXpm[] = {
    "9 9 2 1",   ". c None",  "# c #000000", ".........", "#########", ".#######.",
    "..#####..", "...###...", "....#....",   ".........", ".........", ".........",
};

// A null texture marks a failed attempt. The struct does not free its texture; releaseArrowTexture
// does.
struct ArrowTexture
{
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
};

std::unordered_map<SDL_Renderer*, ArrowTexture>& ArrowTextures()
{
    static std::unordered_map<SDL_Renderer*, ArrowTexture> textures;
    return textures;
}

// One texture per renderer, made on first use; a failure is logged once and remembered as an empty entry.
const ArrowTexture& ArrowFor(SDL_Renderer* renderer)
{
    static bool hookInstalled = false;
    if (!hookInstalled) {
        // Installed before the first texture is made, so closing a renderer also drops its entry.
        // A later renderer at the same address would otherwise find a texture that belongs to the
        // old one.
        GuiEngine::addRendererCloseHook(&GuiComboBox::releaseArrowTexture);
        hookInstalled = true;
    }
    auto& textures = ArrowTextures();
    auto found = textures.find(renderer);
    if (found != textures.end()) {
        return found->second;
    }
    ArrowTexture arrow;
    SDL_Surface* surface = IMG_ReadXPMFromArray(const_cast<char**>(kArrowXpm));
    if (!surface) {
        SDL_Log("IMG_ReadXPMFromArray failed: %s", SDL_GetError());
    } else {
        arrow.texture = SDL_CreateTextureFromSurface(renderer, surface);
        if (!arrow.texture) {
            SDL_Log("SDL_CreateTextureFromSurface failed: %s", SDL_GetError());
        } else {
            arrow.width = surface->w;
            arrow.height = surface->h;
        }
        SDL_FreeSurface(surface);
    }
    // The reference stays valid when other renderers are added, because an unordered_map does not
    // move its elements; it ends when the entry is erased.
    return textures.emplace(renderer, arrow).first->second;
}

Uint8 Darker(Uint8 channel)
{
    // Computed as int so that dark channels stop at 0 instead of wrapping: 200 becomes 185, 10
    // becomes 0.
    return Uint8(std::max(0, int(channel) - 15));
}

} // namespace

GuiComboBox::GuiComboBox(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, SDL_Color textColour,
                         TTF_Font* font, int dropDownHeight)
    : GuiObject(parent, id, x, y, w, h, colour), font(font), textColour(textColour), dropDownHeight(dropDownHeight)
{
}

// An open list belongs to the window and may outlive the box, so it is told that its owner is
// gone; its handlers check for that.
GuiComboBox::~GuiComboBox()
{
    if (dropDown) {
        dropDown->owner = nullptr;
    }
}

void GuiComboBox::releaseArrowTexture(SDL_Renderer* renderer)
{
    auto& textures = ArrowTextures();
    auto found = textures.find(renderer);
    if (found == textures.end()) {
        return;
    }
    if (found->second.texture) {
        SDL_DestroyTexture(found->second.texture);
    }
    // Failed entries are erased as well, so the next draw with such a renderer tries again.
    textures.erase(found);
}

// Returns the index of the new item. If nothing was selected, the first item becomes the
// selection, without a command. A list that is already open does not get the new item, since
// openDropDown filled it with copies.
int GuiComboBox::addItem(int itemId, const std::string& text)
{
    items.push_back(Item{itemId, text});
    if (selected < 0) {
        selected = 0;
    }
    invalidate();
    return int(items.size()) - 1;
}

void GuiComboBox::clear()
{
    items.clear();
    selected = -1;
    invalidate();
}

void GuiComboBox::setItems(std::vector<Item> entries, int index)
{
    // An index outside the new entries means no selection.
    const int chosen = index >= 0 && index < int(entries.size()) ? index : -1;
    // Setting the same entries and selection again costs no redraw. The comparison has to come
    // before the move below empties entries.
    if (entries == items && chosen == selected) {
        return;
    }
    items = std::move(entries);
    select(chosen, false);
}

// An index out of range clears the selection and posts nothing, even with notify. A valid one
// posts the item's id, not its index, also when it was selected already.
void GuiComboBox::select(int index, bool notify)
{
    if (index < 0 || index >= int(items.size())) {
        selected = -1;
        invalidate();
        return;
    }
    selected = index;
    invalidate();
    if (notify && window) {
        window->postCommand(kCommandComboBoxChanged, id, items[size_t(index)].id, this);
    }
}

// Takes the first item with the id; an unknown id leaves the selection as it is.
void GuiComboBox::selectById(int itemId, bool notify)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == itemId) {
            select(int(i), notify);
            return;
        }
    }
}

int GuiComboBox::selectedId() const
{
    return selected >= 0 && selected < int(items.size()) ? items[size_t(selected)].id : -1;
}

std::string GuiComboBox::selectedText() const
{
    return selected >= 0 && selected < int(items.size()) ? items[size_t(selected)].text : std::string();
}

void GuiComboBox::openDropDown()
{
    if ((dropDownOpen && dropDown) || !window || items.empty()) {
        return;
    }
    auto* list = new GuiComboBoxDropDown(parent, id, x, y + height, width, dropDownHeight, colour, font);
    list->owner = this;
    for (const Item& entry : items) {
        // Filled in the same order as the box, so an index in the list is also an index into
        // items; pick and the Enter key rely on that.
        list->addItem(entry.id, entry.text);
    }
    list->select(selected);
    // Added at the window's origin: the list's position is already a window position.
    list->x -= window->x;
    // A box at x 150 in a window at x 100 gives the list x 50, relative to the window.
    list->y -= window->y;
    window->add(list);
    window->pushPopup(list);
    list->focused = true;
    dropDownOpen = true;
    dropDown = list;
}

// Closes the list if the window still has it as a popup. When the window has already removed it,
// only the open flag is reset.
void GuiComboBox::closeDropDown()
{
    if (!dropDownOpen) {
        return;
    }
    GuiComboBoxDropDown* list = dropDown;
    // Both fields are cleared before the window is called, so a closeDropDown that comes back
    // during the removal, for example through focusLost, returns at once.
    dropDownOpen = false;
    dropDown = nullptr;
    if (!list || !window) {
        return;
    }
    list->owner = nullptr;
    // Popups opened on top of the list go first; the list is then closed only if it really is the
    // top one.
    window->closePopupsAbove(list);
    if (!window->popups.empty() && window->popups.back() == list) {
        // Also restarts text input, which the popup stopped, once no popup is left.
        window->closeTopPopup(true);
    }
}

void GuiComboBox::pick(int index)
{
    select(index, true);
    closeDropDown();
}

bool GuiComboBox::getValueText(std::string& out) const
{
    out = selectedText();
    return true;
}

// Empty text clears the selection without a command, while a match posts one. With duplicate texts
// the first item wins; unknown text returns false and changes nothing.
bool GuiComboBox::setValueText(const std::string& text)
{
    if (text.empty()) {
        select(-1, false);
        return true;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].text == text) {
            select(int(i), true);
            return true;
        }
    }
    return false;
}

bool GuiComboBox::usesRenderCache() const
{
    return true;
}

const char* GuiComboBox::className() const
{
    return "GuiComboBox";
}

void GuiComboBox::focusLost(GuiObject*)
{
    closeDropDown();
}

void GuiComboBox::layout()
{
}

void GuiComboBox::tick(Uint32)
{
    // The window closed the list on its own (a click beside it): the box no longer counts it as open.
    if (dropDownOpen && !dropDown) {
        // Until this runs, the flag stays set without a list. handleEvent uses that to tell the
        // press that just closed the list from one that should open it.
        dropDownOpen = false;
    }
}

void GuiComboBox::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_KEYDOWN) {
        if (!focused) {
            return;
        }
        SDL_Keycode key = sdl.key.keysym.sym;
        bool isOpen = dropDownOpen && dropDown;
        if ((key == SDLK_RETURN || key == SDLK_SPACE || key == SDLK_DOWN) && !isOpen) {
            dropDownOpen = false;
            openDropDown();
        } else if (key == SDLK_UP && !isOpen && selected > 0) {
            select(selected - 1, true);
        }
        return;
    }
    if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT) {
        if (!contains(sdl.button.x, sdl.button.y)) {
            // A press elsewhere takes the key focus from the box, so the key branch above ignores
            // later keys.
            focused = false;
            return;
        }
        focused = true;
        // A press on the box while its list was open closes it, also when the window has already
        // removed the list because the press fell outside it.
        if (dropDownOpen) {
            closeDropDown();
        } else {
            openDropDown();
        }
    }
}

void GuiComboBox::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x, y, width, height, colour);
    FrameRect(renderer, x, y, width, height, borderColour);
    if (font && selected >= 0 && selected < int(items.size())) {
        TextImage text = CachedText(renderer, font, items[size_t(selected)].text, textColour);
        if (text.texture) {
            // Long text is cut off at the right, not scaled, with 3 pixels kept free on each side.
            // A width of 120 with an arrowWidth of 20 leaves 94 pixels; a box too narrow for any
            // text gives 0, not a negative width.
            int shown = std::min(text.width, std::max(0, width - arrowWidth - 6));
            SDL_Rect source{0, 0, shown, text.height};
            SDL_Rect target{x + 3, y + (height - text.height) / 2, shown, text.height};
            SDL_RenderCopy(renderer, text.texture, &source, &target);
        }
    }
    int areaX = x + width - arrowWidth;
    SDL_Color shade{Darker(colour.r), Darker(colour.g), Darker(colour.b), colour.a};
    // Inside the frame, so that the box keeps its outline around the arrow area too.
    FillRect(renderer, areaX, y + 1, arrowWidth - 1, height - 2, shade);
    DrawLine(renderer, areaX, y, areaX, y + height - 1, borderColour);
    drawArrow(renderer);
}

void GuiComboBox::drawArrow(SDL_Renderer* renderer)
{
    const ArrowTexture& arrow = ArrowFor(renderer);
    if (!arrow.texture || arrow.width <= 0 || arrow.height <= 0 || arrowWidth < 5 || height < 5) {
        return;
    }
    // The arrow only shrinks, never grows, and keeps 2 pixels free on each side. For the 9 by 9
    // picture, a height of 24 is capped at scale 1, while a height of 10 gives 6 / 9 and an arrow
    // 6 pixels wide. The check above for less than 5 keeps the scale positive.
    float scale = std::min({float(height - 4) / float(arrow.height), float(arrowWidth - 4) / float(arrow.width), 1.0f});
    int drawnW = int(float(arrow.width) * scale + 0.5f);
    int drawnH = int(float(arrow.height) * scale + 0.5f);
    int areaX = x + width - arrowWidth;
    SDL_Rect target{areaX + arrowWidth / 2 - drawnW / 2, y + height / 2 - drawnH / 2, drawnW, drawnH};
    SDL_RenderCopy(renderer, arrow.texture, nullptr, &target);
}

GuiComboBoxDropDown::~GuiComboBoxDropDown()
{
    // The box may have let go of this list and opened another by now; only a pointer to this very
    // list is cleared.
    if (owner && owner->dropDown == this) {
        owner->dropDown = nullptr;
    }
}

const char* GuiComboBoxDropDown::className() const
{
    return "GuiComboBoxDropDown";
}

// Keys change only the list's own selection; the box takes it over on Enter, and Escape closes the
// list without passing it on.
void GuiComboBoxDropDown::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_KEYDOWN) {
        SDL_Keycode key = sdl.key.keysym.sym;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
            // The local copy is needed because closeDropDown sets owner to null. The handler
            // returns right after closing, as the window may have destroyed the list by then.
            if (GuiComboBox* box = owner) {
                if (selected >= 0) {
                    box->select(selected, true);
                }
                box->closeDropDown();
            }
            return;
        }
        if (key == SDLK_ESCAPE) {
            if (GuiComboBox* box = owner) {
                box->closeDropDown();
            }
            return;
        }
        GuiListCtrl::handleEvent(event);
        return;
    }
    if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT) {
        int before = selected;
        GuiListCtrl::handleEvent(event);
        // Only a press that moved the selection picks an item and closes the list. One that left
        // it in place, as on the row already selected, keeps the list open.
        if (GuiComboBox* box = owner; box && selected >= 0 && selected != before) {
            box->pick(selected);
        }
        return;
    }
    GuiListCtrl::handleEvent(event);
}

} // namespace zumbra

// Tool bar layout, hit testing, clicks and drawing.
#include "gui/GuiToolBar.h"

#include "gui/GuiDraw.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

#include <SDL_image.h>

#include <algorithm>

namespace zumbra {

// The font is stored as a bare pointer and not closed by the destructor, so it has to outlive the
// bar.
GuiToolBar::GuiToolBar(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour, TTF_Font* font)
    : GuiObject(parent, id, x, y, width, height, colour), font(font)
{
}

// Must run while the icons' renderer still exists, since SDL frees a renderer's textures along
// with it.
GuiToolBar::~GuiToolBar()
{
    // Icons stay with their tool, not in the deferred release; the bar is never drawn again.
    for (Tool& entry : tools) {
        if (entry.icon) {
            SDL_DestroyTexture(entry.icon);
        }
    }
}

// Returns the position in the bar, not the id. The icon file is not opened here but at the first
// drawing. Adding a tool can move the whole list in memory, so pointers from findTool and tool
// must not be kept across this call.
int GuiToolBar::addTool(int toolId, const std::string& label, const std::string& iconPath, const std::string& tip,
                        const std::string& toolName)
{
    Tool entry;
    entry.id = toolId;
    entry.label = label;
    entry.iconPath = iconPath;
    entry.tooltip = tip;
    entry.name = toolName;
    tools.push_back(entry);
    layout();
    return int(tools.size()) - 1;
}

void GuiToolBar::addSeparator()
{
    // A default Tool with id 0 stands for a separator; layout, hit testing and drawing all tell it
    // by that id.
    tools.push_back(Tool{});
    layout();
}

void GuiToolBar::setShowText(bool show)
{
    showText = show;
    layout();
}

GuiToolBar::Tool* GuiToolBar::findTool(int toolId)
{
    // Separators share id 0, so a search for it would return the first of them as if it were a
    // tool.
    if (toolId == 0) {
        return nullptr;
    }
    auto found = std::find_if(tools.begin(), tools.end(), [toolId](const Tool& entry) { return entry.id == toolId; });
    return found == tools.end() ? nullptr : &*found;
}

const GuiToolBar::Tool* GuiToolBar::findTool(int toolId) const
{
    // The cast just lets both versions share one search, which changes nothing in the bar.
    return const_cast<GuiToolBar*>(this)->findTool(toolId);
}

// Both are set after every event in a document's window: a state kept draws nothing.
void GuiToolBar::setEnabled(int toolId, bool enabled)
{
    Tool* entry = findTool(toolId);
    if (entry && entry->enabled != enabled) {
        entry->enabled = enabled;
        invalidate();
    }
}

void GuiToolBar::setChecked(int toolId, bool checked)
{
    Tool* entry = findTool(toolId);
    if (entry && entry->checked != checked) {
        entry->checked = checked;
        invalidate();
    }
}

// Needs no redraw: the flag has no effect on the look and is read when a click is completed.
void GuiToolBar::setToggle(int toolId, bool toggle)
{
    if (Tool* entry = findTool(toolId)) {
        entry->toggle = toggle;
    }
}

bool GuiToolBar::isEnabled(int toolId) const
{
    const Tool* entry = findTool(toolId);
    return entry && entry->enabled;
}

bool GuiToolBar::isChecked(int toolId) const
{
    const Tool* entry = findTool(toolId);
    return entry && entry->checked;
}

// Counts separators too, so the index is the one addTool returned. Any index out of range gives
// null.
GuiToolBar::Tool* GuiToolBar::tool(int index)
{
    return index >= 0 && index < int(tools.size()) ? &tools[size_t(index)] : nullptr;
}

// Returns an index, or -1 for separators, the gaps between tools and the bar's upper and lower
// rim. With y 0 and height 32, rows 2 to 29 count. Disabled tools are found as well, which lets
// them show their tooltip; the press handling checks the enabled flag itself.
int GuiToolBar::toolAt(int px, int py) const
{
    if (!(y + 1 < py && py < y + height - 2)) {
        return -1;
    }
    for (size_t i = 0; i < tools.size(); ++i) {
        const Tool& entry = tools[i];
        if (entry.id != 0 && x + entry.x <= px && px < x + entry.x + entry.width) {
            return int(i);
        }
    }
    return -1;
}

// Looks a tool up by its name and, if rect is given, fills in the same box that drawTool paints.
// The first match wins.
bool GuiToolBar::findDemoItem(const std::string& item, SDL_Rect* rect)
{
    if (item.empty()) {
        return false;
    }
    for (const Tool& entry : tools) {
        if (entry.id != 0 && entry.name == item) {
            if (rect) {
                *rect = SDL_Rect{x + entry.x, y + 4, entry.width, height - 8};
            }
            return true;
        }
    }
    return false;
}

bool GuiToolBar::acceptsFocusOnClick() const
{
    return false;
}

const char* GuiToolBar::className() const
{
    return "GuiToolBar";
}

bool GuiToolBar::mouseChangesOnlyItself() const
{
    // Holds because the handlers here touch just the bar's own hover, press, check and tooltip
    // state; the effect of a click leaves as a posted command.
    return true;
}

// Places the tools from left to right, relative to the bar. Widths depend on the label, the icon
// path, the height, the font and showText, so it has to run again after a change to one of them.
// Tools that do not fit are still placed and get clipped when drawn.
void GuiToolBar::layout()
{
    int offset = 4;
    for (Tool& entry : tools) {
        entry.x = offset;
        if (entry.id == 0) {
            entry.width = 9;
            offset += 11;
            continue;
        }
        int labelWidth = TextWidth(font, entry.label);
        bool hasIcon = !entry.iconPath.empty();
        if (hasIcon && (entry.label.empty() || !showText)) {
            // With height 32 an icon alone is 30 wide, so after a first one at 4 the next tool
            // starts at 36. With a label of 50 beside the icon the width is 84; a label alone
            // gives 58.
            entry.width = height - 2;
        } else if (hasIcon) {
            entry.width = (height - 2) + 4 + labelWidth;
        } else if (!entry.label.empty()) {
            entry.width = std::max(height - 8, labelWidth + 8);
        } else {
            entry.width = std::max(height - 8, 8);
        }
        offset += entry.width + 2;
    }
    invalidate();
}

void GuiToolBar::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT) {
        int index = toolAt(sdl.button.x, sdl.button.y);
        // A press on a disabled tool is stored as -1, so its release does nothing.
        pressedIndex = index >= 0 && tools[size_t(index)].enabled ? index : -1;
        invalidate();
    } else if (sdl.type == SDL_MOUSEBUTTONUP && sdl.button.button == SDL_BUTTON_LEFT) {
        int pressed = pressedIndex;
        pressedIndex = -1;
        invalidate();
        // The click counts when the button comes up over the tool it went down on. The enabled
        // flag is tested again because it may have changed in between.
        if (pressed < 0 || toolAt(sdl.button.x, sdl.button.y) != pressed || !tools[size_t(pressed)].enabled) {
            return;
        }
        Tool& entry = tools[size_t(pressed)];
        if (entry.toggle) {
            // Flipped before the command is posted, so the command carries the new state: 1 when
            // the tool has just been switched on.
            entry.checked = !entry.checked;
        }
        if (window) {
            window->postCommand(kCommandMenu, entry.id, entry.checked ? 1 : 0, this);
        }
    } else if (sdl.type == SDL_MOUSEMOTION) {
        int index = toolAt(sdl.motion.x, sdl.motion.y);
        // Redraws when the pointer reaches another tool, not on each motion event.
        if (index != hoverIndex) {
            hoverIndex = index;
            tooltip = index >= 0 ? tools[size_t(index)].tooltip : std::string();
            invalidate();
        }
    }
}

// Leaves pressedIndex alone: a pointer that returns to the pressed tool with the button still down
// can complete the click.
void GuiToolBar::mouseLeft()
{
    tooltip.clear();
    if (hoverIndex != -1) {
        hoverIndex = -1;
        invalidate();
    }
}

void GuiToolBar::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x, y, width, height, SDL_Color{colour.r, colour.g, colour.b, 255});
    DrawLine(renderer, x, y + height - 1, x + width - 1, y + height - 1, SDL_Color{180, 180, 180, 255});
    // Set after the background, so it limits just the tools, which may reach past the right edge.
    ClipGuard clip(renderer, rect());
    for (size_t i = 0; i < tools.size(); ++i) {
        Tool& entry = tools[i];
        if (entry.id == 0) {
            int lineX = x + entry.x + 4;
            DrawLine(renderer, lineX, y + 6, lineX, y + height - 7, SDL_Color{160, 160, 160, 255});
            continue;
        }
        drawTool(renderer, entry, int(i));
    }
}

void GuiToolBar::drawTool(SDL_Renderer* renderer, Tool& entry, int index)
{
    SDL_Rect box{x + entry.x, y + 4, entry.width, height - 8};
    bool hovered = index == hoverIndex;
    bool pressed = index == pressedIndex;
    const SDL_Color* background = nullptr;
    static constexpr SDL_Color kPressed{195, 195, 210, 255};
    static constexpr SDL_Color kChecked{210, 210, 225, 255};
    static constexpr SDL_Color kHovered{232, 232, 247, 255};
    // The pressed look needs the pointer over the tool as well, so sliding off shows that a
    // release there will do nothing. It goes before the checked look, and that before the hover
    // look.
    if (pressed && hovered) {
        background = &kPressed;
    } else if (entry.checked) {
        background = &kChecked;
    } else if (hovered && entry.enabled) {
        background = &kHovered;
    }
    if (background) {
        FillRect(renderer, box.x, box.y, box.w, box.h, *background);
        FrameRect(renderer, box.x, box.y, box.w, box.h, SDL_Color{120, 140, 170, 255});
    }
    if (!entry.iconPath.empty()) {
        // A texture belongs to the renderer that made it, so another renderer means loading again.
        // The renderer is noted even when loading fails, which keeps the file from being tried
        // again at every drawing.
        if (entry.iconRenderer != renderer) {
            if (entry.icon) {
                SDL_DestroyTexture(entry.icon);
            }
            entry.icon = IMG_LoadTexture(renderer, entry.iconPath.c_str());
            entry.iconRenderer = renderer;
            entry.iconFailed = entry.icon == nullptr;
        }
        if (entry.icon) {
            // With height 32 the box is 24 high and the icon 22, one pixel from its top and
            // bottom. The 30 pixels of a tool without a visible label leave 4 on either side.
            int side = height - 10;
            SDL_Rect target{box.x + 4, box.y + (box.h - side) / 2, side, side};
            // The texture keeps its alpha between drawings, so full opacity has to be set again
            // for an enabled tool.
            SDL_SetTextureAlphaMod(entry.icon, entry.enabled ? 255 : 90);
            SDL_RenderCopy(renderer, entry.icon, nullptr, &target);
        }
    }
    bool iconTool = !entry.iconPath.empty();
    // showText hides labels just where there is an icon path; a tool without one keeps its label,
    // or it would be blank.
    if (entry.label.empty() || (iconTool && !showText)) {
        return;
    }
    SDL_Color textColour = entry.enabled ? kBlack : SDL_Color{150, 150, 150, 255};
    TextImage text = CachedText(renderer, font, entry.label, textColour);
    if (!text.texture) {
        return;
    }
    // Beside an icon the label starts where the icon's square ends, and the 4 extra pixels from
    // layout remain to its right. Without an icon it is centred.
    int textX = iconTool ? box.x + height - 2 : box.x + (box.w - text.width) / 2;
    SDL_Rect target{textX, box.y + (box.h - text.height) / 2, text.width, text.height};
    SDL_RenderCopy(renderer, text.texture, nullptr, &target);
}

} // namespace zumbra

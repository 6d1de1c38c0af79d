// The row of tool buttons below the menu bar. A click on an enabled tool posts command 1001 with the
// tool's id, the same command a menu item posts, so the application handles both in one place.
// Clicking a tool leaves the keyboard focus where it was.
#pragma once

#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

class GuiToolBar : public GuiObject
{
public:
    struct Tool
    {
        // 0 makes the entry a separator.
        int id = 0;
        std::string label;
        std::string iconPath;
        std::string tooltip;
        std::string name;
        bool enabled = true;
        bool toggle = false;
        bool checked = false;
        // Laid-out offset from the bar's left edge and width.
        int x = 0;
        int width = 0;
        // Loaded on first draw for the renderer it was drawn with; owned by the tool.
        SDL_Texture* icon = nullptr;
        SDL_Renderer* iconRenderer = nullptr;
        bool iconFailed = false;
    };

    GuiToolBar(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour, TTF_Font* font);
    ~GuiToolBar() override;

    // Appends an enabled, unchecked tool and returns its index.
    int addTool(int toolId, const std::string& label, const std::string& iconPath, const std::string& tooltip,
                const std::string& toolName);
    void addSeparator();
    // With true, tools with an icon show their label beside it.
    void setShowText(bool show);
    void setEnabled(int toolId, bool enabled);
    void setChecked(int toolId, bool checked);
    void setToggle(int toolId, bool toggle);
    bool isEnabled(int toolId) const;
    bool isChecked(int toolId) const;
    Tool* tool(int index);
    // Index of the tool (not a separator) under the window point, -1 for none.
    int toolAt(int px, int py) const;

    // The named tool's box.
    bool findDemoItem(const std::string& item, SDL_Rect* rect) override;
    bool acceptsFocusOnClick() const override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void mouseLeft() override;
    void layout() override;

    std::vector<Tool> tools;
    TTF_Font* font = nullptr;
    bool showText = false;
    int hoverIndex = -1;
    int pressedIndex = -1;

private:
    Tool* findTool(int toolId);
    const Tool* findTool(int toolId) const;
    void drawTool(SDL_Renderer* renderer, Tool& entry, int index);
};

} // namespace zumbra

// Two panels separated by a 6-pixel sash that the user drags, side by side or stacked. The sash
// stays at least 20 pixels from either end; the first layout puts it in the middle.
#pragma once

#include "gui/GuiPanel.h"

#include <memory>

namespace zumbra {

class GuiSplitterWindow : public GuiObject
{
public:
    enum Orientation : int
    {
        kSideBySide = 0,
        kStacked = 1,
    };
    static constexpr int kSashSize = 6;
    static constexpr int kMinimumPane = 20;

    // Orientation 0 puts the panes side by side (vertical sash), anything else stacks them.
    GuiSplitterWindow(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                      int orientation);

    void setSashPosition(int position);
    SDL_Rect sashRect() const;
    bool sashContains(int px, int py) const;
    // The pane on the point's side of the sash.
    GuiPanel* paneAt(int px, int py) const;
    // Height when stacked, else width.
    int extent() const;

    // The sash position as a decimal number.
    bool getValueText(std::string& out) const override;
    // A number (rounded half away from zero) that becomes the sash position, clamped by the layout.
    bool setValueText(const std::string& value) override;
    GuiObject* findByName(const std::string& wanted) override;
    GuiObject* tooltipSource() override;
    GuiObject* wheelTargetAt(int px, int py) override;
    bool findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect) override;
    GuiObject* hitTest(int px, int py) override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    void setSize(SDL_Renderer* renderer, int newWidth, int newHeight) override;
    void handleEvent(GuiEvent* event) override;
    void mouseLeft() override;
    // Places the sash (clamped) and both panes.
    void layout() override;

    std::unique_ptr<GuiPanel> first;
    std::unique_ptr<GuiPanel> second;
    int orientation = kSideBySide;
    // The shown sash position, `wantedSash` clamped into the current extent.
    int sashPos = 0;
    // Where the sash was put (by the program, a drag or a screenplay); kept while the splitter is too
    // small to show it.
    int wantedSash = 0;
    bool sashPlaced = false;
    bool dragging = false;
    int dragGrab = 0;
    int dragStartSash = 0;
    GuiPanel* captured = nullptr;
    GuiPanel* hovered = nullptr;

private:
    bool isStacked() const { return orientation != kSideBySide; }
    int along(int px, int py) const { return isStacked() ? py : px; }
};

} // namespace zumbra

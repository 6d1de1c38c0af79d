// A container object: owns child objects, draws its background (and, with a title, a group-box
// frame), forwards mouse events to the child under the pointer and can lay its children out through
// an owned box sizer.
#pragma once

#include "gui/GuiBoxSizer.h"
#include "gui/GuiChildList.h"
#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <memory>
#include <string>
#include <vector>

namespace zumbra {

class GuiPanel : public GuiObject
{
public:
    GuiPanel(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour, std::string title,
             TTF_Font* font);
    ~GuiPanel() override;

    // Takes ownership: the child's parent becomes the panel, its window the panel's window, its
    // position is shifted by the panel's (child positions are window coordinates) and its layout runs.
    GuiObject* add(GuiObject* child);
    // Deletes the previous sizer, takes the new one and applies it.
    void setSizer(GuiBoxSizer* newSizer);
    // Lays the children out again through the sizer, below the title.
    void applySizer();
    // Moves and resizes the panel; the children move with it, then the sizer is applied.
    void setGeometry(int newX, int newY, int newWidth, int newHeight);
    bool childAt(int px, int py, GuiObject** out) const;
    // The panel's top, or below its caption when it has a title and a font.
    int contentTop() const;
    // Hands the child back to the caller, forgetting every reference the panel keeps to it.
    std::unique_ptr<GuiObject> detachChild(GuiObject* child);

    GuiObject* tooltipSource() override;
    GuiObject* findByName(const std::string& wanted) override;
    bool findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect) override;
    GuiObject* hitTest(int px, int py) override;
    GuiObject* wheelTargetAt(int px, int py) override;
    // A press on the panel's own area leaves the focus where it was; its children take it themselves.
    bool acceptsFocusOnClick() const override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    void setSize(SDL_Renderer* renderer, int newWidth, int newHeight) override;
    void handleEvent(GuiEvent* event) override;
    // The hovered child is told that the mouse has left it too.
    void mouseLeft() override;

    GuiChildList children;
    std::unique_ptr<GuiBoxSizer> sizer;
    GuiObject* captured = nullptr;
    GuiObject* hovered = nullptr;
    std::string title;
    TTF_Font* font = nullptr;

private:
    void deliver(GuiObject* child, GuiEvent* event);
    void setHovered(GuiObject* child, int px, int py);
    std::vector<GuiObject*> childSnapshot() const { return ChildSnapshot(children); }
};

// Makes the object and everything inside it (panels, splitter panes) belong to the window.
void AttachToWindow(GuiObject* object, GuiWindow* window);
// Moves the object by an offset; a panel takes its children along. Its layout runs afterwards.
void MoveObjectBy(GuiObject* object, int dx, int dy);

} // namespace zumbra

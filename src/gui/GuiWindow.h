// The root object of one top-level window. It owns the window's widgets, routes every SDL event to
// the right one (focus, mouse capture, hover, popups, wheel targets), turns right clicks, the Menu
// key, drops and internal drags into commands, shows tooltips, deletes widgets only after the current
// event, and draws the window with a cached texture for each widget that asks for one.
#pragma once

#include "gui/GuiChildList.h"
#include "gui/GuiObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zumbra {

struct AppWindow;
class GuiEngine;
class GuiMenuBarHooks;

class GuiWindow : public GuiObject
{
public:
    struct ChildHit
    {
        GuiObject* child = nullptr;
        int localX = 0;
        int localY = 0;
    };
    // A rectangle clipped to everything that encloses its holder, in window and screen coordinates.
    struct VisibleRect
    {
        SDL_Rect rect{0, 0, 0, 0};
        SDL_Rect screen{0, 0, 0, 0};
        int centreX = 0;
        int centreY = 0;
    };

    GuiWindow(AppWindow* appWindow, int id, int x, int y, int width, int height, SDL_Color colour);
    // Deletes every child in order and queues the scratch texture for release.
    ~GuiWindow() override;

    GuiObject* findByName(const std::string& wanted) override;
    bool findDemoTarget(const std::string& item, GuiObject** found, SDL_Rect* rect) override;
    GuiObject* hitTest(int px, int py) override;
    const char* className() const override;
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    // Draws what changed since the last frame into the window's kept picture (the window's own pixels
    // under the software renderer, else a texture copied to the window): all of it after damageAll (or
    // a new size), else the damaged rectangles alone.
    // False when nothing changed, so there is nothing to present.
    bool drawFrame(SDL_Renderer* renderer, SDL_Color background);
    // Shows what drawFrame drew: the software renderer puts out only a part drawn again, any other
    // presents the window whole.
    void present(SDL_Renderer* renderer);
    void addDamage(const SDL_Rect& area);
    void damageAll() { wholeDamaged = true; }
    // Frames drawn whole and frames drawn in part, and the last parts drawn with the rectangle around
    // them, for tests.
    int wholeFrames = 0;
    int partialFrames = 0;
    SDL_Rect lastDamage{0, 0, 0, 0};
    std::vector<SDL_Rect> lastDamageParts;
    // Damage is kept in up to this many rectangles apart: a changed row and a status line far below it
    // are drawn as the two of them, not as the band between them.
    static constexpr std::size_t kDamageParts = 4;
    void setSize(SDL_Renderer* renderer, int newWidth, int newHeight) override;
    void handleEvent(GuiEvent* event) override;

    // Takes ownership: the object's parent and window become this window, the window's position is
    // added to the object's, its layout runs and it goes on top of the other children.
    GuiObject* add(GuiObject* object);
    // Moves the window (-1 keeps a coordinate) and places every child again from its relative position.
    void moveTo(int newX, int newY);
    // Gives the focus to the object (null for none); the engine remembers its editable side.
    void setFocus(GuiObject* object);
    // The widgets Tab stops at, in the order it visits them.
    std::vector<GuiObject*> tabStops();
    // Focuses the next (or previous) tab stop after the focus, wrapping around; false without any.
    bool moveFocus(bool forward);
    // Builds a command event and hands it to the application's dispatch at once. Nothing is posted
    // while a dialog other than this window is modal.
    void postCommand(int command, int controlId, int64_t value, GuiObject* source);

    bool childAt(int px, int py, ChildHit& out) const;
    GuiObject* popupAt(int px, int py) const;
    bool popupContains(int px, int py) const;
    // The first child that is a menu bar (of the type asked for).
    template <class MenuBar = GuiMenuBarHooks> MenuBar* menuBar() const
    {
        for (const auto& child : children) {
            if (auto* bar = dynamic_cast<MenuBar*>(child.get())) {
                return bar;
            }
        }
        return nullptr;
    }
    // Stops text input, adds the popup as a child when it is not one yet and puts it on the popup stack.
    void pushPopup(GuiObject* popup);
    // Removes the top popup: a persistent one (a menu-bar menu) only leaves the children, any other is
    // deleted after the current event.
    void popPopup();
    // Pops every popup; with true also marks the menu bar's menu closed and restarts text input.
    void closePopups(bool resetMenuBar);
    // Pops until the given popup is on top (or none is left).
    void closePopupsAbove(GuiObject* popup);
    // Pops the top popup; with true and no popup left, resets the menu bar and restarts text input.
    void closeTopPopup(bool resetMenuBar);
    void dismissActivePopup();

    // Queues the object for deletion after the current event (once).
    void deleteLater(GuiObject* object);
    // Deletes the queued objects; focus, capture, hover, popups, tooltip and the engine's editables
    // that point into them are cleared first.
    void processPendingDeletions();
    // Ends a mouse press without acting on it: the capture gets a left release at (-1, 0).
    void cancelCapture();

    // Starts an internal drag (the tree list does); the release posts command 1008.
    void beginDrag(GuiObject* source, const std::string& payload, uint64_t value);
    void cancelDrag();
    void requestContextMenu(int px, int py, GuiObject* target);

    // For screenplays: the rectangle intersected with every enclosing object up to this window; the
    // window's hit test at its centre must land on the holder or inside it.
    bool clipToVisible(GuiObject* holder, const SDL_Rect& area, VisibleRect& out);
    bool visibleRect(GuiObject* object, VisibleRect& out);
    // The tooltip timer alone (tick runs it after the children).
    void tickTooltip(Uint32 now);

    GuiChildList children;
    std::vector<GuiObject*> pendingDeletions;
    AppWindow* appWindow = nullptr;
    GuiObject* focus = nullptr;
    GuiObject* capture = nullptr;
    GuiObject* hover = nullptr;
    std::vector<GuiObject*> popups;
    GuiObject* inputPopup = nullptr;
    GuiObject* activePopup = nullptr;
    int contextMenuX = 0;
    int contextMenuY = 0;
    bool rightPressWithPopup = false;
    bool dragging = false;
    GuiObject* dragSource = nullptr;
    std::string dragPayload;
    uint64_t dragValue = 0;
    int dragX = 0;
    int dragY = 0;
    bool dropping = false;
    std::vector<std::string> droppedFiles;
    std::string droppedText;
    int dropX = 0;
    int dropY = 0;
    GuiEngine* engine = nullptr;
    SDL_Texture* scratchTexture = nullptr;
    // The picture of the window as last drawn, and what has changed in it since. The software
    // renderer keeps it in the window's own pixels, drawn last at this size.
    SDL_Texture* frameTexture = nullptr;
    bool framesKept = true;
    int keptWidth = 0;
    int keptHeight = 0;
    bool wholeDamaged = true;
    // Apart from one another; merged where they meet.
    std::vector<SDL_Rect> damage;
    bool presentPart = false;
    bool rendererChecked = false;
    bool software = false;
    bool cacheAllowed = true;
    int cacheOffFrames = 0;
    GuiObject* tooltipObject = nullptr;
    Uint32 tooltipSince = 0;
    bool tooltipShown = false;
    int mouseX = 0;
    int mouseY = 0;
    // The text input that a keyboard layout sends after a left-Alt key is dropped: Alt+letter is a
    // command, never text.
    bool dropTextAfterAltKey = false;

private:
    void deliver(GuiObject* receiver, GuiEvent* event);
    // The capture (which must be set) receives a synthetic left release at the point and is cleared;
    // with asTarget the event names it as its target, as a routed event does.
    void releaseCapture(int px, int py, bool asTarget);
    void handleButtonDown(GuiEvent* event);
    void handleButtonUp(GuiEvent* event);
    void handleMotion(GuiEvent* event);
    void handleWheel(GuiEvent* event);
    void handleKeyDown(GuiEvent* event);
    // Tab and Shift+Tab move the focus unless the focused widget keeps Tab; true when taken.
    bool handleFocusKey(const SDL_Keysym& key);
    // Left Alt with a title's underlined letter opens that menu of the bar; true when taken.
    bool handleMnemonicKey(const SDL_Keysym& key);
    void collectTabStops(GuiObject* object, std::vector<GuiObject*>& stops);
    void handleWindowEvent(GuiEvent* event);
    void handleDrop(GuiEvent* event);
    bool switchBarMenu(int px, int py);
    void completeDrop();
    void endDrag(int px, int py);
    GuiObject* dropTarget(int px, int py);
    void forget(GuiObject* object);
    std::unique_ptr<GuiObject> detach(GuiObject* object);
    // True for SDL's software renderer, asked once.
    bool softwareRenderer(SDL_Renderer* renderer);
    void drawChildren(SDL_Renderer* renderer);
    void drawDragLabel(SDL_Renderer* renderer);
    void drawTooltip(SDL_Renderer* renderer);
    std::vector<GuiObject*> childSnapshot() const { return ChildSnapshot(children); }
};

// True when object is ancestor or lies inside it (by parent links).
bool IsWithin(const GuiObject* object, const GuiObject* ancestor);

} // namespace zumbra

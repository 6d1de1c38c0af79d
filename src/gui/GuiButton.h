// Push buttons, toggle buttons, auto-repeat buttons and check boxes, and the group that makes toggle
// buttons behave like radio buttons. A push button reports a click as command 1000; toggle buttons
// and check boxes report changes only through their callbacks.
#pragma once

#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <vector>

namespace zumbra {

class GuiButton : public GuiObject
{
public:
    enum Flags : int
    {
        kToggle = 1,
        // Posts command 1000 repeatedly while held (push buttons only).
        kAutoRepeat = 2,
    };
    using Callback = std::function<void(GuiButton*, bool)>;

    // The given colour is kept aside; the object colour starts transparent so that the button shows the
    // plain bevel. setColour with a visible colour turns the face into a flat fill.
    GuiButton(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
              const std::string& label, TTF_Font* font, int flags);

    // Toggle buttons: "1" or "0"; push buttons have no value.
    bool getValueText(std::string& out) const override;
    bool setValueText(const std::string& value) override;
    // A click acts at once and leaves the keyboard focus where the typing was; Tab reaches buttons.
    bool acceptsFocusOnClick() const override;
    bool isTabStop() const override;
    bool usesRenderCache() const override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    // Auto-repeat while held.
    void tick(Uint32 now) override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;

    void setColour(SDL_Color newColour);
    // "1"/"true" or "0"/"false"; a changed state invalidates and runs every callback. False for other texts.
    bool setStateText(const std::string& text);
    bool isToggle() const { return (flags & kToggle) != 0; }

    std::string label;
    bool state = false;
    int flags = 0;
    TTF_Font* font = nullptr;
    SDL_Color givenColour{0, 0, 0, 0};
    int repeatDelay = 400;
    int repeatInterval = 60;
    // Run with the button and its new state; the application appends to it directly.
    std::vector<Callback> callbacks;
    Uint32 pressTime = 0;
    Uint32 lastRepeatTime = 0;
    bool repeated = false;

protected:
    void runCallbacks();
    // Space (and Enter on a push button) with the focus here presses the button as a click does.
    bool pressByKey(const GuiEvent* event);
    // The dotted frame that marks the focused button or check box.
    void drawFocusMark(SDL_Renderer* renderer, const SDL_Rect& area);
    // Inverts a toggle's state on a left press (toggle buttons and check boxes alike).
    void toggleOnPress();
};

class GuiCheckBox : public GuiButton
{
public:
    GuiCheckBox(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                const std::string& label, TTF_Font* font, int flags);

    bool getValueText(std::string& out) const override;
    bool setValueText(const std::string& value) override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;

    bool stateText(std::string& out) const;
};

// Radio behaviour over toggle buttons it does not own. The group must outlive its buttons' clicks:
// each added button calls back into it.
class GuiButtonGroup
{
public:
    GuiButtonGroup() = default;
    GuiButtonGroup(const GuiButtonGroup&) = delete;
    GuiButtonGroup& operator=(const GuiButtonGroup&) = delete;

    // Appends the button; whenever its callbacks run, every other button of the group is released.
    void add(GuiButton* button);
    void uncheckOthers(GuiButton* keep);
    GuiButton* checkedButton() const;

    std::vector<GuiButton*> buttons;
};

} // namespace zumbra

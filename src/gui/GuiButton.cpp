// Buttons and check boxes: bevelled faces, press handling, auto-repeat and the radio group.
#include "gui/GuiButton.h"

#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"
#include "gui/GuiValueText.h"
#include "gui/GuiWindow.h"
#include "gui/TextureRelease.h"

namespace zumbra {

namespace {

// Turns mouse, key and timer input into state changes and commands. handleEvent tries pressByKey
// first and then the left mouse button: a toggle flips on the press and runs its callbacks, while
// a push button uses state as its held flag and posts its command on release. tick posts further
// commands while that flag is set. The picture is cached, so the methods here follow each change
// of state with invalidate.
bool IsLeftButton(const GuiEvent* event, Uint32 type)
{
    return event && event->sdl && event->sdl->type == type && event->sdl->button.button == SDL_BUTTON_LEFT;
}

void Grey(SDL_Renderer* renderer, Uint8 level)
{
    SDL_SetRenderDrawColor(renderer, level, level, level, 255);
}

} // namespace

GuiButton::GuiButton(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                     const std::string& label, TTF_Font* font, int flags)
    : GuiObject(parent, id, x, y, width, height, colour), label(label), flags(flags), font(font), givenColour(colour)
{
    // The parameter hides the member of the same name, so this-> is needed to reach the object's
    // colour.
    this->colour.a = 0;
}

bool GuiButton::getValueText(std::string& out) const
{
    if (!isToggle()) {
        return false;
    }
    out.assign(1, state ? '1' : '0');
    return true;
}

bool GuiButton::setValueText(const std::string& value)
{
    return isToggle() && setStateText(value);
}

bool GuiButton::acceptsFocusOnClick() const
{
    return false;
}

bool GuiButton::isTabStop() const
{
    return true;
}

// Returns true only when the key was used, so that handleEvent stops there. A push button posts
// its command directly: state stays as it is and no callback runs, unlike a mouse press.
bool GuiButton::pressByKey(const GuiEvent* event)
{
    if (!event || !event->sdl || event->sdl->type != SDL_KEYDOWN || !focused) {
        return false;
    }
    const SDL_Keysym& key = event->sdl->key.keysym;
    // Combinations with Ctrl, Alt or the GUI key are left alone; Shift does not prevent a press.
    if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) {
        return false;
    }
    const bool enter = key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER;
    if (key.sym != SDLK_SPACE && !(enter && !isToggle())) {
        return false;
    }
    if (isToggle()) {
        toggleOnPress();
    } else if (window) {
        window->postCommand(kCommandButton, id, 0, this);
    }
    return true;
}

void GuiButton::drawFocusMark(SDL_Renderer* renderer, const SDL_Rect& area)
{
    if (!focused || area.w < 2 || area.h < 2) {
        return;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    const int right = area.x + area.w - 1;
    const int bottom = area.y + area.h - 1;
    // Every second pixel is drawn, with right and bottom inclusive: an area at x 4 and 5 wide gets
    // points at 4, 6 and 8.
    for (int px = area.x; px <= right; px += 2) {
        SDL_RenderDrawPoint(renderer, px, area.y);
        SDL_RenderDrawPoint(renderer, px, bottom);
    }
    for (int py = area.y; py <= bottom; py += 2) {
        SDL_RenderDrawPoint(renderer, area.x, py);
        SDL_RenderDrawPoint(renderer, right, py);
    }
}

bool GuiButton::usesRenderCache() const
{
    return true;
}

const char* GuiButton::className() const
{
    return "GuiButton";
}

bool GuiButton::mouseChangesOnlyItself() const
{
    return true;
}

void GuiButton::setColour(SDL_Color newColour)
{
    colour = newColour;
    invalidate();
}

bool GuiButton::setStateText(const std::string& text)
{
    bool parsed = false;
    if (!ParseBool(text, parsed)) {
        return false;
    }
    // Callbacks run only on a real change, so a callback that writes the same value back does not
    // start another round. An unchanged value still counts as accepted.
    if (parsed != state) {
        state = parsed;
        invalidate();
        runCallbacks();
    }
    return true;
}

void GuiButton::runCallbacks()
{
    if (!callbacks.empty()) {
        GuiEngine::leaveMouseInPlace();
    }
    // A callback may append to the list (a group adding itself), so it is walked by index.
    for (size_t i = 0; i < callbacks.size(); ++i) {
        // The copy keeps the running function alive: an append may reallocate the vector and
        // destroy the element being called. The loop reads the size afresh, so a callback appended
        // during the walk runs in the same round.
        Callback callback = callbacks[i];
        callback(this, state);
    }
}

void GuiButton::toggleOnPress()
{
    state = !state;
    invalidate();
    runCallbacks();
}

void GuiButton::handleEvent(GuiEvent* event)
{
    if (pressByKey(event)) {
        return;
    }
    if (IsLeftButton(event, SDL_MOUSEBUTTONDOWN)) {
        if (isToggle()) {
            toggleOnPress();
            return;
        }
        state = true;
        pressTime = lastRepeatTime = SDL_GetTicks();
        // Starts a new hold: tick sets this once it has posted a repeat, and the release then
        // posts nothing more.
        repeated = false;
        invalidate();
        runCallbacks();
        return;
    }
    if (!IsLeftButton(event, SDL_MOUSEBUTTONUP) || isToggle()) {
        return;
    }
    state = false;
    invalidate();
    // The repeats already reported this press, so a click on release would be one too many.
    if (repeated) {
        return;
    }
    int mx = event->sdl->button.x;
    int my = event->sdl->button.y;
    // The border lines themselves do not count as inside.
    if (x < mx && mx < x + width && y < my && my < y + height && window) {
        window->postCommand(kCommandButton, id, 0, this);
    }
}

void GuiButton::tick(Uint32 now)
{
    if (isToggle() || (flags & kAutoRepeat) == 0 || !state) {
        return;
    }
    // Both waits must be over. With the defaults, a press at 1000 repeats at 1400 at the earliest
    // and then at 1460. The unsigned differences stay right when the tick counter wraps.
    if (now - pressTime < Uint32(repeatDelay) || now - lastRepeatTime < Uint32(repeatInterval)) {
        return;
    }
    // Counted from now and not from the due time, so a late tick posts one command and does not
    // catch up with a burst.
    lastRepeatTime = now;
    repeated = true;
    if (window) {
        window->postCommand(kCommandButton, id, 0, this);
    }
}

void GuiButton::draw(SDL_Renderer* renderer)
{
    // The outline runs on the last column and row of the rectangle, so that the button stays inside it
    // (the render cache keeps nothing outside a widget's rectangle).
    int w = width - 1;
    int h = height - 1;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    // The outermost lines leave out the four corner pixels, which rounds the outline; the second
    // ring makes it two pixels thick.
    SDL_RenderDrawLine(renderer, x + 1, y, x + w - 1, y);
    SDL_RenderDrawLine(renderer, x, y + 1, x + w, y + 1);
    SDL_RenderDrawLine(renderer, x, y + h - 1, x + w, y + h - 1);
    SDL_RenderDrawLine(renderer, x + 1, y + h, x + w - 1, y + h);
    for (int lineX : {x, x + 1, x + w - 1, x + w}) {
        SDL_RenderDrawLine(renderer, lineX, y + 1, lineX, y + h - 1);
    }
    if (colour.a != 0) {
        // The face inside the outline: for a width of 80, w is 79 and the fill covers columns 2 to
        // 77, which is w - 3 = 76 columns.
        FillRect(renderer, x + 2, y + 2, w - 3, h - 3, colour);
    } else {
        // Light edges at the top and left and dark ones opposite make the button look raised;
        // while state is set, both get the same grey. Only these edge lines are drawn, the middle
        // stays as it was.
        Grey(renderer, state ? 192 : 255);
        SDL_RenderDrawLine(renderer, x + 2, y + 2, x + w - 3, y + 2);
        SDL_RenderDrawLine(renderer, x + 2, y + 3, x + w - 4, y + 3);
        SDL_RenderDrawLine(renderer, x + 2, y + 2, x + 2, y + h - 3);
        SDL_RenderDrawLine(renderer, x + 3, y + 2, x + 3, y + h - 4);
        Grey(renderer, state ? 192 : 128);
        SDL_RenderDrawLine(renderer, x + 2, y + h - 2, x + w - 3, y + h - 2);
        SDL_RenderDrawLine(renderer, x + 3, y + h - 3, x + w - 3, y + h - 3);
        SDL_RenderDrawLine(renderer, x + w - 2, y + 2, x + w - 2, y + h - 2);
        SDL_RenderDrawLine(renderer, x + w - 3, y + 3, x + w - 3, y + h - 2);
    }
    TextImage text = CachedText(renderer, font, label, kBlack);
    if (text.texture) {
        SDL_Rect target{x + (w - text.width) / 2, y + (h - text.height) / 2 + (state ? 1 : 0), text.width, text.height};
        SDL_RenderCopy(renderer, text.texture, nullptr, &target);
    }
    drawFocusMark(renderer, SDL_Rect{x + 4, y + 4, w - 7, h - 7});
}

// kToggle is forced on, so tick never repeats for a check box and pressByKey accepts Space but not
// Enter.
GuiCheckBox::GuiCheckBox(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                         const std::string& label, TTF_Font* font, int flags)
    : GuiButton(parent, id, x, y, width, height, colour, label, font, flags | kToggle)
{
}

bool GuiCheckBox::getValueText(std::string& out) const
{
    return stateText(out);
}

bool GuiCheckBox::setValueText(const std::string& value)
{
    return setStateText(value);
}

bool GuiCheckBox::stateText(std::string& out) const
{
    out.assign(1, state ? '1' : '0');
    return true;
}

const char* GuiCheckBox::className() const
{
    return "GuiCheckBox";
}

void GuiCheckBox::handleEvent(GuiEvent* event)
{
    if (pressByKey(event)) {
        return;
    }
    if (IsLeftButton(event, SDL_MOUSEBUTTONDOWN)) {
        toggleOnPress();
    }
}

void GuiCheckBox::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x + 2, y + 2, 12, 12, kWhite);
    FrameRect(renderer, x, y, 16, 16, kBlack);
    FrameRect(renderer, x + 1, y + 1, 14, 14, kBlack);
    if (state) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        for (int k = 0; k < 3; ++k) {
            // Three parallel lines per stroke give the cross its thickness. The offsets keep it
            // within the 16 rows of the box: the first stroke ends at y + 15 at the lowest, the
            // second at y + 0 at the highest.
            SDL_RenderDrawLine(renderer, x + 1, y + k, x + 14, y + 13 + k);
            SDL_RenderDrawLine(renderer, x + 1, y + 15 - k, x + 14, y + 2 - k);
        }
    }
    DrawText(renderer, font, label, kBlack, x + 25, y);
    drawFocusMark(renderer, SDL_Rect{x + 22, y, width - 22, height});
}

void GuiButtonGroup::add(GuiButton* button)
{
    buttons.push_back(button);
    // The callback holds this group's address, which is why the group cannot be copied. The new
    // state is ignored: a button that is switched off through setStateText releases the others
    // too.
    button->callbacks.push_back([this](GuiButton* pressed, bool) { uncheckOthers(pressed); });
}

void GuiButtonGroup::uncheckOthers(GuiButton* keep)
{
    for (GuiButton* button : buttons) {
        if (button != keep) {
            // Written directly instead of through setStateText. That would run the released
            // button's callbacks, and its own group callback would then release the button just
            // pressed.
            button->state = false;
            button->invalidate();
        }
    }
}

GuiButton* GuiButtonGroup::checkedButton() const
{
    for (GuiButton* button : buttons) {
        if (button->state) {
            return button;
        }
    }
    return nullptr;
}

} // namespace zumbra

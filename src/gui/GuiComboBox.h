// A closed drop-down choice: a box that shows the selected entry with an arrow area at its right end.
// Clicking it, or Return, Space or Down while it has the focus, opens a flat list below it as a popup
// of the window; picking a row there selects the entry, closes the list and posts command 1003.
#pragma once

#include "gui/GuiListCtrl.h"

#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

class GuiComboBoxDropDown;

class GuiComboBox : public GuiObject
{
public:
    struct Item
    {
        int id = 0;
        std::string text;

        bool operator==(const Item&) const = default;
    };

    GuiComboBox(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, SDL_Color textColour,
                TTF_Font* font, int dropDownHeight);
    // An open list forgets its box (the window deletes the list itself).
    ~GuiComboBox() override;

    // Appends an entry; the first one becomes selected without a command. Returns its index.
    int addItem(int itemId, const std::string& text);
    void clear();
    // Replaces the entries and selects `index` (out of range: none) without a command; draws again
    // only when either differs from what the box holds.
    void setItems(std::vector<Item> entries, int index);
    // Out of range clears the selection without a command; otherwise selects and, with notify, posts
    // command 1003 with the box's id and the entry's id as value.
    void select(int index, bool notify);
    void selectById(int itemId, bool notify);
    int selectedId() const;
    std::string selectedText() const;
    // Opens the list below the box as the window's top popup (nothing without window or entries).
    void openDropDown();
    void closeDropDown();
    // Selects the entry with a command and closes the list.
    void pick(int index);

    bool getValueText(std::string& out) const override;
    // Empty text clears the selection; otherwise the first entry with exactly that text is selected
    // with command 1003. False, with nothing changed, when no entry has it.
    bool setValueText(const std::string& text) override;
    bool isTabStop() const override { return true; }
    bool usesRenderCache() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void focusLost(GuiObject* next) override;
    void layout() override;
    // Notices a list that the window closed by itself (a click beside it).
    void tick(Uint32 now) override;

    // Forgets the renderer's arrow texture; the engine runs it before a renderer is destroyed.
    static void releaseArrowTexture(SDL_Renderer* renderer);

    std::vector<Item> items;
    int selected = -1;
    TTF_Font* font = nullptr;
    SDL_Color textColour{0, 0, 0, 255};
    SDL_Color borderColour{80, 80, 80, 255};
    bool dropDownOpen = false;
    GuiComboBoxDropDown* dropDown = nullptr;
    int dropDownHeight = 150;
    int arrowWidth = 18;

private:
    void drawArrow(SDL_Renderer* renderer);
};

// The open list of a combo box. Return or keypad Enter takes the selected row, Escape closes without a
// change, a left press on another row takes that row; everything else is the flat list's handling.
class GuiComboBoxDropDown : public GuiListCtrl
{
public:
    using GuiListCtrl::GuiListCtrl;
    // Tells the box that its list is gone, so that the box never points at a deleted list.
    ~GuiComboBoxDropDown() override;

    const char* className() const override;
    void handleEvent(GuiEvent* event) override;

    GuiComboBox* owner = nullptr;
};

} // namespace zumbra

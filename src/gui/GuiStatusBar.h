// The strip of text fields along the bottom of a window. Fields have fixed widths or stretch to
// share what is left; the window keeps the bar on its bottom edge when it is resized.
#pragma once

#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <string>
#include <vector>

namespace zumbra {

class GuiStatusBar : public GuiObject
{
public:
    struct Field
    {
        std::string text;
        // Negative widths stretch.
        int width = -1;
        // Laid-out offset from the bar's left edge and width.
        int x = 0;
        int w = 0;
    };

    // Made at (0, 0), 100 × 22, with one stretching field.
    GuiStatusBar(GuiObject* parent, int id, SDL_Color colour, TTF_Font* font);

    // Sets one field's text; returns 0, or the field count (and changes nothing) for an index out of range.
    size_t setText(const std::string& text, size_t field);
    // The field's text, or an empty text for an index out of range.
    const std::string& text(size_t field) const;
    void setFieldCount(size_t count);
    void setFieldWidths(const std::vector<int>& widths);

    // A screenplay reads what the user reads: the first field, where the program says what happened.
    bool getValueText(std::string& out) const override;

    bool usesRenderCache() const override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    // Takes the parent's width and shares the free space among the stretching fields.
    void layout() override;

    std::vector<Field> fields;
    TTF_Font* font = nullptr;
};

// Lays fields out in a bar of the given width: fixed widths first, the rest shared evenly by the
// stretching fields, the last of them also taking the remainder.
void LayoutStatusFields(std::vector<GuiStatusBar::Field>& fields, int barWidth);

} // namespace zumbra

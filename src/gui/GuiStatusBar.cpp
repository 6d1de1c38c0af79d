// Status bar fields: layout and drawing.
#include "gui/GuiStatusBar.h"

#include "gui/GuiDraw.h"

#include <algorithm>

namespace zumbra {

// Works in two passes, because the stretching fields can be sized only when the sum of all fixed
// widths is known. It writes x and w only; the requested width stays as it was, so the fields can
// be laid out again for another bar width.
void LayoutStatusFields(std::vector<GuiStatusBar::Field>& fields, int barWidth)
{
    int fixed = 0;
    int stretching = 0;
    size_t lastStretching = fields.size();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].width >= 0) {
            fixed += fields[i].width;
        } else {
            ++stretching;
            lastStretching = i;
        }
    }
    // When the fixed fields are wider than the bar, the stretching ones get width 0 and the fixed
    // ones keep their widths, running past the bar's right edge.
    int free = std::max(0, barWidth - fixed);
    int share = stretching > 0 ? free / stretching : 0;
    int offset = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        GuiStatusBar::Field& field = fields[i];
        if (field.width >= 0) {
            field.w = field.width;
        } else {
            // A bar of 500 with widths 100, −1, −1, −1 has 400 free: the share is 133, and the
            // last field gets 400 − 266 = 134, so no pixel is left over.
            field.w = i == lastStretching ? free - share * (stretching - 1) : share;
        }
        field.x = offset;
        offset += field.w;
    }
}

GuiStatusBar::GuiStatusBar(GuiObject* parent, int id, SDL_Color colour, TTF_Font* font)
    : GuiObject(parent, id, 0, 0, 100, 22, colour), fields(1), font(font)
{
    // Laid out directly and not through layout(), which would already take the parent's width; the
    // bar stays 100 wide until layout() runs.
    LayoutStatusFields(fields, width);
}

size_t GuiStatusBar::setText(const std::string& newText, size_t field)
{
    if (field >= fields.size()) {
        return fields.size();
    }
    fields[field].text = newText;
    invalidate();
    return 0;
}

const std::string& GuiStatusBar::text(size_t field) const
{
    // A reference is returned, so the empty text must outlive the call. A reference to a real
    // field's text holds only until the fields are resized or replaced.
    static const std::string kEmpty;
    return field < fields.size() ? fields[field].text : kEmpty;
}

bool GuiStatusBar::getValueText(std::string& out) const
{
    out = text(0);
    return true;
}

void GuiStatusBar::setFieldCount(size_t count)
{
    // Remaining fields keep their text and width, added ones are empty and stretch, and surplus
    // ones are dropped from the end.
    fields.resize(count);
    layout();
}

void GuiStatusBar::setFieldWidths(const std::vector<int>& widths)
{
    // The fields are built anew, so their texts are lost: set the widths first and the texts
    // afterwards.
    fields.clear();
    for (int fieldWidth : widths) {
        Field field;
        field.width = fieldWidth;
        fields.push_back(field);
    }
    layout();
}

bool GuiStatusBar::usesRenderCache() const
{
    return true;
}

const char* GuiStatusBar::className() const
{
    return "GuiStatusBar";
}

bool GuiStatusBar::mouseChangesOnlyItself() const
{
    return true;
}

void GuiStatusBar::handleEvent(GuiEvent*)
{
}

void GuiStatusBar::layout()
{
    if (parent) {
        width = parent->width;
    }
    LayoutStatusFields(fields, width);
    invalidate();
}

void GuiStatusBar::draw(SDL_Renderer* renderer)
{
    FillRect(renderer, x, y, width, height, colour);
    DrawLine(renderer, x, y, x + width - 1, y, kBlack);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        // The line takes the last pixel column of each field but the last, so n fields have n − 1
        // separators.
        if (i + 1 < fields.size()) {
            int lineX = x + field.x + field.w - 1;
            DrawLine(renderer, lineX, y + 3, lineX, y + height - 3, SDL_Color{160, 160, 160, 255});
        }
        if (field.text.empty()) {
            continue;
        }
        // Confines a long text to its own field; without the clip it would run over the fields to
        // its right.
        ClipGuard clip(renderer, SDL_Rect{x + field.x, y, field.w, height});
        DrawTextCentredY(renderer, font, field.text, kBlack, x + field.x + 6, y, height);
    }
}

} // namespace zumbra

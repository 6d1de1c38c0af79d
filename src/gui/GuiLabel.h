// One line of static text, centred or left-aligned, optionally shortened from the front so that the
// end of a long text (a path's last folders and file name) stays visible.
#pragma once

#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <functional>
#include <string>

namespace zumbra {

// Measures a text's width; false when it cannot be measured.
using TextMeasure = std::function<bool(const std::string& text, int& width)>;

// The text itself when it fits the width; otherwise "…" followed by the longest tail that fits,
// starting at a UTF-8 character and moved on to the next "/" or "\" (not the last character) when
// there is one, or "…" alone when no tail fits.
std::string ElideFront(const std::string& text, int width, const TextMeasure& measure);

// The text itself when it fits the width; otherwise the longest head of whole UTF-8 characters that
// fits with "…" after it, or "…" alone.
std::string ElideEnd(const std::string& text, int width, const TextMeasure& measure);
// The longest head of whole UTF-8 characters that fits the width with "…" after it, or "…" alone, also
// when the whole text would fit: for a text whose cut lies in what comes after it.
std::string CutEnd(const std::string& text, int width, const TextMeasure& measure);

class GuiLabel : public GuiObject
{
public:
    enum Flags : int
    {
        kLeftAligned = 1,
        kElideFront = 2,
        // Shortened at the end instead, for a line whose beginning matters most.
        kElideEnd = 4,
    };

    // The label draws no background; the text is always black.
    GuiLabel(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour, const std::string& text,
             TTF_Font* font, int flags);

    bool getValueText(std::string& out) const override;
    // Replaces the text; requests no redraw of its own.
    bool setValueText(const std::string& value) override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;

    // The text as drawn: shortened with kElideFront or kElideEnd and a font, the text itself otherwise.
    const std::string& shownText();

    // May be assigned directly; it is drawn from here at the next frame.
    std::string text;
    TTF_Font* font = nullptr;
    SDL_Color givenColour{0, 0, 0, 0};
    int flags = 0;
    std::string elidedFrom;
    int elidedWidth = -1;
    std::string elided;
};

} // namespace zumbra

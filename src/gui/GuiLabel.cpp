// Static text and its front elision.
#include "gui/GuiLabel.h"

#include "core/Utf8.h"
#include "gui/GuiDraw.h"
#include "gui/TextureRelease.h"

namespace zumbra {

namespace {

// Shortens a text to a pixel width by trying candidates through a caller-supplied measuring
// function, and draws the result in a label. The cutting functions know nothing of fonts;
// shownText hands them a lambda that measures with the label's font. It also keeps the last
// result, so that draw causes a new search only when the text or the width has changed.
const char* const kEllipsis = "\xE2\x80\xA6";

// A text that cannot be measured counts as too wide, so a measure that keeps failing leaves just
// the ellipsis.
bool Fits(const std::string& text, int width, const TextMeasure& measure)
{
    int measured = 0;
    return measure(text, measured) && measured <= width;
}

} // namespace

std::string ElideFront(const std::string& text, int width, const TextMeasure& measure)
{
    if (Fits(text, width, measure)) {
        return text;
    }
    // Starts at the second character, since the whole text is already known not to fit. Stepping
    // by decoded length keeps a cut out of the middle of a UTF-8 character.
    for (size_t i = text.empty() ? 0 : DecodeUtf8(text, 0).length; i < text.size(); i += DecodeUtf8(text, i).length) {
        if (!Fits(kEllipsis + text.substr(i), width, measure)) {
            continue;
        }
        // If "b/c.txt" is the longest tail that fits, the result is "…/c.txt". The moved tail is
        // shorter, so it is not measured again.
        size_t separator = text.find_first_of("/\\", i);
        if (separator != std::string::npos && separator + 1 < text.size()) {
            return kEllipsis + text.substr(separator);
        }
        return kEllipsis + text.substr(i);
    }
    return kEllipsis;
}

std::string ElideEnd(const std::string& text, int width, const TextMeasure& measure)
{
    return Fits(text, width, measure) ? text : CutEnd(text, width, measure);
}

std::string CutEnd(const std::string& text, int width, const TextMeasure& measure)
{
    std::string fitting;
    for (size_t i = 0; i < text.size();) {
        const size_t next = i + DecodeUtf8(text, i).length;
        if (!Fits(text.substr(0, next) + kEllipsis, width, measure)) {
            break;
        }
        fitting = text.substr(0, next);
        i = next;
    }
    return fitting + kEllipsis;
}

GuiLabel::GuiLabel(GuiObject* parent, int id, int x, int y, int width, int height, SDL_Color colour,
                   const std::string& text, TTF_Font* font, int flags)
    : GuiObject(parent, id, x, y, width, height, colour), font(font), givenColour(colour), flags(flags)
{
    setValueText(text);
}

bool GuiLabel::getValueText(std::string& out) const
{
    out = text;
    return true;
}

bool GuiLabel::setValueText(const std::string& value)
{
    // A label shortened from the front shows the end of its text, which its elision finds; any other
    // shows the head of one line.
    text = (flags & kElideFront) != 0 ? value : ShownLine(value);
    return true;
}

const char* GuiLabel::className() const
{
    return "GuiLabel";
}

bool GuiLabel::mouseChangesOnlyItself() const
{
    return true;
}

void GuiLabel::handleEvent(GuiEvent*)
{
}

const std::string& GuiLabel::shownText()
{
    if ((flags & (kElideFront | kElideEnd)) == 0 || !font) {
        return text;
    }
    // The text member may be assigned directly, so a stale result is found by comparison and not
    // by a reset in the setter.
    if (text == elidedFrom && width == elidedWidth) {
        return elided;
    }
    elidedFrom = text;
    elidedWidth = width;
    TTF_Font* measureFont = font;
    const TextMeasure measure = [measureFont](const std::string& candidate, int& measured) {
        int ignoredHeight = 0;
        return MeasureText(measureFont, candidate, measured, ignoredHeight);
    };
    elided = (flags & kElideFront) != 0 ? ElideFront(text, width, measure) : ElideEnd(text, width, measure);
    return elided;
}

void GuiLabel::draw(SDL_Renderer* renderer)
{
    TextImage image = CachedText(renderer, font, shownText(), kBlack);
    if (!image.texture) {
        return;
    }
    // An image wider than the label sticks out equally on both sides: 140 in a width of 100 starts
    // at x - 20.
    int textX = (flags & kLeftAligned) != 0 ? x : x + (width - image.width) / 2;
    SDL_Rect target{textX, y + (height - image.height) / 2, image.width, image.height};
    SDL_RenderCopy(renderer, image.texture, nullptr, &target);
}

} // namespace zumbra

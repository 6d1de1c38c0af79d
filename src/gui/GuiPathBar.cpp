// The path bar: splitting a path into parts, folding the leading parts when the row is too wide,
// hit testing, hover and drawing.
#include "gui/GuiPathBar.h"

#include "core/Paths.h"
#include "gui/FilePlaces.h"
#include "gui/GuiDraw.h"
#include "gui/GuiEngine.h"

#include <filesystem>

namespace zumbra {

namespace {

// Shows a path as a row of parts, each of which carries the full path up to and including itself.
// setPath() builds the parts and marks the layout stale; computeLayout() then runs on the next hit
// test or draw and stores positions relative to the bar's left edge. When the row is too wide,
// leading parts give way to an ellipsis and firstVisible tells drawing and hit testing where to
// begin. A click on a part before the last hands its path to onPathChosen and does not change the
// bar itself.
const char* const kPathEllipsis = "\xE2\x80\xA6";

} // namespace

GuiPathBar::GuiPathBar(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, TTF_Font* font)
    : GuiObject(parent, id, x, y, w, h, colour), font(font)
{
}

void GuiPathBar::setPath(const std::string& newPath)
{
    path = newPath;
    segments.clear();
    std::filesystem::path full = PathFromText(newPath);
    std::filesystem::path accumulated;
    for (const std::filesystem::path& component : full) {
        std::string label = PathToUtf8(component);
        // A trailing separator yields an empty last component, which would make a part without
        // text.
        if (label.empty()) {
            continue;
        }
        if (accumulated.empty() && full.has_root_name() && component == full.root_name()) {
            accumulated = full.root_path();
        } else if (component == full.root_directory() && !segments.empty() && accumulated == full.root_path()) {
            continue;
        } else {
            accumulated /= component;
        }
        segments.push_back(Segment{label, PathToUtf8(accumulated), 0, 0});
    }
    tooltip = newPath;
    // The old index would point into the previous list of parts.
    hoverIndex = -1;
    layoutDirty = true;
    invalidate();
}

int GuiPathBar::textWidth(const std::string& text) const
{
    return font && !text.empty() ? TextWidth(font, text) : 0;
}

void GuiPathBar::computeLayout()
{
    layoutDirty = false;
    ellipsisWidth = textWidth(kPathEllipsis) + 12;
    int count = int(segments.size());
    int total = 0;
    for (Segment& segment : segments) {
        // The 12 pixels are the 6 pixels draw() leaves before the text and as many after it.
        segment.width = textWidth(segment.label) + 12;
        total += segment.width;
    }
    total += count > 0 ? kGap * (count - 1) : 0;
    firstVisible = 0;
    if (count >= 2 && total > width) {
        // The ellipsis replaces the first part and keeps its gap. Taking 10 for kGap, parts of 60,
        // 80 and 70 need 230; in a bar of 200 with an ellipsis of 22 the total falls to 192, so
        // only the first part is folded and the next ones start at 32 and 122.
        total = total - segments[0].width + ellipsisWidth;
        firstVisible = 1;
        // The last part is never folded, even if it alone is too wide; drawing then clips it.
        while (total > width && int(firstVisible) < count - 1) {
            total -= segments[firstVisible].width + kGap;
            ++firstVisible;
        }
    }
    int position = firstVisible == 0 ? 0 : ellipsisWidth + kGap;
    for (size_t i = firstVisible; i < segments.size(); ++i) {
        segments[i].x = position;
        position += segments[i].width + kGap;
    }
}

// Gives -1 for the gaps, the ellipsis and folded parts, so none of them can be hovered or clicked.
int GuiPathBar::segmentAt(int px, int py)
{
    if (layoutDirty) {
        computeLayout();
    }
    if (py < y || py >= y + height) {
        return -1;
    }
    for (size_t i = firstVisible; i < segments.size(); ++i) {
        int left = x + segments[i].x;
        if (px >= left && px < left + segments[i].width) {
            return int(i);
        }
    }
    return -1;
}

bool GuiPathBar::getValueText(std::string& out) const
{
    out = path;
    return true;
}

bool GuiPathBar::setValueText(const std::string& text)
{
    // With a callback the path is only proposed: getValueText() keeps returning the old one until
    // setPath() is called.
    if (onPathChosen) {
        onPathChosen(text);
    } else {
        setPath(text);
    }
    return true;
}

const char* GuiPathBar::className() const
{
    return "GuiPathBar";
}

bool GuiPathBar::mouseChangesOnlyItself() const
{
    return true;
}

void GuiPathBar::mouseLeft()
{
    if (hoverIndex != -1) {
        hoverIndex = -1;
        invalidate();
    }
}

void GuiPathBar::layout()
{
    layoutDirty = true;
}

void GuiPathBar::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    if (sdl.type == SDL_MOUSEMOTION) {
        int hit = segmentAt(sdl.motion.x, sdl.motion.y);
        if (hit != hoverIndex) {
            hoverIndex = hit;
            invalidate();
        }
    } else if (sdl.type == SDL_MOUSEBUTTONDOWN && sdl.button.button == SDL_BUTTON_LEFT) {
        int hit = segmentAt(sdl.button.x, sdl.button.y);
        // With three parts, hits 0 and 1 pass; 2 is the path already shown, and -1 is a miss.
        if (hit >= 0 && hit + 1 < int(segments.size()) && onPathChosen) {
            // A copy is needed because the callback may call setPath(), which clears the segments.
            std::string chosen = segments[size_t(hit)].path;
            // Comes before the callback, since that may change things outside the bar, which
            // redrawing the bar alone would not show.
            GuiEngine::leaveMouseInPlace();
            onPathChosen(chosen);
        }
    }
}

void GuiPathBar::draw(SDL_Renderer* renderer)
{
    if (layoutDirty) {
        computeLayout();
    }
    FillRect(renderer, x, y, width, height, colour);
    FrameRect(renderer, x, y, width, height, SDL_Color{160, 160, 160, 255});
    ClipGuard clip(renderer, rect());
    if (firstVisible > 0) {
        DrawLabel(renderer, font, kPathEllipsis, x + 6, y, height, 0xff5a5a5a);
        DrawChevron(renderer, x + ellipsisWidth, y, height);
    }
    for (size_t i = firstVisible; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        bool last = i + 1 == segments.size();
        // The last part gets no highlight because clicking it does nothing.
        if (int(i) == hoverIndex && !last) {
            FillRect(renderer, x + segment.x + 1, y + 2, segment.width - 2, height - 4, SDL_Color{204, 228, 247, 255});
            FrameRect(renderer, x + segment.x + 1, y + 2, segment.width - 2, height - 4, SDL_Color{153, 209, 255, 255});
        }
        DrawLabel(renderer, font, segment.label, x + segment.x + 6, y, height, 0xff000000);
        if (!last) {
            DrawChevron(renderer, x + segment.x + segment.width, y, height);
        }
    }
}

void DrawLabel(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y, int h, Uint32 colour)
{
    // Matches textWidth(), which counts a missing font or empty text as 0 pixels.
    if (!font || text.empty()) {
        return;
    }
    DrawTextCentredY(renderer, font, text, ColourFromWord(colour), x, y, h);
}

void DrawChevron(SDL_Renderer* renderer, int x, int y, int h)
{
    SDL_Color colour{110, 110, 110, 255};
    int centre = y + h / 2;
    // Two strokes meet at the tip on the middle line; with y 0 and h 24 they run from 8 to 12 and
    // on to 16. The second pair, one pixel to the right, thickens them.
    DrawLine(renderer, x + 5, centre - 4, x + 9, centre, colour);
    DrawLine(renderer, x + 9, centre, x + 5, centre + 4, colour);
    DrawLine(renderer, x + 6, centre - 4, x + 10, centre, colour);
    DrawLine(renderer, x + 10, centre, x + 6, centre + 4, colour);
}

} // namespace zumbra

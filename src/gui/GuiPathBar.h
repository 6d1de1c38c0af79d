// A folder path shown as a row of clickable parts, one per path component, separated by small
// chevrons. A click on a part other than the last hands that part's folder to the owner; parts that
// do not fit are folded into an ellipsis from the front, the last part always stays.
#pragma once

#include "gui/GuiObject.h"

#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <vector>

namespace zumbra {

class GuiPathBar : public GuiObject
{
public:
    struct Segment
    {
        std::string label;
        // The folder from the start of the path up to and including this part.
        std::string path;
        // Left edge relative to the bar's left edge, and width, set by computeLayout.
        int x = 0;
        int width = 0;
    };

    static constexpr int kGap = 14;

    // The font is borrowed and never closed; the colour is the bar's background.
    GuiPathBar(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, TTF_Font* font);

    // Splits the path into its parts; the tooltip becomes the whole path.
    void setPath(const std::string& newPath);
    // Measures the parts and folds leading ones into the ellipsis when they do not fit.
    void computeLayout();
    // The shown part under a window point, -1 for none (the ellipsis and the gaps included).
    int segmentAt(int px, int py);
    int textWidth(const std::string& text) const;

    bool getValueText(std::string& out) const override;
    // With onPathChosen set the text goes to the owner, who shows it when it has changed to it;
    // otherwise the bar shows the text at once. Always true.
    bool setValueText(const std::string& text) override;
    bool mouseChangesOnlyItself() const override;
    const char* className() const override;
    void draw(SDL_Renderer* renderer) override;
    void handleEvent(GuiEvent* event) override;
    void mouseLeft() override;
    void layout() override;

    std::function<void(const std::string&)> onPathChosen;
    TTF_Font* font = nullptr;
    std::string path;
    std::vector<Segment> segments;
    unsigned firstVisible = 0;
    int ellipsisWidth = 0;
    int hoverIndex = -1;
    bool layoutDirty = true;
};

// Draws the text vertically centred in the band (y, h) at x; colour packed 0xAABBGGRR.
void DrawLabel(SDL_Renderer* renderer, TTF_Font* font, const std::string& text, int x, int y, int h, Uint32 colour);
// The ">" separator, two pixels thick, in the 14-pixel gap that starts at x.
void DrawChevron(SDL_Renderer* renderer, int x, int y, int h);

} // namespace zumbra

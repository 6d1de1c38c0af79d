// Box sizer layout: minimum sizes, sharing free space by proportion, and placing items in cells.
#include "gui/GuiBoxSizer.h"

#include "gui/GuiObject.h"
#include "gui/GuiPanel.h"

#include <algorithm>

namespace zumbra {

// Measures the items along the sizer's direction, then gives each a cell, which place cuts down by
// the borders and hands to the object or nested sizer. Nested sizers take part through the same
// minSize and applySizes calls. applySizes writes expandX and expandY, and itemWidth and
// itemHeight read them, so minSize answers by the flags of the last layout, or by the objects'
// current sizes before the first one.
GuiBoxSizer::GuiBoxSizer(int orientation, int gap) : orientation(orientation), gap(gap)
{
}

// A null object makes a spacer: it counts with its borders and its share of the free space, and
// place skips it.
void GuiBoxSizer::add(GuiObject* object, int proportion, int flags, int border)
{
    Item item;
    item.object = object;
    item.proportion = proportion;
    item.flags = flags;
    item.border = border;
    if (object) {
        item.minWidth = object->width;
        item.minHeight = object->height;
    }
    items.push_back(std::move(item));
}

void GuiBoxSizer::addSizer(GuiBoxSizer* sizer, int proportion, int flags, int border)
{
    Item item;
    item.sizer.reset(sizer);
    item.proportion = proportion;
    item.flags = flags;
    item.border = border;
    items.push_back(std::move(item));
}

int GuiBoxSizer::itemWidth(Item& item) const
{
    int extent = ((item.flags & kBorderLeft) ? item.border : 0) + ((item.flags & kBorderRight) ? item.border : 0);
    if (item.sizer) {
        int w = 0;
        int h = 0;
        item.sizer->minSize(&w, &h);
        extent += w;
    } else if (item.object) {
        // place overwrites the object's size, so a stretched item is measured by the size it was
        // added with. Measured by its current width, it could grow with the window but never
        // shrink again.
        extent += item.expandX ? item.minWidth : item.object->width;
    }
    return extent;
}

int GuiBoxSizer::itemHeight(Item& item) const
{
    int extent = ((item.flags & kBorderTop) ? item.border : 0) + ((item.flags & kBorderBottom) ? item.border : 0);
    if (item.sizer) {
        int w = 0;
        int h = 0;
        item.sizer->minSize(&w, &h);
        extent += h;
    } else if (item.object) {
        extent += item.expandY ? item.minHeight : item.object->height;
    }
    return extent;
}

void GuiBoxSizer::minSize(int* w, int* h)
{
    int sum = 0;
    int largest = 0;
    for (Item& item : items) {
        sum += along(item);
        largest = std::max(largest, across(item));
    }
    if (!items.empty()) {
        sum += gap * int(items.size() - 1);
    }
    *w = isRow() ? sum : largest;
    *h = isRow() ? largest : sum;
}

void GuiBoxSizer::applySizes(int x, int y, int w, int h)
{
    if (items.empty()) {
        return;
    }
    int sum = 0;
    int total = 0;
    size_t last = items.size();
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        bool expandsAlong = item.proportion > 0;
        bool expandsAcross = (item.flags & kExpand) != 0;
        // These flags have to be set before along is called below, because the measurement depends
        // on them.
        item.expandX = isRow() ? expandsAlong : expandsAcross;
        item.expandY = isRow() ? expandsAcross : expandsAlong;
        sum += along(item);
        total += item.proportion;
        if (item.proportion >= 1) {
            last = i;
        }
    }
    // With too little room nothing is free: the items keep their sizes and run past the rectangle
    // instead of shrinking.
    int free = std::max(0, (isRow() ? w : h) - sum - int(items.size() - 1) * gap);
    int position = isRow() ? x : y;
    int handedOut = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        Item& item = items[i];
        int extent = along(item);
        if (item.proportion >= 1 && total >= 1) {
            // The last item with a proportion takes the remainder, so integer division loses no
            // pixel. A row 300 wide with gap 10, borderless widths 50, 40 and 60 and proportions
            // 0, 1 and 2 has 300 - 150 - 20 = 130 free: the shares are 43 and 87, the cells 50, 83
            // and 147.
            int share = i == last ? free - handedOut : item.proportion * free / total;
            handedOut += share;
            extent += share;
        }
        if (isRow()) {
            place(item, position, y, extent, h);
        } else {
            place(item, x, position, w, extent);
        }
        position += extent + gap;
    }
}

void GuiBoxSizer::place(Item& item, int cx, int cy, int cw, int ch)
{
    if (item.flags & kBorderLeft) {
        cx += item.border;
        cw -= item.border;
    }
    if (item.flags & kBorderRight) {
        cw -= item.border;
    }
    if (item.flags & kBorderTop) {
        cy += item.border;
        ch -= item.border;
    }
    if (item.flags & kBorderBottom) {
        ch -= item.border;
    }
    cw = std::max(cw, 0);
    ch = std::max(ch, 0);
    if (item.sizer) {
        // A nested sizer gets the whole cell, with or without kExpand.
        item.sizer->applySizes(cx, cy, cw, ch);
        return;
    }
    GuiObject* object = item.object;
    if (!object) {
        return;
    }
    // Along the sizer's direction an item takes its cell; across it only with kExpand.
    bool stretchX = isRow() || (item.flags & kExpand) != 0;
    bool stretchY = !isRow() || (item.flags & kExpand) != 0;
    int newW = stretchX ? cw : object->width;
    int newH = stretchY ? ch : object->height;
    // An object 40 wide in a cell of 100 starts 30 in; one 140 wide starts 20 before the cell.
    int newX = stretchX ? cx : cx + (cw - newW) / 2;
    int newY = stretchY ? cy : cy + (ch - newH) / 2;
    if (auto* panel = dynamic_cast<GuiPanel*>(object)) {
        // A panel carries its children along.
        panel->setGeometry(newX, newY, newW, newH);
    } else {
        object->x = newX;
        object->y = newY;
        object->width = newW;
        object->height = newH;
    }
    object->layout();
}

} // namespace zumbra

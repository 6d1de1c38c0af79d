// Layout records (not objects on screen): a box sizer places a row or a column of objects and nested
// sizers inside a rectangle by their minimum sizes, proportions, borders and a gap.
#pragma once

#include <memory>
#include <vector>

namespace zumbra {

class GuiObject;

class GuiSizer
{
public:
    virtual ~GuiSizer() = default;
    virtual void minSize(int* w, int* h) = 0;
    virtual void applySizes(int x, int y, int w, int h) = 0;
};

// Owns its nested sizers, never the objects (their panel or window does).
class GuiBoxSizer : public GuiSizer
{
public:
    enum Orientation : int
    {
        kRow = 0,
        kColumn = 1,
    };
    enum Flags : int
    {
        kBorderLeft = 1,
        kBorderRight = 2,
        kBorderTop = 4,
        kBorderBottom = 8,
        kBorderAll = 15,
        // Stretch across the sizer's direction (otherwise the item keeps its size there and is centred).
        kExpand = 16,
    };
    struct Item
    {
        GuiObject* object = nullptr;
        std::unique_ptr<GuiBoxSizer> sizer;
        // Share of the free space along the sizer's direction; 0 keeps the item's size.
        int proportion = 0;
        int border = 0;
        int flags = 0;
        // The object's size when it was added (0 for a nested sizer).
        int minWidth = 0;
        int minHeight = 0;
        bool expandX = false;
        bool expandY = false;
    };

    // Orientation 0 places items left to right, anything else top to bottom.
    GuiBoxSizer(int orientation, int gap);

    void add(GuiObject* object, int proportion, int flags, int border);
    // Takes ownership of the nested sizer.
    void addSizer(GuiBoxSizer* sizer, int proportion, int flags, int border);
    void minSize(int* w, int* h) override;
    void applySizes(int x, int y, int w, int h) override;

    std::vector<Item> items;
    int orientation = kRow;
    int gap = 0;

private:
    bool isRow() const { return orientation == kRow; }
    int itemWidth(Item& item) const;
    int itemHeight(Item& item) const;
    int along(Item& item) const { return isRow() ? itemWidth(item) : itemHeight(item); }
    int across(Item& item) const { return isRow() ? itemHeight(item) : itemWidth(item); }
    void place(Item& item, int cx, int cy, int cw, int ch);
};

} // namespace zumbra

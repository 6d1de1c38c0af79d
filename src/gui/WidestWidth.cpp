// Counting the entries of the widest width lets one of several equally wide entries go without a new
// measurement of all of them.
#include "gui/WidestWidth.h"

namespace zumbra {

void WidestWidth::add(int width)
{
    if (stale) {
        return;
    }
    if (width > widestWidth) {
        widestWidth = width;
        widestCount = 1;
    } else if (width == widestWidth) {
        ++widestCount;
    }
}

void WidestWidth::remove(int width)
{
    if (stale || width < widestWidth) {
        return;
    }
    // A width above the widest was never added: the set is not what the owner thinks, so it measures.
    if (width > widestWidth || --widestCount <= 0) {
        stale = true;
    }
}

void WidestWidth::change(int oldWidth, int newWidth)
{
    // Adding first keeps a widened widest entry known: its old width is then below the new widest.
    add(newWidth);
    remove(oldWidth);
}

void WidestWidth::clear()
{
    widestWidth = 0;
    widestCount = 0;
    stale = false;
}

} // namespace zumbra

// The widest of a changing set of widths (a list's row texts), kept up to date as entries come, change
// and go, so that asking for it costs nothing however many entries there are. Only when the last entry
// of the widest width goes or narrows is the widest unknown; the owner then measures all again, once.
#pragma once

namespace zumbra {

class WidestWidth
{
public:
    void add(int width);
    // The width the entry had; an entry narrower than the widest changes nothing.
    void remove(int width);
    void change(int oldWidth, int newWidth);
    // No entries: the widest is 0 and known.
    void clear();

    // True after the widest entry went; add and remove are then ignored until the owner has cleared
    // and added every entry again.
    bool isStale() const { return stale; }
    int widest() const { return widestWidth; }

private:
    int widestWidth = 0;
    int widestCount = 0;
    bool stale = false;
};

} // namespace zumbra

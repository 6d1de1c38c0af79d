// A list column checked for texts clipped at its right edge, as a user would see them cut.
#pragma once

#include "gui/GuiDraw.h"
#include "gui/GuiTreeListCtrl.h"

#include <gtest/gtest.h>

namespace tovix::test {

// Every row's text of the column, in the list's font, fits it whole: it starts 4 px into the cell
// (the first column's top-level rows a mark's width further) and keeps at least 4 px before the
// column's rule.
inline void ExpectColumnShowsTextsWhole(const zumbra::GuiTreeListCtrl& list, int column, TTF_Font* font)
{
    ASSERT_LT(column, list.columnCount());
    const int width = list.columnX(column + 1) - list.columnX(column);
    const int lead = column == 0 ? 4 + zumbra::GuiTreeListCtrl::kIndent : 4;
    for (int row = 0; row < list.itemCount(); ++row) {
        const std::string text = list.cellText(row, column);
        EXPECT_LE(lead + zumbra::TextWidth(font, text) + 4, width) << "column " << column << ": " << text;
    }
}

} // namespace tovix::test

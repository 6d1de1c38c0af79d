// A list column checked for texts clipped at its right edge, as a user would see them cut.
#pragma once

#include "gui/GuiDraw.h"
#include "gui/GuiTreeListCtrl.h"

#include <gtest/gtest.h>

namespace tovix::test {

// Every row's text of the column, in the list's font, fits it whole: it starts 4 px into the cell
// and keeps at least as much before the column's rule.
inline void ExpectColumnShowsTextsWhole(const zumbra::GuiTreeListCtrl& list, int column, TTF_Font* font)
{
    ASSERT_LT(column, list.columnCount());
    const int width = list.columnX(column + 1) - list.columnX(column);
    for (int row = 0; row < list.itemCount(); ++row) {
        const std::string text = list.cellText(row, column);
        EXPECT_LE(zumbra::TextWidth(font, text) + 8, width) << "column " << column << ": " << text;
    }
}

} // namespace tovix::test

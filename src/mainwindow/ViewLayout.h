// A user view's rows before they are placed in the list, and the layout the window keeps of the view
// it showed last: a click back to that view while nothing changed places the rows again without
// matching, categorising and sorting 100,000 documents anew.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mainwindow/AnswerThreads.h"
#include "mainwindow/ViewFieldKeys.h"
#include "mainwindow/ViewRowOrder.h"
#include "model/KbView.h"
#include "model/ViewValuesByDocument.h"

// One row of a user view before it is placed: a document under one path of category values, which
// the layout's row order holds.
struct ViewRow
{
    // The document's place among the rows listed.
    std::size_t item = 0;
};

// What the document rows of the view shown make their cells and sort texts from when the list first
// needs them: most of 100,000 rows are never seen. Kept until the next rebuild.
struct ViewCellSource
{
    KbView view;
    ViewShownKeys keys;
    // The view's values, kept in the window's display values until the next rebuild.
    const ViewValuesByDocument* values = nullptr;
    // One map for every row made in turn (MainWindow::viewFields).
    ViewFieldMap fields;
};

// What a view's list was made from, each part a mark that changes whenever what it stands for may have:
// the list of all documents (its stamp, a new one for each list read), the navigation rebuilt (every
// change to the base, the design and the settings ends with one), the view and the values kept for
// its condition and its cells.
struct ViewLayoutSource
{
    std::uint64_t listStamp = 0;
    int navigationRebuild = -1;
    std::string viewId;
    std::uint64_t conditionGeneration = 0;

    bool operator==(const ViewLayoutSource&) const = default;
};

struct KeptViewLayout
{
    ViewLayoutSource source;
    // The positions of the view's documents in the list of all documents.
    std::vector<std::size_t> positions;
    // Set with the rows below, for these display values.
    bool rowsKept = false;
    std::uint64_t displayGeneration = 0;
    AnswerTree answerTree;
    std::vector<int> rowIdOf;
    std::vector<ViewRow> rows;
    // The rows' category paths and their order.
    ViewRowOrder rowOrder;
    // Per row, what the log shows for its categories; empty where it shows the categories themselves.
    std::vector<std::vector<std::string>> logCategories;
    std::vector<std::size_t> order;
};

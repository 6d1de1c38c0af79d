// The pure rules of the documents list: the folding of the trash's title search, the category paths of
// a view row, the neighbour that takes the selection when the selected row left the list, and the texts
// of a row's cells.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// Category rows of a user view have ids from here up, above every document row id.
constexpr int kFirstCategoryRowId = 0x40000000;

// One document yields at most this many rows in a categorised view, however many values its
// categorising fields hold, so a hostile document cannot make a view allocate without bound.
constexpr std::size_t kMaxCategoryRowsPerDocument = 64;

// ASCII A to Z and the UTF-8 umlauts Ä, Ö, Ü lowered; every other byte as it is.
std::string FoldForSearch(const std::string& text);

// The cartesian product of the values per categorising field, in order, stopping at the cap. A field
// without values counts as "(ohne)"; no fields give one empty path.
std::vector<std::vector<std::string>> CategoryPaths(const std::vector<std::vector<std::string>>& valuesPerField,
                                                    std::size_t cap = kMaxCategoryRowsPerDocument);

// The row id to select when none of the selected rows is listed any more: the next row of the old
// visible order that is still visible, else the nearest before it; -1 when none is.
int NeighbourRowId(const std::vector<int>& oldVisibleOrder, const std::vector<int>& previousSelection,
                   const std::set<int>& visibleNow);

// Tag paths as "level/level; level".
std::string JoinTagPaths(const std::vector<std::vector<std::string>>& tags);
// Appends one tag path's levels to `text` as JoinTagPaths writes a path, "level/level".
void AppendTagPath(const std::vector<std::string>& levels, std::string& text);
// The tag field's text as tag paths: tags cut at ";", levels at "/", each level trimmed; empty levels
// and tags without a level are dropped.
std::vector<std::vector<std::string>> SplitTagPaths(const std::string& text);

// The title as one line shows it: "(ohne Titel)" for an empty title, a long one cut (ShownLine).
std::string TitleText(const std::string& title);

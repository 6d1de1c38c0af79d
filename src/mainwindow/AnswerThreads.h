// Answers threaded under their main documents: the one rule by which the plain lists and the views nest
// answers. A document names at most one main document, so what hangs from a document that answers none
// is a tree; only a circle of answers that nothing leads into is left for each list to place its way.
#pragma once

#include "store/KbTypes.h"

#include <cstddef>
#include <limits>
#include <map>
#include <string>
#include <vector>

// In place of a main item's index: the item answers no listed item.
constexpr std::size_t kNoMainItem = std::numeric_limits<std::size_t>::max();

// For each listed document, the index of the listed document its link names (`links`: document id to the
// id of its main document), or kNoMainItem when that one is not listed or the document names none. A
// document naming itself is its own main item: a circle of one.
std::vector<std::size_t> MainItems(const std::vector<KbDocumentInfo>& listed,
                                   const std::map<std::string, std::string>& links);
// The same for documents listed where they lie.
std::vector<std::size_t> MainItems(const std::vector<const KbDocumentInfo*>& listed,
                                   const std::map<std::string, std::string>& links);

// Where the members of a circle of answers go when no item outside the circle leads into it.
enum class AnswerCircles
{
    UnderFirstListed, // the first listed member stands on its own, the others under it (plain lists)
    OwnRows,          // every member stands on its own (views)
};

struct AnswerTree
{
    // Per item, the items whose main item it is, in item order; a caller may reorder each list.
    std::vector<std::vector<std::size_t>> answers;
    // The item goes under its main item instead of standing on its own.
    std::vector<bool> underMain;
};

AnswerTree BuildAnswerTree(const std::vector<std::size_t>& mains, AnswerCircles circles);

struct ThreadedItem
{
    std::size_t item = 0;
    int depth = 0;
    // The place in the output of the item this one goes under; the thread's first item gets the parent
    // given to AppendThread.
    int parent = -1;
};

// Appends the thread of `first` to `out`: the item at `depth`, then depth first the items under it in the
// order of the tree's answer lists. Items already in `placed` are left out, and every item appended is
// put there, so no item is appended twice. The answers of an item at depth `deepest` or deeper go beside
// it at that depth (under its parent), so a long chain stays within reach without being cut off.
void AppendThread(const AnswerTree& tree, std::size_t first, int parent, int depth, int deepest,
                  std::vector<bool>& placed, std::vector<ThreadedItem>& out);

// Every item once, without a depth limit: the threads of the items that stand on their own, in item order,
// then those of the items still missing (circles under their first listed member), in item order.
std::vector<ThreadedItem> ThreadAll(const AnswerTree& tree);

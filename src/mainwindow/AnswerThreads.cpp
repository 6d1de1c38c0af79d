// Threading answers under their main documents, for the plain lists and the views alike. The walks use
// explicit stacks: a chain of answers thousands long must not exhaust the call stack.
#include "mainwindow/AnswerThreads.h"

#include <unordered_map>

namespace {

// `idOf(i)` is the id of the listed document i of `count`.
template <typename IdOf>
std::vector<std::size_t> MainItemsOf(std::size_t count, IdOf idOf, const std::map<std::string, std::string>& links)
{
    // Slot i receives the position of the main document in the same list, not its id; kNoMainItem
    // stays where no link applies.
    std::vector<std::size_t> mains(count, kNoMainItem);
    if (links.empty()) {
        return mains;
    }
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < count; ++i) {
        // With a duplicate id, emplace keeps the first position, so answers attach to the earliest
        // listing.
        position.emplace(idOf(i), i);
    }
    for (std::size_t i = 0; i < count; ++i) {
        auto link = links.find(idOf(i));
        if (link == links.end()) {
            continue;
        }
        // A main document that isn't in the list leaves its answer without a main item, so the
        // answer stands on its own instead of vanishing.
        auto main = position.find(link->second);
        if (main != position.end()) {
            mains[i] = main->second;
        }
    }
    return mains;
}

} // namespace

std::vector<std::size_t> MainItems(const std::vector<KbDocumentInfo>& listed,
                                   const std::map<std::string, std::string>& links)
{
    return MainItemsOf(
        listed.size(), [&](std::size_t i) -> const std::string& { return listed[i].document_uuid; }, links);
}

std::vector<std::size_t> MainItems(const std::vector<const KbDocumentInfo*>& listed,
                                   const std::map<std::string, std::string>& links)
{
    // The pointers are dereferenced without a check as soon as there are links, so none may be
    // null.
    return MainItemsOf(
        listed.size(), [&](std::size_t i) -> const std::string& { return listed[i]->document_uuid; }, links);
}

// Inverts the upward links into lists of answers: mains {none, 0, 0} gives answers[0] = {1, 2} and
// underMain {false, true, true}.
AnswerTree BuildAnswerTree(const std::vector<std::size_t>& mains, AnswerCircles circles)
{
    AnswerTree tree;
    tree.answers.resize(mains.size());
    tree.underMain.assign(mains.size(), false);
    for (std::size_t i = 0; i < mains.size(); ++i) {
        if (mains[i] != kNoMainItem) {
            tree.answers[mains[i]].push_back(i);
            tree.underMain[i] = true;
        }
    }
    // Circle members all keep underMain set here, so no standing item leads to them; ThreadAll
    // picks them up in its second pass.
    if (circles == AnswerCircles::UnderFirstListed) {
        return tree;
    }
    // Only what a standing item leads to goes under a main item; a circle nothing leads into stands.
    std::vector<bool> reached(mains.size(), false);
    std::vector<std::size_t> stack;
    for (std::size_t i = 0; i < mains.size(); ++i) {
        if (tree.underMain[i]) {
            continue;
        }
        stack = tree.answers[i];
        while (!stack.empty()) {
            const std::size_t next = stack.back();
            stack.pop_back();
            if (!reached[next]) {
                reached[next] = true;
                stack.insert(stack.end(), tree.answers[next].begin(), tree.answers[next].end());
            }
        }
    }
    for (std::size_t i = 0; i < mains.size(); ++i) {
        // With mains {1, 0, 0} no item stands, so nothing is reached and all three flags are
        // cleared. The answers lists keep their entries, which is why AppendThread checks
        // underMain as well.
        tree.underMain[i] = tree.underMain[i] && reached[i];
    }
    return tree;
}

// Appends `first` and its answers depth first, each item before its own answers. `parent` is a
// position in `out`, not an item number, and `placed` needs a slot for each item of the tree.
void AppendThread(const AnswerTree& tree, std::size_t first, int parent, int depth, int deepest,
                  std::vector<bool>& placed, std::vector<ThreadedItem>& out)
{
    std::vector<ThreadedItem> stack{ThreadedItem{first, depth, parent}};
    while (!stack.empty()) {
        const ThreadedItem next = stack.back();
        stack.pop_back();
        if (placed[next.item]) {
            continue;
        }
        placed[next.item] = true;
        const int place = int(out.size());
        out.push_back(next);
        const bool atLimit = next.depth >= deepest;
        const std::vector<std::size_t>& answers = tree.answers[next.item];
        // Pushed last to first, so that they come out in the list's order.
        for (auto answer = answers.rbegin(); answer != answers.rend(); ++answer) {
            if (tree.underMain[*answer] && !placed[*answer]) {
                // At the limit an answer becomes a sibling of the item it answers. For the chain
                // 0, 1, 2 with `deepest` 1, item 2 gets depth 1 and item 0's place as parent, just
                // like item 1.
                stack.push_back(atLimit ? ThreadedItem{*answer, deepest, next.parent}
                                        : ThreadedItem{*answer, next.depth + 1, place});
            }
        }
    }
}

std::vector<ThreadedItem> ThreadAll(const AnswerTree& tree)
{
    const std::size_t count = tree.answers.size();
    std::vector<ThreadedItem> out;
    out.reserve(count);
    std::vector<bool> placed(count, false);
    const int unlimited = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < count; ++i) {
        if (!tree.underMain[i]) {
            AppendThread(tree, i, -1, 0, unlimited, placed, out);
        }
    }
    // Items already placed are skipped, so this adds just what no standing item led to. For mains
    // {1, 0}, item 0 opens the thread and item 1 follows at depth 1.
    for (std::size_t i = 0; i < count; ++i) {
        AppendThread(tree, i, -1, 0, unlimited, placed, out);
    }
    return out;
}

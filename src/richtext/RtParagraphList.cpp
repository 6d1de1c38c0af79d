// The tree is a B-tree without keys: inner nodes know how many paragraphs lie below each child, leaves
// hold the paragraphs. Inserting splits full nodes; erasing drops empty ones but merges nothing, so the
// depth never grows from erasing and stays logarithmic in the largest size the list reached.
#include "richtext/RtParagraphList.h"

#include <cassert>

// The box is shared with the lists that hold it, so a later edit there replaces their box and
// leaves this paragraph as it was. An empty reference gives null.
const RtParagraph* RtParagraphRef::get() const
{
    return box ? &RtParagraphList::paragraphIn(box) : nullptr;
}

// Builds the tree from the bottom up, one level per round. Were kFanout 32, kFill would be 24, and
// 1000 paragraphs would make 42 leaves, then 2 inner nodes, then the root. kFill must be at least
// 2, or a level would never shrink.
RtParagraphList::RtParagraphList(std::vector<RtParagraph> paragraphs)
{
    // Leaves are filled to three quarters so that typing Enter does not split at once.
    constexpr std::size_t kFill = kFanout * 3 / 4;
    std::vector<Slot> level;
    for (std::size_t i = 0; i < paragraphs.size(); i += kFill) {
        auto* leaf = new Node();
        for (std::size_t k = i; k < paragraphs.size() && k < i + kFill; ++k) {
            leaf->slots[leaf->used++] = Slot(new Box(std::move(paragraphs[k])));
        }
        leaf->count = leaf->used;
        level.emplace_back(leaf);
    }
    while (level.size() > 1) {
        std::vector<Slot> upper;
        for (std::size_t i = 0; i < level.size(); i += kFill) {
            auto* inner = new Node();
            inner->isLeaf = false;
            for (std::size_t k = i; k < level.size() && k < i + kFill; ++k) {
                // The count has to be read before the slot is moved away two lines below.
                inner->counts[inner->used] = nodeIn(level[k])->count;
                inner->count += inner->counts[inner->used];
                inner->slots[inner->used++] = std::move(level[k]);
            }
            upper.emplace_back(inner);
        }
        level = std::move(upper);
    }
    if (!level.empty()) {
        root = std::move(level.front());
    }
}

// Returns the child that holds paragraph `index` and turns `index` into the place within that
// child. With counts 3, 4, 5, index 5 gives child 1, place 2, and index 8, scanned from the end,
// gives child 2, place 1. Needs index < node->count, or the scan runs past the children.
std::size_t RtParagraphList::locate(const Node* node, std::size_t& index)
{
    // Scanning from the nearer end keeps typing at the end of a long document as quick as at its start.
    std::size_t child = 0;
    if (index < node->count / 2) {
        while (index >= node->counts[child]) {
            index -= node->counts[child];
            ++child;
        }
        return child;
    }
    std::size_t rest = node->count - index;
    child = node->used - 1;
    while (rest > node->counts[child]) {
        rest -= node->counts[child];
        --child;
    }
    // `rest` is now the number of paragraphs from the wanted one to the end of this child, itself
    // included.
    index = node->counts[child] - rest;
    return child;
}

// Copy on write: a node other lists also hold is replaced by a copy in this slot. The copy shares
// its children with the old node, so a change must make each node unique on its way down, starting
// at the root.
RtParagraphList::Node* RtParagraphList::uniqueNode(Slot& slot)
{
    if (!slot.isUnique()) {
        slot = Slot(new Node(*nodeIn(slot)));
    }
    return static_cast<Node*>(slot.get());
}

RtParagraph* RtParagraphList::uniqueParagraph(Slot& slot)
{
    if (!slot.isUnique()) {
        slot = Slot(new Box(paragraphIn(slot)));
    }
    return &static_cast<Box*>(slot.get())->paragraph;
}

const RtParagraphList::Slot& RtParagraphList::slotOf(std::size_t index) const
{
    assert(index < size());
    const Node* node = rootNode();
    while (!node->isLeaf) {
        node = nodeIn(node->slots[locate(node, index)]);
    }
    return node->slots[index];
}

const RtParagraph& RtParagraphList::operator[](std::size_t index) const
{
    return paragraphIn(slotOf(index));
}

RtParagraphRef RtParagraphList::shared(std::size_t index) const
{
    return RtParagraphRef(slotOf(index));
}

// Copies only the shared nodes on the path and the paragraph itself. Do not keep the reference
// past a copy of the list or a call of shared(), since writing through it would then change the
// shared paragraph too. The counts stay valid, as no paragraph is added.
RtParagraph& RtParagraphList::edit(std::size_t index)
{
    assert(index < size());
    Node* node = uniqueNode(root);
    while (!node->isLeaf) {
        node = uniqueNode(node->slots[locate(node, index)]);
    }
    return *uniqueParagraph(node->slots[index]);
}

// Returns the new right half when the node had to split, otherwise an empty slot; the caller must
// hang that half in directly after this node.
RtParagraphList::Slot RtParagraphList::insertInto(Slot& slot, std::size_t index, Slot paragraph)
{
    Node* node = uniqueNode(slot);
    if (node->isLeaf) {
        // There is always a free slot, because a node that reaches kFanout is split before the
        // call returns.
        for (std::size_t k = node->used; k > index; --k) {
            node->slots[k] = std::move(node->slots[k - 1]);
        }
        node->slots[index] = std::move(paragraph);
    } else {
        std::size_t child = 0;
        // locate does not fit here, since index may equal the total when appending. With counts 3
        // and 4, index 3 goes to the end of child 0 and index 5 to place 2 of child 1.
        while (child + 1 < node->used && index > node->counts[child]) {
            index -= node->counts[child];
            ++child;
        }
        Slot split = insertInto(node->slots[child], index, std::move(paragraph));
        // Read afresh, because a split has moved part of the child's paragraphs into the new half.
        node->counts[child] = nodeIn(node->slots[child])->count;
        if (!split) {
            ++node->count;
            return {};
        }
        for (std::size_t k = node->used; k > child + 1; --k) {
            node->slots[k] = std::move(node->slots[k - 1]);
            node->counts[k] = node->counts[k - 1];
        }
        node->counts[child + 1] = nodeIn(split)->count;
        node->slots[child + 1] = std::move(split);
    }
    ++node->used;
    ++node->count;
    if (node->used < kFanout) {
        return {};
    }
    auto* right = new Node();
    right->isLeaf = node->isLeaf;
    const std::size_t half = kFanout / 2;
    for (std::size_t k = half; k < kFanout; ++k) {
        const std::size_t below = node->isLeaf ? 1 : node->counts[k];
        // Counts in leaves and behind the used slots are kept at 0, because sameParagraphs
        // compares the whole arrays.
        right->counts[right->used] = node->isLeaf ? 0 : below;
        right->slots[right->used++] = std::move(node->slots[k]);
        right->count += below;
        node->count -= below;
        node->counts[k] = 0;
    }
    node->used = static_cast<uint32_t>(half);
    return Slot(right);
}

void RtParagraphList::insert(std::size_t index, RtParagraph paragraph)
{
    assert(index <= size());
    if (!root) {
        root = Slot(new Node());
    }
    Slot split = insertInto(root, index, Slot(new Box(std::move(paragraph))));
    // The root itself was split, so a new root goes above both halves. Inserting deepens the tree
    // only here.
    if (split) {
        auto* top = new Node();
        top->isLeaf = false;
        // Both counts are taken before the slots are moved from.
        top->counts[0] = rootNode()->count;
        top->counts[1] = nodeIn(split)->count;
        top->count = top->counts[0] + top->counts[1];
        top->used = 2;
        top->slots[0] = std::move(root);
        top->slots[1] = std::move(split);
        root = Slot(top);
    }
}

void RtParagraphList::eraseFrom(Slot& slot, std::size_t index)
{
    Node* node = uniqueNode(slot);
    std::size_t at = index;
    if (!node->isLeaf) {
        // `at` is the child's slot here, while `index` becomes the place within that child.
        at = locate(node, index);
        eraseFrom(node->slots[at], index);
        --node->count;
        // Only a child left without paragraphs loses its slot; the code below then closes the gap,
        // just as in a leaf.
        if (--node->counts[at] > 0) {
            return;
        }
    } else {
        --node->count;
    }
    for (std::size_t k = at; k + 1 < node->used; ++k) {
        node->slots[k] = std::move(node->slots[k + 1]);
        node->counts[k] = node->counts[k + 1];
    }
    --node->used;
    // When the last slot is the one erased, nothing was moved over it and this reset is what lets
    // it go.
    node->slots[node->used].reset();
    node->counts[node->used] = 0;
}

void RtParagraphList::erase(std::size_t index)
{
    assert(index < size());
    eraseFrom(root, index);
    if (rootNode()->count == 0) {
        root.reset();
        return;
    }
    // A root with a single child adds a level without need, so the child takes its place,
    // repeatedly if necessary.
    while (!rootNode()->isLeaf && rootNode()->used == 1) {
        // The local keeps the child alive while the assignment releases the old root, whose slot
        // it came from.
        Slot only = rootNode()->slots[0];
        root = std::move(only);
    }
}

void RtParagraphList::collect(const Node* node, std::vector<const RtParagraph*>& out)
{
    for (std::size_t k = 0; k < node->used; ++k) {
        if (node->isLeaf) {
            out.push_back(&paragraphIn(node->slots[k]));
        } else {
            collect(nodeIn(node->slots[k]), out);
        }
    }
}

// A node both lists share is equal without a look inside, so comparing a list with a slightly
// edited copy mostly follows the changed paths.
bool RtParagraphList::sameParagraphs(const Node* a, const Node* b)
{
    if (a == b) {
        return true;
    }
    if (a->count != b->count) {
        return false;
    }
    const bool sameShape = a->isLeaf == b->isLeaf && a->used == b->used && a->counts == b->counts;
    if (sameShape && a->isLeaf) {
        for (std::size_t k = 0; k < a->used; ++k) {
            if (!(a->slots[k] == b->slots[k]) && !(paragraphIn(a->slots[k]) == paragraphIn(b->slots[k]))) {
                return false;
            }
        }
        return true;
    }
    if (sameShape) {
        for (std::size_t k = 0; k < a->used; ++k) {
            // Children of equal count but different shape are sorted out by the call itself, which
            // falls back to the flat comparison for that subtree alone.
            if (!(a->slots[k] == b->slots[k]) && !sameParagraphs(nodeIn(a->slots[k]), nodeIn(b->slots[k]))) {
                return false;
            }
        }
        return true;
    }
    // Differently split trees (after inserts and erases): compare paragraph by paragraph.
    std::vector<const RtParagraph*> left;
    std::vector<const RtParagraph*> right;
    collect(a, left);
    collect(b, right);
    // Both vectors are equally long, as the counts were compared at the top.
    for (std::size_t k = 0; k < left.size(); ++k) {
        if (left[k] != right[k] && !(*left[k] == *right[k])) {
            return false;
        }
    }
    return true;
}

bool RtParagraphList::operator==(const RtParagraphList& other) const
{
    if (size() != other.size()) {
        return false;
    }
    // An empty list may have no root, so the size is tested before the nodes are touched.
    return size() == 0 || sameParagraphs(rootNode(), other.rootNode());
}

// Reports a node before what lies below it, but takes children from the last to the first: a root
// over leaves A and B gives root, B, A. Paragraphs are therefore in document order only within a
// leaf. The bytes cover the node alone, without its paragraphs.
void RtParagraphList::visit(const std::function<void(const void* node, std::size_t bytes)>& node,
                            const std::function<void(const RtParagraph&)>& paragraph) const
{
    std::vector<const Node*> pending;
    if (root) {
        pending.push_back(rootNode());
    }
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        node(current, sizeof(Node));
        for (std::size_t k = 0; k < current->used; ++k) {
            if (current->isLeaf) {
                paragraph(paragraphIn(current->slots[k]));
            } else {
                pending.push_back(nodeIn(current->slots[k]));
            }
        }
    }
}

// The tree is a B-tree without keys: inner nodes know how many paragraphs lie below each child, leaves
// hold the paragraphs. Inserting splits full nodes; erasing drops empty ones but merges nothing, so the
// depth never grows from erasing and stays logarithmic in the largest size the list reached.
#include "richtext/RtParagraphList.h"

#include <cassert>

RtParagraphList::RtParagraphList(std::vector<RtParagraph> paragraphs)
{
    // Leaves are filled to three quarters so that typing Enter does not split at once.
    constexpr std::size_t kFill = kFanout * 3 / 4;
    std::vector<std::shared_ptr<Node>> level;
    for (std::size_t i = 0; i < paragraphs.size(); i += kFill) {
        auto leaf = std::make_shared<Node>();
        for (std::size_t k = i; k < paragraphs.size() && k < i + kFill; ++k) {
            leaf->slots[leaf->used++] = std::make_shared<RtParagraph>(std::move(paragraphs[k]));
        }
        leaf->count = leaf->used;
        level.push_back(std::move(leaf));
    }
    while (level.size() > 1) {
        std::vector<std::shared_ptr<Node>> upper;
        for (std::size_t i = 0; i < level.size(); i += kFill) {
            auto inner = std::make_shared<Node>();
            inner->isLeaf = false;
            for (std::size_t k = i; k < level.size() && k < i + kFill; ++k) {
                inner->counts[inner->used] = level[k]->count;
                inner->count += level[k]->count;
                inner->slots[inner->used++] = std::move(level[k]);
            }
            upper.push_back(std::move(inner));
        }
        level = std::move(upper);
    }
    if (!level.empty()) {
        root = std::move(level.front());
    }
}

RtParagraphList::Node* RtParagraphList::uniqueNode(std::shared_ptr<void>& slot)
{
    if (slot.use_count() > 1) {
        slot = std::make_shared<Node>(*static_cast<const Node*>(slot.get()));
    }
    return static_cast<Node*>(slot.get());
}

RtParagraph* RtParagraphList::uniqueParagraph(std::shared_ptr<void>& slot)
{
    if (slot.use_count() > 1) {
        slot = std::make_shared<RtParagraph>(*static_cast<const RtParagraph*>(slot.get()));
    }
    return static_cast<RtParagraph*>(slot.get());
}

const std::shared_ptr<void>& RtParagraphList::slotOf(std::size_t index) const
{
    assert(index < size());
    const Node* node = rootNode();
    while (!node->isLeaf) {
        std::size_t child = 0;
        while (index >= node->counts[child]) {
            index -= node->counts[child];
            ++child;
        }
        node = static_cast<const Node*>(node->slots[child].get());
    }
    return node->slots[index];
}

const RtParagraph& RtParagraphList::operator[](std::size_t index) const
{
    return *static_cast<const RtParagraph*>(slotOf(index).get());
}

std::shared_ptr<const RtParagraph> RtParagraphList::shared(std::size_t index) const
{
    return std::static_pointer_cast<const RtParagraph>(slotOf(index));
}

RtParagraph& RtParagraphList::edit(std::size_t index)
{
    assert(index < size());
    Node* node = uniqueNode(root);
    while (!node->isLeaf) {
        std::size_t child = 0;
        while (index >= node->counts[child]) {
            index -= node->counts[child];
            ++child;
        }
        node = uniqueNode(node->slots[child]);
    }
    return *uniqueParagraph(node->slots[index]);
}

std::shared_ptr<RtParagraphList::Node> RtParagraphList::insertInto(std::shared_ptr<void>& slot, std::size_t index,
                                                                   std::shared_ptr<void> paragraph)
{
    Node* node = uniqueNode(slot);
    if (node->isLeaf) {
        for (std::size_t k = node->used; k > index; --k) {
            node->slots[k] = std::move(node->slots[k - 1]);
        }
        node->slots[index] = std::move(paragraph);
    } else {
        std::size_t child = 0;
        while (child + 1 < node->used && index > node->counts[child]) {
            index -= node->counts[child];
            ++child;
        }
        std::shared_ptr<Node> split = insertInto(node->slots[child], index, std::move(paragraph));
        node->counts[child] = static_cast<const Node*>(node->slots[child].get())->count;
        if (!split) {
            ++node->count;
            return nullptr;
        }
        for (std::size_t k = node->used; k > child + 1; --k) {
            node->slots[k] = std::move(node->slots[k - 1]);
            node->counts[k] = node->counts[k - 1];
        }
        node->counts[child + 1] = split->count;
        node->slots[child + 1] = std::move(split);
    }
    ++node->used;
    ++node->count;
    if (node->used < kFanout) {
        return nullptr;
    }
    auto right = std::make_shared<Node>();
    right->isLeaf = node->isLeaf;
    const std::size_t half = kFanout / 2;
    for (std::size_t k = half; k < kFanout; ++k) {
        const std::size_t below = node->isLeaf ? 1 : node->counts[k];
        right->counts[right->used] = node->isLeaf ? 0 : below;
        right->slots[right->used++] = std::move(node->slots[k]);
        right->count += below;
        node->count -= below;
        node->counts[k] = 0;
    }
    node->used = static_cast<uint32_t>(half);
    return right;
}

void RtParagraphList::insert(std::size_t index, RtParagraph paragraph)
{
    assert(index <= size());
    if (!root) {
        root = std::make_shared<Node>();
    }
    std::shared_ptr<Node> split = insertInto(root, index, std::make_shared<RtParagraph>(std::move(paragraph)));
    if (split) {
        auto top = std::make_shared<Node>();
        top->isLeaf = false;
        top->counts[0] = rootNode()->count;
        top->counts[1] = split->count;
        top->count = top->counts[0] + top->counts[1];
        top->used = 2;
        top->slots[0] = std::move(root);
        top->slots[1] = std::move(split);
        root = std::move(top);
    }
}

void RtParagraphList::eraseFrom(std::shared_ptr<void>& slot, std::size_t index)
{
    Node* node = uniqueNode(slot);
    std::size_t at = index;
    if (!node->isLeaf) {
        at = 0;
        while (index >= node->counts[at]) {
            index -= node->counts[at];
            ++at;
        }
        eraseFrom(node->slots[at], index);
        --node->count;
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
    while (!rootNode()->isLeaf && rootNode()->used == 1) {
        std::shared_ptr<void> only = rootNode()->slots[0];
        root = std::move(only);
    }
}

void RtParagraphList::collect(const Node* node, std::vector<const void*>& out)
{
    for (std::size_t k = 0; k < node->used; ++k) {
        if (node->isLeaf) {
            out.push_back(node->slots[k].get());
        } else {
            collect(static_cast<const Node*>(node->slots[k].get()), out);
        }
    }
}

bool RtParagraphList::sameParagraphs(const Node* a, const Node* b)
{
    if (a == b) {
        return true;
    }
    if (a->count != b->count) {
        return false;
    }
    const bool sameShape = a->isLeaf == b->isLeaf && a->used == b->used && a->counts == b->counts;
    if (sameShape && !a->isLeaf) {
        for (std::size_t k = 0; k < a->used; ++k) {
            if (!sameParagraphs(static_cast<const Node*>(a->slots[k].get()),
                                static_cast<const Node*>(b->slots[k].get()))) {
                return false;
            }
        }
        return true;
    }
    std::vector<const void*> left;
    std::vector<const void*> right;
    collect(a, left);
    collect(b, right);
    for (std::size_t k = 0; k < left.size(); ++k) {
        if (left[k] != right[k] &&
            !(*static_cast<const RtParagraph*>(left[k]) == *static_cast<const RtParagraph*>(right[k]))) {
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
    return size() == 0 || sameParagraphs(rootNode(), other.rootNode());
}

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
                paragraph(*static_cast<const RtParagraph*>(current->slots[k].get()));
            } else {
                pending.push_back(static_cast<const Node*>(current->slots[k].get()));
            }
        }
    }
}

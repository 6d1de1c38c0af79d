// The paragraphs of a document as a persistent tree: copying a list copies one pointer, and changing a
// paragraph copies only the nodes on its path (and the paragraph) that another copy still holds. Undo
// states are such copies, so a long history keeps every unchanged paragraph once, whatever the size of
// the document. Nodes are written in place while only one list holds them. Not thread-safe: a list and
// its copies belong to one thread.
#pragma once

#include "richtext/RtParagraph.h"
#include "richtext/RtShared.h"

#include <array>
#include <cstddef>
#include <functional>
#include <vector>

// A paragraph as held by every state that has it unchanged: the same object, and so the same address,
// for as long as it is not changed. Editor layouts use it to recognise paragraphs they laid out before.
class RtParagraphRef
{
public:
    RtParagraphRef() = default;
    const RtParagraph* get() const;
    const RtParagraph& operator*() const { return *get(); }
    const RtParagraph* operator->() const { return get(); }
    bool operator==(const RtParagraphRef& other) const { return box == other.box; }

private:
    friend class RtParagraphList;
    explicit RtParagraphRef(RtRef<RtShared> held) : box(std::move(held)) {}
    RtRef<RtShared> box;
};

class RtParagraphList
{
public:
    RtParagraphList() = default;
    explicit RtParagraphList(std::vector<RtParagraph> paragraphs);

    std::size_t size() const { return root ? rootNode()->count : 0; }
    bool empty() const { return size() == 0; }

    const RtParagraph& operator[](std::size_t index) const;
    RtParagraphRef shared(std::size_t index) const;
    // A paragraph of this list alone, copied first when another list shares it.
    RtParagraph& edit(std::size_t index);

    void insert(std::size_t index, RtParagraph paragraph);
    void erase(std::size_t index);
    void push_back(RtParagraph paragraph) { insert(size(), std::move(paragraph)); }

    // Same paragraphs in the same order; shared subtrees are not looked into.
    bool operator==(const RtParagraphList& other) const;

    // The paragraphs in order, as addresses that stay valid (and unique to their paragraph) while a
    // handle from `shared` keeps the paragraph alive; a layout walks a long document this way in one pass.
    void collectParagraphs(std::vector<const RtParagraph*>& out) const
    {
        out.clear();
        if (root) {
            collect(rootNode(), out);
        }
    }

    // Every node and paragraph this list holds, for memory accounting: `node` gets each tree node's
    // address and size, `paragraph` each paragraph.
    void visit(const std::function<void(const void* node, std::size_t bytes)>& node,
               const std::function<void(const RtParagraph&)>& paragraph) const;

private:
    static constexpr std::size_t kFanout = 32;

    using Slot = RtRef<RtShared>; // a Node, or in a leaf a Box

    struct Box : RtShared
    {
        explicit Box(RtParagraph held) : paragraph(std::move(held)) {}
        RtParagraph paragraph;
    };

    struct Node : RtShared
    {
        bool isLeaf = true;
        uint32_t used = 0;
        std::size_t count = 0;                     // paragraphs below
        std::array<std::size_t, kFanout> counts{}; // inner nodes: paragraphs below each child
        std::array<Slot, kFanout> slots;
    };

    static const RtParagraph& paragraphIn(const Slot& slot) { return static_cast<const Box*>(slot.get())->paragraph; }
    static const Node* nodeIn(const Slot& slot) { return static_cast<const Node*>(slot.get()); }
    // The child of an inner node that holds paragraph `index`; `index` becomes the offset inside it.
    static std::size_t locate(const Node* node, std::size_t& index);
    static Node* uniqueNode(Slot& slot);
    static RtParagraph* uniqueParagraph(Slot& slot);
    static Slot insertInto(Slot& slot, std::size_t index, Slot paragraph);
    static void eraseFrom(Slot& slot, std::size_t index);
    const Slot& slotOf(std::size_t index) const;
    static bool sameParagraphs(const Node* a, const Node* b);
    static void collect(const Node* node, std::vector<const RtParagraph*>& out);

    friend class RtParagraphRef;
    Slot root;
    const Node* rootNode() const { return nodeIn(root); }
};

// The paragraphs of a document as a persistent tree: copying a list copies one pointer, and changing a
// paragraph copies only the nodes on its path (and the paragraph) that another copy still holds. Undo
// states are such copies, so a long history keeps every unchanged paragraph once, whatever the size of
// the document. Nodes are written in place while only one list holds them. Not thread-safe: a list and
// its copies belong to one thread.
#pragma once

#include "richtext/RtParagraph.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class RtParagraphList
{
public:
    RtParagraphList() = default;
    explicit RtParagraphList(std::vector<RtParagraph> paragraphs);

    std::size_t size() const { return root ? rootNode()->count : 0; }
    bool empty() const { return size() == 0; }

    const RtParagraph& operator[](std::size_t index) const;
    // The paragraph as shared by every state that holds it unchanged: its address identifies it.
    std::shared_ptr<const RtParagraph> shared(std::size_t index) const;
    // A paragraph of this list alone, copied first when another list shares it.
    RtParagraph& edit(std::size_t index);

    void insert(std::size_t index, RtParagraph paragraph);
    void erase(std::size_t index);
    void push_back(RtParagraph paragraph) { insert(size(), std::move(paragraph)); }

    // Same paragraphs in the same order; shared subtrees are not looked into.
    bool operator==(const RtParagraphList& other) const;

    // Every node and paragraph this list holds, for memory accounting: `node` gets each tree node's
    // address and size, `paragraph` each paragraph.
    void visit(const std::function<void(const void* node, std::size_t bytes)>& node,
               const std::function<void(const RtParagraph&)>& paragraph) const;

private:
    static constexpr std::size_t kFanout = 32;

    struct Node
    {
        bool isLeaf = true;
        uint32_t used = 0;
        std::size_t count = 0; // paragraphs below
        std::array<std::size_t, kFanout> counts{}; // inner nodes: paragraphs below each child
        std::array<std::shared_ptr<void>, kFanout> slots; // leaf: RtParagraph; inner: Node
    };

    static Node* uniqueNode(std::shared_ptr<void>& slot);
    static RtParagraph* uniqueParagraph(std::shared_ptr<void>& slot);
    static std::shared_ptr<Node> insertInto(std::shared_ptr<void>& slot, std::size_t index,
                                            std::shared_ptr<void> paragraph);
    static void eraseFrom(std::shared_ptr<void>& slot, std::size_t index);
    const std::shared_ptr<void>& slotOf(std::size_t index) const;
    static bool sameParagraphs(const Node* a, const Node* b);
    static void collect(const Node* node, std::vector<const void*>& out);

    std::shared_ptr<void> root; // a Node, or null when empty
    Node* rootNode() const { return static_cast<Node*>(root.get()); }
};

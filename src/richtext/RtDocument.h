// The rich-text editing model: a never-empty sequence of paragraphs that the editor changes through the
// operations below. Every operation clamps the positions it is given, takes the two ends of a range in
// either order, never fails and returns where the caret belongs afterwards. Copying a document is cheap
// and copies share every paragraph until one of them changes it, which is what keeps undo states small.
// A document and its copies and snapshots belong to one thread (the GUI thread): the sharing is not locked.
#pragma once

#include "richtext/RtParagraph.h"
#include "richtext/RtParagraphList.h"

#include <memory>
#include <string>
#include <vector>

class RtDocument;

// The state undo returns to: the paragraphs (shared with the document they were taken from) and the
// selection.
struct RtSnapshot
{
    RtParagraphList paragraphs;
    RtPosition caret;
    RtPosition anchor;
};

class RtDocument
{
public:
    enum Flag
    {
        Bold = 0,
        Italic = 1,
        Underline = 2,
        Code = 3,
    };

    // The changes applyStyle makes to each text span's style in a range.
    enum class StyleChange
    {
        SetFlag,   // sets `flag` to `value`
        SetLink,   // link = `url`, document link cleared
        ClearLink, // link and document link cleared; flags and extra stay
    };

    // List modes of setList.
    enum ListMode
    {
        NoList = 0,
        Bullets = 1,
        Numbered = 2,
    };

    // One empty paragraph.
    RtDocument();
    // The given paragraphs; none gives one empty paragraph.
    explicit RtDocument(std::vector<RtParagraph> paragraphs);

    // Paragraph access. editParagraph unshares the paragraph from every snapshot first; callers that
    // change spans must leave them normalised.
    std::size_t paragraphCount() const { return list.size(); }
    const RtParagraph& paragraph(std::size_t index) const { return list[index]; }
    RtParagraph& editParagraph(std::size_t index) { return list.edit(index); }
    RtParagraphRef sharedParagraph(std::size_t index) const { return list.shared(index); }
    const RtParagraphList& paragraphs() const { return list; }
    // Whether this is the empty document: one kind-0 paragraph without text.
    bool isEmpty() const;

    RtSnapshot snapshot(RtPosition caret, RtPosition anchor) const { return {list, caret, anchor}; }
    // Takes the paragraphs of the snapshot; the caller takes its caret and anchor.
    void restore(const RtSnapshot& state);
    // Same paragraphs as the snapshot; caret and anchor are not compared.
    bool equals(const RtSnapshot& state) const { return list == state.paragraphs; }
    bool operator==(const RtDocument& other) const { return list == other.list; }

    // Positions and steps of one grapheme cluster.
    RtPosition clamp(RtPosition pos) const;
    RtPosition endPosition() const;
    RtPosition nextPosition(RtPosition pos) const;
    RtPosition previousPosition(RtPosition pos) const;

    // Range edits.
    RtPosition insertText(RtPosition pos, const std::string& text, const RtStyle& style);
    RtPosition erase(RtPosition from, RtPosition to);
    RtPosition deleteBackward(RtPosition pos);
    RtPosition deleteForward(RtPosition pos);
    RtPosition splitParagraph(RtPosition pos);
    RtPosition insertSeparator(RtPosition pos);
    RtPosition insertObject(RtPosition pos, const std::string& objectJson, const std::string& description);
    RtPosition insertBlock(RtPosition pos, RtParagraph block);
    // Building blocks of the edits above; `splitAt` only on text and code paragraphs, `mergeParagraphs`
    // never with a block on either side.
    void splitAt(RtPosition pos);
    void mergeParagraphs(std::size_t index, std::size_t other);
    RtPosition removeParagraph(std::size_t index);

    // Character and paragraph formatting.
    RtStyle styleAt(RtPosition pos) const;
    bool hasFlag(RtPosition from, RtPosition to, Flag flag) const;
    void applyStyle(RtPosition from, RtPosition to, StyleChange change, Flag flag = Bold, bool value = false,
                    const std::string& url = {});
    void toggleFlag(RtPosition from, RtPosition to, Flag flag);
    void setLink(RtPosition from, RtPosition to, const std::string& url);
    void removeLink(RtPosition from, RtPosition to);
    // The style of the link span at a position (the span after it first), or null; valid until the next
    // change of the document.
    const RtStyle* linkStyleAt(RtPosition pos) const;
    bool hasLinkAt(RtPosition pos) const { return linkStyleAt(pos) != nullptr; }
    // The whole extent of the link at a position; false and both left unchanged when there is none.
    bool linkRange(RtPosition pos, RtPosition& from, RtPosition& to) const;
    void setParagraph(RtPosition from, RtPosition to);
    void setHeading(RtPosition from, RtPosition to, int level);
    // Both positions are read and written: they come back ordered and follow the text they pointed into.
    void setCode(RtPosition& from, RtPosition& to);
    void setList(RtPosition from, RtPosition to, int mode);
    void toggleList(RtPosition from, RtPosition to, bool ordered);
    // +1 one level deeper (at most 16), -1 one level out, 0 only ends continuations outside lists.
    void indent(RtPosition from, RtPosition to, int step);

    // Plain text and fragments.
    std::string plainText(RtPosition from, RtPosition to) const;
    RtDocument copyRange(RtPosition from, RtPosition to) const;
    RtPosition insertFragment(RtPosition pos, const RtDocument& fragment);
    RtPosition insertPlainText(RtPosition pos, const std::string& text, const RtStyle& style);

    static constexpr std::size_t kMaxListLevels = 16;

private:
    // The range in document order after clamping.
    void orderedRange(RtPosition& from, RtPosition& to) const;
    void insertParagraph(std::size_t index, RtParagraph paragraph) { list.insert(index, std::move(paragraph)); }
    void ensureNotEmpty();

    RtParagraphList list;
};

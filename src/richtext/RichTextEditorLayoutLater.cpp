// Deferred layout of the editor: a relayout lays out paragraphs for a slice of time and gives the rest
// a height guessed from their length; each frame then lays out the waiting blocks in view and a slice
// more, until none waits. A long paragraph may itself stop part way: its laid-out lines stand and the
// rest is guessed, so a paragraph of megabytes is laid out over many frames. A relayout keeps a
// waiting block of an unchanged paragraph waiting, so typing meanwhile costs what it costs in a
// laid-out document. Every reader of a block's lines first makes sure they reach as far as it reads,
// so a waiting block is never measured, hit or drawn from its guess.
#include "richtext/RichTextEditor.h"

#include <algorithm>
#include <cstring>

namespace {

// The index of the first block that reaches into the view, by bisection over the ordered blocks.
std::size_t FirstBlockInView(const std::vector<RtLayoutBlock>& blocks, int scrollY)
{
    const auto first =
        std::upper_bound(blocks.begin(), blocks.end(), scrollY, [](int value, const RtLayoutBlock& block) {
            return value <= block.y + block.height + block.spaceBelow;
        });
    return std::size_t(first - blocks.begin());
}

} // namespace

void RichTextEditor::estimateParagraph(const RtParagraph& paragraph, RtLayoutBlock& block, int width)
{
    setSpacing(paragraph, block);
    block.width = width;
    block.fitHeight = fitHeight;
    block.waiting = true;
    block.laidOutTo = 0;
    block.laidOutHeight = 0;
    TTF_Font* font = paragraphFont(paragraph);
    const int lineHeight = font ? TTF_FontLineSkip(font) : 16;
    // About half the font's height a character: a guess that the layout corrects when it comes.
    const uint64_t characterWidth = uint64_t(font ? std::max(1, TTF_FontHeight(font) / 2) : 8);
    const uint64_t available = uint64_t(std::max(width - block.textX, 40));
    block.estimatedBreaks = LineBreakCount(paragraph);
    const uint64_t lines = 1 + block.estimatedBreaks + paragraph.length() * characterWidth / available;
    block.height = int(std::min<uint64_t>(lines * uint64_t(lineHeight), uint64_t(INT32_MAX / 4)));
}

void RichTextEditor::extendBlock(std::size_t index, const RtLayoutGoal& goal)
{
    RtLayoutBlock& block = blocks[index];
    const RtParagraph& paragraph = document.paragraph(index);
    // A block with an estimate alone has not been started: its spacing is set, its lines are not.
    if (block.lines.empty() && block.laidOutTo == 0) {
        beginParagraph(paragraph, block, block.width, block.estimatedBreaks);
    }
    if (block.waiting) {
        extendParagraph(paragraph, block, goal);
    }
    if (!block.waiting) {
        --pendingLayouts;
    }
}

void RichTextEditor::ensureLaidOut(std::size_t index, const RtLayoutGoal& goal)
{
    if (needsLayout) {
        relayout();
    }
    if (index >= blocks.size() || isLaidOut(index)) {
        return;
    }
    const RtLayoutBlock& block = blocks[index];
    if (!block.lines.empty() && block.laidOutTo > goal.offset && block.laidOutHeight >= goal.depth) {
        return;
    }
    // The block at the top of the view keeps its place on screen while the one laid out changes height.
    const std::size_t anchor = std::min(FirstBlockInView(blocks, scrollY), blocks.size() - 1);
    const int offset = scrollY - blocks[anchor].y;
    extendBlock(index, goal);
    placeBlocks();
    scrollY = blocks[anchor].y + offset;
    clampScroll();
}

void RichTextEditor::layOutWaitingBlocks(RtLayoutClock::time_point deadline)
{
    if (needsLayout || pendingLayouts == 0 || blocks.empty()) {
        return;
    }
    // The blocks in view first, down to the view's bottom: each laid out moves the ones below, so the
    // view is looked at again until no block in it waits for lines it shows.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = FirstBlockInView(blocks, scrollY);
             i < blocks.size() && blocks[i].y - blocks[i].spaceAbove <= scrollY + height; ++i) {
            const int depth = scrollY + height - blocks[i].y;
            if (!isLaidOut(i) && (blocks[i].lines.empty() || blocks[i].laidOutHeight < depth)) {
                extendBlock(i, RtLayoutGoal{0, depth});
                changed = true;
            }
        }
        if (changed) {
            placeBlocks();
        }
    }
    const std::size_t anchor = std::min(FirstBlockInView(blocks, scrollY), blocks.size() - 1);
    const int offset = scrollY - blocks[anchor].y;
    std::size_t i = pendingFrom;
    for (; i < blocks.size() && pendingLayouts > 0 && RtLayoutClock::now() < deadline; ++i) {
        if (!isLaidOut(i)) {
            extendBlock(i, RtLayoutGoal{0, 0, deadline});
            if (!isLaidOut(i)) {
                break;
            }
        }
    }
    pendingFrom = i;
    placeBlocks();
    scrollY = blocks[anchor].y + offset;
    clampScroll();
}

void RichTextEditor::placeBlocks()
{
    int y = 10;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        RtLayoutBlock& block = blocks[i];
        if (i > 0) {
            y += block.spaceAbove;
        }
        block.y = y;
        y += block.height + block.spaceBelow;
    }
    contentHeight = y + 10;
}

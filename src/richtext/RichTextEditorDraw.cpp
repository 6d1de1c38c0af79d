// Painting of the editor from its layout, straight onto the window's renderer. Each item's text is
// rendered once, in white, and tinted per draw, so the selection costs no new textures; only blocks
// that intersect the visible part are drawn.
#include "richtext/RichTextEditor.h"

#include "richtext/RtEditorFonts.h"
#include "richtext/RtText.h"

#include "core/Utf8.h"
#include "gui/FontFallback.h"
#include "gui/GuiDraw.h"
#include "gui/ImageDecodeQueue.h"
#include "gui/TextureRelease.h"

#include <algorithm>

namespace {

const SDL_Color kText{25, 25, 25, 255};
const SDL_Color kLink{20, 80, 190, 255};
const SDL_Color kObjectText{70, 70, 70, 255};
const SDL_Color kSelectedText{255, 255, 255, 255};
const SDL_Color kSelection{0, 120, 215, 255};

void Fill(SDL_Renderer* renderer, const SDL_Rect& rect, Uint8 r, Uint8 g, Uint8 b, Uint8 a = 255)
{
    SDL_SetRenderDrawColor(renderer, r, g, b, a);
    // Blending is switched on only for a translucent fill, such as the tint of alpha 90 over a
    // selected image; opaque fills simply overwrite.
    SDL_SetRenderDrawBlendMode(renderer, a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderFillRect(renderer, &rect);
}

void Outline(SDL_Renderer* renderer, const SDL_Rect& rect, Uint8 r, Uint8 g, Uint8 b)
{
    SDL_SetRenderDrawColor(renderer, r, g, b, 255);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_RenderDrawRect(renderer, &rect);
}

// Depth counts from 1, and a depth of 0 would wrap around in the unsigned subtraction. The three
// signs repeat, so depth 4 gives index 0 and shows the first one again.
std::string ListBullet(std::size_t depth)
{
    static const char* const kBullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xAA"};
    return kBullets[(depth - 1) % 3];
}

} // namespace

void RichTextEditor::draw(SDL_Renderer* renderer)
{
    // Kept because updateListMarkers has no renderer of its own and needs one to hand over
    // outdated marker textures.
    lastRenderer = renderer;
    if (fitImages && height != layoutHeight) {
        needsLayout = true;
    }
    // One slice of layout a frame: a relayout spends it, and the waiting blocks then get only the ones in
    // view. The frame that first shows a document spends none beyond what it shows: it is the answer to
    // the click that chose the document, and the rest follows in the frames after it.
    const RtLayoutClock::time_point deadline =
        RtLayoutClock::now() + (documentUndrawn ? RtLayoutClock::duration{} : layoutSlice);
    if (needsLayout) {
        relayoutUntil(deadline, documentUndrawn ? 0 : layoutWholeBytes);
    }
    documentUndrawn = false;
    if (pendingLayouts > 0) {
        layOutWaitingBlocks(deadline);
        if (pendingLayouts > 0) {
            // Blocks still waiting after this slice need another frame, which this requests, so
            // layout continues without any input from the user.
            invalidate();
        }
    }
    // Cleared before painting and set by imageTexture when a decode is still running. The check
    // after the blocks then asks for another frame, so the picture appears once it is ready.
    imagesArriving = false;
    SDL_Rect area = rect();
    if (readOnly) {
        Fill(renderer, area, 250, 250, 247);
    } else {
        Fill(renderer, area, 255, 255, 255);
    }
    {
        zumbra::ClipGuard clip(renderer, area);
        RtPosition selStart;
        RtPosition selEnd;
        selectionRange(selStart, selEnd);
        int x0 = x + 14;
        int y0 = y - scrollY;
        // The first block that reaches into the visible part, by bisection over the ordered blocks.
        auto first = std::upper_bound(blocks.begin(), blocks.end(), scrollY, [](int value, const RtLayoutBlock& block) {
            return value <= block.y + block.height + block.spaceBelow;
        });
        const std::size_t firstDrawn = std::size_t(first - blocks.begin());
        std::size_t lastDrawn = firstDrawn;
        for (std::size_t i = firstDrawn; i < blocks.size(); ++i) {
            if (blocks[i].y - blocks[i].spaceAbove > scrollY + height) {
                break;
            }
            drawBlock(renderer, i, x0, y0 + blocks[i].y, selStart, selEnd);
            lastDrawn = i;
        }
        releaseDistantTextures(firstDrawn, lastDrawn);
        SDL_Rect caretArea;
        // The caret is painted after the blocks so that neither text nor selection covers it, and
        // inside the clip so that it cannot leave the control. caretRect answers relative to the
        // document's origin, hence the added x0 and y0.
        if (hasFocus && caretVisible && !readOnly && caretRect(caret, caretArea)) {
            Fill(renderer, SDL_Rect{x0 + caretArea.x, y0 + caretArea.y, 2, caretArea.h}, kText.r, kText.g, kText.b);
        }
    }
    if (imagesArriving) {
        invalidate();
    }
    // Updated after the layout work above, which can change contentHeight, and drawn once the clip
    // has ended.
    scrollBar.update(x + width - 14, y, 14, height, contentHeight, height, scrollY, -1);
    scrollBar.visible = scrollBarShown();
    if (scrollBar.visible) {
        scrollBar.draw(renderer, 0xffebebeb, 0xffb4b4b4);
    }
}

void RichTextEditor::drawBlock(SDL_Renderer* renderer, std::size_t index, int x0, int top, RtPosition selStart,
                               RtPosition selEnd)
{
    RtLayoutBlock& block = blocks[index];
    const RtParagraph& paragraph = document.paragraph(index);
    const int fullWidth = textWidth();
    const int blockX = x0 + block.indent;
    const bool hasSel = selStart != selEnd;
    if (paragraph.kind == RtParagraph::Code) {
        SDL_Rect box{blockX, top, fullWidth - block.indent, block.height};
        Fill(renderer, box, 243, 243, 243);
        Outline(renderer, box, 218, 218, 218);
    }
    if (paragraph.isBlock()) {
        // A block paragraph spans the offsets 0 to 1 and counts as selected only when both ends
        // are covered. For block 3, a selection from {3,0} to {4,0} covers it, while one from
        // {2,5} to {3,0} stops just before it.
        bool selected = hasSel && selStart <= RtPosition{index, 0} && selEnd >= RtPosition{index, 1};
        if (selected) {
            int extent = paragraph.kind == RtParagraph::Object && block.objectWidth() > 0 ? block.objectWidth()
                                                                                          : fullWidth - block.indent;
            // Painted before the content and 3 pixels wider on each side, so an opaque image
            // leaves a visible frame; the image itself gets the translucent tint further down.
            Fill(renderer, SDL_Rect{blockX - 3, top + 1, extent + 6, block.height - 2}, kSelection.r, kSelection.g,
                 kSelection.b);
        }
        if (paragraph.kind == RtParagraph::Separator) {
            SDL_SetRenderDrawColor(renderer, 150, 150, 150, 255);
            SDL_RenderDrawLine(renderer, blockX, top + block.height / 2, x0 + fullWidth, top + block.height / 2);
            return;
        }
        if (block.lines.empty() || block.lines[0].items.empty()) {
            return;
        }
        RtLayoutItem& item = block.lines[0].items[0];
        block.texturedFrom = 0;
        block.texturedTo = 1;
        if (item.image) {
            SDL_Rect target{blockX, top + 4, item.width, item.imageHeight};
            if (SDL_Texture* texture = imageTexture(renderer, item.objectJson, *item.image)) {
                SDL_RenderCopy(renderer, texture, nullptr, &target);
                if (selected) {
                    Fill(renderer, target, 0, 120, 215, 90);
                }
            } else {
                Outline(renderer, target, 150, 170, 210);
            }
            return;
        }
        // The 16 extra pixels are 8 of padding on each side, which is why the text starts at
        // blockX + 8. When selected, the box is not filled, so the selection colour painted
        // earlier stays visible.
        SDL_Rect box{blockX, top, item.width + 16, block.height};
        if (!selected) {
            Fill(renderer, box, 232, 238, 250);
        }
        Outline(renderer, box, 150, 170, 210);
        drawItem(renderer, item, blockX + 8, top + block.lines[0].ascent, selected);
        return;
    }

    const int x1 = x0 + block.textX;
    if (!block.marker.empty() && !block.lines.empty()) {
        // Looked up on every draw, even with the marker texture already made, because the
        // placement below needs this font's ascent.
        TTF_Font* font = FontForCodePoint(paragraphFont(paragraph), DecodeUtf8(block.marker, 0).codePoint);
        if (!block.markerTexture && font) {
            if (SDL_Surface* surface = TTF_RenderUTF8_Blended(font, block.marker.c_str(), kText)) {
                block.markerTexture = SDL_CreateTextureFromSurface(renderer, surface);
                block.markerWidth = surface->w;
                block.markerHeight = surface->h;
                SDL_FreeSurface(surface);
            }
        }
        if (block.markerTexture) {
            // The marker ends 6 pixels left of blockX and shares the first line's baseline. With
            // blockX 40 and a marker 10 wide it covers 24 to 34, so a longer number grows to the
            // left and the text stays put.
            SDL_Rect target{blockX - 6 - block.markerWidth,
                            top + block.lines[0].y + block.lines[0].ascent - TTF_FontAscent(font), block.markerWidth,
                            block.markerHeight};
            SDL_RenderCopy(renderer, block.markerTexture, nullptr, &target);
        }
    }
    const bool selectionBefore = selStart.paragraph < index;
    const bool selectionAfter = selEnd.paragraph > index;
    const bool touchesBlock = hasSel && selStart.paragraph <= index && selEnd.paragraph >= index;
    // Only the lines inside the control are drawn; a paragraph of megabytes has more than any screen.
    const auto inView =
        std::upper_bound(block.lines.begin(), block.lines.end(), y - top,
                         [](int value, const RtLayoutLine& line) { return value < line.y + line.height; });
    const std::size_t firstLine = std::size_t(inView - block.lines.begin());
    std::size_t endLine = firstLine;
    while (endLine < block.lines.size() && top + block.lines[endLine].y <= y + height) {
        ++endLine;
    }
    // Textures are kept a screen's worth of lines above and below, so that scrolling back draws them
    // again without rendering.
    const std::size_t reach = endLine - firstLine + 1;
    releaseLineTextures(block, firstLine > reach ? firstLine - reach : 0, endLine + reach);
    // Widens the recorded range to take in the lines about to be drawn; an empty range starts
    // afresh at firstLine. The start must be set before the end, since the test for emptiness
    // reads the old end.
    block.texturedFrom = block.texturedTo > block.texturedFrom ? std::min(block.texturedFrom, firstLine) : firstLine;
    block.texturedTo = std::max(block.texturedTo, endLine);
    std::vector<std::pair<int, int>> selectedRanges;
    for (std::size_t lineIndex = firstLine; lineIndex < endLine; ++lineIndex) {
        RtLayoutLine& line = block.lines[lineIndex];
        int baseline = top + line.y + line.ascent;
        for (RtLayoutItem& item : line.items) {
            if (item.style.code && paragraph.kind != RtParagraph::Code) {
                Fill(renderer, SDL_Rect{x1 + item.x, top + line.y + 1, item.width, line.height - 2}, 234, 234, 234);
            }
            // The whole line is first drawn unselected; selected stretches are painted over it
            // below.
            drawItem(renderer, item, x1 + item.x, baseline, false);
        }
        if (!touchesBlock) {
            continue;
        }
        uint64_t from = line.start;
        if (!selectionBefore) {
            // A line ending at or before the selection start is skipped, except an empty line
            // right at it. With start, end and selection start all 7 and the selection ending at
            // 8, that line has no text to mark but must go on so that its line break is shown.
            if (selStart.offset >= line.end && !(line.end == line.start && selStart.offset == line.start)) {
                continue;
            }
            from = std::max(line.start, selStart.offset);
        }
        uint64_t to = line.end;
        if (!selectionAfter) {
            if (line.start >= selEnd.offset) {
                continue;
            }
            to = std::min(line.end, selEnd.offset);
        }
        // Where the selection crosses a change of reading direction it is shown in several pieces.
        xRangesOf(line, from, to, selectedRanges);
        // When the selection runs on into a later paragraph, each line from its start onwards gets
        // the 6 pixel tail, wrapped ones too. When it ends in this paragraph, only lines closed by
        // a hard break get one.
        if (selectionAfter || (selEnd.offset >= line.end && line.hardBreak)) {
            // The selected line break is shown past the end the line is read towards.
            const int end = xOfOffset(line, line.end);
            selectedRanges.emplace_back(line.rightToLeft ? end - 6 : end, line.rightToLeft ? end : end + 6);
        }
        for (const auto& [xa, xb] : selectedRanges) {
            if (xb <= xa) {
                continue;
            }
            SDL_Rect band{x1 + xa, top + line.y, xb - xa, line.height};
            Fill(renderer, band, kSelection.r, kSelection.g, kSelection.b);
            // Clipping to the band lets the full items be drawn again in the selected colour, so a
            // word selected halfway changes colour at the exact pixel and needs no texture of its
            // own.
            zumbra::ClipGuard clip(renderer, band);
            for (RtLayoutItem& item : line.items) {
                drawItem(renderer, item, x1 + item.x, baseline, true);
            }
        }
    }
}

void RichTextEditor::drawItem(SDL_Renderer* renderer, RtLayoutItem& item, int ix, int baseline, bool selected)
{
    if (item.image) {
        SDL_Rect target{ix + 2, baseline - item.imageHeight, item.width - 4, item.imageHeight};
        if (SDL_Texture* texture = imageTexture(renderer, item.objectJson, *item.image)) {
            SDL_RenderCopy(renderer, texture, nullptr, &target);
            if (selected) {
                Fill(renderer, target, 0, 120, 215, 90);
            }
        }
        return;
    }
    if (item.isTab || item.text.empty() || !item.font) {
        return;
    }
    // The order decides: selection wins over the object colour, and that wins over the link
    // colour, so a linked object keeps the object's text colour.
    SDL_Color colour = selected ? kSelectedText : item.isObject ? kObjectText : item.style.hasLink() ? kLink : kText;
    if (!item.texture) {
        // Shaped as measured: a right-to-left word's letters in display order and joined.
        SDL_Surface* surface =
            zumbra::RenderRun(zumbra::FontRun{item.font, item.text, item.rightToLeft}, SDL_Color{255, 255, 255, 255});
        if (!surface) {
            return;
        }
        // Rendered in white because the colour modulation multiplies each channel: 255 becomes 20
        // for a red of 20, whereas a darker texture could not be brightened. A texture that cannot
        // be created is tried again on the next draw.
        item.texture = SDL_CreateTextureFromSurface(renderer, surface);
        item.textureWidth = surface->w;
        item.textureHeight = surface->h;
        SDL_FreeSurface(surface);
        if (!item.texture) {
            return;
        }
    }
    int ascent = TTF_FontAscent(item.font);
    // A selected object gets no box, as its fill would cover the selection band already painted
    // beneath it.
    if (item.isObject && !item.style.hasLink() && !selected) {
        SDL_Rect box{ix, baseline - ascent, item.width, TTF_FontLineSkip(item.font)};
        Fill(renderer, box, 232, 238, 250);
        Outline(renderer, box, 150, 170, 210);
    }
    SDL_SetTextureColorMod(item.texture, colour.r, colour.g, colour.b);
    SDL_Rect target{ix + (item.isObject ? 4 : 0), baseline - ascent, item.textureWidth, item.textureHeight};
    SDL_RenderCopy(renderer, item.texture, nullptr, &target);
    if (item.style.underline || item.style.hasLink()) {
        SDL_SetRenderDrawColor(renderer, colour.r, colour.g, colour.b, 255);
        // Both ends of the line are drawn, hence the minus 1: from 10 with a width of 20 it covers
        // 10 to 29.
        SDL_RenderDrawLine(renderer, ix, baseline + 2, ix + item.width - 1, baseline + 2);
    }
}

// Moves an entry along from decode ticket to surface to texture, as far as one call can get. A
// null result means there is nothing to show in this frame, and the callers then draw an outline
// or leave the place empty.
SDL_Texture* RichTextEditor::imageTexture(SDL_Renderer* renderer, const std::string& objectJson, RtImageEntry& entry)
{
    if (entry.texture) {
        return entry.texture;
    }
    if (entry.decodeTicket != 0) {
        SDL_Surface* decoded = nullptr;
        // False means the decode has not finished, so the ticket is kept for the next frame. True
        // with a null surface means it failed; decodeFailed records that and later draws stop
        // early.
        if (!zumbra::ImageDecodeQueue::Take(entry.decodeTicket, decoded)) {
            imagesArriving = true;
            return nullptr;
        }
        entry.decodeTicket = 0;
        entry.decodeFailed = !decoded;
        entry.surface = decoded;
    }
    if (entry.decodeFailed) {
        return nullptr;
    }
    if (!entry.surface) {
        if (!onLoadImage) {
            return nullptr;
        }
        int w = 0;
        int h = 0;
        entry.surface = DownscaleImage(onLoadImage(objectJson, w, h));
        if (!entry.surface) {
            return nullptr;
        }
    }
    entry.texture = SDL_CreateTextureFromSurface(renderer, entry.surface);
    // The pixels now live in the texture, so the surface is given up at once; clearing the pointer
    // keeps a later call from using freed memory.
    SDL_FreeSurface(entry.surface);
    entry.surface = nullptr;
    if (entry.texture) {
        SDL_SetTextureScaleMode(entry.texture, SDL_ScaleModeLinear);
    }
    return entry.texture;
}

// Walks the paragraphs in document order with one counter and one kind per list depth. Entry i of
// paragraphScratch must describe blocks[i]. Numbered items at depths 1, 2, 2, 1, 2 come out as 1.,
// 1., 2., 2., 1.
void RichTextEditor::updateListMarkers()
{
    std::vector<int> counters;
    std::vector<bool> kinds;
    for (std::size_t i = 0; i < blocks.size() && i < paragraphScratch.size(); ++i) {
        const RtParagraph& paragraph = *paragraphScratch[i];
        std::string marker;
        if (paragraph.listLevels.empty() || paragraph.isBlock()) {
            counters.clear();
            kinds.clear();
        } else if (paragraph.continuation) {
            // A continuation shows no marker and leaves the count at its own depth alone, so the
            // next item carries on from it. Deeper counters are dropped, and a sublist that
            // follows starts again at 1.
            counters.resize(std::min(counters.size(), paragraph.listLevels.size()));
        } else {
            std::size_t depth = paragraph.listLevels.size();
            bool deepest = paragraph.listLevels.back();
            // Shrinking forgets the deeper levels, so a sublist under the next item starts over.
            // Growing fills skipped levels with 0: a list that opens at depth 2 still gives its
            // first item at depth 1 the number 1.
            counters.resize(depth, 0);
            if (kinds.size() > depth) {
                kinds.resize(depth);
            } else {
                while (kinds.size() < depth) {
                    kinds.push_back(deepest);
                }
            }
            int counter = 1;
            // A switch between bullets and numbers at the same depth restarts at 1. Bullets are
            // counted too, although their count is not shown.
            if (kinds[depth - 1] == deepest) {
                counter = counters[depth - 1] + 1;
            }
            // Two lists of the stored body that follow each other count apart.
            if (i > 0 && depth <= paragraphScratch[i - 1]->listOrigins.size() &&
                depth <= paragraph.listOrigins.size()) {
                uint64_t before = paragraphScratch[i - 1]->listOrigins[depth - 1].list;
                uint64_t now = paragraph.listOrigins[depth - 1].list;
                // List 3 followed by list 8 restarts at 1, while a 0 on either side lets the count
                // run on.
                if (before != 0 && now != 0 && before != now) {
                    counter = 1;
                }
            }
            kinds[depth - 1] = deepest;
            counters[depth - 1] = counter;
            marker = deepest ? std::to_string(counter) + "." : ListBullet(depth);
        }
        RtLayoutBlock& block = blocks[i];
        // The texture is given up only when the marker's text has changed, so an edit that leaves
        // the numbering alone renders no marker again. Clearing the pointer makes drawBlock render
        // the new one.
        if (marker != block.marker) {
            block.marker = std::move(marker);
            zumbra::ReleaseTextureLater(lastRenderer, block.markerTexture);
            block.markerTexture = nullptr;
        }
    }
}

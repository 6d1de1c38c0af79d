// Keyboard and mouse of the editor. Text arrives only as SDL text input, so layouts, dead keys and input
// methods deliver composed characters; key presses carry the editor's key map. Links open on release of
// a Ctrl+click (a plain click where the owner asks for it), never on the press.
#include "richtext/RichTextEditor.h"

#include "richtext/RtEditorFonts.h"
#include "richtext/RtText.h"

#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"

#include <algorithm>

namespace {

// Turns SDL events into edits, caret moves, selections and scrolling. handleEvent brings the
// layout up to date and passes keys to handleKey while the editor has focus; mouse events are
// handled with or without it. A press decides what the gesture is (scroll bar, link, object or
// selection) and stores that in members such as draggingScrollBar, linkPressed, objectPressed,
// dragCandidate and selecting, which mouseMovedTo and mouseReleased read to carry on or finish it.
// Pointer positions are converted to document coordinates before the layout is asked what lies
// there.
constexpr Uint16 kCtrl = 0x00C0;
// Each mask holds two bits, SDL's left and right key, so either one satisfies the test.
constexpr Uint16 kShift = 0x0003;
constexpr Uint16 kAlt = 0x0300;

} // namespace

void RichTextEditor::handleEvent(zumbra::GuiEvent* event)
{
    if (!event || event->kind != zumbra::kEventSdl || !event->sdl) {
        return;
    }
    if (needsLayout) {
        relayout();
    }
    const SDL_Event& sdl = *event->sdl;
    switch (sdl.type) {
    case SDL_KEYDOWN:
        if (focused) {
            handleKey(sdl.key.keysym);
        }
        break;
    case SDL_KEYUP:
        // A released key changes nothing the editor shows: the windows stay as drawn.
        zumbra::GuiEngine::keepEventInPlace();
        break;
    case SDL_TEXTINPUT:
        if (focused && !readOnly) {
            insertTyped(sdl.text.text);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        mousePressed(sdl.button);
        break;
    case SDL_MOUSEBUTTONUP:
        mouseReleased(sdl.button);
        break;
    case SDL_MOUSEMOTION:
        mouseMovedTo(sdl.motion);
        break;
    case SDL_MOUSEWHEEL:
        // One notch is 48 pixels, and a positive wheel value scrolls up: from scrollY 30 one notch
        // gives -18, which clampScroll brings back to 0.
        scrollY -= 48 * sdl.wheel.y;
        clampScroll();
        invalidate();
        break;
    default:
        break;
    }
}

// Returns true when the key was used. The first switch holds editing and movement keys, where Ctrl
// and Shift only vary the action; the second is reached with Ctrl held and holds the letter and
// digit commands.
bool RichTextEditor::handleKey(const SDL_Keysym& key)
{
    const bool ctrl = key.mod & kCtrl;
    const bool shift = key.mod & kShift;
    // Alt is ruled out first because AltGr can be reported together with Ctrl, and composing a
    // character must not run a Ctrl command. Every key handled below has a code no higher than
    // SDLK_KP_ENTER.
    if ((key.mod & kAlt) || key.sym > SDLK_KP_ENTER) {
        return false;
    }
    RtPosition from;
    RtPosition to;
    selectionRange(from, to);
    const std::size_t p = std::size_t(caret.paragraph);
    // This refers to the live document, so the lambdas below read it only before they erase; after
    // an edit the paragraph has to be fetched again.
    const RtParagraph& paragraph = document.paragraph(p);
    const bool isBlock = paragraph.isBlock();
    auto moveTo = [&](RtPosition target) { moveCaret(target, shift); };

    switch (key.sym) {
    case SDLK_TAB:
        // In a list, or with a selection across paragraphs, Tab changes the indentation. In a code
        // paragraph it types a tab character, and otherwise false leaves the key unused.
        if (!paragraph.listLevels.empty() || from.paragraph != to.paragraph) {
            indent(shift ? -1 : 1);
        } else if (paragraph.kind == RtParagraph::Code && !shift) {
            insertTyped("\t");
        } else {
            return false;
        }
        return true;
    case SDLK_BACKSPACE:
        applyEdit(RtUndoHistory::Deleting, [&] {
            if (from != to) {
                caret = document.erase(from, to);
            } else if (ctrl) {
                // At the start of a paragraph, or in a block paragraph, there is no word to look
                // for, so the step goes to the previous position, which may lie in the paragraph
                // before.
                RtPosition target = caret.offset > 0 && !isBlock
                                        ? RtPosition{p, previousWordBoundary(paragraph.text(), caret.offset)}
                                        : document.previousPosition(caret);
                caret = document.erase(target, caret);
            } else {
                caret = document.deleteBackward(caret);
            }
            anchor = caret;
        });
        return true;
    case SDLK_DELETE:
        // Shift+Delete cuts only when something is selected; without a selection it goes on to
        // delete forward like plain Delete.
        if (shift && from != to) {
            cut();
            return true;
        }
        applyEdit(RtUndoHistory::Deleting, [&] {
            if (from != to) {
                caret = document.erase(from, to);
            } else if (ctrl) {
                RtPosition target = caret.offset < paragraph.length() && !isBlock
                                        ? RtPosition{p, nextWordBoundary(paragraph.text(), caret.offset)}
                                        : document.nextPosition(caret);
                caret = document.erase(caret, target);
            } else {
                caret = document.deleteForward(caret);
            }
            anchor = caret;
        });
        return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        applyEdit(RtUndoHistory::OtherEdit, [&] {
            // Taken before the erase, which may remove the text the style is read from.
            RtStyle style = caretStyle();
            RtPosition at = document.erase(from, to);
            // The paragraph is looked up again at the position erase returned, since the selection
            // may have spanned several. Shift+Enter breaks the line within a text paragraph; in
            // other kinds it splits like Enter.
            if (shift && document.paragraph(std::size_t(at.paragraph)).isText()) {
                caret = document.insertText(at, "\n", style);
            } else {
                caret = document.splitParagraph(at);
            }
            anchor = caret;
        });
        return true;
    case SDLK_INSERT:
        if (ctrl) {
            copy();
        } else if (shift) {
            paste(false);
        }
        return true;
    case SDLK_HOME:
        // A negative value drops the remembered column, so the next vertical move takes it afresh
        // from the caret.
        preferredX = -1;
        if (ctrl) {
            moveTo(RtPosition{});
        } else if (isBlock) {
            moveTo(RtPosition{p, 0});
        } else {
            // A long paragraph may be laid out only part way; the caret's line must exist before
            // lineOfOffset looks for it.
            ensureLaidOutTo(p, caret.offset);
            moveTo(RtPosition{p, blocks[p].lines[lineOfOffset(blocks[p], caret.offset)].start});
        }
        return true;
    case SDLK_END:
        preferredX = -1;
        if (ctrl) {
            moveTo(document.endPosition());
        } else if (isBlock) {
            moveTo(RtPosition{p, 1});
        } else {
            ensureLaidOutTo(p, caret.offset);
            // lineEndPosition stops before a line break or the blank a line wraps at. If a wrapped
            // line covers offsets 0 to 10 with a blank at 9, End goes to 9, because lineOfOffset
            // counts offset 10 as part of the next line.
            moveTo(RtPosition{p, lineEndPosition(p, lineOfOffset(blocks[p], caret.offset))});
        }
        return true;
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN: {
        TTF_Font* body = EditorFontWithFallback(kRtFontText, false, false, 15);
        int skip = body ? TTF_FontLineSkip(body) : 18;
        // A page is one line less than fits, so some context stays in view: height 400 and skip 18
        // give 400 / 20 - 1 = 19 lines. The minimum of 1 keeps the key working in a very low
        // editor.
        int lines = std::max(1, height / (skip + 2) - 1);
        moveCaretByLines(key.sym == SDLK_PAGEUP ? -lines : lines, shift);
        return true;
    }
    case SDLK_UP:
    case SDLK_DOWN:
        moveCaretByLines(key.sym == SDLK_UP ? -1 : 1, shift);
        return true;
    case SDLK_RIGHT:
        preferredX = -1;
        if (ctrl) {
            moveTo(caret.offset < paragraph.length() && !isBlock
                       ? RtPosition{p, nextWordBoundary(paragraph.text(), caret.offset)}
                       : document.nextPosition(caret));
        } else if (shift || from == to) {
            moveTo(document.nextPosition(caret));
        } else {
            moveCaret(to, false);
        }
        return true;
    case SDLK_LEFT:
        preferredX = -1;
        if (ctrl) {
            moveTo(caret.offset > 0 && !isBlock ? RtPosition{p, previousWordBoundary(paragraph.text(), caret.offset)}
                                                : document.previousPosition(caret));
        } else if (shift || from == to) {
            moveTo(document.previousPosition(caret));
        } else {
            moveCaret(from, false);
        }
        return true;
    default:
        break;
    }
    if (!ctrl) {
        return false;
    }
    switch (key.sym) {
    case SDLK_0:
        setParagraph();
        return true;
    case SDLK_1:
        setHeading(1);
        return true;
    case SDLK_2:
        setHeading(2);
        return true;
    case SDLK_3:
        setHeading(3);
        return true;
    case SDLK_a:
        selectAll();
        return true;
    case SDLK_b:
        toggleFlag(RtDocument::Bold);
        return true;
    case SDLK_i:
        toggleFlag(RtDocument::Italic);
        return true;
    case SDLK_u:
        toggleFlag(RtDocument::Underline);
        return true;
    case SDLK_c:
        copy();
        return true;
    case SDLK_v:
        paste(shift);
        return true;
    case SDLK_x:
        cut();
        return true;
    case SDLK_z:
        if (shift) {
            redo();
        } else {
            undo();
        }
        return true;
    case SDLK_y:
        redo();
        return true;
    default:
        return false;
    }
}

// The checks run in order of precedence: scroll bar, right button, link, object, and last the text
// selection. Each earlier case returns, so a press on a link or an object to be opened leaves the
// selection as it was.
void RichTextEditor::mousePressed(const SDL_MouseButtonEvent& button)
{
    if (window) {
        window->setFocus(this);
    }
    const int px = button.x;
    const int py = button.y;
    if (button.button == SDL_BUTTON_LEFT && scrollBarShown()) {
        // The bar is given the current size and scroll position first, because the hit tests below
        // depend on them.
        scrollBar.update(x + width - 14, y, 14, height, contentHeight, height, scrollY, -1);
        if (scrollBar.thumbContains(px, py)) {
            draggingScrollBar = true;
            scrollBar.beginDrag(py);
            return;
        }
        if (scrollBar.trackContains(px, py)) {
            scrollY = scrollBar.pageStep(py, scrollY, std::max(20, height - 40));
            clampScroll();
            invalidate();
            return;
        }
    }
    // The text area starts 14 pixels in and y counts from the top of the document: with x 100, y
    // 50 and scrollY 200, a press at (150, 80) becomes (36, 230).
    const int docX = px - x - 14;
    const int docY = py - y + scrollY;
    RtPosition pos = positionFromPoint(docX, docY);
    const Uint16 mod = SDL_GetModState();
    const bool ctrl = mod & kCtrl;
    const bool shift = mod & kShift;
    if (button.button == SDL_BUTTON_RIGHT) {
        RtPosition from;
        RtPosition to;
        selectionRange(from, to);
        // A right click inside the selection keeps it; anywhere else the caret moves there.
        if (!(from != to && from <= pos && pos <= to)) {
            moveCaret(pos, false);
        }
        return;
    }
    if (button.button != SDL_BUTTON_LEFT) {
        return;
    }
    dragCandidate.clear();
    // Points into the layout blocks, so it must not be used after anything that lays them out
    // again.
    RtLayoutItem* item = itemAt(docX, docY);
    if (onDragObject && item && !item->objectJson.empty()) {
        // Only remembers a possible drag. The press is still handled as a click below, until
        // mouseMovedTo sees the pointer go far enough.
        dragCandidate = item->objectJson;
        pressPoint = SDL_Point{px, py};
    }
    if ((ctrl || linksOpenOnClick) && onLink) {
        if (const RtStyle* link = document.linkStyleAt(pos)) {
            linkPressed = true;
            // Copied, because linkStyleAt returns a pointer and the link is needed later, on
            // release.
            pressedLink = *link;
            return;
        }
    }
    if (item && !item->objectJson.empty() && onOpenObject && (ctrl || linksOpenOnClick || button.clicks >= 2)) {
        objectPressed = true;
        pressedObject = item->objectJson;
        return;
    }
    preferredX = -1;
    const RtParagraph& paragraph = document.paragraph(std::size_t(pos.paragraph));
    // clickUnit and the range from clickStart to clickEnd record what was clicked, so that
    // dragging can extend by whole paragraphs (3) or words (2) and keep that first range selected.
    if (button.clicks >= 3) {
        clickUnit = 3;
        clickStart = RtPosition{pos.paragraph, 0};
        clickEnd = RtPosition{pos.paragraph, paragraph.length()};
        anchor = clickStart;
        caret = clickEnd;
    } else if (button.clicks == 2 && !paragraph.isBlock()) {
        clickUnit = 2;
        std::size_t start = 0;
        std::size_t end = 0;
        wordAt(paragraph.text(), std::size_t(pos.offset), &start, &end);
        clickStart = RtPosition{pos.paragraph, start};
        clickEnd = RtPosition{pos.paragraph, end};
        anchor = clickStart;
        caret = clickEnd;
    } else {
        clickUnit = 1;
        // A block paragraph has just the offsets 0 and 1, so this selects the whole object. With
        // Shift the existing selection is extended instead.
        if (paragraph.kind == RtParagraph::Object && item && !shift) {
            anchor = RtPosition{pos.paragraph, 0};
            caret = RtPosition{pos.paragraph, 1};
        } else {
            moveCaret(pos, shift);
        }
    }
    // Keeps typing after the click from joining the undo step that was running before it.
    history.lastKind = RtUndoHistory::OtherEdit;
    // The pending style was meant for the old caret position.
    typingStyleSet = false;
    selecting = true;
    restartBlink();
    invalidate();
}

void RichTextEditor::mouseReleased(const SDL_MouseButtonEvent& button)
{
    selecting = false;
    dragCandidate.clear();
    if (linkPressed) {
        if (button.button == SDL_BUTTON_LEFT) {
            // Cleared before the callback, so the press is no longer pending whatever the callback
            // does.
            linkPressed = false;
            if (onLink) {
                onLink(pressedLink);
            }
            return;
        }
    } else if (objectPressed && button.button == SDL_BUTTON_LEFT) {
        objectPressed = false;
        if (onOpenObject) {
            onOpenObject(pressedObject);
        }
        return;
    }
    if (draggingScrollBar) {
        draggingScrollBar = false;
        scrollBar.dragging = false;
    }
}

// A scroll bar drag comes first, then a waiting object drag, then a running selection; a move that
// belongs to none of them is a hover.
void RichTextEditor::mouseMovedTo(const SDL_MouseMotionEvent& motion)
{
    const int px = motion.x;
    const int py = motion.y;
    const bool leftHeld = motion.state & SDL_BUTTON_LMASK;
    if (draggingScrollBar) {
        scrollY = scrollBar.dragTo(py, contentHeight, height, -1);
        clampScroll();
        invalidate();
        return;
    }
    if (!dragCandidate.empty() && leftHeld) {
        // More than 5 pixels on either axis starts the drag: from (100, 100), a move to (105, 95)
        // is still a click and (106, 100) is a drag.
        if (std::abs(px - pressPoint.x) > 5 || std::abs(py - pressPoint.y) > 5) {
            std::string json = std::move(dragCandidate);
            // A moved-from string need not be empty, and a leftover value would start the drag
            // again on the next motion.
            dragCandidate.clear();
            // Dropping the pending object and link here keeps the release that ends the drag from
            // opening them too.
            objectPressed = false;
            selecting = false;
            linkPressed = false;
            if (onDragObject) {
                onDragObject(json);
            }
            return;
        }
    }
    if (!selecting || !leftHeld) {
        hover(px, py);
        return;
    }
    // Each motion event above or below the editor scrolls by 20 pixels. This has to come before
    // the position is worked out, so that the selection reaches the newly shown text.
    if (py < y) {
        scrollY -= 20;
    } else if (py > y + height) {
        scrollY += 20;
    }
    clampScroll();
    RtPosition pos = positionFromPoint(px - x - 14, py - y + scrollY);
    const RtParagraph& paragraph = document.paragraph(std::size_t(pos.paragraph));
    if (clickUnit == 2 && !paragraph.isBlock()) {
        std::size_t start = 0;
        std::size_t end = 0;
        wordAt(paragraph.text(), std::size_t(pos.offset), &start, &end);
        // The anchor switches to the far end of the clicked word, which keeps that word selected
        // in both directions. With the word at 10 to 15, dragging back into a word at 2 to 6 gives
        // anchor 15 and caret 2; dragging on into one at 20 to 25 gives anchor 10 and caret 25.
        if (pos < clickStart) {
            anchor = clickEnd;
            caret = RtPosition{pos.paragraph, start};
        } else {
            anchor = clickStart;
            caret = RtPosition{pos.paragraph, std::max<uint64_t>(pos.offset, end)};
        }
    } else if (clickUnit == 3) {
        // The same switch by whole paragraphs: going up, the anchor is the end of the clicked
        // paragraph, otherwise its start.
        if (pos.paragraph < clickStart.paragraph) {
            anchor = clickEnd;
            caret = RtPosition{pos.paragraph, 0};
        } else {
            anchor = clickStart;
            caret = RtPosition{pos.paragraph, paragraph.length()};
        }
    } else {
        // Only the caret follows the pointer; the anchor stays where the press put it.
        caret = document.clamp(pos);
    }
    restartBlink();
    invalidate();
}

// Sets the tooltip and the mouse cursor for whatever lies under the pointer. An object that can be
// opened takes precedence over a link.
void RichTextEditor::hover(int px, int py)
{
    if (scrollBarShown() && px >= x + width - 14) {
        tooltip.clear();
        SDL_SetCursor(SDL_GetDefaultCursor());
        return;
    }
    const int docX = px - x - 14;
    const int docY = py - y + scrollY;
    RtPosition pos = positionFromPoint(docX, docY);
    const RtStyle* link = document.linkStyleAt(pos);
    RtLayoutItem* item = itemAt(docX, docY);
    const bool overObject = item && !item->objectJson.empty() && onOpenObject;
    std::string text;
    if (overObject) {
        text = item->text + (linksOpenOnClick ? " (Klick öffnet)" : " (Doppelklick öffnet)");
    } else if (link) {
        // A link to a document has no url to show, so it gets a fixed label.
        text = link->link.empty() ? "Dokumentenlink" : link->link;
        if (linksOpenOnClick) {
            text += link->link.empty() ? " (Klick zeigt es)" : " (Klick öffnet)";
        } else {
            text += " (Strg+Klick öffnet)";
        }
    }
    if (text != tooltip) {
        tooltip = text;
    }
    const bool ctrl = SDL_GetModState() & kCtrl;
    SDL_Cursor* cursor = textCursor;
    if (overObject || link) {
        // The link cursor appears when a click would open the target now, by setting or with Ctrl
        // held. Otherwise an object shows the default arrow and a link keeps the text cursor.
        cursor = linksOpenOnClick || ctrl ? linkCursor : overObject ? SDL_GetDefaultCursor() : textCursor;
    }
    // With no cursor to set, the one currently shown stays.
    if (cursor) {
        SDL_SetCursor(cursor);
    }
}

// The text field's input: keys, SDL text input (UTF-8 as the keyboard layout produces it, umlauts
// included), the clipboard keys, the wheel, mouse selection with auto-scroll and scroll-bar dragging.
// Each event that changes the text records one undo step and runs the change callback once.
#include "core/SecretString.h"
#include "gui/GuiEngine.h"
#include "gui/GuiTextCtrl.h"
#include "gui/GuiWindow.h"

#include <algorithm>
#include <cstdlib>

namespace zumbra {

namespace {

// 0x40 and 0x80 are SDL's left and right Ctrl bits, so a test against this mask accepts either
// key.
constexpr Uint16 kCtrlMask = 0xC0;

// Every byte that starts no character becomes U+FFFD: a stray byte pasted beside others could
// otherwise join them into a character when text is inserted or deleted next to it.
std::string WellFormedUtf8(const std::string& text)
{
    // Valid text is returned unchanged; the rebuild below runs just for text with at least one bad
    // byte.
    if (IsValidUtf8(text)) {
        return text;
    }
    std::string cleaned;
    cleaned.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        // The step length alone advances the loop, so it has to be at least 1 for a bad byte too.
        // Good characters pass through the same decode and encode and come out as they were.
        const Utf8Step step = DecodeUtf8(text, at);
        AppendUtf8(cleaned, step.codePoint);
        at += step.length;
    }
    return cleaned;
}

} // namespace

// Fits text into a field of one line. Tab, LF and CR each become a space, so "a\r\nb" gets two
// spaces between its letters, and the other control characters are dropped.
std::string OneLineText(const std::string& text)
{
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are encoded as C2 followed by 80 to 9F, which is what the mask E0
        // tests. C2 85 is dropped as a pair, while C2 A0 (no-break space) gives A0 under the mask
        // and stays. Dropping one byte of the two would leave broken UTF-8.
        const bool c1Control =
            byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (c1Control) {
            ++i;
        } else if (byte == '\t' || byte == '\n' || byte == '\r') {
            kept += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
            // Lead and continuation bytes are all 0x80 or higher, so characters of several bytes
            // are copied through here byte by byte.
            kept += text[i];
        }
    }
    return kept;
}

// Works by comparison: it copies the editing state, lets one handler act, then checks whether the
// text differs. The handlers therefore need not record undo steps or call onChange themselves;
// undo and redo are the exception and do both their own way.
void GuiTextCtrl::handleEvent(GuiEvent* event)
{
    if (!event || !event->sdl) {
        return;
    }
    const SDL_Event& sdl = *event->sdl;
    EditState before{text, cursor, anchor, end};
    // restoreFrom raises editGeneration and runs onChange itself. A changed number after the
    // dispatch means the event was an undo or redo, which must be neither recorded as a new edit
    // nor reported twice.
    int generation = editGeneration;
    // The kind decides whether recordUndo may merge this edit into the previous step. Paste, cut,
    // Tab and Return stay kEditOther and so each get a step of their own.
    int kind = kEditOther;
    if (sdl.type == SDL_TEXTINPUT) {
        kind = kEditTyping;
    } else if (sdl.type == SDL_KEYDOWN && (sdl.key.keysym.mod & kCtrlMask) == 0) {
        SDL_Keycode key = sdl.key.keysym.sym;
        kind = key == SDLK_BACKSPACE || key == SDLK_DELETE ? kEditDeleting : kEditOther;
    }
    switch (sdl.type) {
    case SDL_KEYDOWN:
        if (focused) {
            handleKey(sdl.key.keysym);
        }
        break;
    case SDL_TEXTINPUT:
        handleTextInput(sdl.text.text);
        break;
    case SDL_MOUSEWHEEL:
        if (multiLine) {
            handleWheel(sdl.wheel);
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (sdl.button.button == SDL_BUTTON_LEFT) {
            handlePress(sdl.button.x, sdl.button.y);
        }
        break;
    case SDL_MOUSEMOTION:
        handleMotion(sdl.motion);
        break;
    case SDL_MOUSEBUTTONUP:
        if (sdl.button.button == SDL_BUTTON_LEFT) {
            handleRelease(sdl.button.x, sdl.button.y);
        }
        break;
    default:
        break;
    }
    // Keys, text and the wheel change the field alone, which has damaged itself; what the change
    // callback alters elsewhere asks for its own redraw.
    if (sdl.type == SDL_KEYDOWN || sdl.type == SDL_KEYUP || sdl.type == SDL_TEXTINPUT || sdl.type == SDL_TEXTEDITING ||
        (sdl.type == SDL_MOUSEWHEEL && multiLine)) {
        GuiEngine::keepEventInPlace();
    }
    // Has to be worked out before the wipe below, which destroys the text it compares with.
    const bool changed = text != before.text;
    // The copy taken before the event is the secret too.
    if (password) {
        SecureWipe(before.text);
    }
    // For a password field the copy is already wiped here; recordUndo returns at once for such a
    // field, so the wiped state does not enter the history.
    if (editGeneration == generation && changed) {
        if (!recordingSuspended) {
            recordUndo(before, kind);
        }
        if (onChange) {
            onChange();
        }
    }
}

void GuiTextCtrl::selectAll()
{
    if (text.empty()) {
        return;
    }
    // anchor, end and cursor count characters, while selStartByte and selEndByte count bytes of
    // the UTF-8 text. For "äb" end becomes 2 and selEndByte 3. Both pairs must be set together.
    anchor = 0;
    end = cursor = characterCount();
    selStartByte = 0;
    selEndByte = int(text.size());
    repaint();
}

// Does not clamp the index: callers pass a value from 0 to characterCount(). With extend the old
// caret position goes to extendSelection as the starting point, so cursor must not be changed
// beforehand.
void GuiTextCtrl::moveCaretTo(int index, bool extend)
{
    if (extend) {
        extendSelection(cursor, index);
    } else {
        cursor = index;
        clearSelection();
    }
}

void GuiTextCtrl::handleKey(const SDL_Keysym& key)
{
    restartCaret();
    repaint();
    if ((key.mod & kCtrlMask) != 0) {
        handleControlKey(key);
        return;
    }
    bool shift = (key.mod & KMOD_SHIFT) != 0;
    int count = characterCount();
    switch (key.sym) {
    case SDLK_BACKSPACE:
        // A selection is deleted instead of the character before the caret, not in addition to it:
        // the && stops as soon as deleteSelection reports that it removed something.
        if (!readOnly && !deleteSelection() && cursor > 0) {
            // Character positions are turned into byte offsets so that a whole character goes. In
            // "aü" with the caret at 2, the offsets are 1 and 3 and two bytes are erased.
            size_t from = Utf8ByteOffset(text, cursor - 1);
            text.erase(from, Utf8ByteOffset(text, cursor) - from);
            // The caret steps back before the layout and the scrolling, which would otherwise work
            // with a position beyond the shortened text.
            --cursor;
            layoutText();
            keepCaretVisible();
            clearSelection();
        }
        break;
    case SDLK_DELETE:
        if (readOnly) {
            break;
        }
        // count was taken before the deletion, but it is read just when deleteSelection removed
        // nothing, so it still fits the text.
        if (!deleteSelection() && cursor < count) {
            size_t from = Utf8ByteOffset(text, cursor);
            text.erase(from, Utf8ByteOffset(text, cursor + 1) - from);
            layoutText();
            clearSelection();
        }
        keepCaretVisible();
        break;
    case SDLK_TAB:
        // A one-line field never holds a TAB: there the key moves the focus (the window does that).
        if (multiLine && !readOnly) {
            deleteSelection();
            insertAtCaret("\t");
            clearSelection();
            keepCaretVisible();
        }
        break;
    case SDLK_RETURN:
        if (multiLine && !readOnly) {
            deleteSelection();
            insertAtCaret("\n");
            // The anchor of an earlier click would otherwise start the next Shift selection.
            clearSelection();
            keepCaretVisible();
        }
        break;
    case SDLK_LEFT:
        // At position 0 the caret stays, yet the call still matters: without Shift it drops the
        // selection.
        moveCaretTo(std::max(cursor - 1, 0), shift);
        keepCaretVisible();
        break;
    case SDLK_RIGHT:
        moveCaretTo(cursor < count ? cursor + 1 : cursor, shift);
        keepCaretVisible();
        break;
    case SDLK_HOME:
    case SDLK_END: {
        if (glyphs.empty()) {
            break;
        }
        int caretX = 0;
        int caretBaseline = 0;
        caretPoint(caretX, caretBaseline);
        int target = key.sym == SDLK_HOME ? 0 : count;
        int first = -1;
        int last = -1;
        for (size_t i = 0; i < glyphs.size(); ++i) {
            // Glyphs whose baselines differ by at most one pixel count as one line. The glyph
            // index is then used as a character index, so the layout must hold one glyph for each
            // character, line breaks included.
            if (std::abs(glyphs[i].y - caretBaseline) <= 1) {
                first = first < 0 ? int(i) : first;
                last = int(i);
            }
        }
        if (key.sym == SDLK_HOME && first >= 0) {
            target = first;
        } else if (key.sym == SDLK_END && last >= 0) {
            // End stops before a line break, and before the last glyph of a wrapped line, since
            // the next index already belongs to the line below. In "ab\ncd" without wrapping, End
            // gives 2 on the first line and 5, the end of the text, on the second.
            bool stayBefore = glyphs[size_t(last)].codepoint == 10 || (wrap && size_t(last) + 1 < glyphs.size());
            target = std::min(last + (stayBefore ? 0 : 1), count);
        }
        moveCaretTo(target, shift);
        keepCaretVisible();
        break;
    }
    case SDLK_UP:
    case SDLK_DOWN:
        moveVertically(key.sym == SDLK_UP ? -1 : 1, shift);
        break;
    case SDLK_PAGEUP:
    case SDLK_PAGEDOWN:
        moveByPage(key.sym == SDLK_PAGEUP ? -1 : 1, shift);
        break;
    default:
        break;
    }
}

// Finds the glyph on the given line whose caret position is nearest to caretX; on a tie the
// earlier one wins. Returns -1 when no glyph lies on that line: moveVertically then leaves the
// caret where it is, and moveByPage goes to the start or end of the text.
int GuiTextCtrl::findLineTarget(int baseline, int caretX) const
{
    int best = -1;
    int bestDistance = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (std::abs(glyphs[i].y - baseline) > 1) {
            continue;
        }
        int distance = std::abs(caretXOf(int(i)) - caretX);
        if (best < 0 || distance < bestDistance) {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

void GuiTextCtrl::moveVertically(int lines, bool extend)
{
    if (glyphs.empty()) {
        return;
    }
    int line = lineHeight();
    int caretX = 0;
    int caretBaseline = 0;
    // Behind a final line break there is no glyph to take a position from, so the caret's place is
    // computed: the left text edge, one line below the break.
    if (size_t(cursor) >= glyphs.size() && glyphs.back().codepoint == 10) {
        caretX = x + 5;
        caretBaseline = glyphs.back().y + line;
    } else {
        caretPoint(caretX, caretBaseline);
    }
    int target = findLineTarget(caretBaseline + lines * line, caretX);
    if (target >= 0) {
        moveCaretTo(target, extend);
        restartCaret();
    }
    int newX = 0;
    int newBaseline = 0;
    caretPoint(newX, newBaseline);
    // Baselines are positions in the unscrolled text, hence the subtraction of scrollY. The view
    // moves on by one line once the bottom of the caret's line comes within 19 pixels of the
    // field's lower edge; the branch below does the same at the top.
    if (lines > 0 && newBaseline - ascender() + line - scrollY >= y + height - 19) {
        // The furthest useful scroll position, with 10 pixels to spare under the last line. With a
        // last baseline of 300, a descender of -4, y 20 and height 200 it is 94; text that fits
        // gives 0.
        int limit = std::max(0, lastBaseline() - descender() + 10 - y - height);
        scrollY = floorToLine(std::min(scrollY + line, limit));
    } else if (lines < 0 && y + 19 >= newBaseline - ascender() - scrollY) {
        scrollY = floorToLine(std::max(0, scrollY - line));
    }
    keepCaretVisible();
}

void GuiTextCtrl::moveByPage(int direction, bool extend)
{
    int line = lineHeight();
    if (glyphs.empty() || line < 1) {
        return;
    }
    // 40 pixels are held back from the page. A height of 200 with lines of 16 gives 10 lines; a
    // field of 40 pixels or less still moves by one.
    int page = height > 40 ? std::max(1, (height - 40) / line) : 1;
    int caretX = 0;
    int caretBaseline = 0;
    caretPoint(caretX, caretBaseline);
    int target = findLineTarget(caretBaseline + direction * page * line, caretX);
    if (target < 0) {
        target = direction < 0 ? 0 : characterCount();
    }
    moveCaretTo(target, extend);
    int limit = std::max(0, lastBaseline() - descender() + 10 - height - y);
    // The view scrolls by the same distance as the caret, so the caret keeps its place on screen
    // unless the clamp at either end of the text cuts the step short.
    scrollY = floorToLine(std::clamp(scrollY + direction * page * line, 0, limit));
    keepCaretVisible();
    restartCaret();
}

// Commands that end in return look after their own redraw; the scrolling keys break out of the
// switch to reach the repaint and the scroll bar update at the end. The scrolling keys leave the
// caret alone.
void GuiTextCtrl::handleControlKey(const SDL_Keysym& key)
{
    bool shift = (key.mod & KMOD_SHIFT) != 0;
    int line = lineHeight();
    int limit = std::max(0, lastBaseline() - descender() + 10 - height - y);
    switch (key.sym) {
    case SDLK_a:
        selectAll();
        return;
    case SDLK_c: {
        std::string selection = selectedText();
        if (!selection.empty()) {
            SDL_SetClipboardText(selection.c_str());
        }
        return;
    }
    case SDLK_x: {
        // In a read-only field the selection counts as empty, so Ctrl+X neither deletes nor
        // touches the clipboard; Ctrl+C still copies.
        std::string selection = readOnly ? std::string() : selectedText();
        if (!selection.empty()) {
            SDL_SetClipboardText(selection.c_str());
            deleteSelection();
        }
        return;
    }
    case SDLK_v:
        if (!readOnly) {
            paste();
        }
        return;
    case SDLK_z:
        if (shift) {
            redo();
        } else {
            undo();
        }
        return;
    case SDLK_y:
        redo();
        return;
    case SDLK_HOME:
        keepCaretVisible();
        return;
    case SDLK_END:
        scrollX = scrollY = 0;
        break;
    case SDLK_LEFT:
        scrollX = std::max(0, scrollX - 1);
        break;
    case SDLK_RIGHT:
        scrollX += 1;
        break;
    case SDLK_UP:
        scrollY = floorToLine(std::max(0, scrollY - line));
        break;
    case SDLK_DOWN:
        scrollY = floorToLine(std::max(0, std::min(scrollY + line, limit)));
        break;
    default:
        return;
    }
    repaint();
    updateScrollBars();
}

void GuiTextCtrl::paste()
{
    char* clipboard = SDL_GetClipboardText();
    if (!clipboard) {
        return;
    }
    // SDL hands over a buffer that the caller must free. The repaired text is a copy of its own,
    // so the buffer can go right away, ahead of the early return for an empty clipboard.
    std::string pasted = WellFormedUtf8(clipboard);
    SDL_free(clipboard);
    if (pasted.empty()) {
        return;
    }
    deleteSelection();
    if (!multiLine) {
        pasted = OneLineText(pasted);
    }
    insertAtCaret(pasted);
    clearSelection();
    keepCaretVisible();
}

void GuiTextCtrl::handleTextInput(const char* input)
{
    if (readOnly || !focused || (SDL_GetModState() & kCtrlMask) != 0 || !input || !*input) {
        return;
    }
    const std::string typed = multiLine ? std::string(input) : OneLineText(input);
    // Input that consisted of control characters alone is empty by now. Leaving before
    // deleteSelection keeps the selected text from being replaced by nothing.
    if (typed.empty()) {
        return;
    }
    deleteSelection();
    insertAtCaret(typed);
    keepCaretVisible();
    clearSelection();
    restartCaret();
}

void GuiTextCtrl::handleWheel(const SDL_MouseWheelEvent& wheel)
{
    int line = lineHeight();
    // Without a usable line height the wheel would not move the text, so 16 pixels stand in.
    int step = line > 0 ? line : 16;
    scrollY -= wheel.y * step;
    if (wheel.x != 0) {
        scrollX -= wheel.x * 40;
    } else if ((SDL_GetModState() & KMOD_SHIFT) != 0) {
        scrollX -= wheel.y * 40;
    }
    repaint();
    updateScrollBars();
}

// Returns true when the press belongs to a scroll bar, and sets scrollBarPressed so that the
// following motion and release leave the selection alone. The thumb is tested before the track,
// because a press on it must start a drag and not a page step.
bool GuiTextCtrl::pressScrollBars(int px, int py)
{
    int verticalBar = vScroll.visible ? kBarThickness : 0;
    int horizontalBar = hScroll.visible ? kBarThickness : 0;
    if (vScroll.visible && vScroll.thumbContains(px, py)) {
        scrollBarPressed = true;
        vScroll.beginDrag(py);
        return true;
    }
    if (vScroll.visible && vScroll.trackContains(px, py)) {
        scrollBarPressed = true;
        // A page is one line shorter than the visible height, so a line of the old view stays in
        // sight: 200 pixels without a horizontal bar and lines of 16 give 184. The minimum of 1
        // keeps a tiny field moving.
        scrollY = vScroll.pageStep(py, scrollY, std::max(1, height - horizontalBar - lineHeight()));
        repaint();
        updateScrollBars();
        return true;
    }
    if (hScroll.visible && hScroll.thumbContains(px, py)) {
        scrollBarPressed = true;
        hScroll.beginDrag(px);
        return true;
    }
    if (hScroll.visible && hScroll.trackContains(px, py)) {
        scrollBarPressed = true;
        scrollX = hScroll.pageStep(px, scrollX, std::max(1, width - verticalBar - 40));
        repaint();
        updateScrollBars();
        return true;
    }
    return false;
}

void GuiTextCtrl::handlePress(int px, int py)
{
    // Focus is taken before the scroll bars are tested, so pressing a bar focuses the field too.
    if (window && window->engine) {
        window->engine->focusedEditable = this;
    }
    focused = true;
    if (pressScrollBars(px, py)) {
        return;
    }
    Uint32 now = SDL_GetTicks();
    // A second click counts within 399 ms and 3 pixels in each direction. The unsigned subtraction
    // stays right when the tick counter wraps around.
    bool secondClick = now - lastClickTime <= 399 && std::abs(px - lastClickX) <= 3;
    bool sameSpot = std::abs(py - lastClickY) <= 3;
    lastClickTime = now;
    lastClickX = px;
    lastClickY = py;
    textPressed = true;
    if (secondClick && sameSpot) {
        auto [wordStart, wordEnd] = wordBoundsAt(indexAt(px, py));
        anchor = wordStart;
        end = cursor = wordEnd;
        selStartByte = int(Utf8ByteOffset(text, wordStart));
        selEndByte = int(Utf8ByteOffset(text, wordEnd));
        // Tells handleRelease to keep the word; it would otherwise set the end of the selection to
        // the character under the pointer.
        wordSelected = true;
        restartCaret();
        normaliseSelection();
        return;
    }
    int index = indexAt(px, py);
    // The press leaves an empty selection with its anchor here; motion then moves just its end.
    anchor = end = cursor = index;
    selStartByte = selEndByte = int(Utf8ByteOffset(text, index));
    wordSelected = false;
    restartCaret();
    repaint();
}

void GuiTextCtrl::handleMotion(const SDL_MouseMotionEvent& motion)
{
    // A thumb drag goes first and does not look at the pointer's position over the field, so it
    // continues when the pointer slides off the bar.
    if (vScroll.dragging) {
        int contentH = contentHeight();
        int maximum = floorToLine(std::max(0, contentH - vScroll.track.h));
        scrollY = floorToLine(vScroll.dragTo(motion.y, contentH, vScroll.track.h, maximum));
        repaint();
        updateScrollBars();
        return;
    }
    if (hScroll.dragging) {
        scrollX = hScroll.dragTo(motion.x, contentWidth(), hScroll.track.w, -1);
        repaint();
        updateScrollBars();
        return;
    }
    // The button state is checked as well as textPressed, because the release may have gone
    // elsewhere and left textPressed set.
    if (!focused || !textPressed || scrollBarPressed || (motion.state & SDL_BUTTON_LMASK) == 0) {
        return;
    }
    // Scrolling comes before the lookup, so the selection's end is found with the new scroll
    // offsets.
    autoScroll(motion.x, motion.y);
    end = indexAt(motion.x, motion.y);
    selEndByte = int(Utf8ByteOffset(text, end));
    restartCaret();
    repaint();
}

// Makes one scroll step per call when the pointer is within 23 pixels of an edge or beyond it, and
// a larger one the further out it is.
void GuiTextCtrl::autoScroll(int px, int py)
{
    int line = lineHeight();
    if (line < 1) {
        return;
    }
    int areaW = textAreaWidth();
    int areaH = textAreaHeight();
    int oldX = scrollX;
    int oldY = scrollY;
    // Rows per step: a distance of 20 gives 2, and 32 or more gives the maximum of 4. Sideways, 40
    // gives 10 pixels and 160 or more gives 40. On the lower edge itself the distance is 24, which
    // is 3 rows.
    auto lines = [](int distance) { return distance <= 7 ? 1 : std::min(distance / 8, 4); };
    auto pixels = [](int distance) { return distance <= 15 ? 4 : std::min(distance / 4, 40); };
    // The first test keeps the two zones apart in a low field, where they overlap: there the upper
    // zone wins.
    if (py > y + 23 && py >= y + areaH - 23) {
        scrollY = std::min(scrollY + lines(py - (y + areaH) + 24) * line, largestScrollY());
    } else if (py <= y + 23) {
        scrollY = std::max(0, scrollY - lines(y - py + 24) * line);
    }
    if (px > x + 23 && px >= x + areaW - 23) {
        scrollX = std::min(scrollX + pixels(px - (x + areaW) + 24), largestScrollX());
    } else if (px <= x + 23) {
        scrollX = std::max(0, scrollX - pixels(x - px + 24));
    }
    scrollY = floorToLine(scrollY);
    if (scrollX == oldX && scrollY == oldY) {
        return;
    }
    repaint();
    updateScrollBars();
}

void GuiTextCtrl::handleRelease(int px, int py)
{
    vScroll.dragging = false;
    hScroll.dragging = false;
    if (scrollBarPressed) {
        scrollBarPressed = false;
        return;
    }
    // A release without a press in the text (a press that went elsewhere) selects nothing.
    if (!textPressed) {
        return;
    }
    textPressed = false;
    if (wordSelected) {
        wordSelected = false;
        return;
    }
    end = indexAt(px, py);
    selEndByte = int(Utf8ByteOffset(text, end));
    normaliseSelection();
    // Read after normaliseSelection, so the caret takes the end as that call leaves it.
    cursor = end;
}

} // namespace zumbra

// The text field's model: replacing and appending text, the selection bookkeeping and
// the value access of screenplays. The glyph list always matches the text: every change lays it out
// again before it returns.
#include "gui/GuiTextCtrl.h"

#include "core/SecretString.h"

#include <algorithm>
#include <cstdio>

namespace zumbra {

GuiTextCtrl::GuiTextCtrl(GuiObject* parent, int id, int x, int y, int w, int h, SDL_Color colour, FT_Face face,
                         unsigned flags)
    : GuiObject(parent, id, x, y, w, h, colour), face(face)
{
    password = (flags & kPassword) != 0;
    // A password overrides the multi-line flag, and wrapping depends on the result, so wrap has to
    // be worked out after multiLine.
    multiLine = (flags & kMultiLine) != 0 && !password;
    readOnly = (flags & kReadOnly) != 0;
    wrap = (flags & kWordWrap) != 0 && multiLine;
    lastActivity = lastBlink = SDL_GetTicks();
    layoutText();
}

GuiTextCtrl::~GuiTextCtrl()
{
    // A typed password must not outlive its field in freed memory.
    if (password) {
        SecureWipe(text);
    }
}

void GuiTextCtrl::setText(const std::string& newText)
{
    clearUndo();
    // Compared after cutting, so a text that differs only beyond the limit counts as unchanged.
    // This must be settled before the text is replaced, as onChange depends on it further down.
    bool changed = (maxCharacters > 0 ? CutToCharacters(newText, maxCharacters) : newText) != text;
    // The same text, laid out where it stands and without a selection to drop, looks as it did: a form
    // filled again after a save draws only the fields whose text the save changed.
    const bool selects = anchor >= 0 || end >= 0 || selStartByte >= 0 || selEndByte >= 0;
    if (!changed && !selects && !password && face) {
        // The key below includes metricsPpem, so the metrics are brought up to date before the
        // comparison; a font size changed by the face's owner then leads to a new layout.
        ensureMetrics();
        if (laidOutText == text && laidOutKey == LayoutKey{x, y, width, height, face, metricsPpem, password, wrap}) {
            return;
        }
    }
    if (password) {
        // Assigning a shorter text may leave the old password's tail in the buffer, and a longer
        // one may free the buffer unwiped, so it is wiped first.
        SecureWipe(text);
    }
    text = maxCharacters > 0 ? CutToCharacters(newText, maxCharacters) : newText;
    // The caret is a character index: at 10, with a new text of 4 characters, it moves to 4. The
    // clamp comes before the layout so that it never works with a caret beyond the text.
    cursor = std::min(cursor, characterCount());
    anchor = end = selStartByte = selEndByte = -1;
    layoutText();
    // Runs last, so a handler that reads the field or sets it again finds text, caret and glyphs
    // in agreement.
    if (changed && onChange) {
        onChange();
    }
}

void GuiTextCtrl::appendText(const std::string& more)
{
    if (more.empty()) {
        return;
    }
    clearUndo();
    // Must precede the append, which could otherwise reallocate and free the old buffer with the
    // password still in it.
    makeRoomForPassword(text.size() + more.size());
    text += more;
    cursor = characterCount();
    layoutText();
    clearSelection();
    keepCaretVisible();
    if (onChange) {
        onChange();
    }
}

void GuiTextCtrl::clearSelection()
{
    anchor = end = selStartByte = selEndByte = -1;
    repaint();
}

// `before` is the caret position before the move and counts only when a selection starts; after
// that the anchor stays put. Going from 3 to 5 gives 3:5, and on to 2 gives 3:2, so the ends may
// be in reverse order until normaliseSelection sorts them.
void GuiTextCtrl::extendSelection(int before, int index)
{
    if (anchor == -1 || end == -1) {
        anchor = before;
        selStartByte = int(Utf8ByteOffset(text, before));
    }
    cursor = end = index;
    selEndByte = int(Utf8ByteOffset(text, index));
    repaint();
}

// Orders the ends and recomputes both byte offsets from them, so 7:4 becomes 4:7. The caret is
// left alone, but which end was the anchor is forgotten. A missing end counts as 0; with both
// missing nothing happens.
void GuiTextCtrl::normaliseSelection()
{
    if (anchor < 0 && end < 0) {
        return;
    }
    if (anchor < 0) {
        anchor = 0;
    } else {
        end = std::max(end, 0);
        if (anchor > end) {
            std::swap(anchor, end);
        }
    }
    selStartByte = int(Utf8ByteOffset(text, anchor));
    selEndByte = int(Utf8ByteOffset(text, end));
    repaint();
}

// Changes the field's state although it looks like a query, since it normalises the selection
// first. `from` and `to` are usable only when it returns true.
bool GuiTextCtrl::selectionBytes(size_t& from, size_t& to)
{
    normaliseSelection();
    if (anchor < 0 || end < 0 || selStartByte >= selEndByte) {
        return false;
    }
    from = size_t(selStartByte);
    to = std::min(size_t(selEndByte), text.size());
    return from < to;
}

std::string GuiTextCtrl::selectedText()
{
    size_t from = 0;
    size_t to = 0;
    if (!selectionBytes(from, to) || password) {
        return std::string();
    }
    return text.substr(from, to - from);
}

bool GuiTextCtrl::deleteSelection()
{
    // Also in password mode: typing over a selected password replaces it, even though it cannot be copied.
    size_t from = 0;
    size_t to = 0;
    if (!selectionBytes(from, to)) {
        return false;
    }
    text.erase(from, to - from);
    // The bytes before `from` are untouched by the erase, so counting their characters gives the
    // new caret. Removing the two-byte é from "aéb" erases bytes 1 to 3 and puts the caret at 1.
    cursor = int(Utf8Length(std::string_view(text).substr(0, from)));
    layoutText();
    clearSelection();
    return true;
}

// Inserts without removing a selection, recording undo or running onChange; all three are left to
// the caller.
void GuiTextCtrl::insertAtCaret(const std::string& inserted)
{
    const size_t count = size_t(characterCount());
    // With a limit of 10 and 8 characters present, 2 of 5 inserted ones are kept. The min stops
    // the unsigned subtraction from wrapping round when the text is already longer than the limit.
    const std::string kept =
        maxCharacters > 0 ? CutToCharacters(inserted, maxCharacters - std::min(count, maxCharacters)) : inserted;
    makeRoomForPassword(text.size() + kept.size());
    text.insert(Utf8ByteOffset(text, cursor), kept);
    // Counts characters, not bytes: an inserted é adds two bytes to the text but moves the caret
    // by one.
    cursor += int(Utf8Length(kept));
    layoutText();
}

// `bytes` is the whole size needed, not the increase. Call it before each growth of the text.
void GuiTextCtrl::makeRoomForPassword(size_t bytes)
{
    if (!password || bytes <= text.capacity()) {
        return;
    }
    std::string grown;
    // At least doubling the capacity keeps copies rare while typing: needing 31 bytes with a
    // capacity of 30 reserves 60. Reserving before the copy also means that the copy itself does
    // not reallocate.
    grown.reserve(std::max(bytes, 2 * text.capacity()));
    grown = text;
    // Wiped while `text` still owns the old buffer; after the swap that buffer belongs to `grown`
    // and is freed on return.
    SecureWipe(text);
    text.swap(grown);
}

std::string GuiTextCtrl::CutToCharacters(const std::string& value, size_t room)
{
    // Cuts at the byte offset of a character, so a multi-byte UTF-8 sequence is not split.
    return value.substr(0, Utf8ByteOffset(value, room));
}

void GuiTextCtrl::restartCaret()
{
    lastActivity = SDL_GetTicks();
    caretOn = true;
}

std::string GuiTextCtrl::debugText() const
{
    char first[160];
    char second[160];
    std::snprintf(first, sizeof first, "CursorIndex %ld   SelIndex %d:%d   SelByte %d:%d", long(cursor), anchor, end,
                  selStartByte, selEndByte);
    // A caret at the end of the text usually has no glyph of its own, so the index is checked
    // first and the code point is then reported as invalid.
    if (cursor >= 0 && size_t(cursor) < glyphs.size()) {
        std::snprintf(second, sizeof second, "Scroll %d:%d   CP %lu", scrollX, scrollY,
                      static_cast<unsigned long>(glyphs[size_t(cursor)].codepoint));
    } else {
        std::snprintf(second, sizeof second, "Scroll %d:%d   CP invalid", scrollX, scrollY);
    }
    return std::string(first) + "\n" + second;
}

bool GuiTextCtrl::getValueText(std::string& out) const
{
    out = text;
    return true;
}

bool GuiTextCtrl::setValueText(const std::string& value)
{
    setText(value);
    return true;
}

bool GuiTextCtrl::acceptsWheel() const
{
    return multiLine;
}

bool GuiTextCtrl::isTabStop() const
{
    return !readOnly;
}

bool GuiTextCtrl::keepsTabKey() const
{
    return multiLine && !readOnly;
}

bool GuiTextCtrl::usesRenderCache() const
{
    return true;
}

const char* GuiTextCtrl::className() const
{
    return "GuiTextCtrl";
}

void GuiTextCtrl::focusLost(GuiObject*)
{
    anchor = end = selStartByte = selEndByte = -1;
    repaint();
}

void GuiTextCtrl::layout()
{
    // Glyphs are held in window coordinates, so a field that was only moved needs a new layout
    // just as a resized one does.
    layoutText();
}

} // namespace zumbra

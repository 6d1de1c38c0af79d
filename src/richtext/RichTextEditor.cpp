// Life cycle of the rich-text editor, its caret outside edits, the caret blink and the value access.
// The fonts are shared by every editor of the process and closed with the last one.
#include "richtext/RichTextEditor.h"

#include "richtext/RtEditorFonts.h"

#include "gui/AppWindow.h"
#include "gui/GuiEngine.h"
#include "gui/GuiWindow.h"
#include "gui/ImageDecodeQueue.h"
#include "gui/TextureRelease.h"

#include <algorithm>

namespace {

// Counts the editors alive in the process: the constructor adds one and the destructor takes one
// off through the returned reference. The count is a plain int, so editors must be created and
// destroyed on the GUI thread.
int& LiveEditors()
{
    static int count = 0;
    return count;
}

// Time between two changes of the caret, in milliseconds: 530 shown, then 530 hidden, so a full
// blink takes 1060.
constexpr Uint32 kBlinkMs = 530;

} // namespace

RichTextEditor::RichTextEditor(zumbra::GuiObject* parent, int id, int x, int y, int w, int h)
    : GuiObject(parent, id, x, y, w, h, SDL_Color{255, 255, 255, 255})
{
    scrollBar.minThumb = 16;
    ++LiveEditors();
    // Either cursor may come back null when SDL cannot create it, so the destructor tests each
    // before freeing it.
    textCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
    linkCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
}

RichTextEditor::~RichTextEditor()
{
    for (RtLayoutBlock& block : blocks) {
        releaseBlockTextures(block);
    }
    for (auto& [json, entry] : images) {
        // A decode still running for a closed editor frees its surface when it ends.
        if (entry.decodeTicket != 0) {
            zumbra::ImageDecodeQueue::Cancel(entry.decodeTicket);
        }
        zumbra::ReleaseTextureLater(lastRenderer, entry.texture);
        entry.texture = nullptr;
        // A surface is still held here when the image was decoded but its texture was not made
        // yet; once the texture exists, the pointer is null.
        if (entry.surface) {
            SDL_FreeSurface(entry.surface);
            entry.surface = nullptr;
        }
    }
    // The cursor on screen may be one of the two freed below, so the default one is put in its
    // place first.
    if (textCursor || linkCursor) {
        SDL_SetCursor(SDL_GetDefaultCursor());
    }
    if (textCursor) {
        SDL_FreeCursor(textCursor);
    }
    if (linkCursor) {
        SDL_FreeCursor(linkCursor);
    }
    if (--LiveEditors() == 0) {
        CloseEditorFonts();
    }
}

void RichTextEditor::releaseBlockTextures(RtLayoutBlock& block)
{
    // The empty range [0, 0) keeps no line, so every line texture of the block goes. The marker is
    // not part of a line and is released separately.
    releaseLineTextures(block, 0, 0);
    zumbra::ReleaseTextureLater(lastRenderer, block.markerTexture);
    block.markerTexture = nullptr;
}

void RichTextEditor::releaseLineTextures(RtLayoutBlock& block, std::size_t keepFrom, std::size_t keepTo)
{
    const std::size_t end = std::min(block.texturedTo, block.lines.size());
    for (std::size_t j = block.texturedFrom; j < end; ++j) {
        if (j >= keepFrom && j < keepTo) {
            continue;
        }
        for (RtLayoutItem& item : block.lines[j].items) {
            zumbra::ReleaseTextureLater(lastRenderer, item.texture);
            item.texture = nullptr;
        }
    }
    block.texturedFrom = std::max(block.texturedFrom, keepFrom);
    block.texturedTo = std::min(end, keepTo);
    if (block.texturedTo <= block.texturedFrom) {
        block.texturedFrom = block.texturedTo = 0;
    }
}

// Keeps as many blocks on either side as were drawn. For first 10 and last 14, reach is 5 and
// blocks 5 to 19 keep their textures. Needs first <= last. Near the top keepFrom stops at 0,
// because the unsigned subtraction would wrap.
void RichTextEditor::releaseDistantTextures(std::size_t first, std::size_t last)
{
    const std::size_t reach = last - first + 1;
    const std::size_t keepFrom = first > reach ? first - reach : 0;
    const std::size_t keepTo = last + reach + 1;
    std::vector<std::size_t> kept;
    for (std::size_t index : texturedBlocks) {
        if (index >= blocks.size()) {
            continue;
        }
        if (index < keepFrom || index >= keepTo) {
            releaseBlockTextures(blocks[index]);
        } else {
            kept.push_back(index);
        }
    }
    // The blocks just drawn may hold new textures without being listed yet. Those already listed
    // are now in twice, and std::unique drops only neighbouring duplicates, hence the sort before
    // it.
    for (std::size_t index = first; index <= last && index < blocks.size(); ++index) {
        kept.push_back(index);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    texturedBlocks = std::move(kept);
}

// Replaces the content as a fresh start, not as an edit: the undo history is emptied, modified is
// cleared and onChanged is not called. The layout is only marked as due here.
void RichTextEditor::setDocument(const RtDocument& doc)
{
    document = doc;
    caret = anchor = RtPosition{};
    history.clear();
    modified = false;
    typingStyleSet = false;
    scrollY = 0;
    preferredX = -1;
    needsLayout = true;
    documentUndrawn = true;
    invalidate();
}

void RichTextEditor::setReadOnly(bool value)
{
    readOnly = value;
    invalidate();
}

void RichTextEditor::setFitImages(bool value)
{
    if (value != fitImages) {
        fitImages = value;
        needsLayout = true;
        invalidate();
    }
}

void RichTextEditor::restartBlink()
{
    caretVisible = true;
    blinkStart = SDL_GetTicks();
}

// The order matters: the caret can be scrolled into view only once the new layout gives its place.
// onChanged comes last, so the owner finds modified set and the layout renewed.
void RichTextEditor::contentChanged()
{
    modified = true;
    needsLayout = true;
    preferredX = -1;
    relayout();
    ensureCaretVisible();
    restartBlink();
    invalidate();
    if (onChanged) {
        onChanged();
    }
}

void RichTextEditor::moveCaret(RtPosition pos, bool extend)
{
    caret = document.clamp(pos);
    if (!extend) {
        anchor = caret;
    }
    typingStyleSet = false;
    history.lastKind = RtUndoHistory::OtherEdit;
    ensureCaretVisible();
    restartBlink();
    invalidate();
}

// Takes a point in the coordinates of the control's own x and y and turns it into one within the
// content. With the editor at y 100 and scrollY 300, py 150 becomes 350. A pending layout is done
// first, so that the point is looked up in current lines.
void RichTextEditor::moveCaretToPoint(int px, int py)
{
    if (needsLayout) {
        relayout();
    }
    RtPosition pos = document.clamp(positionFromPoint(px - x - 14, py + scrollY - y));
    caret = anchor = pos;
    moveCaret(pos, false);
}

// Selects the first object whose JSON is equal character for character. An object paragraph is
// selected as [0, 1), an inline one over the length of its span's text: after 2 bytes of other
// text, an object with 3 bytes of text gives [2, 5).
bool RichTextEditor::selectObject(const std::string& objectJson)
{
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        const RtParagraph& paragraph = document.paragraph(i);
        uint64_t start = 0;
        uint64_t end = 0;
        bool found = false;
        if (paragraph.kind == RtParagraph::Object) {
            found = paragraph.object == objectJson;
            end = 1;
        } else if (paragraph.isText()) {
            uint64_t offset = 0;
            for (const RtSpan& span : paragraph.spans) {
                if (span.object == objectJson) {
                    start = offset;
                    end = offset + span.text.size();
                    found = true;
                    break;
                }
                offset += span.text.size();
            }
        }
        if (!found) {
            continue;
        }
        // The view follows the caret, so the caret is put at the start and then at the end of the
        // object, with a scroll for each. The end has the last word.
        anchor = caret = RtPosition{i, start};
        preferredX = -1;
        typingStyleSet = false;
        history.lastKind = RtUndoHistory::OtherEdit;
        ensureCaretVisible();
        caret = RtPosition{i, end};
        ensureCaretVisible();
        restartBlink();
        invalidate();
        return true;
    }
    return false;
}

bool RichTextEditor::editorHasFocus() const
{
    if (!focused || !window || !window->engine) {
        return false;
    }
    zumbra::GuiEngine* engine = window->engine;
    // The cast gives the address of the IEditable base, which in a class with two bases need not
    // equal `this`.
    if (engine->focusedEditable != static_cast<const zumbra::IEditable*>(this)) {
        return false;
    }
    zumbra::AppWindow* own = window->appWindow;
    SDL_Window* keyboardFocus = SDL_GetKeyboardFocus();
    // Keyboard focus in any of the application's windows counts, not just in the one that holds
    // this editor. When SDL names none of them, the engine's own record of the focused window
    // decides.
    for (zumbra::AppWindow* appWindow : zumbra::GuiEngine::windows) {
        if (keyboardFocus && appWindow && keyboardFocus == appWindow->sdlWindow.get()) {
            return true;
        }
    }
    return own && engine->focusKnown && engine->focusedWindowId != 0;
}

// hasFocus remembers the last tick's answer, so gaining focus starts with a full visible phase and
// losing it leaves the caret state visible. A restart at 1010 seen by a frame timed 1000 gives -10
// and no change; unsigned, it would be over four billion.
void RichTextEditor::tick(Uint32 now)
{
    if (editorHasFocus()) {
        if (!hasFocus) {
            blinkStart = now;
            hasFocus = true;
            caretVisible = true;
            invalidate();
        }
        // The frame's time can be older than a blink restart made by an event of the same frame:
        // the difference is taken signed so that such a restart counts as just now, not as long ago.
        if (int32_t(now - blinkStart) >= int32_t(kBlinkMs)) {
            caretVisible = !caretVisible;
            // Counted from now, not from when the change was due: after a frame that came seconds
            // late the caret changes once and does not catch up on missed blinks.
            blinkStart = now;
            invalidate();
        }
    } else if (hasFocus) {
        hasFocus = false;
        caretVisible = true;
        blinkStart = now;
        invalidate();
    }
}

void RichTextEditor::setSize(SDL_Renderer* renderer, int newWidth, int newHeight)
{
    GuiObject::setSize(renderer, newWidth, newHeight);
    needsLayout = true;
}

void RichTextEditor::mouseLeft()
{
    SDL_SetCursor(SDL_GetDefaultCursor());
}

// Ends a selection being dragged. hasFocus is left alone, since the next tick needs the old value
// to notice the change.
void RichTextEditor::focusLost(zumbra::GuiObject*)
{
    selecting = false;
    invalidate();
}

// Gives the text on one line: "a", line break, "b" becomes "a | b". This cannot be reversed, as a
// " | " typed by the user looks the same, and setValueText does not try to.
bool RichTextEditor::getValueText(std::string& out) const
{
    std::string text = document.plainText(RtPosition{}, document.endPosition());
    out.clear();
    for (char c : text) {
        if (c == '\n') {
            out += " | ";
        } else {
            out += c;
        }
    }
    return true;
}

// Replaces the whole content by unformatted text, with the caret after it. It runs as an edit
// through applyEdit, whereas setDocument would empty the undo history.
bool RichTextEditor::setValueText(const std::string& text)
{
    applyEdit(RtUndoHistory::OtherEdit, [&] {
        document = RtDocument();
        RtPosition p = document.insertPlainText(RtPosition{}, text, RtStyle{});
        caret = anchor = p;
    });
    return true;
}

// True means that the id was recognised, not that the command changed something. kRtLink has no
// case here and returns false like a foreign id.
bool RichTextEditor::runCommand(int command)
{
    switch (command) {
    case kRtUndo:
        undo();
        break;
    case kRtRedo:
        redo();
        break;
    case kRtCut:
        cut();
        break;
    case kRtCopy:
        copy();
        break;
    case kRtPaste:
        paste(false);
        break;
    case kRtPasteText:
        paste(true);
        break;
    case kRtSelectAll:
        selectAll();
        break;
    case kRtBold:
        toggleFlag(RtDocument::Bold);
        break;
    case kRtItalic:
        toggleFlag(RtDocument::Italic);
        break;
    case kRtUnderline:
        toggleFlag(RtDocument::Underline);
        break;
    case kRtInlineCode:
        toggleFlag(RtDocument::Code);
        break;
    case kRtParagraph:
        setParagraph();
        break;
    case kRtHeading1:
        setHeading(1);
        break;
    case kRtHeading2:
        setHeading(2);
        break;
    case kRtHeading3:
        setHeading(3);
        break;
    case kRtCodeBlock:
        setCode();
        break;
    case kRtBullets:
        toggleList(false);
        break;
    case kRtNumbers:
        toggleList(true);
        break;
    case kRtIndent:
        indent(1);
        break;
    case kRtOutdent:
        indent(-1);
        break;
    case kRtSeparator:
        insertSeparator();
        break;
    default:
        return false;
    }
    // A command may come from a menu or button that took the focus, so an editable editor takes it
    // back and typing can go on. A read-only one leaves the focus where it is.
    if (!readOnly && window) {
        window->setFocus(this);
    }
    return true;
}

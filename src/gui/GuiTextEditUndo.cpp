// Undo and redo of the text field. Each step keeps a full copy of the text; typing and deleting merge
// into the previous step while they continue at the caret within 1.5 seconds, and the history keeps
// the newest 200 steps.
#include "gui/GuiTextCtrl.h"

#include <algorithm>

namespace zumbra {

namespace {

constexpr Uint32 kMergeWindowMs = 1500;

} // namespace

void GuiTextCtrl::clearUndo()
{
    undoStack.clear();
    redoStack.clear();
    lastEditKind = kEditOther;
    lastEditCursor = -1;
}

void GuiTextCtrl::recordUndo(const EditState& before, int kind)
{
    // A password field keeps no copies of earlier entries: undo would only spread the secret.
    if (password) {
        return;
    }
    Uint32 now = SDL_GetTicks();
    bool merge = kind == lastEditKind && kind != kEditOther && !undoStack.empty() && before.cursor == lastEditCursor &&
                 before.anchor < 0 && now - lastEditTime <= kMergeWindowMs;
    if (!merge) {
        undoStack.push_back(before);
        if (undoStack.size() > kUndoLimit) {
            undoStack.erase(undoStack.begin());
        }
    }
    redoStack.clear();
    lastEditTime = now;
    lastEditKind = kind;
    lastEditCursor = cursor;
}

void GuiTextCtrl::applyState(const EditState& state)
{
    recordingSuspended = true;
    text = state.text;
    int count = characterCount();
    cursor = std::min(state.cursor, count);
    anchor = end = selStartByte = selEndByte = -1;
    if (state.anchor >= 0 && state.anchor <= count && state.end >= 0 && state.end <= count) {
        anchor = state.anchor;
        end = state.end;
        selStartByte = int(Utf8ByteOffset(text, anchor));
        selEndByte = int(Utf8ByteOffset(text, end));
    }
    layoutText();
    keepCaretVisible();
    recordingSuspended = false;
    lastEditKind = kEditOther;
    lastEditCursor = -1;
}

bool GuiTextCtrl::restoreFrom(std::vector<EditState>& from, std::vector<EditState>& to)
{
    if (readOnly || from.empty()) {
        return false;
    }
    EditState state = std::move(from.back());
    from.pop_back();
    to.push_back(EditState{text, cursor, anchor, end});
    ++editGeneration;
    std::string previous = text;
    applyState(state);
    if (text != previous && onChange) {
        onChange();
    }
    return true;
}

bool GuiTextCtrl::undo()
{
    return restoreFrom(undoStack, redoStack);
}

bool GuiTextCtrl::redo()
{
    return restoreFrom(redoStack, undoStack);
}

} // namespace zumbra

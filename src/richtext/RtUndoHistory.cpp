#include "richtext/RtUndoHistory.h"

void RtUndoHistory::push(const RtSnapshot& before, int kind)
{
    redoStack.clear();
    const bool joinsRun = kind != OtherEdit && kind == lastKind && !undoStack.empty();
    if (joinsRun) {
        return;
    }
    undoStack.push_back(before);
    if (undoStack.size() > kMaxSteps) {
        undoStack.pop_front();
    }
    lastKind = kind;
}

bool RtUndoHistory::undo(RtSnapshot& current)
{
    if (undoStack.empty()) {
        return false;
    }
    redoStack.push_back(current);
    current = std::move(undoStack.back());
    undoStack.pop_back();
    lastKind = OtherEdit;
    return true;
}

bool RtUndoHistory::redo(RtSnapshot& current)
{
    if (redoStack.empty()) {
        return false;
    }
    // No limit here: states only come back to the undo stack from where undo took them.
    undoStack.push_back(current);
    current = std::move(redoStack.back());
    redoStack.pop_back();
    lastKind = OtherEdit;
    return true;
}

void RtUndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
    lastKind = OtherEdit;
}

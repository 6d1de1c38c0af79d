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

namespace {

// Undo and redo are mirror images: the newest state of one stack becomes current, and current goes on
// the other. No limit applies on the way back: states only return to where they were taken from.
template <typename From, typename To> bool Exchange(From& from, To& to, RtSnapshot& current)
{
    if (from.empty()) {
        return false;
    }
    to.push_back(current);
    current = std::move(from.back());
    from.pop_back();
    return true;
}

} // namespace

bool RtUndoHistory::undo(RtSnapshot& current)
{
    if (!Exchange(undoStack, redoStack, current)) {
        return false;
    }
    lastKind = OtherEdit;
    return true;
}

bool RtUndoHistory::redo(RtSnapshot& current)
{
    if (!Exchange(redoStack, undoStack, current)) {
        return false;
    }
    lastKind = OtherEdit;
    return true;
}

void RtUndoHistory::clear()
{
    undoStack.clear();
    redoStack.clear();
    lastKind = OtherEdit;
}

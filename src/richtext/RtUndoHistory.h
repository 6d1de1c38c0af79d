// Undo and redo as stacks of whole states. A state shares its paragraphs with the document and with the
// states beside it, so keeping 500 of them costs only the paragraphs that changed between them. Runs of
// typing and of deleting each make one step; any other edit makes a step of its own.
#pragma once

#include "richtext/RtDocument.h"

#include <deque>
#include <vector>

class RtUndoHistory
{
public:
    enum Kind
    {
        Typing = 0,
        Deleting = 1,
        OtherEdit = 2,
    };

    static constexpr std::size_t kMaxSteps = 500;

    std::deque<RtSnapshot> undoStack;  // oldest first
    std::vector<RtSnapshot> redoStack; // newest last
    // The kind of the last recorded edit; the editor sets it to OtherEdit whenever the caret moves, so
    // that typing afterwards starts a new step.
    int lastKind = OtherEdit;

    // Records the state before an edit that changed the document; ends any chance of redo.
    void push(const RtSnapshot& before, int kind);
    // Exchange `current` for the newest state of their stack; false, with nothing changed, when it is empty.
    bool undo(RtSnapshot& current);
    bool redo(RtSnapshot& current);
    void clear();
};

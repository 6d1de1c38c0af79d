/*
 * Drives RtUndoHistory through a small Editor that holds a document, a caret and a history. An
 * edit takes a snapshot, changes the document and pushes the snapshot if the content differs; undo
 * and redo hand the present state to the history and restore what comes back in the same variable.
 * The tests also read the stacks and set lastKind directly, to count steps and to end a run of
 * typing.
 */
#include "RichTextFixtures.h"

#include "richtext/RtUndoHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// The editor's side of the contract: record the state before an edit only when the edit changed something.
struct Editor
{
    RtDocument document;
    RtPosition caret;
    RtUndoHistory history;

    void edit(int kind, const std::function<RtPosition(RtDocument&)>& change)
    {
        // The snapshot has to be taken before the change, since it is the state an undo returns
        // to. Both positions are the caret, as this editor keeps no selection.
        const RtSnapshot before = document.snapshot(caret, caret);
        caret = change(document);
        if (!document.equals(before)) {
            history.push(before, kind);
        }
    }
    void type(const std::string& text)
    {
        const RtPosition at = caret;
        edit(RtUndoHistory::Typing, [&](RtDocument& d) { return d.insertText(at, text, {}); });
    }
    void backspace()
    {
        const RtPosition at = caret;
        edit(RtUndoHistory::Deleting, [&](RtDocument& d) { return d.deleteBackward(at); });
    }
    bool undo() { return exchange(&RtUndoHistory::undo); }
    bool redo() { return exchange(&RtUndoHistory::redo); }
    // The snapshot goes in as the state to keep for the opposite direction and comes out as the
    // state to restore. When there is no step, document and caret stay as they are.
    bool exchange(bool (RtUndoHistory::*step)(RtSnapshot&))
    {
        RtSnapshot current = document.snapshot(caret, caret);
        if (!(history.*step)(current)) {
            return false;
        }
        document.restore(current);
        caret = current.caret;
        return true;
    }
    int steps() const { return static_cast<int>(history.undoStack.size()); }
};

} // namespace

TEST(RtUndoHistory, RunsOfTypingAndDeletingJoin)
{
    Editor editor;
    editor.type("a");
    editor.type("b");
    editor.type("c");
    EXPECT_EQ(editor.steps(), 1);
    ASSERT_TRUE(editor.undo());
    EXPECT_TRUE(editor.document.isEmpty());
    EXPECT_EQ(editor.caret, At(0, 0));
    // The caret after c comes from the state that undo handed over, not from the typing itself.
    ASSERT_TRUE(editor.redo());
    EXPECT_EQ(editor.document.paragraph(0).text(), "abc");
    EXPECT_EQ(editor.caret, At(0, 3));

    // a and b are one step, the backspace is the second, and c starts a third because the kind
    // changed in between.
    Editor mixed;
    mixed.type("a");
    mixed.type("b");
    mixed.backspace();
    mixed.type("c");
    EXPECT_EQ(mixed.steps(), 3);
    mixed.history.lastKind = RtUndoHistory::OtherEdit; // a caret move
    mixed.type("d");
    EXPECT_EQ(mixed.steps(), 4);
    // Edits of kind OtherEdit do not join even when they follow each other, so two splits add two
    // steps.
    mixed.edit(RtUndoHistory::OtherEdit, [](RtDocument& d) { return d.splitParagraph(d.endPosition()); });
    mixed.edit(RtUndoHistory::OtherEdit, [](RtDocument& d) { return d.splitParagraph(d.endPosition()); });
    EXPECT_EQ(mixed.steps(), 6);
}

TEST(RtUndoHistory, RedoEndsWithEveryChangingEditOnly)
{
    Editor editor;
    editor.type("a");
    ASSERT_TRUE(editor.undo());
    editor.caret = At(0, 0);
    // At the start of the document there is nothing to delete, so edit pushes nothing and the redo
    // step survives.
    editor.backspace(); // changes nothing
    EXPECT_EQ(editor.history.redoStack.size(), 1u);
    editor.type("b");
    EXPECT_FALSE(editor.redo());
    RtSnapshot untouched;
    EXPECT_FALSE(RtUndoHistory().undo(untouched));

    // Clearing must also end the run of typing. Otherwise c would join the step of b, which is
    // gone, and could not be undone.
    editor.history.clear();
    editor.type("c");
    EXPECT_EQ(editor.steps(), 1);
}

TEST(RtUndoHistory, KeepsFiveHundredSteps)
{
    Editor editor;
    // One edit more than the limit: the oldest state, the empty document, is dropped, so undoing
    // ends at the single x of the first edit.
    for (int i = 0; i < 501; ++i) {
        editor.edit(RtUndoHistory::OtherEdit, [](RtDocument& d) { return d.insertText(d.endPosition(), "x", {}); });
    }
    int undone = 0;
    while (editor.undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, 500);
    EXPECT_EQ(editor.document.paragraph(0).text(), "x");
}

TEST(RtUndoHistory, StatesShareUnchangedParagraphs)
{
    std::vector<RtParagraph> paragraphs;
    for (int i = 0; i < 2000; ++i) {
        paragraphs.push_back(Para("paragraph " + std::to_string(i)));
    }
    Editor editor;
    editor.document = RtDocument(paragraphs);
    for (int step = 0; step < 100; ++step) {
        // step * 17 reaches at most 99 * 17 = 1683, so the remainder changes nothing and each step
        // hits a different paragraph.
        editor.caret = At(static_cast<uint64_t>(step * 17 % 2000), 0);
        // Without this the typing would join into a single step and there would be only one state
        // to count.
        editor.history.lastKind = RtUndoHistory::OtherEdit;
        editor.type("x");
    }
    std::set<const void*> distinct;
    const auto count = [&distinct](const RtParagraphList& list) {
        // Paragraphs are counted by address, so one shared by several states counts once. The
        // first callback is not needed here.
        list.visit([](const void*, std::size_t) {}, [&distinct](const RtParagraph& p) { distinct.insert(&p); });
    };
    count(editor.document.paragraphs());
    for (const RtSnapshot& state : editor.history.undoStack) {
        count(state.paragraphs);
    }
    // The 2000 original paragraphs plus one new version for each edit. Full copies would give 101
    // states * 2000 paragraphs.
    EXPECT_EQ(distinct.size(), 2000u + 100u);
    while (editor.undo()) {
    }
    EXPECT_TRUE(editor.document == RtDocument(paragraphs));
}

TEST(RtUndoHistory, UnchangedParagraphsKeepTheirIdentity)
{
    RtDocument document = Doc({Para("a"), Para("b")});
    const RtSnapshot before = document.snapshot({}, {});
    // The references are taken before the insert, so that they can be compared with what the
    // document holds after it.
    const RtParagraphRef first = document.sharedParagraph(0);
    const RtParagraphRef second = document.sharedParagraph(1);
    document.insertText(At(1, 1), "c", {});
    EXPECT_TRUE(document.sharedParagraph(0) == first);
    EXPECT_FALSE(document.sharedParagraph(1) == second);
    EXPECT_EQ(second->text(), "b"); // the state before still holds the old paragraph
    EXPECT_EQ(before.paragraphs[1].text(), "b");
}

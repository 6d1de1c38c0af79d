// The editor's undoable edits. Every change runs inside applyEdit, which refuses it in a read-only
// editor, records the state before it (or lets typing and deleting join the running step) and announces
// it; a change that leaves the document as it was records nothing.
#include "richtext/RichTextEditor.h"

// Gives each editor command one shared way to change the document. Most commands pass a lambda to
// editSelection, which hands it the ordered selection inside applyEdit; the lambda edits the
// document and, where needed, places caret and anchor. applyEdit then clamps both, since the text
// may have shrunk, and either pushes the earlier snapshot or, for an unchanged document, only
// redraws. Undo and redo go round applyEdit and swap whole snapshots with the history. A style
// toggled without a selection is kept in typingStyle until insertTyped uses it.
void RichTextEditor::applyEdit(int kind, const std::function<void()>& change)
{
    if (readOnly) {
        return;
    }
    RtSnapshot before = document.snapshot(caret, anchor);
    change();
    caret = document.clamp(caret);
    anchor = document.clamp(anchor);
    if (document.equals(before)) {
        // Has to be set before ensureCaretVisible, which goes through caretRect and lays out again
        // only when this flag is set.
        needsLayout = true;
        ensureCaretVisible();
        invalidate();
        return;
    }
    history.push(before, kind);
    contentChanged();
}

void RichTextEditor::editSelection(const std::function<void(RtPosition from, RtPosition to)>& change)
{
    applyEdit(RtUndoHistory::OtherEdit, [&] {
        RtPosition from;
        RtPosition to;
        selectionRange(from, to);
        change(from, to);
    });
}

// Orders the two ends so that from is never after to; with no selection both are the same
// position, which callers test as from == to.
void RichTextEditor::selectionRange(RtPosition& from, RtPosition& to) const
{
    from = std::min(caret, anchor);
    to = std::max(caret, anchor);
}

RtStyle RichTextEditor::caretStyle() const
{
    if (typingStyleSet) {
        return typingStyle;
    }
    RtPosition from;
    RtPosition to;
    selectionRange(from, to);
    return document.styleAt(from);
}

void RichTextEditor::insertTyped(const std::string& text)
{
    // Read before the erase, because without a pending typing style it comes from the start of the
    // text about to be replaced.
    RtStyle style = caretStyle();
    applyEdit(RtUndoHistory::Typing, [&] {
        RtPosition from;
        RtPosition to;
        selectionRange(from, to);
        RtPosition p = document.erase(from, to);
        caret = anchor = document.insertText(p, text, style);
    });
    typingStyleSet = false;
}

void RichTextEditor::toggleFlag(RtDocument::Flag flag)
{
    // Needed here because the branch without a selection never reaches applyEdit and its own
    // read-only check.
    if (readOnly) {
        return;
    }
    if (hasSelection()) {
        editSelection([&](RtPosition from, RtPosition to) { document.toggleFlag(from, to, flag); });
        return;
    }
    RtStyle style = caretStyle();
    // The flag is used as an index, so this order must match the values of RtDocument::Flag;
    // hasFlag depends on the same order.
    bool* flags[] = {&style.bold, &style.italic, &style.underline, &style.code};
    *flags[flag] = !*flags[flag];
    // caretStyle returns this style from now on, so toggles add up: bold and then italic at a bare
    // caret gives both.
    typingStyle = style;
    typingStyleSet = true;
    invalidate();
}

void RichTextEditor::setParagraph()
{
    editSelection([&](RtPosition from, RtPosition to) { document.setParagraph(from, to); });
}

void RichTextEditor::setHeading(int level)
{
    editSelection([&](RtPosition from, RtPosition to) { document.setHeading(from, to, level); });
}

void RichTextEditor::setCode()
{
    applyEdit(RtUndoHistory::OtherEdit, [&] {
        // from and to no longer tell which end was the caret, so the direction is noted first and
        // the ends are put back the same way round.
        bool caretFirst = caret < anchor;
        RtPosition from;
        RtPosition to;
        selectionRange(from, to);
        document.setCode(from, to);
        anchor = caretFirst ? to : from;
        caret = caretFirst ? from : to;
    });
}

void RichTextEditor::toggleList(bool ordered)
{
    editSelection([&](RtPosition from, RtPosition to) { document.toggleList(from, to, ordered); });
}

void RichTextEditor::indent(int step)
{
    editSelection([&](RtPosition from, RtPosition to) { document.indent(from, to, step); });
}

void RichTextEditor::insertSeparator()
{
    editSelection(
        [&](RtPosition from, RtPosition to) { caret = anchor = document.insertSeparator(document.erase(from, to)); });
}

void RichTextEditor::insertObject(const std::string& objectJson, const std::string& description)
{
    editSelection([&](RtPosition from, RtPosition to) {
        caret = anchor = document.insertObject(document.erase(from, to), objectJson, description);
    });
}

// Each insertion starts at the position the one before returned, which keeps the objects in list
// order. All of them share one undo step, and an empty list still erases the selection.
void RichTextEditor::insertObjects(const std::vector<std::pair<std::string, std::string>>& objects)
{
    editSelection([&](RtPosition from, RtPosition to) {
        RtPosition at = document.erase(from, to);
        for (const auto& [objectJson, description] : objects) {
            at = document.insertObject(at, objectJson, description);
        }
        caret = anchor = at;
    });
}

void RichTextEditor::setLink(const std::string& url)
{
    editSelection([&](RtPosition from, RtPosition to) {
        // linkRange is asked only when nothing is selected. If it finds a link at the caret, that
        // link's range is changed or removed; if not, the url itself is inserted as linked text,
        // and an empty url does nothing.
        if (from == to && !document.linkRange(caret, from, to)) {
            if (url.empty()) {
                return;
            }
            RtStyle style = caretStyle();
            style.link = url;
            // The caret's style may carry a link to a document; clearing both fields leaves the
            // url as the only target.
            style.documentDatabase.clear();
            style.document.clear();
            caret = anchor = document.insertText(caret, url, style);
            return;
        }
        if (url.empty()) {
            document.removeLink(from, to);
        } else {
            document.setLink(from, to, url);
        }
    });
}

void RichTextEditor::undo()
{
    exchangeWithHistory(&RtUndoHistory::undo);
}

void RichTextEditor::redo()
{
    exchangeWithHistory(&RtUndoHistory::redo);
}

// current goes in as the present state and, when the step returns true, comes back as the state to
// restore. On false the document, caret and anchor stay untouched.
void RichTextEditor::exchangeWithHistory(bool (RtUndoHistory::*step)(RtSnapshot&))
{
    if (readOnly) {
        return;
    }
    RtSnapshot current = document.snapshot(caret, anchor);
    if ((history.*step)(current)) {
        document.restore(current);
        caret = current.caret;
        anchor = current.anchor;
        contentChanged();
    }
}

void RichTextEditor::selectAll()
{
    anchor = RtPosition{};
    caret = document.endPosition();
    invalidate();
}

bool RichTextEditor::hasFlag(RtDocument::Flag flag) const
{
    if (!hasSelection()) {
        RtStyle style = caretStyle();
        const bool flags[] = {style.bold, style.italic, style.underline, style.code};
        return flags[flag];
    }
    RtPosition from;
    RtPosition to;
    selectionRange(from, to);
    return document.hasFlag(from, to, flag);
}

// An empty result can also mean a link to a document, whose url is empty, and not just that there
// is no link.
std::string RichTextEditor::linkAtCaret() const
{
    const RtStyle* style = document.linkStyleAt(caret);
    return style ? style->link : std::string();
}

// Drives the rich-text model with a stored body and a script of edits, undos and redos. Input: the body as
// JSON text (an array of blocks), a zero byte, then the script, one operation per byte followed by its
// arguments. After every step the model must keep its promises: never empty, spans in normal form,
// returned carets valid, undo and redo giving back exactly the states they recorded (checked against deep
// copies, so that sharing between states can never leak a change), and the body conversion stable.
#include "FuzzSupport.h"

#include "richtext/RtBodyConversion.h"
#include "richtext/RtUndoHistory.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

// Holds the paragraphs by value and the caret beside them, so a state is judged by content and not
// through RtSnapshot, whose undo and redo are under test.
struct DeepState
{
    std::vector<RtParagraph> paragraphs;
    RtPosition caret;
};

DeepState Deep(const RtDocument& document, RtPosition caret)
{
    DeepState state{{}, caret};
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        state.paragraphs.push_back(document.paragraph(i));
    }
    return state;
}

// The counts are compared first, so the loop can index both sides without running past the shorter
// one. A caret that differs fails the match even when the text is the same.
bool SameAs(const RtDocument& document, RtPosition caret, const DeepState& state)
{
    if (document.paragraphCount() != state.paragraphs.size() || caret != state.caret) {
        return false;
    }
    for (std::size_t i = 0; i < state.paragraphs.size(); ++i) {
        if (!(document.paragraph(i) == state.paragraphs[i])) {
            return false;
        }
    }
    return true;
}

// Hands out the script's bytes in order. Past the end byte() gives 0 and does not advance, so an
// operation whose arguments are cut off still runs, with zeros for what is lacking.
class Script
{
public:
    Script(const uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // The first byte gives the length, 0 to 7: a 10 asks for 10 % 8 = 2 more bytes. The text ends
    // early when the script does, and its bytes are taken raw, so it need not be valid UTF-8.
    std::string text()
    {
        std::string out;
        for (uint8_t n = byte() % 8; n > 0 && !done(); --n) {
            out += static_cast<char>(byte());
        }
        return out;
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// The result may be invalid on purpose. With three paragraphs a byte of 7 gives 7 % 4 = 3, one
// past the last index, and the second value is not held to the paragraph's length. The edits have
// to cope with such positions.
RtPosition Position(Script& script, const RtDocument& document)
{
    const uint64_t paragraph = script.byte() % (document.paragraphCount() + 1);
    return {paragraph, script.byte()};
}

void CheckInvariants(const RtDocument& document, RtPosition caret)
{
    if (document.paragraphCount() == 0) {
        Fail("Dokument ohne Absatz");
    }
    // A position counts as valid when clamp() leaves it as it is; the step checks below use the
    // same test.
    if (document.clamp(caret) != caret) {
        Fail("Einfügemarke an ungültiger Stelle");
    }
    for (std::size_t i = 0; i < document.paragraphCount(); ++i) {
        const RtParagraph& paragraph = document.paragraph(i);
        // Normalising works on a copy: spans already in normal form must come out unchanged.
        std::vector<RtSpan> normal = paragraph.spans;
        normalizeSpans(normal);
        if (!(normal == paragraph.spans)) {
            Fail("Spannen nicht in Normalform");
        }
        for (const RtSpan& span : paragraph.spans) {
            if (span.isObject() && span.text != kRtObjectText) {
                Fail("Objekt-Spanne mit anderem Text");
            }
        }
        // Origins may be fewer than levels but never more, and the depth has a fixed limit.
        if (paragraph.listOrigins.size() > paragraph.listLevels.size() ||
            paragraph.listLevels.size() > RtDocument::kMaxListLevels) {
            Fail("Listenebenen außer Tritt");
        }
    }
    // Character steps cross the whole document in both directions through valid positions only.
    std::size_t steps = 0;
    // Each step must land strictly further on, which also keeps a step that stands still from
    // looping forever. The way back counts the same counter down, so both directions must take
    // equally many steps; a longer way back wraps the unsigned counter to a huge value, which is
    // not zero either.
    for (RtPosition p{}; p != document.endPosition(); ++steps) {
        const RtPosition next = document.nextPosition(p);
        if (!(p < next) || document.clamp(next) != next) {
            Fail("Schritt vorwärts ungültig");
        }
        p = next;
    }
    for (RtPosition p = document.endPosition(); p != RtPosition{}; --steps) {
        const RtPosition previous = document.previousPosition(p);
        if (!(previous < p) || document.clamp(previous) != previous) {
            Fail("Schritt rückwärts ungültig");
        }
        p = previous;
    }
    if (steps != 0) {
        Fail("Schritte vorwärts und rückwärts verschieden");
    }
    // The body is turned into a document and back, and both bodies are compared as compact JSON
    // text.
    const RtBody body = RtDocumentToBody(document);
    const RtDocument again = RtDocumentFromBody(body);
    if (again.paragraphCount() == 0 ||
        CompactJson(BlocksToJson(RtDocumentToBody(again).blocks)) != CompactJson(BlocksToJson(body.blocks))) {
        Fail("Umwandlung in den Textkörper nicht stabil");
    }
}

// One block each of an image and a table, and one text that is no JSON at all, so insertObject()
// also meets content it cannot parse.
const char* const kObjects[] = {
    R"({"blob":"sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","filename":"a.png","mime_type":"image/png","type":"image"})",
    R"({"rows":[{"cells":[{"blocks":[]}]}],"type":"table"})",
    "kein JSON",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::size_t split = 0;
    while (split < size && data[split] != 0) {
        ++split;
    }
    RtBody body;
    json blocks;
    std::string error;
    // Text that is no JSON, or JSON that gives no blocks, leaves the body empty; the script then
    // runs on the document made from that.
    if (ParseJsonText(std::string(reinterpret_cast<const char*>(data), split), blocks, error)) {
        std::vector<RtBlock> read;
        if (ReadBlocks(blocks, read, 0, error)) {
            body.blocks = std::move(read);
        }
    }
    RtDocument document = RtDocumentFromBody(body);
    const RtBody stored = RtDocumentToBody(document);
    if (CompactJson(BlocksToJson(RtDocumentToBody(RtDocumentFromBody(stored)).blocks)) !=
        CompactJson(BlocksToJson(stored.blocks))) {
        Fail("gespeicherter Textkörper nicht stabil");
    }

    RtPosition caret;
    RtUndoHistory history;
    std::deque<DeepState> shadowUndo;
    std::vector<DeepState> shadowRedo;
    // Without a zero byte split equals size, and min() keeps the start from going past the end:
    // size 5 and split 5 give offset 5 and length 0, while split 2 gives offset 3 and length 2.
    Script script(data + std::min(size, split + 1), size - std::min(size, split + 1));
    // Pasting copies of the document into itself doubles it; a bound on its size keeps runs fast enough
    // for the fuzzer to explore, and every rule already shows on small documents.
    constexpr std::size_t kMaxParagraphs = 64;
    for (int steps = 0; steps < 100 && !script.done() && document.paragraphCount() <= kMaxParagraphs; ++steps) {
        // 0 to 16 are edits, with 16 reaching the default case; 17 is undo and 18 is redo.
        const uint8_t op = script.byte() % 19;
        if (op == 17 || op == 18) {
            const bool isUndo = op == 17;
            RtSnapshot current = document.snapshot(caret, caret);
            const DeepState now = Deep(document, caret);
            // The history takes the present state in `current` and leaves the state to go back to
            // in the same object, which is then restored. `now` is the deep copy of that present
            // state for the opposite shadow stack.
            const bool moved = isUndo ? history.undo(current) : history.redo(current);
            if (moved != (isUndo ? !shadowUndo.empty() : !shadowRedo.empty())) {
                Fail("Rückgängig-Stapel außer Tritt");
            }
            // Nothing was recorded in this direction, so the shadow stack is empty and must not be
            // asked for its back().
            if (!moved) {
                continue;
            }
            document.restore(current);
            caret = current.caret;
            // A reference into the stack, so the comparison has to come before the pop below.
            const DeepState& expected = isUndo ? shadowUndo.back() : shadowRedo.back();
            if (!SameAs(document, caret, expected)) {
                Fail(isUndo ? "Rückgängig trifft den alten Stand nicht" : "Wiederholen trifft den Stand nicht");
            }
            if (isUndo) {
                shadowUndo.pop_back();
                shadowRedo.push_back(now);
            } else {
                shadowRedo.pop_back();
                shadowUndo.push_back(now);
            }
            CheckInvariants(document, caret);
            continue;
        }
        const RtSnapshot before = document.snapshot(caret, caret);
        const DeepState deepBefore = Deep(document, caret);
        // Read before push() is given the new kind, because the decision about a new step needs
        // the kind of the edit before this one.
        const int lastKind = history.lastKind;
        int kind = RtUndoHistory::OtherEdit;
        RtPosition a = Position(script, document);
        RtPosition b = Position(script, document);
        switch (op) {
        case 0: {
            RtStyle style;
            style.bold = (script.byte() & 1) != 0;
            caret = document.insertText(a, script.text(), style);
            kind = RtUndoHistory::Typing;
            break;
        }
        case 1:
            caret = document.erase(a, b);
            kind = RtUndoHistory::Deleting;
            break;
        case 2:
            caret = document.deleteBackward(a);
            kind = RtUndoHistory::Deleting;
            break;
        case 3:
            caret = document.deleteForward(a);
            kind = RtUndoHistory::Deleting;
            break;
        case 4:
            caret = document.splitParagraph(a);
            break;
        case 5:
            caret = document.insertSeparator(a);
            break;
        case 6:
            caret = document.insertObject(a, kObjects[script.byte() % 3], "Objekt");
            break;
        case 7:
            document.toggleFlag(a, b, static_cast<RtDocument::Flag>(script.byte() % 4));
            break;
        case 8:
            if (script.byte() % 2 == 0) {
                document.setLink(a, b, "https://e.org/" + script.text());
            } else {
                document.removeLink(a, b);
            }
            break;
        case 9:
            document.setParagraph(a, b);
            break;
        case 10:
            // Gives levels from -1 to 4, so values below the first heading level are tried too.
            document.setHeading(a, b, script.byte() % 6 - 1);
            break;
        case 11:
            document.setCode(a, b);
            break;
        case 12:
            document.toggleList(a, b, script.byte() % 2 == 0);
            break;
        case 13:
            document.indent(a, b, script.byte() % 3 - 1);
            break;
        case 14:
            document.setList(a, b, script.byte() % 3);
            break;
        case 15:
            // The target is a third position, independent of the copied range, so a fragment can
            // land inside its own source.
            caret = document.insertFragment(Position(script, document), document.copyRange(a, b));
            break;
        default:
            caret = document.insertPlainText(a, script.text() + "\n" + script.text(), {});
            break;
        }
        // These operations return no caret, and `a` may still point past the text, so it is
        // clamped before the checks demand a valid caret.
        if (op >= 7 && op <= 14) {
            // Formatting keeps the selection; setCode has moved `a` and `b` with the text.
            caret = document.clamp(a);
        }
        // An edit that changed nothing records no step and leaves the redo stack alone.
        if (!document.equals(before)) {
            // Mirrors how the history merges edits: typing after typing joins the open step, so
            // one undo returns to the state before the first of them. Another kind, OtherEdit or
            // an empty undo stack starts a new step.
            const bool newStep = kind == RtUndoHistory::OtherEdit || kind != lastKind || shadowUndo.empty();
            history.push(before, kind);
            shadowRedo.clear();
            if (newStep) {
                shadowUndo.push_back(deepBefore);
                // Beyond the limit the oldest state goes from the front, as the history is
                // expected to drop it; otherwise the two would disagree on when undo runs out.
                if (shadowUndo.size() > RtUndoHistory::kMaxSteps) {
                    shadowUndo.pop_front();
                }
            }
        }
        if (script.byte() % 4 == 0) {
            history.lastKind = RtUndoHistory::OtherEdit; // the caret was moved before the next edit
        }
        CheckInvariants(document, caret);
    }
    return 0;
}

// Costs of the rich-text model as the editor meets them. A keystroke is what the editor does for typed
// text: take the state before, insert, compare and record an undo step (each keystroke its own step, the
// worst case; the 500-step history stays full). Typing at the end of a 10,000-paragraph document (about
// 1 MB of text) is compared with the same keystroke in a 100-paragraph document: sharing paragraphs
// between states must keep the cost from growing with the document.
//
// Memory is counted, not sampled: a walk over the document and every undo state adds up the tree nodes
// and paragraphs they hold (each shared allocation once, by address: the object, the heap blocks of its
// strings and vectors, and the shared pointer's control block), so the figure is exact and independent
// of the allocator. "Zusatz_je_Dokument" is what 500 undo steps of typing and formatting add, divided by
// the document's own bytes.
#include "richtext/RtUndoHistory.h"

#include <benchmark/benchmark.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// The reference count and virtual table a shared paragraph carries (a node's size includes its own).
constexpr std::size_t kSharedControlBlock = 16;

RtDocument MakeDocument(std::size_t paragraphs)
{
    std::vector<RtParagraph> made;
    made.reserve(paragraphs);
    for (std::size_t i = 0; i < paragraphs; ++i) {
        RtParagraph paragraph;
        const std::string number = std::to_string(i);
        paragraph.spans.push_back(RtSpan{"Absatz " + number + ": " + std::string(90 - number.size(), 'x'), {}, {}, {}});
        if (i % 10 == 0) {
            paragraph.spans.push_back(RtSpan{"fett", {true, false, false, false, {}, {}, {}, {}}, {}, {}});
        }
        made.push_back(std::move(paragraph));
    }
    return RtDocument(std::move(made));
}

std::size_t HeapBytes(const std::string& text)
{
    // Short strings live inside the object itself.
    return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

std::size_t ParagraphBytes(const RtParagraph& p)
{
    std::size_t bytes = sizeof(RtParagraph) + kSharedControlBlock + p.spans.capacity() * sizeof(RtSpan);
    for (const RtSpan& span : p.spans) {
        bytes += HeapBytes(span.text) + HeapBytes(span.object) + HeapBytes(span.description) +
                 HeapBytes(span.style.link) + HeapBytes(span.style.documentDatabase) + HeapBytes(span.style.document) +
                 HeapBytes(span.style.extra);
    }
    bytes += HeapBytes(p.code) + HeapBytes(p.language) + HeapBytes(p.object) + HeapBytes(p.description) +
             HeapBytes(p.extra) + p.listLevels.capacity() / 8 + p.listOrigins.capacity() * sizeof(RtListOrigin);
    return bytes;
}

// Bytes of every node and paragraph the lists hold, each counted once however many lists share it.
std::size_t SharedBytes(const std::vector<const RtParagraphList*>& lists)
{
    std::set<const void*> seen;
    std::size_t bytes = 0;
    for (const RtParagraphList* list : lists) {
        list->visit(
            [&](const void* node, std::size_t size) {
                if (seen.insert(node).second) {
                    bytes += size;
                }
            },
            [&](const RtParagraph& paragraph) {
                if (seen.insert(&paragraph).second) {
                    bytes += ParagraphBytes(paragraph);
                }
            });
    }
    return bytes;
}

// One edit as the editor records it.
template <typename Change> void Edit(RtDocument& document, RtUndoHistory& history, int kind, Change change)
{
    const RtSnapshot before = document.snapshot({}, {});
    change();
    if (!document.equals(before)) {
        history.push(before, kind);
    }
}

void TypeAtEnd(benchmark::State& state, std::size_t paragraphs)
{
    RtDocument document = MakeDocument(paragraphs);
    RtUndoHistory history;
    const RtDocument original = document;
    int typed = 0;
    for (auto _ : state) {
        history.lastKind = RtUndoHistory::OtherEdit;
        Edit(document, history, RtUndoHistory::Typing,
             [&] { benchmark::DoNotOptimize(document.insertText(document.endPosition(), "a", {})); });
        // Keep the last paragraph from growing without end; the same share of work in every document size.
        if (++typed == 64) {
            typed = 0;
            const RtPosition end = document.endPosition();
            Edit(document, history, RtUndoHistory::Deleting, [&] {
                document.erase({end.paragraph, end.offset - 64}, end);
            });
        }
    }
    state.counters["Absätze"] = static_cast<double>(paragraphs);
}

void BaselineTypeAtEndOf100Paragraphs(benchmark::State& state)
{
    TypeAtEnd(state, 100);
}
BENCHMARK(BaselineTypeAtEndOf100Paragraphs);

void TypeAtEndOf10000Paragraphs(benchmark::State& state)
{
    TypeAtEnd(state, 10000);
}
BENCHMARK(TypeAtEndOf10000Paragraphs);

void UndoMemoryOf500Steps(benchmark::State& state)
{
    for (auto _ : state) {
        RtDocument document = MakeDocument(10000);
        const std::size_t own = SharedBytes({&document.paragraphs()});
        RtUndoHistory history;
        std::mt19937 random(20);
        for (int step = 0; step < 500; ++step) {
            const uint64_t paragraph = random() % document.paragraphCount();
            history.lastKind = RtUndoHistory::OtherEdit; // the caret moved to another paragraph
            if (step % 2 == 0) {
                Edit(document, history, RtUndoHistory::Typing, [&] {
                    document.insertText({paragraph, 7}, "neu ", {});
                });
            } else {
                Edit(document, history, RtUndoHistory::OtherEdit, [&] {
                    document.toggleFlag({paragraph, 0}, {paragraph, 6}, RtDocument::Bold);
                });
            }
        }
        std::vector<const RtParagraphList*> lists{&document.paragraphs()};
        for (const RtSnapshot& undoState : history.undoStack) {
            lists.push_back(&undoState.paragraphs);
        }
        const std::size_t all = SharedBytes(lists);
        state.counters["Dokument_MB"] = static_cast<double>(own) / 1048576.0;
        state.counters["Zusatz_MB"] = static_cast<double>(all - SharedBytes({&document.paragraphs()})) / 1048576.0;
        state.counters["Zusatz_je_Dokument"] =
            static_cast<double>(all - SharedBytes({&document.paragraphs()})) / static_cast<double>(own);
        state.counters["Schritte"] = static_cast<double>(history.undoStack.size());
    }
}
BENCHMARK(UndoMemoryOf500Steps)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

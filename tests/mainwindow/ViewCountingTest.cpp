// The views' counts as the start makes them beside the window: split over threads, they are the
// documents each condition matches, the unread among them, whatever the number of threads and however
// the documents divide among them.
#include "mainwindow/ViewCounting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

KbView ViewOf(const std::string& op, const std::string& field, const std::string& value)
{
    KbView view;
    view.name = op + " " + field;
    view.hasSelect = true;
    view.select.op = op;
    view.select.field = field;
    view.select.value = value;
    return view;
}

std::string UuidOf(std::size_t i)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08zx-0000-4000-8000-%012zx", i, i * 7919);
    return text;
}

TEST(ViewCounting, CountsSplitOverThreadsAreWhatEachConditionMatches)
{
    std::vector<KbView> views{
        KbView{}, // without a condition: counts nothing here
        ViewOf("eq", "Status", "offen"),
        ViewOf("contains", "$Title", "7"),
        ViewOf("eq", "$Form", "Auftrag"),
        ViewOf("missing", "Status", ""),
    };
    const FormAliases aliases{{"bestellung", "Auftrag"}};
    for (const std::size_t documents : {std::size_t(0), std::size_t(5), std::size_t(3 * 4096 + 7)}) {
        std::vector<KbDocumentInfo> listed(documents);
        ViewValuesByDocument values;
        std::vector<KbListCounts> expected(views.size());
        const auto expect = [&](std::size_t view, bool matches, bool unread) {
            expected[view].total += matches ? 1 : 0;
            expected[view].unread += matches && unread ? 1 : 0;
        };
        for (std::size_t i = 0; i < documents; ++i) {
            KbDocumentInfo& document = listed[i];
            document.document_uuid = UuidOf(i);
            document.title = "Dokument " + std::to_string(i);
            document.unread = i % 2 == 0;
            // A third open, a third closed, a third without a status; every fifth under the form's old name.
            ViewFieldMap& stored = values[document.document_uuid];
            if (i % 3 != 2) {
                stored["status"] = ViewField{"text", {i % 3 == 0 ? "offen" : "zu"}};
            }
            stored["$form"] = ViewField{"text", {i % 5 == 0 ? "Bestellung" : i % 5 == 1 ? "Rechnung" : "Auftrag"}};
            expect(1, i % 3 == 0, document.unread);
            expect(2, document.title.find('7') != std::string::npos, document.unread);
            expect(3, i % 5 != 1, document.unread);
            expect(4, i % 3 == 2, document.unread);
        }
        for (const unsigned threads : {1u, 3u, 4u}) {
            SCOPED_TRACE(std::to_string(documents) + " Dokumente, " + std::to_string(threads) + " Threads");
            const std::vector<KbListCounts> counts = CountViewsMatching(views, listed, values, aliases, threads);
            ASSERT_EQ(counts.size(), views.size());
            for (std::size_t view = 0; view < views.size(); ++view) {
                EXPECT_EQ(counts[view].total, expected[view].total) << views[view].name;
                EXPECT_EQ(counts[view].unread, expected[view].unread) << views[view].name;
            }
        }
    }
}

} // namespace

// The views' counts kept between rebuilds: a count is taken again only for the same condition over rows
// that show a condition nothing new, and given up when the values or the forms' names changed.
#include "mainwindow/KeptViewCounts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<KbDocumentInfo> Rows()
{
    std::vector<KbDocumentInfo> rows(3);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].document_uuid = "0000000" + std::to_string(i) + "-0000-4000-8000-000000000000";
        rows[i].revision_uuid = "1000000" + std::to_string(i) + "-0000-4000-8000-000000000000";
        rows[i].title = "Notiz " + std::to_string(i);
        rows[i].tags = KbTagList{{"Kunde", "A"}};
    }
    return rows;
}

KbView Selecting(const std::string& value)
{
    KbView view;
    view.hasSelect = true;
    view.select.op = "eq";
    view.select.field = "status";
    view.select.value = value;
    return view;
}

TEST(KeptViewCounts, EveryChangeAConditionCanSeeChangesTheRowsFingerprint)
{
    const std::uint64_t before = ViewRowsFingerprint(Rows());
    EXPECT_EQ(ViewRowsFingerprint(Rows()), before);
    const std::vector<std::pair<const char*, std::function<void(std::vector<KbDocumentInfo>&)>>> changes{
        {"revision", [](auto& rows) { rows[1].revision_uuid[0] = '2'; }},
        {"title", [](auto& rows) { rows[1].title += "x"; }},
        {"author", [](auto& rows) { rows[1].author = "Anna"; }},
        {"changed", [](auto& rows) { rows[1].changed_at = "2026-01-01T00:00:00Z"; }},
        {"size", [](auto& rows) { rows[1].size = 7; }},
        {"unread", [](auto& rows) { rows[1].unread = true; }},
        {"conflict", [](auto& rows) { rows[1].conflict = true; }},
        {"tags",
         [](auto& rows) {
             rows[1].tags = KbTagList{{"Kunde", "B"}};
         }},
        {"order", [](auto& rows) { std::swap(rows[0], rows[1]); }},
        {"one less", [](auto& rows) { rows.pop_back(); }},
        // The parts of the texts are told apart, not only what they read as together.
        {"title into author",
         [](auto& rows) {
             rows[1].author = "1";
             rows[1].title = "Notiz ";
         }},
    };
    for (const auto& [name, change] : changes) {
        std::vector<KbDocumentInfo> rows = Rows();
        change(rows);
        EXPECT_NE(ViewRowsFingerprint(rows), before) << name;
    }
}

TEST(KeptViewCounts, ACountIsTakenAgainOnlyForTheSameConditionRowsAndValues)
{
    const int base = 0;
    const std::uint64_t rows = ViewRowsFingerprint(Rows());
    const FormAliases none;
    struct Case
    {
        const char* what;
        const void* base;
        std::string key;
        std::uint64_t generation;
        FormAliases aliases;
        KbView view;
        std::uint64_t rows;
        bool kept;
    };
    const std::vector<Case> cases{
        {"all as before", &base, "a", 1, none, Selecting("offen"), rows, true},
        {"another condition", &base, "a", 1, none, Selecting("zu"), rows, false},
        {"other rows", &base, "a", 1, none, Selecting("offen"), rows + 1, false},
        {"values read again", &base, "a", 2, none, Selecting("offen"), rows, false},
        {"another reader", &base, "b", 1, none, Selecting("offen"), rows, false},
        {"another base", &rows, "a", 1, none, Selecting("offen"), rows, false},
        {"a form renamed", &base, "a", 1, {{"alt", "Neu"}}, Selecting("offen"), rows, false},
    };
    for (const Case& test : cases) {
        KeptViewCounts kept;
        kept.begin(&base, "a", 1, none);
        EXPECT_EQ(kept.find(Selecting("offen"), rows), nullptr) << test.what;
        kept.keep(Selecting("offen"), rows, KbListCounts{2, 1});
        kept.begin(test.base, test.key, test.generation, test.aliases);
        const KbListCounts* found = kept.find(test.view, test.rows);
        ASSERT_EQ(found != nullptr, test.kept) << test.what;
        if (found) {
            EXPECT_EQ(found->unread, 1);
            EXPECT_EQ(found->total, 2);
        }
        // What a rebuild does not keep again is gone after the next.
        kept.begin(&base, "a", 1, none);
        EXPECT_EQ(kept.find(Selecting("offen"), rows), nullptr) << test.what;
    }
}

} // namespace

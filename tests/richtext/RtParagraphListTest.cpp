/*
 * Applies the same random operations to an RtParagraphList and to a vector of strings, then
 * compares the two and checks equality between lists.
 */
#include "RichTextFixtures.h"

#include <gtest/gtest.h>

#include <random>

// The tree must behave as a plain vector through any mix of inserts, erases and edits, and a copy taken
// at any point must keep its own paragraphs whatever happens to the original afterwards.
TEST(RtParagraphList, BehavesAsAVectorAndCopiesStayApart)
{
    // The fixed seed and the plain remainders give the same sequence on every platform, so a
    // failure can be repeated.
    std::mt19937 random(7);
    RtParagraphList list;
    std::vector<std::string> model;
    std::vector<std::pair<RtParagraphList, std::vector<std::string>>> copies;
    for (int step = 0; step < 20000; ++step) {
        // Five of ten values insert, three erase and two edit, so the list grows to roughly 20000
        // * 0.2 = 4000 paragraphs.
        const int action = static_cast<int>(random() % 10);
        const std::string name = std::to_string(step);
        if (model.empty() || action < 5) {
            // An insert may also go behind the last paragraph, hence the + 1. It also keeps the
            // divisor above zero for an empty list.
            const std::size_t at = random() % (model.size() + 1);
            list.insert(at, Para(name));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), name);
        } else if (action < 8) {
            const std::size_t at = random() % model.size();
            list.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            const std::size_t at = random() % model.size();
            list.edit(at).spans = {Text(name)};
            model[at] = name;
        }
        // Steps 0, 997 and so on up to 19940 give 21 copies.
        if (step % 997 == 0) {
            copies.emplace_back(list, model);
        }
    }
    // A failed ASSERT leaves only this lambda, so the remaining copies are still checked.
    const auto check = [](const RtParagraphList& l, const std::vector<std::string>& m) {
        ASSERT_EQ(l.size(), m.size());
        for (std::size_t i = 0; i < m.size(); ++i) {
            ASSERT_EQ(l[i].text(), m[i]) << i;
        }
    };
    check(list, model);
    for (const auto& [copy, expected] : copies) {
        check(copy, expected);
    }
    const RtParagraphList built(std::vector<RtParagraph>(list.size() > 0 ? 1 : 0));
    EXPECT_FALSE(built == list);
    std::vector<RtParagraph> same;
    for (const std::string& text : model) {
        same.push_back(Para(text));
    }
    // A list built in one go must equal one grown by edits, whatever the inner shape of the two.
    EXPECT_TRUE(RtParagraphList(same) == list);
}

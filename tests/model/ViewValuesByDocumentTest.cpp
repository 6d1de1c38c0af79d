// The view values of many documents by id: each id keeps the values it was given, UUIDs of the store's
// form and any other text alike; the same UUID in upper case is another id, as it is to the store.
#include "model/ViewValuesByDocument.h"

#include "core/Uuid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ViewValuesByDocument, EachIdFindsTheValuesItWasGiven)
{
    const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    const std::string upper = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    ViewValuesByDocument values;
    EXPECT_EQ(values.find(lower), nullptr);
    values[lower]["farbe"].values = {"rot"};
    values[upper]["farbe"].values = {"blau"};
    values["kein-uuid"]["farbe"].values = {"grün"};
    values[lower]["größe"].values = {"3"};
    // Enough documents to grow the table several times, each found after the growth.
    std::vector<std::string> many;
    for (int i = 0; i < 5000; ++i) {
        many.push_back(Uuid::random().toString());
        values[many.back()]["nummer"].values = {std::to_string(i)};
    }
    EXPECT_EQ(values.size(), 3 + many.size());

    struct Case
    {
        std::string id;
        const char* name;
        const char* value; // null: no values for the id
    };
    const Case cases[] = {
        {lower, "farbe", "rot"},
        {lower, "größe", "3"},
        {upper, "farbe", "blau"},
        {"kein-uuid", "farbe", "grün"},
        {many.front(), "nummer", "0"},
        {many.back(), "nummer", "4999"},
        {Uuid::random().toString(), "nummer", nullptr},
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e", "farbe", nullptr},
        {"Kein-UUID", "farbe", nullptr},
        {"", "farbe", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ViewFieldMap* found = values.find(c.id);
        ASSERT_EQ(found != nullptr, c.value != nullptr);
        if (found) {
            ASSERT_NE(found->find(c.name), nullptr);
            EXPECT_EQ(found->find(c.name)->values, std::vector<std::string>{c.value});
        }
    }

    values.clear();
    EXPECT_EQ(values.size(), 0u);
    EXPECT_EQ(values.find(lower), nullptr);
    EXPECT_EQ(values.find("kein-uuid"), nullptr);
    values.reserve(100000);
    values[lower]["farbe"].values = {"neu"};
    EXPECT_EQ(values.find(lower)->find("farbe")->values, std::vector<std::string>{"neu"});
}

// Documents appended in bulk are found once indexed, beside those added one by one before and after,
// across the table's growth; an id appended twice keeps its first values.
TEST(ViewValuesByDocument, AppendedDocumentsAreFoundOnceIndexed)
{
    const std::string early = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    ViewValuesByDocument values;
    values[early]["nummer"].values = {"früh"};
    std::vector<std::string> appended = {"kein-uuid", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", ""};
    for (int i = 0; i < 3000; ++i) {
        appended.push_back(Uuid::random().toString());
    }
    for (std::size_t i = 0; i < appended.size(); ++i) {
        values.append(appended[i])["nummer"].values = {std::to_string(i)};
    }
    values.append(appended[5])["nummer"].values = {"zweimal"};
    values.indexAppended();
    values[early]["farbe"].values = {"rot"};
    const std::string late = Uuid::random().toString();
    values[late]["nummer"].values = {"spät"};

    EXPECT_EQ(values.size(), appended.size() + 3);
    EXPECT_EQ(values.find(early)->find("nummer")->values, std::vector<std::string>{"früh"});
    EXPECT_EQ(values.find(early)->find("farbe")->values, std::vector<std::string>{"rot"});
    EXPECT_EQ(values.find(late)->find("nummer")->values, std::vector<std::string>{"spät"});
    for (std::size_t i = 0; i < appended.size(); ++i) {
        SCOPED_TRACE(appended[i]);
        const ViewFieldMap* found = values.find(appended[i]);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->find("nummer")->values, std::vector<std::string>{std::to_string(i)});
    }
    EXPECT_EQ(values.find("kein-UUID"), nullptr);
    values.indexAppended();
    EXPECT_EQ(values.size(), appended.size() + 3) << "nothing appended, nothing indexed";
}

} // namespace

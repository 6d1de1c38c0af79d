// Row ids by document UUID: each document keeps the id it got first, new ones count up, texts that are
// no UUID of the store's form and the same UUID in another case are documents of their own.
#include "mainwindow/DocumentRowIds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string NumberedUuid(unsigned number)
{
    char text[37];
    std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012x", number * 2654435761u, number);
    return text;
}

TEST(DocumentRowIds, EachTextKeepsItsFirstId)
{
    DocumentRowIds ids;
    int next = 5;
    const std::string lower = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";
    struct Case
    {
        std::string uuid;
        int id;
    };
    for (const Case& c :
         {Case{lower, 5}, Case{"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D", 6}, Case{lower, 5}, Case{"kein-uuid", 7},
          Case{"", 8}, Case{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4", 9}, Case{"0a1b2c3d+4e5f-4a6b-8c7d-9e0f1a2b3c4d", 10},
          Case{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4g", 11}, Case{"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c-d", 12},
          Case{"kein-uuid", 7}, Case{"", 8}}) {
        SCOPED_TRACE(c.uuid);
        EXPECT_EQ(ids.idOf(c.uuid, next), c.id);
    }
    EXPECT_EQ(next, 13);

    // An id given by assignment is kept and counts nothing up; one only looked at reads 0.
    ids["ffffffff-ffff-4fff-bfff-ffffffffffff"] = 3;
    EXPECT_EQ(ids.idOf("ffffffff-ffff-4fff-bfff-ffffffffffff", next), 3);
    EXPECT_EQ(ids["00000000-0000-4000-8000-000000000001"], 0);
    EXPECT_EQ(ids.idOf("00000000-0000-4000-8000-000000000001", next), 0);
    EXPECT_EQ(next, 13);

    ids.clear();
    EXPECT_EQ(ids.idOf(lower, next), 13);
    EXPECT_EQ(ids.idOf("kein-uuid", next), 14);
}

TEST(DocumentRowIds, ManyDocumentsKeepTheirIdsAsTheTableGrows)
{
    DocumentRowIds ids;
    int next = 1;
    constexpr unsigned kCount = 20000;
    for (unsigned i = 0; i < kCount; ++i) {
        ASSERT_EQ(ids.idOf(NumberedUuid(i), next), int(i) + 1);
    }
    std::vector<int> found;
    for (unsigned i = 0; i < kCount; ++i) {
        found.push_back(ids.idOf(NumberedUuid(i), next));
    }
    for (unsigned i = 0; i < kCount; ++i) {
        ASSERT_EQ(found[i], int(i) + 1) << NumberedUuid(i);
    }
    EXPECT_EQ(next, int(kCount) + 1);
}

} // namespace

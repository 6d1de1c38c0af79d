// The UUID table reads a UUID's digits as two numbers: every lower-case digit at every place gives the
// number its text says, and any other byte at any place makes the text one kept by name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/UuidTextTable.h"

namespace {

// The text's 32 digits as two numbers, read one digit at a time.
void ReferenceHalves(const std::string& text, std::uint64_t& high, std::uint64_t& low)
{
    std::string digits;
    for (char c : text) {
        if (c != '-') {
            digits += c;
        }
    }
    high = std::stoull(digits.substr(0, 16), nullptr, 16);
    low = std::stoull(digits.substr(16, 16), nullptr, 16);
}

// The places of the 32 digits in the text form.
std::vector<std::size_t> DigitPlaces()
{
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < 36; ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23) {
            places.push_back(i);
        }
    }
    return places;
}

} // namespace

TEST(UuidTextTable, EveryByteAtEveryDigitPlaceReadsAsItsTextSays)
{
    const std::string base = "0123abcd-4567-89ef-fedc-ba9876543210";
    for (std::size_t place : DigitPlaces()) {
        for (int byte = 0; byte < 256; ++byte) {
            std::string text = base;
            text[place] = char(byte);
            const bool digit = (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f');
            const UuidTextTable::Key key = UuidTextTable::KeyOf(text);
            ASSERT_EQ(key.isUuid, digit) << "place " << place << ", byte " << byte;
            if (digit) {
                std::uint64_t high = 0;
                std::uint64_t low = 0;
                ReferenceHalves(text, high, low);
                ASSERT_EQ(key.high, high) << "place " << place << ", byte " << byte;
                ASSERT_EQ(key.low, low) << "place " << place << ", byte " << byte;
            }
        }
    }
}

TEST(UuidTextTable, OnlyTheStoreFormIsAUuidAndEveryTextIsFoundAsItWasAdded)
{
    const struct
    {
        std::string text;
        bool isUuid;
    } cases[] = {
        {"00000000-0000-0000-0000-000000000000", true},
        {"ffffffff-ffff-ffff-ffff-ffffffffffff", true},
        {"9f1c2e3d-4b5a-4768-8796-a5b4c3d2e1f0", true},
        {"9F1C2E3D-4B5A-4768-8796-A5B4C3D2E1F0", false},
        {"9f1c2e3d-4b5a-4768-8796-a5b4c3d2e1f", false},
        {"9f1c2e3d-4b5a-4768-8796-a5b4c3d2e1f00", false},
        {"9f1c2e3d4b5a-4768-8796-a5b4c3d2e1f0-", false},
        {"9f1c2e3d-4b5a-4768-8796_a5b4c3d2e1f0", false},
        {"", false},
        {"Notiz", false},
    };
    UuidTextTable table;
    int value = 0;
    for (const auto& each : cases) {
        EXPECT_EQ(UuidTextTable::KeyOf(each.text).isUuid, each.isUuid) << each.text;
        bool isNew = false;
        table.entry(each.text, isNew) = ++value;
        EXPECT_TRUE(isNew) << each.text;
    }
    value = 0;
    for (const auto& each : cases) {
        const int* found = table.find(each.text);
        ASSERT_NE(found, nullptr) << each.text;
        EXPECT_EQ(*found, ++value) << each.text;
    }
    EXPECT_EQ(table.find("9f1c2e3d-4b5a-4768-8796-a5b4c3d2e1f1"), nullptr);
}

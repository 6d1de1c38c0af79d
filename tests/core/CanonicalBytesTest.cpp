// Canonical signing bytes: exact lengths and bytes, so a change that would break stored signatures
// shows up here.
#include <gtest/gtest.h>

#include "core/CanonicalBytes.h"

namespace {

// Expected values below are built with the same AppendLengthPrefixed that the code under test
// relies on, so they prove order and content only; the literal byte strings in RecordLayout pin
// the prefix format itself.
std::string Prefixed(const std::string& item)
{
    std::string out;
    AppendLengthPrefixed(out, item);
    return out;
}

} // namespace

TEST(CanonicalBytes, RecordLayout)
{
    const std::string uuid(36, 'u');
    const std::string bytes = CanonicalRecordBytes("succ", "", uuid, {uuid, uuid, std::string(24, 't')});
    // 18 for the prefixed 14-byte tag, 8 for "succ", 4 for the empty field, 40 for the record
    // UUID, then 40 + 40 + 28 for the three fields.
    EXPECT_EQ(bytes.size(), 178u);
    EXPECT_EQ(bytes.substr(0, 18), std::string("\0\0\0\x0ETovix-Record-1", 18));
    EXPECT_EQ(bytes.substr(18, 8), std::string("\0\0\0\x04succ", 8));
    EXPECT_EQ(bytes.substr(26, 4), std::string(4, '\0')); // empty database UUID

    // Both lists join to "abc"; only the length prefixes keep the two records, and so their
    // signatures, apart.
    EXPECT_NE(CanonicalRecordBytes("rev", "d", "r", {"ab", "c"}), CanonicalRecordBytes("rev", "d", "r", {"a", "bc"}));
    // 300 is 0x012C, and a length above 255 is needed to show that the prefix is big-endian.
    EXPECT_EQ(Prefixed(std::string(300, 'x')).substr(0, 4), std::string("\0\0\x01\x2C", 4));
}

TEST(CanonicalBytes, StringListTable)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> items;
        std::string expected;
    };
    // The item count comes first, as prefixed decimal text, followed by the items in byte order
    // with duplicates kept.
    const Case cases[] = {
        {"empty", {}, Prefixed("0")},
        {"sorted with duplicates", {"b", "a", "b"}, Prefixed("3") + Prefixed("a") + Prefixed("b") + Prefixed("b")},
        {"prefix first, upper before lower",
         {"ab", "a", "a", "B"},
         Prefixed("4") + Prefixed("B") + Prefixed("a") + Prefixed("a") + Prefixed("ab")},
        {"high bytes after ASCII", {"\xC3\xA4", "z"}, Prefixed("2") + Prefixed("z") + Prefixed("\xC3\xA4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanonicalStringList(c.items), c.expected);
    }
    std::vector<std::string> ten(10, "x");
    // The literal is split because "\x0210" would be read as one hex escape.
    EXPECT_EQ(CanonicalStringList(ten).substr(0, 6), std::string("\0\0\0\x02"
                                                                 "10",
                                                                 6));
}

TEST(CanonicalBytes, StringListSortsInPlaceOnlyWhenAllowed)
{
    std::vector<std::string> items = {"b", "a"};
    // The cast to const selects the form that must leave the caller's list unsorted.
    const std::string fromCopy = CanonicalStringList(static_cast<const std::vector<std::string>&>(items));
    EXPECT_EQ(items, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(CanonicalStringList(items), fromCopy);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
}

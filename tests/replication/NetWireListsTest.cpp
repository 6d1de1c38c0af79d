// The binary lists of the replication requests: exact bytes, and the payloads a reader must refuse
// before it allocates or loops on a count the peer made up.
#include "replication/NetWireLists.h"
#include "NetTestSupport.h"

#include <gtest/gtest.h>

namespace {

// At 36 characters this value enters the byte count that LogEntryBytes checks.
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

} // namespace

TEST(NetWireLists, LogEntryBytes)
{
    EXPECT_EQ(EncodeLogEntries({}), U32(0));
    // 59 bytes are 4 for the count, 8 for the sequence number, 4 + 3 for the kind with its length
    // and 4 + 36 for the UUID with its length. The sequence number travels as two 32-bit halves,
    // the high one first, hence U32(0) before U32(1).
    const std::string one = EncodeLogEntries({KbLogEntry{1, "rev", kUuid}});
    ASSERT_EQ(one.size(), 59u);
    EXPECT_EQ(one.substr(0, 16), U32(1) + U32(0) + U32(1) + U32(3));

    // 0x100000002 has a different value in each half, so swapped or dropped halves show; -1 sets
    // all 64 bits, and the empty strings have a length of 0 and no bytes.
    const std::vector<KbLogEntry> entries = {{1, "rev", kUuid}, {0x100000002LL, "name", ""}, {-1, "", "x"}};
    std::vector<KbLogEntry> back;
    ASSERT_TRUE(DecodeLogEntries(EncodeLogEntries(entries), back));
    // Must stop the test on a mismatch, since the loop indexes both lists by the same count.
    ASSERT_EQ(back.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(back[i].seq, entries[i].seq);
        EXPECT_EQ(back[i].kind, entries[i].kind);
        EXPECT_EQ(back[i].recordUuid, entries[i].recordUuid);
    }
}

TEST(NetWireLists, RecordsTravelWholeAndTheLaterColumnWins)
{
    KbRecord revision;
    revision.kind = "rev";
    revision.uuid = kUuid;
    // The explicit length 2 keeps the NUL byte, at which a plain literal would end. The parents
    // are out of alphabetical order, so a codec that sorted them would fail.
    revision.fields = {{"body", std::string("\0\xff", 2)}, {"doc", "d"}};
    revision.parents = {"p2", "p1"};
    KbRecord name;
    name.kind = "name";
    name.uuid = "u";
    std::vector<KbRecord> back;
    ASSERT_TRUE(DecodeRecords(EncodeRecords({revision, name}), back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].fields, revision.fields);
    EXPECT_EQ(back[0].parents, revision.parents);
    EXPECT_EQ(back[1].kind, "name");
    EXPECT_TRUE(back[1].fields.empty());

    // Built by hand: one record "k"/"u" with two columns, both named "a", and no parents.
    const std::string twice = U32(1) + U32(1) + "k" + U32(1) + "u" + U32(2) + U32(1) + "a" + U32(1) + "1" + U32(1) +
                              "a" + U32(1) + "2" + U32(0);
    // The list still holds the two records from above; the lookup of "a" throws unless they are
    // replaced.
    ASSERT_TRUE(DecodeRecords(twice, back));
    EXPECT_EQ(back[0].fields.at("a"), "2");
}

TEST(NetWireLists, ReadersRefuseMalformedPayloads)
{
    const std::string entry = EncodeLogEntries({KbLogEntry{7, "rev", kUuid}});
    const std::string record = EncodeRecords({KbRecord{"rev", kUuid, {{"a", "b"}}, {"p"}}});
    struct Case
    {
        const char* name;
        std::string payload;
        bool isRecordList;
    };
    // An entry or a record takes at least 16 bytes, so 12 bytes hold no entry and 20 bytes at most
    // one record, whatever the count says.
    const Case cases[] = {
        {"empty payload", "", false},
        {"three bytes", std::string(3, '\0'), false},
        {"count 0 with a trailing byte", U32(0) + "x", false},
        {"count above the payload size", U32(0xFFFFFFFFu) + std::string(12, '\0'), false},
        {"entry cut short", entry.substr(0, entry.size() - 1), false},
        {"bytes after the last entry", entry + "x", false},
        {"kind length beyond the end", U32(1) + U32(0) + U32(1) + U32(1000) + "rev", false},
        {"record count 0 with a trailing byte", U32(0) + "x", true},
        {"record count above the payload size", U32(1000) + std::string(20, '\0'), true},
        {"column count above the payload size", U32(1) + U32(0) + U32(0) + U32(0x7FFFFFFF) + U32(0), true},
        {"parent count beyond the end", U32(1) + U32(0) + U32(0) + U32(0) + U32(1), true},
        {"record cut short", record.substr(0, record.size() - 1), true},
        {"bytes after the last record", record + "x", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.isRecordList) {
            std::vector<KbRecord> out;
            EXPECT_FALSE(DecodeRecords(c.payload, out));
        } else {
            std::vector<KbLogEntry> out;
            EXPECT_FALSE(DecodeLogEntries(c.payload, out));
        }
    }
    // The counterpart to the refusals: a reader that refused everything would pass the loop, but a
    // bare count of 0 is a valid empty list.
    std::vector<KbLogEntry> none;
    EXPECT_TRUE(DecodeLogEntries(U32(0), none));
    EXPECT_TRUE(none.empty());
}

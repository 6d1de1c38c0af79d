// The binary parts of network messages: big-endian integers, length-prefixed strings, and the two
// lists that travel as payloads, log entries and records. Readers bound every count by the bytes that
// are actually there before they reserve or loop, so a hostile count costs nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/KbRecord.h"

// Appends the four bytes of `value`, most significant first.
void AppendU32BigEndian(std::string& out, std::uint32_t value);
// Appends the length of `text` as AppendU32BigEndian and then its bytes.
void AppendWireString(std::string& out, const std::string& text);

// A cursor over a received payload. A failed read leaves the cursor wherever it got to; the caller
// gives up on the payload.
class WireReader
{
public:
    explicit WireReader(const std::string& payload) : data(&payload) {}

    bool readU32(std::uint32_t& out);
    // High 32 bits first, then the low 32 bits.
    bool readU64(std::uint64_t& out);
    // One 32-bit length and that many bytes.
    bool readString(std::string& out);

    std::size_t remaining() const { return data->size() - pos; }
    bool atEnd() const { return pos == data->size(); }

private:
    const std::string* data;
    std::size_t pos = 0;
};

// Count, then per entry: seq (u64), kind, record UUID.
std::string EncodeLogEntries(const std::vector<KbLogEntry>& entries);
// False for a count above the payload's size, any shortfall, or bytes after the last entry.
bool DecodeLogEntries(const std::string& payload, std::vector<KbLogEntry>& out);

// Count, then per record: kind, UUID, column count and name/value pairs in name order, parent count
// and parents.
std::string EncodeRecords(const std::vector<KbRecord>& records);
// The bytes one record adds to EncodeRecords, counted without encoding it.
std::size_t EncodedRecordSize(const KbRecord& record);
// False like DecodeLogEntries; a column name given twice keeps the later value.
bool DecodeRecords(const std::string& payload, std::vector<KbRecord>& out);

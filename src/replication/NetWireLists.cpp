// Writing and reading the binary lists of the replication requests.
#include "replication/NetWireLists.h"

#include <algorithm>

namespace {

// The least a list element can occupy: an entry's seq and two lengths, or a record's four counts.
constexpr std::size_t kMinimumElementBytes = 16;

// Reads the leading count of a list; it may not exceed the payload's size in bytes.
bool ReadListCount(WireReader& reader, const std::string& payload, std::uint32_t& count)
{
    // Each counted thing takes at least one length of four bytes, so a count above the payload's
    // byte size cannot be genuine. The bound is coarse; a smaller false count is caught when a
    // read runs out of bytes.
    return reader.readU32(count) && count <= payload.size();
}

// The frame shared by both lists: a count, that many elements read by `readOne`, and nothing after them.
template <typename Element, typename ReadOne>
bool DecodeList(const std::string& payload, std::vector<Element>& out, ReadOne readOne)
{
    // A refused count leaves `out` untouched, but a failure further on leaves the elements decoded
    // so far in it, so callers must not use `out` after false.
    WireReader reader(payload);
    std::uint32_t count = 0;
    if (!ReadListCount(reader, payload, count)) {
        return false;
    }
    out.clear();
    // Reserves no more than the payload could hold: a payload of 1600 bytes that claims 1500
    // elements reserves room for 100, and the loop then stops at the first element that falls
    // short.
    out.reserve(std::min<std::size_t>(count, payload.size() / kMinimumElementBytes));
    for (std::uint32_t i = 0; i < count; ++i) {
        Element element;
        if (!readOne(reader, element)) {
            return false;
        }
        out.push_back(std::move(element));
    }
    return reader.atEnd();
}

} // namespace

// Shifting makes the byte order independent of the machine: 258 is written as 00 00 01 02, which
// WireReader::readU32 turns back into 258.
void AppendU32BigEndian(std::string& out, std::uint32_t value)
{
    out += static_cast<char>((value >> 24) & 0xFF);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

void AppendWireString(std::string& out, const std::string& text)
{
    AppendU32BigEndian(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

bool WireReader::readU32(std::uint32_t& out)
{
    // Checked before anything is consumed, so a short payload moves neither the cursor nor `out`.
    if (remaining() < 4) {
        return false;
    }
    out = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to unsigned char matters where char is signed: a byte such as 0x80 would
        // otherwise be sign-extended and overwrite the higher bytes already read with ones.
        out = (out << 8) | static_cast<unsigned char>((*data)[pos++]);
    }
    return true;
}

bool WireReader::readU64(std::uint64_t& out)
{
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    if (remaining() < 8 || !readU32(high) || !readU32(low)) {
        return false;
    }
    out = (std::uint64_t{high} << 32) | low;
    return true;
}

bool WireReader::readString(std::string& out)
{
    std::uint32_t length = 0;
    // The length is compared with what remains after the length itself was read. Comparing this
    // way round, instead of adding the length to the position, cannot overflow for a huge length.
    if (!readU32(length) || remaining() < length) {
        return false;
    }
    out.assign(*data, pos, length);
    pos += length;
    return true;
}

std::string EncodeLogEntries(const std::vector<KbLogEntry>& entries)
{
    std::string out;
    AppendU32BigEndian(out, static_cast<std::uint32_t>(entries.size()));
    for (const KbLogEntry& entry : entries) {
        // The signed seq travels as its 64-bit pattern and DecodeLogEntries casts it back. An
        // entry with a kind of 4 bytes and a UUID of 36 takes 8 + 4 + 4 + 4 + 36 = 56 bytes.
        const auto seq = static_cast<std::uint64_t>(entry.seq);
        AppendU32BigEndian(out, static_cast<std::uint32_t>(seq >> 32));
        AppendU32BigEndian(out, static_cast<std::uint32_t>(seq & 0xFFFFFFFFu));
        AppendWireString(out, entry.kind);
        AppendWireString(out, entry.recordUuid);
    }
    return out;
}

bool DecodeLogEntries(const std::string& payload, std::vector<KbLogEntry>& out)
{
    return DecodeList(payload, out, [](WireReader& reader, KbLogEntry& entry) {
        std::uint64_t seq = 0;
        // Twelve bytes are the seq and the length of the kind; an entry with less left is refused
        // before any of it is read. The strings check their own lengths.
        if (reader.remaining() < 12 || !reader.readU64(seq) || !reader.readString(entry.kind) ||
            !reader.readString(entry.recordUuid)) {
            return false;
        }
        entry.seq = static_cast<std::int64_t>(seq);
        return true;
    });
}

// The layout written here is also known to EncodedRecordSize and DecodeRecords; a change to one
// needs the same change in the other two.
std::string EncodeRecords(const std::vector<KbRecord>& records)
{
    std::string out;
    AppendU32BigEndian(out, static_cast<std::uint32_t>(records.size()));
    for (const KbRecord& record : records) {
        AppendWireString(out, record.kind);
        AppendWireString(out, record.uuid);
        AppendU32BigEndian(out, static_cast<std::uint32_t>(record.fields.size()));
        for (const auto& [name, value] : record.fields) {
            AppendWireString(out, name);
            AppendWireString(out, value);
        }
        AppendU32BigEndian(out, static_cast<std::uint32_t>(record.parents.size()));
        for (const std::string& parent : record.parents) {
            AppendWireString(out, parent);
        }
    }
    return out;
}

// Mirrors the body of the loop in EncodeRecords; the list's own leading count of 4 bytes is not
// included. A kind of 3 bytes, a UUID of 36, one field "body" with 10 bytes and no parents give 51
// + 22 + 4 = 77.
std::size_t EncodedRecordSize(const KbRecord& record)
{
    // Every string goes with a 4-byte length, every list with a 4-byte count.
    std::size_t size = 4 + record.kind.size() + 4 + record.uuid.size() + 4;
    for (const auto& [name, value] : record.fields) {
        size += 4 + name.size() + 4 + value.size();
    }
    size += 4;
    for (const std::string& parent : record.parents) {
        size += 4 + parent.size();
    }
    return size;
}

bool DecodeRecords(const std::string& payload, std::vector<KbRecord>& out)
{
    // The payload is captured because the column and parent counts are bounded by its whole size,
    // like the outer count.
    return DecodeList(payload, out, [&payload](WireReader& reader, KbRecord& record) {
        std::uint32_t columns = 0;
        if (!reader.readString(record.kind) || !reader.readString(record.uuid) ||
            !ReadListCount(reader, payload, columns)) {
            return false;
        }
        for (std::uint32_t c = 0; c < columns; ++c) {
            std::string name;
            std::string value;
            if (!reader.readString(name) || !reader.readString(value)) {
                return false;
            }
            record.fields[name] = std::move(value);
        }
        std::uint32_t parents = 0;
        if (!ReadListCount(reader, payload, parents)) {
            return false;
        }
        // Nothing is reserved for the parents: the vector grows only with strings that were really
        // read, so a false count allocates nothing by itself.
        for (std::uint32_t p = 0; p < parents; ++p) {
            std::string parent;
            if (!reader.readString(parent)) {
                return false;
            }
            record.parents.push_back(std::move(parent));
        }
        return true;
    });
}

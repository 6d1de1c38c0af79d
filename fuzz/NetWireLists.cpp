// Drives the readers of the channel's binary lists with arbitrary payloads. NetFrame reaches them only
// inside a frame; here the whole input is the list, so the fuzzer works on the list layout itself. A
// log list that decodes is the only way to write its entries; a record list that decodes writes to a
// list that decodes to the same records and then writes to the same bytes. The cursor may never read
// past its payload nor report more bytes than are left.
#include "replication/NetWireLists.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Stops the run with the broken promise named, so that a finding says what it found.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "Fund: %s\n", what);
    std::abort();
}

// Reads the payload as a stream of values chosen by the payload's own bytes.
void WalkWithReader(const std::string& payload)
{
    WireReader reader(payload);
    std::size_t step = 0;
    while (!reader.atEnd()) {
        const std::size_t before = reader.remaining();
        bool read = false;
        switch (static_cast<unsigned char>(payload[step++ % payload.size()]) % 3) {
        case 0: {
            std::uint32_t value = 0;
            read = reader.readU32(value);
            break;
        }
        case 1: {
            std::uint64_t value = 0;
            read = reader.readU64(value);
            break;
        }
        default: {
            std::string text;
            read = reader.readString(text);
            if (read && text.size() > before - 4) {
                Fail("Text länger als der Rest");
            }
            break;
        }
        }
        if (reader.remaining() > before || (read && reader.remaining() == before)) {
            Fail("Lesezeiger zurück oder stehen geblieben");
        }
        if (!read) {
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string payload(reinterpret_cast<const char*>(data), size);
    WalkWithReader(payload);

    std::vector<KbLogEntry> entries;
    if (DecodeLogEntries(payload, entries) && EncodeLogEntries(entries) != payload) {
        Fail("Protokollliste schreibt sich anders");
    }
    std::vector<KbRecord> records;
    if (DecodeRecords(payload, records)) {
        const std::string written = EncodeRecords(records);
        std::vector<KbRecord> again;
        if (!DecodeRecords(written, again) || records != again || EncodeRecords(again) != written) {
            Fail("Datensätze lesen sich nach dem Schreiben anders");
        }
        // Only a column named twice makes the written list differ from the one read.
        if (written.size() > payload.size()) {
            Fail("geschriebene Datensatzliste länger als gelesene");
        }
    }
    return 0;
}

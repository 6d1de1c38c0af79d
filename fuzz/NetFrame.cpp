// Drives the channel's frame reader and the two binary-list readers with arbitrary bytes from a peer.
// A frame that is accepted must travel again unchanged; a list that decodes must encode back to a list
// that decodes to the same records. Nothing may crash or allocate what a length merely announces.
#include "replication/NetChannel.h"
#include "replication/NetConnection.h"
#include "replication/NetWireLists.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class BytesStream : public NetStream
{
public:
    explicit BytesStream(std::string bytes) : input(std::move(bytes)) {}

    bool sendAll(const char* data, std::size_t length, std::string&) override
    {
        output.append(data, length);
        return true;
    }
    bool receiveExact(void* buffer, std::size_t length, std::string& error) override
    {
        if (length > input.size() - pos) {
            pos = input.size();
            error = "Verbindung zu " + address + " unterbrochen oder Zeitüberschreitung";
            return false;
        }
        input.copy(static_cast<char*>(buffer), length, pos);
        pos += length;
        return true;
    }
    const std::string& peerAddress() const override { return address; }

    std::string output;

private:
    std::string input;
    std::size_t pos = 0;
    std::string address = "fuzz";
};

void CheckLists(const std::string& payload)
{
    std::vector<KbLogEntry> entries;
    if (DecodeLogEntries(payload, entries) && EncodeLogEntries(entries) != payload) {
        std::abort();
    }
    std::vector<KbRecord> records;
    if (DecodeRecords(payload, records)) {
        std::vector<KbRecord> again;
        if (!DecodeRecords(EncodeRecords(records), again) || records != again) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckLists(bytes);
    BytesStream stream(bytes);
    NetChannel channel(&stream);
    json message;
    std::string binary;
    std::string error;
    while (channel.receive(message, binary, error)) {
        CheckLists(binary);
        BytesStream echo{std::string()};
        NetChannel sender(&echo);
        if (!sender.send(message, binary, error)) {
            std::abort();
        }
        BytesStream back(echo.output);
        NetChannel receiver(&back);
        json again;
        std::string againBinary;
        if (!receiver.receive(again, againBinary, error) || CompactJson(again) != CompactJson(message) ||
            againBinary != binary) {
            std::abort();
        }
    }
    if (error.empty() || !channel.isBroken()) {
        std::abort();
    }
    return 0;
}

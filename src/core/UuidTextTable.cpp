// An open-addressed table of the UUIDs' bits, linear probing.
#include "core/UuidTextTable.h"

#include <utility>

namespace {

// The value of each lower-case hexadecimal digit, -1 for every other byte.
struct HexDigitValues
{
    constexpr HexDigitValues()
    {
        for (int c = 0; c < 256; ++c) {
            value[c] = std::int8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        }
    }
    std::int8_t value[256] = {};
};
constexpr HexDigitValues kHexDigits;

// Where the 32 digits of a UUID's text form stand, around the hyphens.
constexpr std::uint8_t kDigitPlaces[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                           19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};

// The two halves of a UUID in the store's text form (36 characters, lower-case hexadecimal digits and
// "-" at 8, 13, 18 and 23); false for any other text. A row of 100,000 lookups parses as many UUIDs, so
// the digits go through a table without a branch each.
bool ParseStoreUuid(std::string_view text, std::uint64_t& high, std::uint64_t& low)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    std::uint64_t halves[2] = {0, 0};
    int invalid = 0;
    for (int i = 0; i < 32; ++i) {
        const int value = kHexDigits.value[static_cast<unsigned char>(text[kDigitPlaces[i]])];
        invalid |= value;
        halves[i >> 4] = halves[i >> 4] << 4 | std::uint64_t(value & 0xF);
    }
    if (invalid < 0) {
        return false;
    }
    high = halves[0];
    low = halves[1];
    return true;
}

// Every bit of both halves reaches the slot number, so UUIDs that differ in a few bits spread out.
std::size_t MixUuidHalves(std::uint64_t high, std::uint64_t low)
{
    std::uint64_t mixed = high ^ (low * 0x9e3779b97f4a7c15ULL);
    mixed ^= mixed >> 33;
    mixed *= 0xff51afd7ed558ccdULL;
    mixed ^= mixed >> 33;
    mixed *= 0xc4ceb9fe1a85ec53ULL;
    mixed ^= mixed >> 33;
    return std::size_t(mixed);
}

} // namespace

UuidTextTable::Key UuidTextTable::KeyOf(std::string_view text)
{
    Key key;
    key.text = text;
    key.isUuid = ParseStoreUuid(text, key.high, key.low);
    return key;
}

int& UuidTextTable::entry(std::string_view text, bool& isNew)
{
    return entry(KeyOf(text), isNew);
}

int& UuidTextTable::entry(const Key& key, bool& isNew)
{
    if (!key.isUuid) {
        auto [found, added] = otherTexts.try_emplace(std::string(key.text), 0);
        isNew = added;
        return found->second;
    }
    const std::uint64_t high = key.high;
    const std::uint64_t low = key.low;
    if ((usedSlots + 1) * 2 > slots.size()) {
        grow(slots.empty() ? 1024 : slots.size() * 2);
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = MixUuidHalves(high, low) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (!slot.used) {
            slot = Slot{high, low, 0, true};
            ++usedSlots;
            isNew = true;
            return slot.value;
        }
        if (slot.high == high && slot.low == low) {
            isNew = false;
            return slot.value;
        }
    }
}

const int* UuidTextTable::find(std::string_view text) const
{
    return find(KeyOf(text));
}

const int* UuidTextTable::find(const Key& key) const
{
    if (!key.isUuid) {
        const auto found = otherTexts.find(std::string(key.text));
        return found == otherTexts.end() ? nullptr : &found->second;
    }
    const std::uint64_t high = key.high;
    const std::uint64_t low = key.low;
    if (slots.empty()) {
        return nullptr;
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = MixUuidHalves(high, low) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots[at];
        if (!slot.used) {
            return nullptr;
        }
        if (slot.high == high && slot.low == low) {
            return &slot.value;
        }
    }
}

void UuidTextTable::prefetch(std::string_view text) const
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    if (!slots.empty() && ParseStoreUuid(text, high, low)) {
        __builtin_prefetch(&slots[MixUuidHalves(high, low) & (slots.size() - 1)]);
    }
}

void UuidTextTable::prefetch(const Key& key) const
{
    if (!slots.empty() && key.isUuid) {
        __builtin_prefetch(&slots[MixUuidHalves(key.high, key.low) & (slots.size() - 1)]);
    }
}

void UuidTextTable::clear()
{
    slots.clear();
    usedSlots = 0;
    otherTexts.clear();
}

void UuidTextTable::reserve(std::size_t count)
{
    std::size_t size = slots.empty() ? 1024 : slots.size();
    while (size < count * 2) {
        size *= 2;
    }
    if (size > slots.size()) {
        grow(size);
    }
}

void UuidTextTable::grow(std::size_t size)
{
    std::vector<Slot> old = std::move(slots);
    slots.assign(size, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& moved : old) {
        if (!moved.used) {
            continue;
        }
        std::size_t at = MixUuidHalves(moved.high, moved.low) & mask;
        while (slots[at].used) {
            at = (at + 1) & mask;
        }
        slots[at] = moved;
    }
}

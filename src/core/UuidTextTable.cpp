// An open-addressed table of the UUIDs' bits, linear probing.
#include "core/UuidTextTable.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// The 32-bit value of eight lower-case hexadecimal digits, as they stand in the text from the most
// significant digit on; false when any byte is no such digit. The eight bytes are tested and converted
// together, as a 64-bit number read in the processor's little-endian order.
bool EightHexDigits(const char* text, std::uint32_t& value)
{
    constexpr std::uint64_t kEach = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x80 * kEach;
    std::uint64_t bytes = 0;
    std::memcpy(&bytes, text, sizeof bytes);
    if ((bytes & kHighBits) != 0) {
        return false;
    }
    // For bytes below 0x80, adding 0x80 - n sets a byte's high bit exactly when the byte is at least n,
    // without a carry into the next byte.
    const auto atLeast = [bytes](std::uint64_t n) { return (bytes + (0x80 - n) * kEach) & kHighBits; };
    const std::uint64_t digit = atLeast('0') & ~atLeast('9' + 1);
    const std::uint64_t letter = atLeast('a') & ~atLeast('f' + 1);
    if ((digit | letter) != kHighBits) {
        return false;
    }
    // Each byte's digit value: its low four bits, plus 9 for "a" to "f".
    std::uint64_t digits = (bytes & 0x0F * kEach) + (letter >> 7) * 9;
    // The first text byte is the lowest: pairs, then fours, then eights of digits come together.
    digits = ((digits & 0x00FF00FF00FF00FFULL) << 4 | (digits >> 8 & 0x00FF00FF00FF00FFULL));
    digits = ((digits & 0x0000FFFF0000FFFFULL) << 8 | (digits >> 16 & 0x0000FFFF0000FFFFULL));
    value = std::uint32_t((digits & 0xFFFF) << 16 | (digits >> 32 & 0xFFFF));
    return true;
}

// The two halves of a UUID in the store's text form (36 characters, lower-case hexadecimal digits and
// "-" at 8, 13, 18 and 23); false for any other text. A row of 100,000 lookups parses as many UUIDs, so
// the digits are read eight at a time.
bool ParseStoreUuid(std::string_view text, std::uint64_t& high, std::uint64_t& low)
{
    static_assert(std::endian::native == std::endian::little, "the digits are read as little-endian numbers");
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    const char* digits = text.data();
    // The groups of four around the hyphens at 13 and 18 and at 23, side by side.
    char middle[2][8];
    std::memcpy(middle[0], digits + 9, 4);
    std::memcpy(middle[0] + 4, digits + 14, 4);
    std::memcpy(middle[1], digits + 19, 4);
    std::memcpy(middle[1] + 4, digits + 24, 4);
    std::uint32_t parts[4] = {};
    if (!EightHexDigits(digits, parts[0]) || !EightHexDigits(middle[0], parts[1]) ||
        !EightHexDigits(middle[1], parts[2]) || !EightHexDigits(digits + 28, parts[3])) {
        return false;
    }
    high = std::uint64_t(parts[0]) << 32 | parts[1];
    low = std::uint64_t(parts[2]) << 32 | parts[3];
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

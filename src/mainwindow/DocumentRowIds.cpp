// Row ids by document UUID: an open-addressed table of the UUIDs' bits, linear probing.
#include "mainwindow/DocumentRowIds.h"

#include <utility>

namespace {

int LowerHexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The two halves of a UUID in the store's text form (36 characters, lower-case hexadecimal digits and
// "-" at 8, 13, 18 and 23); false for any other text.
bool ParseStoreUuid(const std::string& text, std::uint64_t& high, std::uint64_t& low)
{
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') {
        return false;
    }
    std::uint64_t halves[2] = {0, 0};
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            continue;
        }
        const int value = LowerHexDigit(text[i]);
        if (value < 0) {
            return false;
        }
        std::uint64_t& half = halves[digits / 16];
        half = half << 4 | std::uint64_t(value);
        ++digits;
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

int DocumentRowIds::idOf(const std::string& uuid, int& next)
{
    bool fresh = false;
    int& id = entry(uuid, fresh);
    if (fresh) {
        id = next++;
    }
    return id;
}

int& DocumentRowIds::operator[](const std::string& uuid)
{
    bool fresh = false;
    return entry(uuid, fresh);
}

void DocumentRowIds::clear()
{
    slots.clear();
    usedSlots = 0;
    otherTexts.clear();
}

int& DocumentRowIds::entry(const std::string& uuid, bool& fresh)
{
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    if (!ParseStoreUuid(uuid, high, low)) {
        auto [found, added] = otherTexts.try_emplace(uuid, 0);
        fresh = added;
        return found->second;
    }
    if ((usedSlots + 1) * 2 > slots.size()) {
        grow();
    }
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = MixUuidHalves(high, low) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (!slot.used) {
            slot = Slot{high, low, 0, true};
            ++usedSlots;
            fresh = true;
            return slot.id;
        }
        if (slot.high == high && slot.low == low) {
            fresh = false;
            return slot.id;
        }
    }
}

void DocumentRowIds::grow()
{
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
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

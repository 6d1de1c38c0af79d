// Positions of many text keys (document and revision UUIDs) found in one probe of a flat table: the
// store's long lists and the navigation's counts look up every row of several tables by such keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Finds the position of a key among many in one probe of a flat table rather than through a node
// per key: with 100,000 rows a long list looks up every row of four tables, and the pointer chasing
// of a node-based map was a quarter of listing everything. A slot is eight bytes, and the index keeps
// its own copy of the keys packed in one buffer: checked where they lay, in the rows, each probe
// waited for the row and then for its string, two misses of the processor's caches where the packed
// keys, a fifth of the rows' memory, mostly stay in them.
class KeyIndex
{
public:
    static constexpr std::size_t kNone = SIZE_MAX;

    // Key i is keyOf(i), for i below count; a key given twice finds its first position.
    template <typename KeyOf> KeyIndex(std::size_t count, KeyOf&& keyOf)
    {
        starts.reserve(count + 1);
        // Room for UUIDs, the keys of every list.
        keys.reserve(count * 36);
        for (std::size_t i = 0; i < count; ++i) {
            add(keyOf(i));
        }
        seal();
    }

    // Keys given one by one with add, then found once sealed.
    KeyIndex() = default;
    void add(std::string_view key)
    {
        starts.push_back(static_cast<std::uint32_t>(keys.size()));
        keys += key;
    }
    void seal()
    {
        starts.push_back(static_cast<std::uint32_t>(keys.size()));
        build();
    }

    std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    std::string_view key(std::size_t i) const
    {
        return std::string_view(keys).substr(starts[i], starts[i + 1] - starts[i]);
    }

    std::size_t find(std::string_view wanted) const
    {
        const std::size_t hash = std::hash<std::string_view>{}(wanted);
        for (std::size_t at = hash & mask; slots[at].position != kEmpty; at = (at + 1) & mask) {
            const Slot slot = slots[at];
            if (slot.hash == static_cast<std::uint32_t>(hash) &&
                std::string_view(keys).substr(starts[slot.position],
                                              starts[slot.position + 1] - starts[slot.position]) == wanted) {
                return slot.position;
            }
        }
        return kNone;
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    void build()
    {
        std::size_t size = 16;
        while (size < this->size() * 2) {
            size *= 2;
        }
        mask = size - 1;
        slots.assign(size, Slot{});
        for (std::size_t i = 0; i < this->size(); ++i) {
            const std::size_t hash = std::hash<std::string_view>{}(key(i));
            std::size_t at = hash & mask;
            while (slots[at].position != kEmpty) {
                at = (at + 1) & mask;
            }
            slots[at] = Slot{static_cast<std::uint32_t>(hash), static_cast<std::uint32_t>(i)};
        }
    }

    struct Slot
    {
        // The lower half of the key's hash, so that most probes compare no key.
        std::uint32_t hash = 0;
        std::uint32_t position = kEmpty;
    };
    std::vector<Slot> slots;
    std::size_t mask = 0;
    // Key i is keys[starts[i], starts[i + 1]).
    std::string keys;
    std::vector<std::uint32_t> starts;
};

// A number for each text, made for the UUIDs of the store's text form: such a UUID is kept as two
// 64-bit numbers in one open-addressed table, so a lookup among 100,000 reads one slot, not a hashed
// node and the string it points to. Any other text is kept by name in an ordinary map; a UUID in upper
// case is another text than the same one in lower case, as it is to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class UuidTextTable
{
public:
    // A text as every such table looks it up, worked out once: a loop that looks each text up in two
    // tables reads its digits once. It refers to the text, which must outlive it.
    struct Key
    {
        std::string_view text;
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        bool isUuid = false;
    };
    static Key KeyOf(std::string_view text);

    // The number kept for the text; one not known until then is added with 0, and `isNew` says so.
    // The reference holds until the next call that adds.
    int& entry(std::string_view text, bool& isNew);
    int& entry(const Key& key, bool& isNew);
    // The number kept for the text, or null.
    const int* find(std::string_view text) const;
    const int* find(const Key& key) const;
    void clear();
    // Starts loading the slot a lookup of the text would read first: a long run of lookups that
    // announces each a few rows ahead waits for memory far less than once per row.
    void prefetch(std::string_view text) const;
    void prefetch(const Key& key) const;
    // Room for this many UUIDs without growing.
    void reserve(std::size_t count);

private:
    struct Slot
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        int value = 0;
        bool used = false;
    };

    void grow(std::size_t size);

    // A power of two in size, at most half used, so that a probe soon meets an empty slot.
    std::vector<Slot> slots;
    std::size_t usedSlots = 0;
    std::unordered_map<std::string, int> otherTexts;
};

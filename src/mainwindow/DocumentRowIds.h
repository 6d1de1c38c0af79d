// The row id of every document the window has listed, by its UUID, for the window's lifetime. A list
// of 100,000 documents looks up each of them on every rebuild, so the UUIDs in the store's text form
// are kept as two 64-bit numbers in one open-addressed table: a lookup reads one slot, not a hashed
// node and the string it points to. Any other text is kept by name in an ordinary map; a UUID in
// upper case is another text than the same one in lower case, as it is to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class DocumentRowIds
{
public:
    // The document's row id; the first time, `next`, which is then counted up.
    int idOf(const std::string& uuid, int& next);
    // The document's row id, 0 for one not known until then; assigning to it gives the document that
    // id. The reference holds until the next call.
    int& operator[](const std::string& uuid);
    void clear();

private:
    struct Slot
    {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        int id = 0;
        bool used = false;
    };

    int& entry(const std::string& uuid, bool& fresh);
    void grow();

    // A power of two in size, at most half used, so that a probe soon meets an empty slot.
    std::vector<Slot> slots;
    std::size_t usedSlots = 0;
    std::unordered_map<std::string, int> otherTexts;
};

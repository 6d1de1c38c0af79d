// Canonical signing bytes. Every item carries its length, so no two different field lists can give
// the same bytes, and sets are sorted by plain byte order, which every computer agrees on.
#include "core/CanonicalBytes.h"

#include <algorithm>
#include <cstdint>

void AppendLengthPrefixed(std::string& out, const std::string& item)
{
    const auto length = static_cast<std::uint32_t>(item.size());
    out += static_cast<char>((length >> 24) & 0xFF);
    out += static_cast<char>((length >> 16) & 0xFF);
    out += static_cast<char>((length >> 8) & 0xFF);
    out += static_cast<char>(length & 0xFF);
    out += item;
}

std::string CanonicalRecordBytes(const std::string& kind, const std::string& databaseUuid,
                                 const std::string& recordUuid, const std::vector<std::string>& fields)
{
    std::string out;
    AppendLengthPrefixed(out, "Tovix-Record-1");
    AppendLengthPrefixed(out, kind);
    AppendLengthPrefixed(out, databaseUuid);
    AppendLengthPrefixed(out, recordUuid);
    for (const std::string& field : fields) {
        AppendLengthPrefixed(out, field);
    }
    return out;
}

std::string CanonicalStringList(std::vector<std::string>& items)
{
    // std::string compares through char_traits<char>, which orders bytes as unsigned values.
    std::sort(items.begin(), items.end());
    std::string out;
    AppendLengthPrefixed(out, std::to_string(items.size()));
    for (const std::string& item : items) {
        AppendLengthPrefixed(out, item);
    }
    return out;
}

std::string CanonicalStringList(const std::vector<std::string>& items)
{
    std::vector<std::string> sorted = items;
    return CanonicalStringList(sorted);
}

// The program's time stamps: UTC as "YYYY-MM-DDTHH:MM:SS.mmmZ", 24 characters with fixed widths,
// so stamps sort as text in time order. Identities, settings entries and every stored record use it.
#pragma once

#include <cstdint>
#include <string>

// The current system time as timestamp text; cannot fail.
std::string NowUtcTimestamp();

// The timestamp text of a moment given in nanoseconds since 1970-01-01T00:00:00Z. Milliseconds are
// truncated, never rounded up to the next second.
std::string FormatUtcTimestamp(std::int64_t nanosecondsSinceEpoch);

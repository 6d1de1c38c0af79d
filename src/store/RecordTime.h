// The time a new record of this database is written with. Where the latest record about the same
// thing decides (a folder, a mark), a new record must come after the existing ones even when the
// clock stands still or lags behind another replica's.
#pragma once

#include <string>

// The current time, or one millisecond after `latest` when that is not earlier than now; `latest`
// itself when it is the last millisecond of the year 9999. A `latest` that is empty or no timestamp
// is ignored.
std::string RecordTimeAfter(const std::string& latest);

// The longest title a stored document may have. The reader refuses a document with a longer one, so a
// writer that takes titles from the user cuts them to it before saving.
#pragma once

#include <cstddef>

// Characters (code points), not bytes.
constexpr std::size_t kMaxKbdTitleLength = 1024;

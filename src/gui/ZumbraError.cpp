// The one-line text of a toolkit error.
#include "gui/ZumbraError.h"

namespace zumbra {

// Builds the line from the code's fixed text, or the own message, then appends the detail.
std::string Error::text() const
{
    std::string line = "Error: ";
    switch (code) {
    case kOwnMessage:
        line += message.empty() ? "Unknown error" : message;
        break;
    case kOutOfMemory:
        line += "Out of memory";
        break;
    case kDatabaseAccess:
        line += "Database-access failed";
        break;
    case kFileIo:
        line += "File-IO error";
        break;
    // An unlisted code adds no text: code 1 with detail "x" gives "Error: (x)".
    default:
        break;
    }
    if (!detail.empty()) {
        line += "(" + detail + ")";
    }
    return line;
}

} // namespace zumbra

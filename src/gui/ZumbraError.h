// The error value of the toolkit's namespace: a code, an own message and a detail, turned into one
// English line. Thrown by value and caught by reference around the main window's construction and run.
#pragma once

#include <string>

namespace zumbra {

struct Error
{
    enum Code : int
    {
        kOwnMessage = 0,
        kOutOfMemory = 2,
        kDatabaseAccess = 3,
        kFileIo = 4,
    };

    // "Error: " + the text of the code (the message for code 0) + "(" detail ")" when there is a detail.
    std::string text() const;

    int code = kOwnMessage;
    std::string message;
    std::string detail;
};

} // namespace zumbra

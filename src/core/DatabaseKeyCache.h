// Every database key the process has derived or used, most recent first, so that a file encrypted
// with a predecessor's or another identity's key still opens after a hand-over. Process-wide, in
// memory only, wiped on demand and at exit.
#pragma once

#include <string>
#include <vector>

class DatabaseKeyCache
{
public:
    // Puts the key first (an equal entry moves to the front); an empty key is ignored.
    static void remember(const std::string& key);
    // A copy of the list in order. The caller wipes its copy (SecureWipe) when done.
    static std::vector<std::string> snapshot();
    // Wipes every key and empties the list.
    static void wipe();
};

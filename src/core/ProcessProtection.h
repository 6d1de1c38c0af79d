// What the process does first, before it holds any secret: a crash writes no core file (it would
// carry decrypted documents, passwords and private keys), no other process of the same user may read
// its memory, and nothing it creates is readable by other users of the machine.
#pragma once

#include <string>

// Sets the core file limit to 0 (inherited by every child) and marks the process as not dumpable,
// which also keeps debuggers and /proc/<pid>/mem of other processes out. False with the German reason
// when the system refuses either; the process runs on then.
bool DisableCoreDumps(std::string& error);

// Files and folders created from now on get no bits for group and others (umask 077). Files that exist
// keep their mode.
void RestrictNewFilesToOwner();

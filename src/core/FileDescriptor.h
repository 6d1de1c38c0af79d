// An open POSIX file descriptor with one owner: closed when the owner goes, so no early return of the
// file-system code that works through descriptors (openat, renameat2) leaks one.
#pragma once

#include <unistd.h>

class FileDescriptor
{
public:
    explicit FileDescriptor(int value = -1) : fd(value) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    int get() const { return fd; }
    // Hands the descriptor over; the caller closes it.
    int release()
    {
        const int value = fd;
        fd = -1;
        return value;
    }

private:
    int fd = -1;
};

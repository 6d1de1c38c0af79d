// Work on independent items spread over every core of the computer: the verification of many
// signatures is the one place where the program is bound by the processor rather than the disk.
#pragma once

#include <cstddef>
#include <functional>

// How many threads RunOnAllCores uses for count items: one per core, never more than there are items.
std::size_t WorkerCount(std::size_t count);

// Calls work(i) once for every i below count, on up to one thread per core, and returns when all
// calls have returned. The calls must not depend on each other's order. When a call throws, the
// remaining items are skipped and the first exception is thrown here after every thread has ended.
void RunOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work);

// Calls work(begin, end) for up to four slices of `count` places side by side, each of 4,096 places at
// least, and returns when all have returned: a walk over a long list whose rows lie all over memory
// mostly waits for it, and slices wait together.
void RunInSlices(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work);

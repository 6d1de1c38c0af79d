/*
 * Runs independent items on several threads, which draw their indices from one shared atomic
 * counter, the calling thread among them. The first exception is kept under a mutex until the
 * helpers are joined, because they use the call's local variables. Slices run as items of the same
 * scheme.
 */
#include "core/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

std::size_t WorkerCount(std::size_t count)
{
    // hardware_concurrency may return 0 when the number is unknown; one worker is assumed then.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::min(cores, count);
}

void RunOnAllCores(std::size_t count, const std::function<void(std::size_t)>& work)
{
    const std::size_t workers = WorkerCount(count);
    if (workers <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    // Items are handed out one by one, so a few slow ones (long bodies) do not hold up a whole share.
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto drain = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) {
                    failure = std::current_exception();
                }
                // Moving the counter to the end makes the other threads stop at their next draw;
                // calls already running still finish.
                next = count;
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    try {
        for (std::size_t t = 1; t < workers; ++t) {
            threads.emplace_back(drain);
        }
    } catch (...) {
        // No thread to be had: the threads already running and this one share the items.
    }
    drain();
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void RunInSlices(std::size_t count, const std::function<void(std::size_t, std::size_t)>& work)
{
    constexpr std::size_t kSlices = 4;
    constexpr std::size_t kLeastSlice = 4096;
    const std::size_t slices = std::clamp<std::size_t>(count / kLeastSlice, 1, kSlices);
    // Rounded up so that no tail is lost: 10001 places give 2 slices, 0 to 5001 and, cut by the
    // min, 5001 to 10001.
    const std::size_t slice = (count + slices - 1) / slices;
    RunOnAllCores(slices, [&](std::size_t part) { work(part * slice, std::min(count, (part + 1) * slice)); });
}

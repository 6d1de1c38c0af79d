// Items handed from one thread that makes them to one that uses them, in order and never more than a
// few ahead: the maker waits while the queue is full, so what it holds stays bounded however fast it
// runs. Either side can end the hand-over: the maker when it is done or has failed (its failure is
// told after the items it made before), the user when it gives up (the maker then stops at its next
// hand-over instead of waiting for ever).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

template <typename Item> class HandOffQueue
{
public:
    explicit HandOffQueue(std::size_t capacity) : limit(capacity == 0 ? 1 : capacity) {}

    // Waits for room; false, with the item dropped, once the user has given up.
    bool push(Item item)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return abandoned || items.size() < limit; });
        if (abandoned) {
            return false;
        }
        items.push_back(std::move(item));
        changed.notify_all();
        return true;
    }

    // The maker is done.
    void finish()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        changed.notify_all();
    }

    // The maker has failed for `why` and makes no more items.
    void fail(std::string why)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        finished = true;
        failure = std::move(why);
        changed.notify_all();
    }

    // The next item, waiting for it; empty once the maker has finished and every item is taken.
    std::optional<Item> pop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return finished || !items.empty(); });
        if (items.empty()) {
            return std::nullopt;
        }
        std::optional<Item> next(std::move(items.front()));
        items.pop_front();
        changed.notify_all();
        return next;
    }

    // Why the maker failed, empty when it finished well; meaningful once pop has returned empty.
    std::optional<std::string> makerFailure()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return failure;
    }

    // The user takes no more items: the waiting ones are dropped and the maker's pushes fail.
    void abandon()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        abandoned = true;
        items.clear();
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Item> items;
    std::size_t limit = 1;
    bool finished = false;
    bool abandoned = false;
    std::optional<std::string> failure;
};

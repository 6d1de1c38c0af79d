// One thread frees what it is handed, in order, and is started with the first hand-over. At exit it
// frees what is still queued before it ends, paused or not, so nothing handed over is left unfreed.
#include "core/Disposal.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class DisposalThread
{
public:
    ~DisposalThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    void hand(std::unique_ptr<Disposal::Item> item)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!thread.joinable()) {
                // The allocator keeps small pieces freed by another thread in its fast bins, unmerged,
                // until a large allocation anywhere merges them all: the window's next search after a
                // list of 100,000 rows paid 2 to 3 ms for what this thread had freed. Without fast bins
                // the pieces are merged as they are freed, here; the per-thread caches in front of the
                // bins still serve the small allocations of every thread.
                mallopt(M_MXFAST, 0);
                thread = std::thread([this] { run(); });
            }
            queue.push_back(std::move(item));
        }
        wake.notify_one();
    }

    void pause(int change)
    {
        bool resumes = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            pauses += change;
            resumes = pauses == 0 && !queue.empty();
        }
        // A pause that begins releases a settle() waiting within it and gives the thread nothing to do;
        // waking the thread then would cost a rebuild a system call for nothing. Only the end of the
        // last pause with work queued starts it again.
        if (change > 0) {
            idle.notify_all();
        }
        if (resumes) {
            wake.notify_one();
        }
    }

    void settle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Paused, nothing more is freed; a settle within a pause (a rebuild inside a rebuild) goes on.
        idle.wait(lock, [this] { return (queue.empty() && !freeing) || pauses > 0; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || (!queue.empty() && pauses == 0); });
            if (queue.empty()) {
                return;
            }
            std::unique_ptr<Disposal::Item> next = std::move(queue.front());
            queue.pop_front();
            freeing = true;
            lock.unlock();
            next.reset();
            lock.lock();
            freeing = false;
            if (queue.empty()) {
                idle.notify_all();
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<std::unique_ptr<Disposal::Item>> queue;
    bool freeing = false;
    int pauses = 0;
    bool stopping = false;
    std::thread thread;
};

DisposalThread& TheDisposalThread()
{
    static DisposalThread disposal;
    return disposal;
}

} // namespace

void Disposal::hand(std::unique_ptr<Item> item)
{
    TheDisposalThread().hand(std::move(item));
}

void Disposal::settle()
{
    TheDisposalThread().settle();
}

Disposal::Pause::Pause()
{
    TheDisposalThread().pause(1);
}

Disposal::Pause::~Pause()
{
    TheDisposalThread().pause(-1);
}

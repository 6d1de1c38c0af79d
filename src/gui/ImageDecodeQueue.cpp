// The process's image decode worker: one thread, started with the first job, that takes jobs in order.
// Finished surfaces wait in a map until their owner takes them; at the end of the process the worker is
// stopped and every surface no one took is freed.
#include "gui/ImageDecodeQueue.h"

#include "gui/SurfacePtr.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace zumbra::ImageDecodeQueue {

namespace {

class Worker
{
public:
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable()) {
            thread.join();
        }
    }

    uint64_t submit(Job job)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const uint64_t ticket = ++lastTicket;
        queue.emplace_back(ticket, std::move(job));
        if (!thread.joinable()) {
            thread = std::thread([this] { run(); });
        }
        wake.notify_one();
        return ticket;
    }

    bool take(uint64_t ticket, SDL_Surface*& surface)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = done.find(ticket);
        if (found == done.end()) {
            return false;
        }
        surface = found->second.release();
        done.erase(found);
        return true;
    }

    void cancel(uint64_t ticket)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done.erase(ticket);
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            if (it->first == ticket) {
                queue.erase(it);
                return;
            }
        }
        if (ticket == running) {
            cancelled.insert(ticket);
        }
    }

    std::size_t pending()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size() + (running != 0 ? 1 : 0);
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            auto [ticket, job] = std::move(queue.front());
            queue.pop_front();
            running = ticket;
            lock.unlock();
            SurfacePtr surface;
            // No exception may leave the thread: a job that throws counts as a failed decode.
            try {
                surface.reset(job());
            } catch (const std::exception&) {
                surface.reset();
            }
            job = nullptr;
            lock.lock();
            running = 0;
            if (cancelled.erase(ticket) == 0) {
                done.emplace(ticket, std::move(surface));
            }
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<uint64_t, Job>> queue;
    std::unordered_map<uint64_t, SurfacePtr> done;
    std::unordered_set<uint64_t> cancelled;
    uint64_t lastTicket = 0;
    uint64_t running = 0;
    bool stopping = false;
    std::thread thread;
};

Worker& TheWorker()
{
    static Worker worker;
    return worker;
}

} // namespace

uint64_t Submit(Job job)
{
    return TheWorker().submit(std::move(job));
}

bool Take(uint64_t ticket, SDL_Surface*& surface)
{
    return TheWorker().take(ticket, surface);
}

void Cancel(uint64_t ticket)
{
    TheWorker().cancel(ticket);
}

std::size_t Pending()
{
    return TheWorker().pending();
}

} // namespace zumbra::ImageDecodeQueue

// Only lock-free atomics are touched in the handler, which POSIX allows from a signal handler; the
// handlers are installed with SA_RESTART so no read or write of the program fails with EINTR.
#include "gui/TerminationSignals.h"

#include <atomic>
#include <csignal>

namespace zumbra {

namespace {

std::atomic<int> caught{0};
std::atomic<int> lastCaught{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction earlierTerm = {};
struct sigaction earlierInt = {};

void OnTerminationSignal(int number)
{
    lastCaught.store(number, std::memory_order_relaxed);
    caught.fetch_add(1, std::memory_order_release);
}

} // namespace

TerminationSignals::TerminationSignals()
{
    caught.store(0);
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &earlierTerm);
    sigaction(SIGINT, &action, &earlierInt);
}

TerminationSignals::~TerminationSignals()
{
    sigaction(SIGTERM, &earlierTerm, nullptr);
    sigaction(SIGINT, &earlierInt, nullptr);
}

int TerminationSignals::take(int& lastSignal)
{
    const int count = caught.exchange(0, std::memory_order_acquire);
    lastSignal = lastCaught.load(std::memory_order_relaxed);
    return count;
}

} // namespace zumbra

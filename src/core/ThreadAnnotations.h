// Lock rules the compiler checks: a member names the mutex that guards it (GUARDED_BY), a function the
// mutexes it needs held (REQUIRES) or must not hold (EXCLUDES), and clang's -Wthread-safety refuses code
// that touches guarded state without its lock. Other compilers see nothing. The standard library's
// mutex carries no such marks, so guarded state is locked through Mutex and MutexLock from here.
#pragma once

#include <mutex>

#if defined(__clang__)
#define TOVIX_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define TOVIX_THREAD_ANNOTATION(attribute)
#endif

#define CAPABILITY(name) TOVIX_THREAD_ANNOTATION(capability(name))
#define SCOPED_CAPABILITY TOVIX_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(mutex) TOVIX_THREAD_ANNOTATION(guarded_by(mutex))
#define PT_GUARDED_BY(mutex) TOVIX_THREAD_ANNOTATION(pt_guarded_by(mutex))
#define REQUIRES(...) TOVIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TOVIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TOVIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TOVIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(mutex) TOVIX_THREAD_ANNOTATION(assert_capability(mutex))
#define NO_THREAD_SAFETY_ANALYSIS TOVIX_THREAD_ANNOTATION(no_thread_safety_analysis)

// A std::mutex the analysis knows as a lock.
class CAPABILITY("mutex") Mutex
{
public:
    void lock() ACQUIRE() { mutex.lock(); }
    void unlock() RELEASE() { mutex.unlock(); }

private:
    std::mutex mutex;
};

// Holds a Mutex for the rest of the scope.
class SCOPED_CAPABILITY MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : held(mutex) { held.lock(); }
    ~MutexLock() RELEASE() { held.unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& held;
};

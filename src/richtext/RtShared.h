// Reference counting for the shared parts of rich-text states. The model lives on one thread, so the
// counts are plain integers: copying a path of the paragraph tree then costs no atomic operations, which
// would otherwise make every keystroke in a long document dearer than in a short one.
#pragma once

#include <cstdint>
#include <utility>

// Base of every object an RtRef holds; deleted through it when the last reference goes.
class RtShared
{
public:
    RtShared() = default;
    RtShared(const RtShared&) {}
    RtShared& operator=(const RtShared&) { return *this; }
    virtual ~RtShared() = default;

private:
    template <typename T> friend class RtRef;
    uint32_t references = 0;
};

// An owning reference to an RtShared object; copies share it. Not thread-safe by design.
template <typename T> class RtRef
{
public:
    RtRef() = default;
    // Takes ownership of a new object.
    explicit RtRef(T* made) : object(made) { acquire(); }
    RtRef(const RtRef& other) : object(other.object) { acquire(); }
    RtRef(RtRef&& other) noexcept : object(std::exchange(other.object, nullptr)) {}
    RtRef& operator=(RtRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~RtRef()
    {
        if (object != nullptr && --object->references == 0) {
            delete object;
        }
    }

    T* get() const { return object; }
    T& operator*() const { return *object; }
    T* operator->() const { return object; }
    explicit operator bool() const { return object != nullptr; }
    bool operator==(const RtRef& other) const { return object == other.object; }
    // Whether this is the only reference, so the object may be written in place.
    bool isUnique() const { return object != nullptr && object->references == 1; }
    void reset() { RtRef().swapWith(*this); }

private:
    void acquire()
    {
        if (object != nullptr) {
            ++object->references;
        }
    }
    void swapWith(RtRef& other) noexcept { std::swap(object, other.object); }

    T* object = nullptr;
};

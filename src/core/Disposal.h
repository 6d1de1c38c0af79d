// Big containers freed on a thread of their own. Freeing the 100,000 rows of a list costs the window
// tens of milliseconds, spent between the key that asked for another list and the picture of it;
// handed over here, they are freed while the window draws. Only plain data belongs here, nothing whose
// destructor needs the thread that made it (windows, textures, database handles).
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

class Disposal
{
public:
    // Takes the value and frees it soon on the disposal thread; the caller's object is left empty.
    template <typename T> static void later(T&& value)
    {
        static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
        hand(std::make_unique<Held<T>>(std::move(value)));
    }
    // Returns once everything handed over so far is freed, or at once within a pause.
    static void settle();

    // While one lives, nothing more is freed: work that allocates about as much as it hands over,
    // such as a list rebuilt in place of another, would only contend with the disposal thread for the
    // allocator. Freeing goes on when the last one ends.
    class Pause
    {
    public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;
    };

    struct Item
    {
        virtual ~Item() = default;
    };

private:
    template <typename T> struct Held : Item
    {
        explicit Held(T&& taken) : value(std::move(taken)) {}
        T value;
    };
    static void hand(std::unique_ptr<Item> item);
};

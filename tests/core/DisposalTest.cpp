// What is handed to the disposal thread is freed there, in order, and not while a pause lasts.
#include "core/Disposal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Notes the thread its destructor ran on and the order of the destructions.
struct Tracked
{
    Tracked(int number, std::vector<int>* order, std::thread::id* freedOn)
        : number(number), order(order), freedOn(freedOn)
    {
    }
    Tracked(Tracked&& other) noexcept : number(other.number), order(other.order), freedOn(other.freedOn)
    {
        other.order = nullptr;
    }
    ~Tracked()
    {
        if (order) {
            order->push_back(number);
            *freedOn = std::this_thread::get_id();
        }
    }
    int number;
    std::vector<int>* order;
    std::thread::id* freedOn;
};

TEST(Disposal, FreesOnItsOwnThreadInOrderAndNotWhilePaused)
{
    std::vector<int> order;
    std::thread::id freedOn;
    {
        const Disposal::Pause pause;
        Disposal::later(Tracked(1, &order, &freedOn));
        Disposal::later(Tracked(2, &order, &freedOn));
        Disposal::settle(); // returns within a pause instead of waiting for it
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(order.empty()) << "nothing is freed while a pause lasts";
    }
    Disposal::settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(freedOn, std::this_thread::get_id());

    // Pauses nest: freeing goes on when the last one ends, not the inner one.
    {
        const Disposal::Pause outer;
        {
            const Disposal::Pause inner;
            Disposal::later(Tracked(3, &order, &freedOn));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Disposal::settle();
        EXPECT_EQ(order.size(), 2u) << "the end of an inner pause leaves the outer one in force";
    }
    Disposal::settle();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // The caller's container is left empty, so it can be filled again at once.
    std::vector<std::string> rows(1000, std::string(100, 'x'));
    Disposal::later(std::move(rows));
    rows.clear();
    EXPECT_TRUE(rows.empty());
    Disposal::settle();
}

} // namespace

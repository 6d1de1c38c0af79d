// Work spread over all cores: every item is done exactly once whatever the count, and a failing item
// ends the run with its exception after every thread has stopped.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "core/ParallelWork.h"

TEST(ParallelWork, EveryItemIsDoneOnceWhateverTheCount)
{
    for (const std::size_t count : {0u, 1u, 7u, 500u, 10000u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> done(count);
        RunOnAllCores(count, [&](std::size_t i) { ++done[i]; });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(done[i].load(), 1) << i;
        }
        EXPECT_LE(WorkerCount(count), count);
    }
}

TEST(ParallelWork, AFailingItemEndsTheRunWithItsException)
{
    for (const std::size_t count : {1u, 10000u}) {
        SCOPED_TRACE(count);
        EXPECT_THROW(RunOnAllCores(count,
                                   [&](std::size_t i) {
                                       if (i == count / 2) {
                                           throw std::runtime_error("Eintrag");
                                       }
                                   }),
                     std::runtime_error);
    }
}

// Work spread over all cores: every item is done exactly once whatever the count, and a failing item
// ends the run with its exception after every thread has stopped; slices of a long list cover it once.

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

TEST(ParallelWork, SlicesCoverEveryPlaceOnceInAtMostFourRuns)
{
    for (const std::size_t count : {0u, 1u, 4095u, 4096u, 8193u, 16384u, 100001u}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> done(count);
        std::atomic<int> slices{0};
        RunInSlices(count, [&](std::size_t begin, std::size_t end) {
            ++slices;
            EXPECT_LE(begin, end);
            EXPECT_LE(end, count);
            for (std::size_t i = begin; i < end; ++i) {
                ++done[i];
            }
        });
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(done[i].load(), 1) << i;
        }
        EXPECT_GE(slices.load(), 1);
        EXPECT_LE(slices.load(), count < 8192 ? 1 : 4);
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

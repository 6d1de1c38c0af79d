// Order and wiping of the process-wide database-key list.
#include <gtest/gtest.h>

#include <thread>

#include "core/DatabaseKeyCache.h"

// The list is shared by the whole process, so the test wipes it at the start and at the end to
// keep keys from leaking between tests.
TEST(DatabaseKeyCache, MostRecentFirstAndWipe)
{
    DatabaseKeyCache::wipe();
    const std::string a(32, 'a');
    const std::string b(32, 'b');
    DatabaseKeyCache::remember(a);
    DatabaseKeyCache::remember("");
    DatabaseKeyCache::remember(b);
    // Remembering a known key moves it to the front instead of adding it twice, and the empty key
    // was ignored.
    DatabaseKeyCache::remember(a);
    const std::vector<std::string> before = DatabaseKeyCache::snapshot();
    EXPECT_EQ(before, (std::vector<std::string>{a, b}));

    std::thread other([] { DatabaseKeyCache::wipe(); });
    other.join();
    EXPECT_EQ(before.size(), 2u) << "a snapshot is a copy";
    EXPECT_TRUE(DatabaseKeyCache::snapshot().empty());
    DatabaseKeyCache::remember(b);
    EXPECT_EQ(DatabaseKeyCache::snapshot(), std::vector<std::string>{b});
    DatabaseKeyCache::wipe();
}

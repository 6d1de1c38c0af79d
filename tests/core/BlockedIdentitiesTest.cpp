// Which [Gesperrt] entries block, and the process-wide set behind contains.
#include <gtest/gtest.h>

#include "core/BlockedIdentities.h"
#include "core/IniFile.h"

// The installed set outlives a single call, so the test checks it before, during and after an
// installation. The first check needs a process in which no earlier test left this id installed.
TEST(BlockedIdentities, ReadInstallContains)
{
    EXPECT_FALSE(BlockedIdentities::contains("aaaaaaaa-0000-4000-8000-000000000001")); // nothing installed yet
    IniFile settings;
    // Only entries with a non-blank value count: ...0002 is empty and ...0003 holds just spaces
    // and a tab.
    settings.parse("[Gesperrt]\n"
                   "aaaaaaaa-0000-4000-8000-000000000001=gesperrt am 1.1.\n"
                   "aaaaaaaa-0000-4000-8000-000000000002=\n"
                   "aaaaaaaa-0000-4000-8000-000000000003= \t \n"
                   "AAAAAAAA-0000-4000-8000-000000000004=ja\n"
                   "[Andere]\n"
                   "aaaaaaaa-0000-4000-8000-000000000005=ja\n");
    const std::set<std::string> blocked = BlockedIdentities::read(settings);
    EXPECT_EQ(blocked,
              (std::set<std::string>{"aaaaaaaa-0000-4000-8000-000000000001", "AAAAAAAA-0000-4000-8000-000000000004"}));
    BlockedIdentities::install(blocked);
    EXPECT_TRUE(BlockedIdentities::contains("aaaaaaaa-0000-4000-8000-000000000001"));
    EXPECT_FALSE(BlockedIdentities::contains("aaaaaaaa-0000-4000-8000-000000000002"));
    // This id was read in capitals and is kept that way, so the lower-case spelling doesn't match.
    EXPECT_FALSE(BlockedIdentities::contains("aaaaaaaa-0000-4000-8000-000000000004"));
    EXPECT_FALSE(BlockedIdentities::contains(""));

    // Installing replaces the former set, and the empty one leaves nothing blocked for later
    // tests.
    BlockedIdentities::install({});
    EXPECT_FALSE(BlockedIdentities::contains("aaaaaaaa-0000-4000-8000-000000000001"));
}

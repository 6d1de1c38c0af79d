// Starts the real program as a user would and checks what it reports from outside.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Program, StartsAndEnds)
{
    const std::string command = std::string("\"") + TOVIX_BINARY + "\" >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// How the argument vector splits into flags, options and positional arguments.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/CommandLine.h"

namespace {

struct Case
{
    const char* name;
    std::vector<std::string> arguments; // without the program name
    std::vector<std::string> flags;
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// Puts a program name in front, because the constructor skips the first element; without it the
// first real argument of a case would be lost.
CommandLine Build(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"tovix"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return CommandLine(all);
}

} // namespace

TEST(CommandLine, SplitsByTheFollowingArgument)
{
    // A "--name" takes the next argument as its value unless that one also starts with "--" or
    // there is none. So "--a --b c" gives the flag a and the option b=c, while "-1" and an empty
    // string count as values.
    const std::vector<Case> cases = {
        {"two files", {"a.kb", "b.kb"}, {}, {}, {"a.kb", "b.kb"}},
        {"help alone", {"--help"}, {"help"}, {}, {}},
        {"help with value", {"--help", "x"}, {}, {{"help", "x"}}, {}},
        {"flag then option", {"--a", "--b", "c"}, {"a"}, {{"b", "c"}}, {}},
        {"single dash value", {"--demo-speed", "-1"}, {}, {{"demo-speed", "-1"}}, {}},
        {"empty value", {"--log", ""}, {}, {{"log", ""}}, {}},
        {"last value wins", {"--id", "x", "--id", "y"}, {}, {{"id", "y"}}, {}},
        {"flag twice", {"--testmode", "--testmode"}, {"testmode", "testmode"}, {}, {}},
        {"empty name", {"--", "x"}, {}, {{"", "x"}}, {}},
        {"last is flag", {"x.kb", "--serve"}, {"serve"}, {}, {"x.kb"}},
        {"single dash positional", {"-v", "", "u"}, {}, {}, {"-v", "", "u"}},
        {"umlaut kept", {"--settings", "Ü/ä.ini"}, {}, {{"settings", "Ü/ä.ini"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = Build(c.arguments);
        for (const std::string& flag : c.flags) {
            EXPECT_TRUE(line.hasFlag(flag)) << flag;
            // Fails only when a flag is also reported as an option that the case does not list.
            EXPECT_FALSE(line.hasOption(flag) && c.options.count(flag) == 0) << flag;
        }
        for (const auto& [name, value] : c.options) {
            EXPECT_TRUE(line.hasOption(name)) << name;
            EXPECT_FALSE(line.hasFlag(name)) << name;
            // The fallback differs from the expected values, so an option that is present but
            // empty can be told from one that was not found.
            EXPECT_EQ(line.option(name, "default"), value) << name;
        }
        EXPECT_EQ(line.positional(), c.positional);
    }
}

TEST(CommandLine, SameNameAsFlagAndOption)
{
    // The first "--serve" consumes "x" and the second has nothing after it, so one name ends up in
    // both sets.
    const CommandLine line = Build({"--serve", "x", "--serve"});
    EXPECT_TRUE(line.hasFlag("serve"));
    EXPECT_TRUE(line.hasOption("serve"));
    EXPECT_EQ(line.option("serve", ""), "x");
    EXPECT_EQ(line.option("port", "7777"), "7777");
    // Names are matched with regard to case.
    EXPECT_FALSE(line.hasFlag("Serve"));
}

TEST(CommandLine, ArgvFormSkipsProgramName)
{
    const char* argv[] = {"tovix", "--log", "t.log", "db.kb"};
    // The count of 4 includes the program name, as in main.
    const CommandLine line(4, argv);
    EXPECT_EQ(line.option("log"), "t.log");
    EXPECT_EQ(line.positional(), std::vector<std::string>{"db.kb"});
}

// Loading the ID for a command-line mode: where the file is looked for, and that the blocked IDs of the
// settings take effect only once a usable ID is loaded.
#include "core/IdentityTestSupport.h"
#include "core/ScratchFolder.h"

#include "core/BlockedIdentities.h"
#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "headless/HeadlessSupport.h"

TEST(LoadCliIdentity, InstallsTheBlockedIdsOnlyForAnUsableId)
{
    ScratchFolder folder;
    BlockedIdentities::install({});
    IniFile settings;
    settings.parse("[Identity]\nFile=ids/ich.id\n[Gesperrt]\nabc=ja\n");
    const std::string settingsFile = folder.path("tovix.ini");

    Identity protectedId = NewIdentity("Geschützt");
    std::string error;
    ASSERT_TRUE(protectedId.setPassword("geheim", error, kCheapArgon2)) << error;
    ASSERT_TRUE(protectedId.writeFile(folder.path("geschuetzt.id"), error)) << error;
    const std::string idOption = folder.path("geschuetzt.id");
    const char* withProtected[] = {"tovix", "--id", idOption.c_str()};
    Identity identity;
    EXPECT_FALSE(LoadCliIdentity(CommandLine(3, withProtected), settingsFile, settings, identity));
    EXPECT_FALSE(BlockedIdentities::contains("abc"));

    const char* plain[] = {"tovix"};
    ASSERT_TRUE(LoadCliIdentity(CommandLine(1, plain), settingsFile, settings, identity));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.path("ids/ich.id")));
    EXPECT_TRUE(BlockedIdentities::contains("abc"));
    BlockedIdentities::install({});

    // Neither a settings file nor --id: there is nowhere to keep an ID.
    EXPECT_FALSE(LoadCliIdentity(CommandLine(1, plain), std::string(), IniFile(), identity));
}

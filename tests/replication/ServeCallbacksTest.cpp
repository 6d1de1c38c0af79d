// The server mode's settings callbacks: the offered folder follows the settings file, an ungranted
// peer is recorded once under [NetRequests] with clean texts, a granted one keeps its name current,
// and strangers cannot grow the file without bound.
#include "replication/ServeCallbacks.h"

#include "../core/ScratchFolder.h"
#include "core/IniFile.h"
#include "replication/NetPeer.h"
#include "store/KbDirectory.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Only id and name vary between calls; the address is fixed because a test below expects to find
// it in the recorded entry.
NetPeer Peer(const std::string& id, const std::string& name)
{
    return NetPeer{id, name, std::string(32, 'k'), "ab:cd", "127.0.0.1"};
}

// Reads the file into a fresh object, so the checks see what a callback wrote to disk. EXPECT is
// used because ASSERT cannot return from a function with a result; after a failed load the test
// goes on with the object as it is.
IniFile Reload(const std::string& path)
{
    IniFile settings;
    EXPECT_TRUE(settings.load(path));
    return settings;
}

} // namespace

TEST(ServeCallbacks, FolderIsReadAnewOnEveryCall)
{
    ScratchFolder scratch;
    const std::string ini = scratch.write("tovix.ini", "[KnowledgeBase]\nFolder=kbs\n");
    // Made once and kept across the rewrite below, so a folder remembered from creation or from
    // the first call would fail the second check.
    const auto folder = ServeFolderCallback(ini);
    EXPECT_EQ(folder(), KbDirectory::resolveFolder(ini, "kbs"));
    scratch.write("tovix.ini", "[KnowledgeBase]\nFolder=andere\n");
    EXPECT_EQ(folder(), KbDirectory::resolveFolder(ini, "andere"));
}

TEST(ServeCallbacks, UngrantedPeersAreRecordedWithCleanTexts)
{
    ScratchFolder scratch;
    const std::string ini = scratch.write("tovix.ini", "[NetGrants]\n");
    std::vector<std::string> lines;
    const auto granted = ServeGrantCallback(ini, [&](const std::string& line) { lines.push_back(line); });

    // Written raw, this name would end its line, open a grants section and add an entry for id-1,
    // so the peer would grant itself access on the next load.
    EXPECT_FALSE(granted(Peer("id-1", "Eva\n[NetGrants]\nid-1=x; y")));
    EXPECT_FALSE(granted(Peer("id-1", "Eva")));
    const IniFile settings = Reload(ini);
    EXPECT_TRUE(settings.get("NetGrants", "id-1").empty());
    const std::vector<std::string> items = SplitSettingsList(settings.get("NetRequests", "id-1"));
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], "Eva");
    EXPECT_EQ(items[2], "127.0.0.1");
    EXPECT_EQ(settings.section("NetRequests").size(), 1u);
    EXPECT_TRUE(lines.empty());

    EXPECT_FALSE(ServeGrantCallback("", nullptr)(Peer("id-1", "Eva")));
}

TEST(ServeCallbacks, GrantedPeerKeepsItsNameCurrent)
{
    ScratchFolder scratch;
    const std::string ini = scratch.write("tovix.ini", "[NetGrants]\nid-1=Eva\n");
    std::vector<std::string> lines;
    const auto granted = ServeGrantCallback(ini, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(granted(Peer("id-1", "Eva")));
    EXPECT_TRUE(lines.empty());
    // The semicolon separates items in a settings list. Left in, it would split the name and the
    // first item would read back as Eva; dropped, it gives EvaNeu.
    EXPECT_TRUE(granted(Peer("id-1", "Eva;Neu")));
    EXPECT_EQ(lines, std::vector<std::string>{"Gegenstelle umbenannt: Eva → EvaNeu"});
    EXPECT_EQ(SplitSettingsList(Reload(ini).get("NetGrants", "id-1")).front(), "EvaNeu");
    EXPECT_TRUE(Reload(ini).section("NetRequests").empty());
}

TEST(ServeCallbacks, RequestsAreCappedDroppingTheOldest)
{
    ScratchFolder scratch;
    std::string text = "[NetRequests]\n";
    // Fills the section exactly to the limit, so one more request must push one out. The oldest
    // sits at index 7, not first, so dropping by position instead of by time would fail.
    for (std::size_t i = 0; i < kMaxNetRequests; ++i) {
        // Older entries carry earlier times; entry 7 is the oldest.
        text += "alt-" + std::to_string(i) + "=x; f; a; 2020-01-" + (i == 7 ? "01" : "02") + "T00:00:00.000Z\n";
    }
    const std::string ini = scratch.write("tovix.ini", text);
    EXPECT_FALSE(ServeGrantCallback(ini, nullptr)(Peer("neu", "Neu")));
    const IniFile settings = Reload(ini);
    EXPECT_EQ(settings.section("NetRequests").size(), kMaxNetRequests);
    EXPECT_TRUE(settings.get("NetRequests", "alt-7").empty());
    EXPECT_FALSE(settings.get("NetRequests", "neu").empty());
}

// Two servers share one settings file, each recording strangers from its own threads; a grant the
// user adds meanwhile is honoured at once and never undone, and no request is lost.
TEST(ServeCallbacks, TwoServersShareOneFileWithoutLoss)
{
    ScratchFolder scratch;
    const std::string ini = scratch.write("tovix.ini", "[NetGrants]\nhand=Hanna\n");
    constexpr int kPeersEach = 20;
    std::vector<std::thread> servers;
    for (int s = 0; s < 2; ++s) {
        // The index is captured by value because the loop changes it while the threads run; the
        // path captured by reference outlives them through the joins below.
        servers.emplace_back([&, s] {
            const auto granted = ServeGrantCallback(ini, nullptr);
            for (int p = 0; p < kPeersEach; ++p) {
                EXPECT_FALSE(granted(Peer("s" + std::to_string(s) + "-" + std::to_string(p), "Fremd")));
                EXPECT_TRUE(granted(Peer("hand", "Hanna")));
            }
        });
    }
    for (std::thread& server : servers) {
        server.join();
    }
    const IniFile settings = Reload(ini);
    // Two servers with 20 distinct ids each give 40 entries; the request limit must stay at least
    // that high, or entries would be dropped.
    EXPECT_EQ(settings.section("NetRequests").size(), static_cast<std::size_t>(2 * kPeersEach));
    EXPECT_EQ(settings.get("NetGrants", "hand"), "Hanna");
}

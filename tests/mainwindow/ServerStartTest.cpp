// The automatic start of the window's network server: the frames try it once, and a change that may
// let a second try succeed (a switch to another ID, a database deleted) lets them try again.
#include "ReplicationFixture.h"

#include <unistd.h>

#include <algorithm>

namespace tovix::test {

class ServerStartTest : public ReplicationFixture
{
protected:
    // Another program holds the window's port while the window starts, so its first start fails; then
    // the port is free again, and the frames alone do not try once more.
    void startWithTheFirstStartFailing()
    {
        const int holder = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(holder, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(windowPort));
        ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(holder, 1), 0);
        startBoth(false);
        const bool failed = pumpUntil(
            [this] {
                return std::any_of(logLines.begin(), logLines.end(), [](const std::string& line) {
                    return line.rfind("Nicht im Netz angeboten: ", 0) == 0;
                });
            },
            10);
        close(holder);
        ASSERT_TRUE(failed);
        pump(10);
        ASSERT_FALSE(window->isOfferedOnNetwork()) << "the frames try the start once";
    }
};

TEST_F(ServerStartTest, AFailedStartIsTriedAgainAfterAnIdSwitch)
{
    startWithTheFirstStartFailing();
    Identity next;
    std::string error;
    ASSERT_TRUE(Identity::create("Nachfolger", next, error)) << error;
    window->switchIdentity(next, window->identityFileName(), true, "Neue ID");
    ASSERT_EQ(window->currentIdentity().id, next.id);
    EXPECT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
}

TEST_F(ServerStartTest, AFailedStartIsTriedAgainAfterDeletingADatabase)
{
    std::string error;
    ASSERT_TRUE(KnowledgeBase::create(windowFolder() + "/alt.kb", "Alt", windowId, error)) << error;
    startWithTheFirstStartFailing();
    deleteDatabaseByMenu("Alt");
    ASSERT_EQ(window->statusText(), "„Alt“ gelöscht (liegt im Ordner „Gelöscht“)");
    EXPECT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
}

} // namespace tovix::test

// The plain socket layer: host and port texts, the broadcast-address rule, the listener's choice of
// port, and UDP sends that refuse anything but a numeric IPv4 address.
#include "replication/NetSocket.h"

#include "core/TestHooks.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

// Exercises the socket layer in five independent tests. Text parsing and the broadcast rule run
// over tables of literal cases, while the listener and UDP tests open real sockets. Those ask for
// port 0, let the system choose and read the number back through port(), so no fixed port has to
// be free. The resolver test works through the shared hooks of ActiveTestHooks(), so it must put
// the lookup delay back to 0 for whatever runs after it.
TEST(SplitHostPort, Forms)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        std::uint32_t port;
    };
    // Port 0 in a result means that the text named no port, and a written ":0" is refused. Leading
    // zeros do no harm (0065535 is 65535), but 65536 no longer fits 16 bits, and the twenty nines
    // exceed even 64 bits, so a wrapping conversion would show here. Several colons without
    // brackets are read as one bare IPv6 host; only brackets let a port follow.
    const Case cases[] = {
        {"rechner", true, "rechner", 0},
        {"rechner:7778", true, "rechner", 7778},
        {"rechner:", false, "", 0},
        {":7777", false, "", 0},
        {"rechner:0", false, "", 0},
        {"rechner:65536", false, "", 0},
        {"rechner:77a", false, "", 0},
        {"rechner:0065535", true, "rechner", 65535},
        {"rechner:99999999999999999999", false, "", 0},
        {"fe80::1", true, "fe80::1", 0},
        {"[fe80::1]:7779", true, "fe80::1", 7779},
        {"[fe80::1]", true, "fe80::1", 0},
        {"[fe80::1]:", true, "fe80::1", 0},
        {"[fe80::1]x", false, "", 0},
        {"[fe80::1", false, "", 0},
        {"[]:7777", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // Starts at 1 so that a text without a port proves the call wrote 0 instead of leaving the
        // variable alone.
        std::uint32_t port = 1;
        ASSERT_EQ(SplitHostPort(c.text, host, port), c.ok);
        // For refused texts the host and port columns are not compared, so the outputs are left
        // open in that case.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

namespace {

// One fake interface address for the broadcast rule. The entry points into the object itself, so it is
// linked only once the list no longer moves.
struct FakeInterface
{
    // `family` changes only the tag of the address; the bytes stay IPv4. The AF_INET6 case
    // therefore shows that an entry is skipped because of its tag.
    FakeInterface(const char* address, const char* mask, unsigned flags, int family = AF_INET)
    {
        addressStorage.sin_family = static_cast<sa_family_t>(family);
        maskStorage.sin_family = AF_INET;
        inet_pton(AF_INET, address, &addressStorage.sin_addr);
        inet_pton(AF_INET, mask, &maskStorage.sin_addr);
        entry.ifa_flags = flags;
    }
    // Returns its own entry as the new head, so a list is built from its tail forwards, with
    // nullptr as the first `next`.
    ifaddrs* link(ifaddrs* next)
    {
        entry.ifa_addr = reinterpret_cast<sockaddr*>(&addressStorage);
        entry.ifa_netmask = reinterpret_cast<sockaddr*>(&maskStorage);
        entry.ifa_next = next;
        return &entry;
    }
    sockaddr_in addressStorage{};
    sockaddr_in maskStorage{};
    ifaddrs entry{};
};

// Both flags are needed: the "none up" case sets IFF_UP alone and gets no subnet address.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

} // namespace

TEST(BroadcastAddresses, RuleOverTheInterfaceList)
{
    struct Case
    {
        const char* name;
        std::vector<FakeInterface> interfaces;
        std::vector<std::string> expected;
    };
    std::vector<Case> cases;
    cases.push_back(
        {"one adapter /24", {{"192.168.1.20", "255.255.255.0", kUp}}, {"192.168.1.255", "255.255.255.255"}});
    cases.push_back({"none up", {{"192.168.1.20", "255.255.255.0", IFF_UP}}, {"255.255.255.255"}});
    cases.push_back({"loopback", {{"127.0.0.1", "255.0.0.0", kUp | IFF_LOOPBACK}}, {"255.255.255.255"}});
    cases.push_back({"/31 and /32",
                     {{"10.0.0.2", "255.255.255.254", kUp}, {"10.0.0.3", "255.255.255.255", kUp}},
                     {"255.255.255.255"}});
    cases.push_back(
        {"/30 and /8, repeats once",
         {{"10.1.2.5", "255.255.255.252", kUp}, {"10.9.9.9", "255.0.0.0", kUp}, {"10.1.2.6", "255.255.255.252", kUp}},
         {"10.1.2.7", "10.255.255.255", "255.255.255.255"}});
    cases.push_back({"IPv6 entry skipped", {{"10.0.0.1", "255.255.255.0", kUp, AF_INET6}}, {"255.255.255.255"}});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ifaddrs* list = nullptr;
        // Linking in reverse makes the list run in table order, and the expected results depend on
        // that order.
        for (auto it = c.interfaces.rbegin(); it != c.interfaces.rend(); ++it) {
            list = it->link(list);
        }
        EXPECT_EQ(BroadcastAddressesFrom(list), c.expected);
    }
    EXPECT_EQ(BroadcastAddressesFrom(nullptr), std::vector<std::string>{"255.255.255.255"});
    // The real interfaces differ from machine to machine, so only the closing entry can be
    // checked.
    EXPECT_EQ(BroadcastAddresses().back(), "255.255.255.255");
}

TEST(NetListener, TakesTheNextPortWhenOneIsTaken)
{
    std::string error;
    NetListener first;
    ASSERT_TRUE(first.listen("127.0.0.1", {0}, error)) << error;
    const std::uint32_t taken = first.port();

    NetListener second;
    // Candidates are tried in order: the first is held by `first`, so the 0 behind it decides.
    ASSERT_TRUE(second.listen("127.0.0.1", {taken, 0}, error)) << error;
    EXPECT_NE(second.port(), taken);
    EXPECT_NE(second.port(), 0u);

    NetListener third;
    // When every candidate is taken, the error names the last one tried.
    EXPECT_FALSE(third.listen("127.0.0.1", {taken, second.port()}, error));
    EXPECT_EQ(error, "Port " + std::to_string(second.port()) + " belegt");
    EXPECT_FALSE(third.isOpen());
    EXPECT_EQ(third.port(), 0u);

    EXPECT_FALSE(third.listen("kein-numerischer-name", {0}, error));
    EXPECT_EQ(error, "kein freier Port");

    // After a close the same port can be bound again at once.
    first.close();
    EXPECT_EQ(first.port(), 0u);
    // `third` has failed twice by now, so this also shows that a failed listen() leaves the object
    // usable.
    ASSERT_TRUE(third.listen("127.0.0.1", {taken}, error)) << error;
    EXPECT_EQ(third.port(), taken);
}

TEST(NetUdpSocket, SendsOnlyToNumericIpv4Addresses)
{
    std::string error;
    NetUdpSocket receiver;
    ASSERT_TRUE(receiver.open(0, false, error)) << error;
    NetUdpSocket sender;
    EXPECT_FALSE(sender.sendTo("127.0.0.1", static_cast<int>(receiver.port()), "x")) << "closed socket";
    ASSERT_TRUE(sender.open(0, false, error)) << error;
    // Had either refused text gone out, it would turn up in the first receive or in the 50 ms one
    // below.
    EXPECT_FALSE(sender.sendTo("localhost", static_cast<int>(receiver.port()), "verloren"));
    EXPECT_FALSE(sender.sendTo("::1", static_cast<int>(receiver.port()), "verloren"));
    ASSERT_TRUE(sender.sendTo("127.0.0.1", static_cast<int>(receiver.port()), "angekommen"));

    std::string data;
    std::string address;
    int port = 0;
    ASSERT_TRUE(receiver.receiveFrom(2000, data, address, port));
    EXPECT_EQ(data, "angekommen");
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, static_cast<int>(sender.port()));
    EXPECT_FALSE(receiver.receiveFrom(50, data, address, port)) << "nothing else was sent";

    NetUdpSocket clash;
    EXPECT_FALSE(clash.open(receiver.port(), false, error));
    EXPECT_EQ(error, "UDP-Port " + std::to_string(receiver.port()) + " belegt");
}

// A numeric address is read at once whatever the resolver does; a name is looked up, and a lookup
// that hangs is left behind as soon as the cancel comes.
TEST(ResolveStreamAddresses, NumbersAtOnceNamesUntilTheCancel)
{
    TestHooks& hooks = ActiveTestHooks();
    // Starts as true so that the first call has to reset it.
    bool wasCancelled = true;
    {
        const AddrInfoList found = ResolveStreamAddresses("localhost", 7777, {}, wasCancelled);
        ASSERT_TRUE(found);
        EXPECT_FALSE(wasCancelled);
        EXPECT_EQ(found->ai_socktype, SOCK_STREAM);
    }

    hooks.nameLookupsDelayed = 0;
    // A lookup by name would now hang for a minute; the counter staying at 0 proves that numeric
    // addresses never got that far.
    hooks.nameLookupDelayMs = 60000;
    for (const char* numeric : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(numeric);
        EXPECT_TRUE(ResolveStreamAddresses(
            numeric, 7777, [] { return false; }, wasCancelled));
        EXPECT_FALSE(wasCancelled);
    }
    EXPECT_EQ(hooks.nameLookupsDelayed.load(), 0);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::atomic<bool> cancel{false};
    const auto cancelled = [&] {
        // Cancels only once a delayed lookup has been counted, so the cancel meets a lookup
        // already under way and not one that has yet to start.
        cancel = cancel || hooks.nameLookupsDelayed.load() > 0;
        return cancel.load();
    };
    EXPECT_FALSE(ResolveStreamAddresses("localhost", 7777, cancelled, wasCancelled));
    const Clock::duration took = Clock::now() - start;
    hooks.nameLookupDelayMs = 0;
    EXPECT_TRUE(wasCancelled);
    EXPECT_EQ(hooks.nameLookupsDelayed.load(), 1);
    // Far below the 60 s delay, so waiting for the lookup to finish cannot pass.
    EXPECT_LT(took, std::chrono::seconds(5));
}

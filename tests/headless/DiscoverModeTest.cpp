// --discover's host list, which is only ever tried inside a private network namespace so that nothing
// is broadcast on a real network.
#include "headless/HeadlessModes.h"

#include "core/ScratchFolder.h"
#include "replication/NetPeer.h"
#include "replication/NetSocket.h"
#include "replication/NetTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

// Runs Discover() with its standard output caught in a file.
int DiscoverCapturing(std::string& printed)
{
    const ScratchFolder folder;
    const std::string file = folder.path("stdout.txt");
    // Text buffered before the switch belongs to the real output; unflushed, it would end up in
    // the file and so in the result.
    std::fflush(stdout);
    const int saved = dup(1);
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    close(out);
    const int exitCode = Discover();
    // Flushed while descriptor 1 is still the file, or the buffered lines would go to the restored
    // output and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    printed = folder.read("stdout.txt");
    return exitCode;
}

// Sorted so that the order in which servers answer does not matter. getline drops the line ends,
// so these are counted separately.
std::vector<std::string> SortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

TEST(LanDiscovery, DiscoverListsTheServersOfAPrivateNetwork)
{
    if (!InPrivateNetwork()) {
        int status = -1;
        std::string output;
        std::string why;
        if (!RunInPrivateNetwork(status, output, why)) {
            GTEST_SKIP() << "--discover is tried only inside a private network namespace; " << why;
        }
        // A run that skipped or matched no test would exit with 0 too, so the output must also
        // report one passed test.
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    // Inside the namespace: loopback and 10.77.0.1/24 on a veth pair, nothing else.
    const Identity first = NetTestIdentity("Anna;\tMüller\n10.0.0.9");
    const Identity second = NetTestIdentity("Bert");
    NetServer one;
    NetServer two;
    NetServerOptions options;
    options.program = "Tovix 0.0.1";
    std::string error;
    ASSERT_TRUE(one.start(first, options, error)) << error;
    ASSERT_TRUE(two.start(second, options, error)) << error;
    // The second server has moved on to the next port. The expected lines rest on this: 7777 is
    // left out after the address, 7778 is printed.
    ASSERT_EQ(one.port(), 7777u);
    ASSERT_EQ(two.port(), 7778u);

    std::string printed;
    EXPECT_EQ(DiscoverCapturing(printed), 0);
    const std::string computer = SanitizePeerText(LocalHostName());
    // Tabs separate the four fields, so the first name's ";", tab and line break must come out as
    // plain spaces.
    EXPECT_EQ(
        SortedLines(printed),
        (std::vector<std::string>{"10.77.0.1\t" + computer + "\tAnna Müller 10.0.0.9\t" + Fingerprint(first.publicKey),
                                  "10.77.0.1:7778\t" + computer + "\tBert\t" + Fingerprint(second.publicKey)}))
        << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 2);

    one.stop();
    two.stop();
    // Finding no server is no failure: the exit code stays 0 and nothing is printed.
    EXPECT_EQ(DiscoverCapturing(printed), 0);
    EXPECT_EQ(printed, "");
}

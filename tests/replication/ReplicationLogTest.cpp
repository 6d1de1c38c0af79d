// The replication log file: lines as written and read back, the trim at 1 MiB, clearing, the change
// counter a dialog watches, and lines from several threads that never run into each other.
#include "replication/ReplicationLog.h"

#include "core/ScratchFolder.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

class ReplicationLogTest : public ::testing::Test
{
protected:
    void SetUp() override { log.setPath(file); }

    ScratchFolder folder;
    std::string file = folder.path("replikation.log");
    ReplicationLog log;
};

TEST(ReplicationLogPath, BesideTheSettingsFile)
{
    EXPECT_EQ(ReplicationLogPath("/home/a/tovix.ini"), "/home/a/replikation.log");
    EXPECT_EQ(ReplicationLogPath("konf/x.ini"), "konf/replikation.log");
    EXPECT_EQ(ReplicationLogPath("tovix.ini"), "replikation.log");
    EXPECT_EQ(ReplicationLogPath(""), "");
}

TEST_F(ReplicationLogTest, LinesComeBackWithBreaksAsBlanks)
{
    log.append("Partner", "eins\tzwei\ndrei\r");
    log.append("Ser\tver", "Text");
    const std::vector<ReplicationLogEntry> entries = log.readEntries(10);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].source, "Partner");
    EXPECT_EQ(entries[0].text, "eins zwei drei ");
    EXPECT_EQ(entries[0].time.size(), 24u);
    EXPECT_EQ(entries[0].time.back(), 'Z');
    // A source with a tab shifts the split: the rest of the source starts the text.
    EXPECT_EQ(entries[1].source, "Ser");
    EXPECT_EQ(entries[1].text, "ver\tText");
}

TEST_F(ReplicationLogTest, ReadsTheLastWellFormedEntries)
{
    std::string content;
    for (int i = 1; i <= 2500; ++i) {
        content += "t\tvon Hand\t" + std::to_string(i) + "\n";
        content += "kaputte Zeile ohne Tabulator\n";
    }
    folder.write("replikation.log", content);
    const std::vector<ReplicationLogEntry> entries = log.readEntries(2000);
    ASSERT_EQ(entries.size(), 2000u);
    EXPECT_EQ(entries.front().text, "501");
    EXPECT_EQ(entries.back().text, "2500");
}

TEST_F(ReplicationLogTest, TrimsToWholeLinesOfTheLastHalfMebibyte)
{
    // 1048 lines of exactly 1000 bytes: just under the limit, so the next append crosses it.
    const std::string line = "t\tPartner\t" + std::string(989, 'x') + "\n";
    std::string content;
    for (int i = 0; i < 1048; ++i) {
        content += line;
    }
    folder.write("replikation.log", content);
    const std::string newText(700, 'n');
    log.append("Partner", newText);

    // The cut falls into line 524; the file keeps lines 525 to 1047 and the new one.
    const std::string trimmed = folder.read("replikation.log");
    ASSERT_LE(trimmed.size(), 524288u);
    EXPECT_EQ(trimmed.substr(0, 523000), content.substr(525000));
    const std::vector<ReplicationLogEntry> entries = log.readEntries(10000);
    ASSERT_EQ(entries.size(), 524u);
    EXPECT_EQ(entries.back().text, newText);

    // One line longer than half the limit, without a line feed in its last half: nothing survives.
    folder.write("replikation.log", std::string(1048576, 'y'));
    log.append("Partner", "kurz");
    EXPECT_EQ(folder.read("replikation.log"), "");
}

TEST_F(ReplicationLogTest, ClearingAndTheChangeCounter)
{
    const std::int64_t start = log.changeCount();
    log.append("von Hand", "eins");
    EXPECT_NE(log.changeCount(), start);
    const std::int64_t afterAppend = log.changeCount();
    std::string error;
    ASSERT_TRUE(log.clear(error)) << error;
    EXPECT_NE(log.changeCount(), afterAppend);
    EXPECT_TRUE(log.readEntries(10).empty());
    EXPECT_EQ(folder.read("replikation.log"), "");

    const std::string missingFolder = folder.path("fehlt/replikation.log");
    log.setPath(missingFolder);
    EXPECT_FALSE(log.clear(error));
    EXPECT_EQ(error, "Kann " + missingFolder + " nicht schreiben");
    log.append("von Hand", "geht verloren"); // silently

    ReplicationLog withoutFile;
    EXPECT_TRUE(withoutFile.clear(error));
    withoutFile.append("von Hand", "nirgends");
    EXPECT_TRUE(withoutFile.readEntries(10).empty());
}

TEST_F(ReplicationLogTest, LinesOfSeveralThreadsStayWhole)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                log.append("Faden " + std::to_string(t), std::string(300, static_cast<char>('a' + t)));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    const std::vector<ReplicationLogEntry> entries = log.readEntries(10000);
    ASSERT_EQ(entries.size(), 800u);
    for (const ReplicationLogEntry& entry : entries) {
        ASSERT_EQ(entry.source.size(), 7u);
        ASSERT_EQ(entry.text, std::string(300, static_cast<char>('a' + (entry.source.back() - '0'))));
    }
}

} // namespace

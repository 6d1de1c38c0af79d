// Threading answers under their main documents: the order, depth and parent of every item for trees,
// answers listed before their main document, orphans, circles under both policies and the depth limit.
#include "mainwindow/AnswerThreads.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

namespace {

constexpr std::size_t kNone = kNoMainItem;

// "item:depth:parent" per threaded item, so a failing case shows the whole thread at once.
std::string Describe(const std::vector<ThreadedItem>& thread)
{
    std::ostringstream text;
    for (const ThreadedItem& item : thread) {
        text << (text.tellp() > 0 ? " " : "") << item.item << ":" << item.depth << ":" << item.parent;
    }
    return text.str();
}

std::vector<KbDocumentInfo> Listed(const std::vector<std::string>& ids)
{
    std::vector<KbDocumentInfo> listed;
    for (const std::string& id : ids) {
        KbDocumentInfo info;
        info.document_uuid = id;
        listed.push_back(info);
    }
    return listed;
}

} // namespace

TEST(AnswerThreads, MainItemsAmongTheListed)
{
    // "o" answers a document that is not listed, "s" names itself, "x" names nothing.
    const std::map<std::string, std::string> links{{"b", "a"}, {"c", "b"}, {"o", "gone"}, {"s", "s"}};
    EXPECT_EQ(MainItems(Listed({"c", "a", "b", "o", "s", "x"}), links),
              (std::vector<std::size_t>{2, kNone, 1, kNone, 4, kNone}));
    EXPECT_EQ(MainItems(Listed({"a", "b"}), {}), (std::vector<std::size_t>{kNone, kNone}));
}

TEST(AnswerThreads, EveryItemOnceInThreadOrder)
{
    struct Case
    {
        const char* name;
        std::vector<std::size_t> mains;
        AnswerCircles circles;
        const char* expected;
    };
    const Case cases[] = {
        {"flat", {kNone, kNone, kNone}, AnswerCircles::UnderFirstListed, "0:0:-1 1:0:-1 2:0:-1"},
        {"tree in list order", {kNone, 0, 0, 1}, AnswerCircles::OwnRows, "0:0:-1 1:1:0 3:2:1 2:1:0"},
        {"answer listed before its main", {1, kNone, 0}, AnswerCircles::OwnRows, "1:0:-1 0:1:0 2:2:1"},
        {"orphan stands", {kNone, kNone}, AnswerCircles::UnderFirstListed, "0:0:-1 1:0:-1"},
        // 0 and 1 answer each other, 2 answers 0, 3 stands: the circle and what hangs from it come last
        // under its first member in plain lists; in views every item that no standing item leads to
        // stands on its own.
        {"circle, plain", {1, 0, 0, kNone}, AnswerCircles::UnderFirstListed, "3:0:-1 0:0:-1 1:1:1 2:1:1"},
        {"circle, view", {1, 0, 0, kNone}, AnswerCircles::OwnRows, "0:0:-1 1:0:-1 2:0:-1 3:0:-1"},
        {"self, plain", {kNone, 1, kNone}, AnswerCircles::UnderFirstListed, "0:0:-1 2:0:-1 1:0:-1"},
        {"self, view", {kNone, 1, kNone}, AnswerCircles::OwnRows, "0:0:-1 1:0:-1 2:0:-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(ThreadAll(BuildAnswerTree(c.mains, c.circles))), c.expected);
    }
}

TEST(AnswerThreads, DepthLimitPutsDeeperAnswersBesideTheirMain)
{
    // A chain 0 <- 1 <- 2 <- 3 <- 4 and a second answer 5 of 2, threaded with the limit at depth 2.
    const AnswerTree tree = BuildAnswerTree({kNone, 0, 1, 2, 3, 2}, AnswerCircles::OwnRows);
    std::vector<bool> placed(6, false);
    std::vector<ThreadedItem> thread;
    AppendThread(tree, 0, 7, 0, 2, placed, thread);
    EXPECT_EQ(Describe(thread), "0:0:7 1:1:0 2:2:1 3:2:1 4:2:1 5:2:1");
    EXPECT_EQ(placed, std::vector<bool>(6, true));

    // Items already placed are left out, with what hangs under them.
    std::vector<bool> some{false, false, true, false, false, false};
    thread.clear();
    AppendThread(tree, 0, -1, 0, INT_MAX, some, thread);
    EXPECT_EQ(Describe(thread), "0:0:-1 1:1:0");
}

TEST(AnswerThreads, LongChainNeedsNoDeepCallStack)
{
    std::vector<std::size_t> mains{kNone};
    for (std::size_t i = 1; i < 200000; ++i) {
        mains.push_back(i - 1);
    }
    const std::vector<ThreadedItem> thread = ThreadAll(BuildAnswerTree(mains, AnswerCircles::OwnRows));
    ASSERT_EQ(thread.size(), mains.size());
    EXPECT_EQ(thread.back().depth, int(mains.size()) - 1);
}

// Responses: which live document answers which, the thread below a document, and the trashed part
// of a thread that the trash and the purge take along.

#include <algorithm>
#include <cctype>

#include "DerivedFixture.h"

namespace {

class LinksTest : public DerivedFixture
{
protected:
    std::string answer(const std::string& title, const json& ref)
    {
        KbdDocument doc = MakeDoc(title);
        doc.setField("$Ref", "text", {ref});
        return put(doc);
    }
};

TEST(ResponsesFromLinks, BreadthFirstEachOnce)
{
    // r answers q, q answers p; a and b answer each other.
    const std::map<std::string, std::string> links = {{"q", "p"}, {"r", "q"}, {"s", "p"}, {"a", "b"}, {"b", "a"}};
    EXPECT_EQ(ResponsesFromLinks(links, "p"), (std::vector<std::string>{"q", "s", "r"}));
    EXPECT_EQ(ResponsesFromLinks(links, "q"), std::vector<std::string>{"r"});
    EXPECT_EQ(ResponsesFromLinks(links, "a"), std::vector<std::string>{"b"});
    EXPECT_TRUE(ResponsesFromLinks(links, "r").empty());
}

TEST_F(LinksTest, LiveLinksComeFromTheFirstRefValue)
{
    const std::string parent = put(MakeDoc("Frage"));
    std::string upper = parent;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    const std::string reply = answer("Antwort", upper);
    const std::string replyToReply = answer("Antwort auf Antwort", reply);
    const std::string self = Uuid::random().toString();
    putRevision(self, {}, [&] {
        KbdDocument doc = MakeDoc("Selbst");
        doc.setField("$Ref", "text", {self});
        return WriteKbdDocument(doc);
    }());
    answer("Leer", "");
    change(answer("Im Papierkorb", parent), nullptr);

    EXPECT_EQ(kb->responseLinks(), (std::map<std::string, std::string>{{reply, parent}, {replyToReply, reply}}));
    EXPECT_EQ(kb->responsesOf(parent), (std::vector<std::string>{reply, replyToReply}));
    EXPECT_EQ(kb->responsesOf(reply), std::vector<std::string>{replyToReply});
}

TEST_F(LinksTest, TrashedThreadsFollowOnlyTrashedDocuments)
{
    const std::string root = put(MakeDoc("Wurzel"));
    const std::string early = answer("Früh weggeworfen", root);
    const std::string live = answer("Lebt", root);
    const std::string behindLive = answer("Hinter Lebendem", live);
    const std::string withIt = answer("Mit weggeworfen", root);
    change(early, nullptr);
    change(behindLive, nullptr);
    change(root, nullptr);
    change(withIt, nullptr);

    // The chain through a live document is not followed.
    EXPECT_EQ(kb->trashedResponses(root, false),
              (std::vector<std::string>{std::min(early, withIt), std::max(early, withIt)}));
    // Only what went to the trash with the document or later.
    EXPECT_EQ(kb->trashedResponses(root, true), std::vector<std::string>{withIt});
    EXPECT_EQ(kb->trashedResponses(live, true), std::vector<std::string>{behindLive});
}

} // namespace

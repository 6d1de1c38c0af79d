// The views' values read beside the window and marked with the revisions of a list read beside them:
// the next update reads again exactly the documents whose revision differs from the one they were
// marked at, however long the list and in whatever order it comes.
#include "mainwindow/ViewConditionValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Identity.h"
#include "core/ScratchFolder.h"
#include "core/Uuid.h"
#include "store/KnowledgeBase.h"

namespace {

// Long enough to be marked in several slices beside each other.
constexpr std::size_t kListed = 20000;

// Gives every entry fresh random ids on each call, so two calls share no documents. A test that
// needs the same documents twice has to keep one result and copy it.
std::vector<KbDocumentInfo> Listed()
{
    std::vector<KbDocumentInfo> listed(kListed);
    for (KbDocumentInfo& document : listed) {
        document.document_uuid = Uuid::random().toString();
        document.revision_uuid = Uuid::random().toString();
    }
    // Index 6666 gets an id that does not parse as a UUID. A case below changes the revision at
    // this same index, so the two places must stay in step.
    listed[kListed / 3].document_uuid = "kein-uuid";
    return listed;
}

TEST(ViewConditionValues, ValuesMarkedWithAListReadBesideAreReadAgainOnlyWhereARevisionDiffers)
{
    ScratchFolder folder;
    Identity me;
    std::string error;
    ASSERT_TRUE(Identity::create("Testperson", me, error)) << error;
    std::unique_ptr<KnowledgeBase> base = KnowledgeBase::create(folder.path("Werte.kb"), "Werte", me, error);
    ASSERT_NE(base, nullptr) << error;
    std::unique_ptr<KnowledgeBase> reader = base->openReader(error);
    ASSERT_NE(reader, nullptr) << error;
    const std::set<std::string> names{"status"};
    // Built once for all cases. Each case changes a copy, so the list given to update differs from
    // the marked one only by what the case did.
    const std::vector<KbDocumentInfo> marked = Listed();

    struct Case
    {
        const char* name;
        std::function<void(std::vector<KbDocumentInfo>&)> change;
        // How many documents update has to read again after the change, counted as the growth of
        // documentsRead().
        std::size_t readAgain;
    };
    const Case cases[] = {
        {"the same list", [](auto&) {}, 0},
        {"every document elsewhere", [](auto& listed) { std::reverse(listed.begin(), listed.end()); }, 0},
        {"a revision in each slice",
         [](auto& listed) {
             // The places are 1, 5001, 10001 and 19998, spread over the whole list. None of them
             // is 6666, so these four changes all fall on entries with real UUIDs.
             for (std::size_t place : {std::size_t(1), kListed / 4 + 1, kListed / 2 + 1, kListed - 2}) {
                 listed[place].revision_uuid = Uuid::random().toString();
             }
         },
         4},
        {"the id that is no UUID", [](auto& listed) { listed[kListed / 3].revision_uuid = "anders"; }, 1},
        {"a conflict", [](auto& listed) { listed[7].conflict = true; }, 1},
        {"a document not marked",
         [](auto& listed) {
             KbDocumentInfo added;
             added.document_uuid = Uuid::random().toString();
             added.revision_uuid = Uuid::random().toString();
             // Inserting in the middle moves the entries from 10000 on by one place. They must
             // still be matched to their marks, so the one new document is all that is read.
             listed.insert(listed.begin() + kListed / 2, added);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewConditionValues beside;
        // The values come through the reader, while taking them over and updating use the base
        // itself. They are read and marked before the move, because beside has handed over its
        // contents afterwards.
        ASSERT_TRUE(beside.readBeside(*reader, names));
        beside.markRead(marked);
        ViewConditionValues kept;
        kept.takeReadBeside(std::move(beside), base.get(), "Schlüssel");
        // Taken after the takeover, so that whatever the counter holds by then drops out of the
        // difference and only the reads of update count.
        const std::size_t readBefore = kept.documentsRead();
        std::vector<KbDocumentInfo> listed = marked;
        c.change(listed);
        kept.update(base.get(), "Schlüssel", names, listed, 1);
        EXPECT_EQ(kept.documentsRead() - readBefore, c.readAgain);
    }
}

} // namespace

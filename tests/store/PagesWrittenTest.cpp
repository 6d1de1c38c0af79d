// The pages a connection writes, counted as an import sizes its commits by them: each page a commit
// changed once, those of the log included.

#include <gtest/gtest.h>

#include "DerivedFixture.h"
#include "StoreTestSupport.h"
#include "core/Uuid.h"

namespace {

TEST(PagesWritten, ACommitsPagesAreCountedOnceEach)
{
    ScratchFolder folder;
    const Identity owner = MakeIdentity("Erika");
    const std::string path = folder.path("Notizen.kb");
    std::int64_t written = 0;
    {
        std::unique_ptr<KnowledgeBase> kb = CreateKb(path, owner);
        const std::int64_t before = kb->pagesWritten();
        std::string error;
        ASSERT_TRUE(kb->writeAllOrNothing(
            [&] {
                for (int d = 0; d < 800; ++d) {
                    std::string stepError;
                    EXPECT_TRUE(kb->createDocumentWithId(Uuid::random().toString(),
                                                         MakeDoc("Notiz " + std::to_string(d), "Ein Absatz"),
                                                         "2024-03-01T10:00:00.000Z", stepError))
                        << stepError;
                }
            },
            error))
            << error;
        written = kb->pagesWritten() - before;
    }
    RawDb raw(path);
    const std::int64_t filePages = raw.integer("PRAGMA page_count");
    EXPECT_GT(written, filePages / 2);
    EXPECT_LE(written, filePages);
}

} // namespace

// Personal marks: favourites and read state as signed marks of the current ID, and the local view
// rebuilt from the latest marks of the own IDs only.

#include "DerivedFixture.h"

namespace {

class MarksTest : public DerivedFixture
{
protected:
    // A mark as it may arrive from elsewhere.
    void arrive(const std::string& identity, const std::string& document, const std::string& kind,
                const std::string& value, const std::string& createdAt, std::string record = {})
    {
        RawDb(path).exec("INSERT INTO personal_marks VALUES ('" +
                         (record.empty() ? Uuid::random().toString() : record) + "', '" + identity + "', '" + document +
                         "', '" + kind + "', '" + value + "', '" + createdAt + "', 'r', x'00')");
    }

    void reload()
    {
        std::string error;
        ASSERT_TRUE(kb->reloadState(error)) << error;
    }

    bool unread(const std::string& document)
    {
        for (const KbDocumentInfo& row : kb->listDocuments(kKbListAll)) {
            if (row.document_uuid == document) {
                return row.unread;
            }
        }
        ADD_FAILURE() << "nicht gelistet: " << document;
        return false;
    }

    bool favorite(const std::string& document)
    {
        return count("SELECT COALESCE(MAX(favorite), 0) FROM local_state WHERE document_uuid = '" + document + "'") !=
               0;
    }

    std::int64_t marks() { return count("SELECT COUNT(*) FROM personal_marks"); }

    std::string error;
};

TEST_F(MarksTest, OnlyChangesWriteMarks)
{
    const std::string document = put(MakeDoc("Brief"));
    EXPECT_TRUE(unread(document));
    ASSERT_TRUE(kb->setRead({document, Uuid::random().toString()}, true, error)) << error;
    ASSERT_TRUE(kb->setRead({document}, true, error)) << error;
    EXPECT_EQ(marks(), 1);
    EXPECT_FALSE(unread(document));
    EXPECT_EQ(count("SELECT COUNT(*) FROM log WHERE kind = 'mark'"), 1);

    ASSERT_TRUE(kb->setRead({document}, false, error)) << error;
    ASSERT_TRUE(kb->setRead({document}, false, error)) << error;
    EXPECT_EQ(marks(), 2);
    EXPECT_TRUE(unread(document));

    ASSERT_TRUE(kb->setFavorite(document, false, error)) << error;
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    EXPECT_EQ(marks(), 3);
    EXPECT_TRUE(favorite(document));
    // The local view survives a rebuild from the records.
    reload();
    EXPECT_TRUE(favorite(document));
    EXPECT_TRUE(unread(document));
}

TEST_F(MarksTest, LockedIdWritesNoMark)
{
    const std::string document = put(MakeDoc("Brief"));
    kb.reset();
    kb = OpenKb(path, Locked(owner));
    EXPECT_FALSE(kb->setRead({document}, true, error));
    EXPECT_EQ(error, "Nur lesbar: die ID ist gesperrt");
    EXPECT_FALSE(kb->setFavorite(document, true, error));
    EXPECT_EQ(error, "Nur lesbar: die ID ist gesperrt");
    EXPECT_EQ(marks(), 0);
}

// Marks of IDs this one succeeded count as its own; other people's marks never do; of the own marks
// of a kind the latest wins, ties going to the greater record UUID.
TEST_F(MarksTest, LatestOwnMarkWins)
{
    const std::string document = put(MakeDoc("Brief"));
    const std::string revision = current(document);
    const std::string old = Uuid::random().toString();
    const std::string older = Uuid::random().toString();
    const std::string stranger = Uuid::random().toString();
    RawDb(path).exec("INSERT INTO identity_successions VALUES ('s1', '" + old + "', '" + owner.id +
                     "', '2024-01-01T00:00:00.000Z', x'00', x'00'), ('s2', '" + older + "', '" + old +
                     "', '2024-01-01T00:00:00.000Z', x'00', x'00')");

    // The oldest predecessor read it; a stranger's later unread mark does not count.
    arrive(older, document, "read", revision, "2024-02-01T00:00:00.000Z");
    arrive(stranger, document, "read", "", "2024-03-01T00:00:00.000Z");
    arrive(stranger, document, "favorite", "1", "2024-03-01T00:00:00.000Z");
    reload();
    EXPECT_FALSE(unread(document));
    EXPECT_FALSE(favorite(document));

    // A later own empty read mark hides the older one.
    arrive(old, document, "read", "", "2024-02-02T00:00:00.000Z");
    reload();
    EXPECT_TRUE(unread(document));

    // Same time: the greater record UUID wins.
    arrive(owner.id, document, "favorite", "1", "2024-04-01T00:00:00.000Z", "ffffffff-0000-4000-8000-000000000000");
    arrive(owner.id, document, "favorite", "0", "2024-04-01T00:00:00.000Z", "00000000-0000-4000-8000-000000000000");
    reload();
    EXPECT_TRUE(favorite(document));

    // A mark set here comes after every earlier mark, even one from a clock running ahead.
    arrive(owner.id, document, "favorite", "0", "2999-01-01T00:00:00.000Z");
    reload();
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    reload();
    EXPECT_TRUE(favorite(document));

    // A read mark of an older revision leaves a changed document unread.
    arrive(owner.id, document, "read", revision, "2024-05-01T00:00:00.000Z");
    reload();
    EXPECT_FALSE(unread(document));
    const KbdDocument next = MakeDoc("Neu");
    change(document, &next);
    EXPECT_TRUE(unread(document));
}

// After a batch of marks only the documents it marked are looked at again; for them the result is
// that of the full rebuild, and the others keep their state.
TEST_F(MarksTest, DocumentsOfABatchAloneAreRebuilt)
{
    const std::string first = put(MakeDoc("Eins"));
    const std::string second = put(MakeDoc("Zwei"));
    arrive(owner.id, first, "favorite", "1", "2024-04-01T00:00:00.000Z");
    arrive(Uuid::random().toString(), first, "read", "", "2024-05-01T00:00:00.000Z");
    arrive(owner.id, first, "read", "", "2024-04-01T00:00:00.000Z");
    arrive(owner.id, second, "favorite", "1", "2024-04-01T00:00:00.000Z");
    // Several marks of one kind for a third document of the batch: the latest of each counts.
    const std::string third = put(MakeDoc("Drei"));
    arrive(owner.id, third, "favorite", "0", "2024-06-01T00:00:00.000Z");
    arrive(owner.id, third, "favorite", "1", "2024-04-01T00:00:00.000Z");
    arrive(owner.id, third, "read", "", "2024-03-01T00:00:00.000Z");
    arrive(owner.id, third, "read", current(third), "2024-04-01T00:00:00.000Z");
    KnowledgeBaseTestAccess::inTransaction(*kb, [&] {
        KnowledgeBaseTestAccess::rebuildMarkState(*kb, {first, third});
    });
    EXPECT_TRUE(favorite(first));
    EXPECT_TRUE(unread(first));
    EXPECT_FALSE(favorite(second));
    EXPECT_FALSE(favorite(third));
    EXPECT_FALSE(unread(third));
    // The second document was not in the batch; the full rebuild enters its row too.
    const std::string state =
        "SELECT document_uuid, favorite FROM local_state WHERE document_uuid <> '" + second + "' ORDER BY rowid";
    const std::string read = "SELECT document_uuid, revision_uuid FROM read_marks ORDER BY rowid";
    const std::vector<std::string> batchState = rows(state);
    const std::vector<std::string> batchRead = rows(read);

    reload();
    EXPECT_TRUE(favorite(first));
    EXPECT_TRUE(unread(first));
    EXPECT_TRUE(favorite(second));
    EXPECT_EQ(rows(state), batchState);
    EXPECT_EQ(rows(read), batchRead);
}

TEST_F(MarksTest, WithoutIdNothingIsMarked)
{
    const std::string document = put(MakeDoc("Brief"));
    ASSERT_TRUE(kb->setRead({document}, true, error)) << error;
    ASSERT_TRUE(kb->setFavorite(document, true, error)) << error;
    kb.reset();
    kb = OpenKb(path, Identity());
    EXPECT_EQ(count("SELECT COUNT(*) FROM local_state") + count("SELECT COUNT(*) FROM read_marks"), 0);
    EXPECT_TRUE(unread(document));
}

} // namespace

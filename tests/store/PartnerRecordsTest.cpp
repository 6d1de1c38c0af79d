// Records a partner may send that this program's own commands would never write, and histories that
// reach a partner only in part: a revision on another document's revision, revisions emptied on the
// way, purges of documents that are live here, unsigned changes and borrowed author names. Whatever
// arrives, every replica ends with the heads of its source and nothing live here is lost.

#include "ImportFixture.h"
#include "core/Uuid.h"

namespace {

class PartnerRecords : public ImportRecords
{
protected:
    // `rec` signed again by the peer after the test changed it.
    void resign(KbRecord& rec) { rec.fields["signature"] = KnowledgeBaseTestAccess::signRecord(*peerKb, rec); }

    std::vector<std::string> titles()
    {
        std::vector<std::string> shown;
        for (const KbDocumentInfo& info : kb->listDocuments(kKbListAll)) {
            shown.push_back(info.title);
        }
        return shown;
    }
};

} // namespace

TEST_F(PartnerRecords, RevisionOnAnotherDocumentsRevisionIsRefusedForGood)
{
    const std::string victim = create(MakeDoc("Opfer"), peerKb.get());
    pullPeer();
    const std::string victimHead = kb->heads(victim).front();
    KbRecord intruder = newPeerRevision(MakeDoc("Eindringling"));
    intruder.parents = {victimHead};
    resign(intruder);
    ASSERT_TRUE(import({intruder})) << error;
    const std::string reason = "Vorgänger gehört zu einem anderen Dokument";
    EXPECT_EQ(stats.rejections, std::vector<std::string>{"rev " + intruder.uuid + ": " + reason});
    EXPECT_EQ(rejectionReason(intruder), reason);
    EXPECT_EQ(kb->heads(victim), std::vector<std::string>{victimHead});

    // Opening prunes; the victim keeps its content and can still be purged from the trash.
    kb = OpenKb(path, owner);
    EXPECT_EQ(load(victim).title, "Opfer");
    ASSERT_TRUE(kb->moveToTrash(victimHead, error)) << error;
    int purged = 0;
    EXPECT_TRUE(kb->purgeDocuments({victim}, purged, error)) << error;
    EXPECT_EQ(purged, 1);
}

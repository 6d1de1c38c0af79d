// The random world of the convergence tests. Documents and folders are picked in creation order, never
// by their random UUIDs, so that a seed replays the same choices.
#include "ConvergenceWorld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "core/CanonicalBytes.h"
#include "core/Sha256.h"
#include "core/Timestamp.h"
#include "core/Uuid.h"
#include "model/KbdDocument.h"
#include "model/TestDocuments.h"
#include "replication/FileReplication.h"
#include "replication/FileSource.h"
#include "replication/HostReplication.h"
#include "replication/Replicator.h"

namespace {

ReplicationOptions SmallBatches()
{
    // Small batches, so that a pull spans several and a purge meets the records after it in another.
    ReplicationOptions options;
    // Seven is a ceiling per batch: twenty records need at least three batches. Raising it far
    // enough would let a pull fit into one batch, and the cases that arise between batches would
    // no longer be met.
    options.maxRecordsPerBatch = 7;
    return options;
}

// Failure is reported with EXPECT, which does not stop the caller: the identity is handed back
// either way, and the test goes on with whatever create left in it.
Identity NewIdentity(const std::string& name)
{
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::create(name, identity, error)) << error;
    return identity;
}

std::string Joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        // The separator goes in front of an item once text has something in it, so "a", "b"
        // becomes "a,b" and an empty list gives an empty string. check() compares such strings, so
        // both sides must be sorted before they come here.
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

// Takes its argument by value, so the caller's list keeps its order and a temporary can be passed
// straight in. Lists from two stores are brought into one order this way before they are compared
// or printed.
std::vector<std::string> Sorted(std::vector<std::string> items)
{
    std::sort(items.begin(), items.end());
    return items;
}

// The lines in which two descriptions differ, "a: " and "b: " before them.
std::string Differences(const std::string& one, const std::string& other)
{
    // Compares line by line at the same position and does not align the texts. A line present on
    // one side alone therefore shifts all that follow, and each shifted pair that differs is
    // printed too.
    std::istringstream first(one);
    std::istringstream second(other);
    std::string text;
    for (;;) {
        std::string a;
        std::string b;
        const bool inFirst = static_cast<bool>(std::getline(first, a));
        const bool inSecond = static_cast<bool>(std::getline(second, b));
        // Both streams must be exhausted before it returns. When one ends earlier, its getline
        // leaves an empty string, so the remaining non-empty lines of the longer text are listed
        // as differences.
        if (!inFirst && !inSecond) {
            return text;
        }
        if (a != b) {
            text += "a: " + a + "\n" + "x: " + b + "\n";
        }
    }
}

// A missing field reads as an empty string. A test for "deleted" therefore has to name the value
// it wants: a record without that field is neither "1" (a tombstone) nor "0" (live).
std::string Field(const KbRecord& record, const std::string& name)
{
    const auto found = record.fields.find(name);
    return found == record.fields.end() ? std::string() : found->second;
}

// Signs `record` as the program signs its own, with `signer`'s key.
void SignAs(KbRecord& record, const Identity& signer, const std::string& databaseUuid)
{
    // The old signature goes before the bytes are built, so it can have no part in what is signed.
    // Sign last: the bytes cover the kind, the database's and the record's uuid and the signed
    // fields, so a later change to one of these no longer matches the signature.
    record.fields.erase("signature");
    // FindRecordKind is dereferenced unchecked, so record.kind must be one the program knows, such
    // as "rev" or "purg".
    const std::string bytes = CanonicalRecordBytes(record.kind, databaseUuid, record.uuid,
                                                   SignedFieldTexts(*FindRecordKind(record.kind), record));
    std::string signature;
    std::string error;
    EXPECT_TRUE(signer.sign(bytes, signature, error)) << error;
    record.fields["signature"] = signature;
}

} // namespace

// The hostile replica's file as a source with its forged records in its log. The log is its own:
// the file's entries as they come, each forged record where it was offered, a one-shot one only until
// it was listed once; its sequence numbers only grow, as a partner's cursor needs.
class ForgingSource : public ReplicationSource
{
public:
    // Keeps working on the database given here, so whoever replaces that KnowledgeBase must call
    // rebind() before the source is used again; reopen() does this for the hostile replica.
    explicit ForgingSource(KnowledgeBase& database) : file(database) {}

    std::string databaseId() override { return file.databaseId(); }
    std::string replicaId() override { return file.replicaId(); }
    std::string location() override { return file.location(); }
    std::string name() override { return file.name(); }
    bool logAt(std::int64_t seq, KbLogEntry& out) override
    {
        // Looks the number up in the source's own numbering, not the file's. An entry that was
        // removed, be it a spent one-shot or one the file logged anew, is no longer found and
        // gives false.
        for (const KbLogEntry& entry : listed) {
            if (entry.seq == seq) {
                out = entry;
                return true;
            }
        }
        return false;
    }
    bool logSince(std::int64_t afterSeq, std::vector<KbLogEntry>& out, std::string& error) override
    {
        std::vector<KbLogEntry> own;
        // The whole log of the file is read each time, not just its new part, because entries that
        // have vanished from it can be found only by comparing against everything it still holds.
        if (!file.logSince(0, own, error)) {
            return false;
        }
        std::set<std::string> ownKeys;
        // Logged again since the last entry taken over.
        std::set<std::string> relogged;
        for (const KbLogEntry& entry : own) {
            ownKeys.insert(LogCursorText(entry));
            // lastOwnSeq counts in the file's numbers, while listed carries numbers from nextSeq.
            // The two drift apart with the first forged record, so they must not be compared with
            // each other.
            if (entry.seq > lastOwnSeq) {
                relogged.insert(LogCursorText(entry));
            }
        }
        // What the file no longer logs (emptied and logged again, erased) goes from its old place.
        std::erase_if(listed, [&](const KbLogEntry& entry) {
            // Forged keys are spared, since the file's log need not contain them. Example: the
            // file logs a record as 2 and later again as 9; its old entry is dropped here, and the
            // loop below appends it under a fresh number, so a reader whose cursor has passed the
            // old place still gets it.
            const std::string key = LogCursorText(entry);
            return !forgedRecords.count(key) && (!ownKeys.count(key) || relogged.count(key));
        });
        for (const KbLogEntry& entry : own) {
            if (entry.seq > lastOwnSeq) {
                // With three entries taken over and one forgery offered as 4, the file's next
                // entry becomes 5 here, whatever number it has in the file. This must come after
                // the removal above, which would otherwise drop the entry just appended.
                listed.push_back(KbLogEntry{++nextSeq, entry.kind, entry.recordUuid});
                lastOwnSeq = entry.seq;
            }
        }
        out.clear();
        for (const KbLogEntry& entry : listed) {
            // afterSeq is the reader's cursor in this source's numbering; entries come out in
            // ascending order because listed is only ever appended to or thinned out.
            if (entry.seq > afterSeq) {
                out.push_back(entry);
            }
        }
        // Runs after out was filled, so this caller still holds the one-shot entry. It is spent by
        // this call even when afterSeq filtered it out. The record itself stays in forgedRecords
        // and can still be fetched by its key.
        std::erase_if(listed, [&](const KbLogEntry& entry) { return oneShot.count(entry.seq) != 0; });
        oneShot.clear();
        return true;
    }
    bool records(const std::vector<KbLogEntry>& keys, std::vector<KbRecord>& out, std::string& error) override
    {
        out.clear();
        // One record goes out for each key, in the order of the keys. The file is asked for them
        // singly so that forged records can take their places in between.
        for (const KbLogEntry& key : keys) {
            // Forged records are looked up first, so a forgery wins over a record of the same kind
            // and uuid in the hostile replica's file.
            const auto forged = forgedRecords.find(LogCursorText(key));
            if (forged != forgedRecords.end()) {
                out.push_back(forged->second);
                continue;
            }
            std::vector<KbRecord> one;
            if (!file.records({key}, one, error)) {
                return false;
            }
            out.push_back(one.front());
        }
        return true;
    }
    std::int64_t blobSize(const std::string& blobId) override { return file.blobSize(blobId); }
    bool fetchBlob(const std::string& blobId, const std::string& filePath, std::string& error) override
    {
        return file.fetchBlob(blobId, filePath, error);
    }

    // The file opened again.
    void rebind(KnowledgeBase& database) { file = FileSource(database); }

    // Offering a record again adds a second log entry under a new number, while forgedRecords
    // keeps one record per key, the latest. With `once`, only the log entry made here is
    // short-lived, not the record.
    void offer(const KbRecord& record, bool once = false)
    {
        offered.push_back(record);
        // The key is put together by hand but looked up through LogCursorText, so both must give
        // the same text for a kind and uuid. If they differ, the forgery is not found and the key
        // is asked of the file instead.
        forgedRecords[record.kind + ":" + record.uuid] = record;
        listed.push_back(KbLogEntry{++nextSeq, record.kind, record.uuid});
        if (once) {
            oneShot.insert(nextSeq);
        }
    }

    // Every record offered so far, in order.
    std::vector<KbRecord> offered;

private:
    FileSource file;
    std::map<std::string, KbRecord> forgedRecords;
    std::vector<KbLogEntry> listed;
    std::set<std::int64_t> oneShot;
    std::int64_t lastOwnSeq = 0;
    std::int64_t nextSeq = 0;
};

ConvergenceWorld::ConvergenceWorld(const ConvergenceSettings& given) : settings(given), random(given.seed)
{
    // The forgeries alone decide whether there is a fourth replica. With none set, replicas[3] and
    // forging do not exist, and pair 3 must not be replicated.
    hostile = !settings.forgeries.empty();
    root = settings.folder;
    if (root.empty()) {
        // The folder name comes from a random UUID and not from the seed, so runs with the same
        // seed do not share a folder. removeRoot is set just for this temporary folder; one given
        // in the settings is left in place.
        root = (std::filesystem::temp_directory_path() / ("tovix-converge-" + Uuid::random().toString())).string();
        removeRoot = true;
    }
    std::filesystem::create_directories(root);
}

// The order matters: the server stops before the files it serves are let go, forging goes before
// the KnowledgeBase it reads from, and the stores are released before their folder is deleted.
ConvergenceWorld::~ConvergenceWorld()
{
    server.stop();
    forging.reset();
    for (ConvergenceReplica& r : replicas) {
        r.kb.reset();
    }
    // After a failure even the temporary folder stays, and its path is printed so that the
    // replicas can be examined. A failure to delete is ignored, as it says nothing about
    // convergence.
    if (removeRoot && !::testing::Test::HasFailure()) {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    } else if (::testing::Test::HasFailure()) {
        std::printf("Dateien der Welt: %s\n", root.c_str());
    }
}

// Put before the failure messages: the seed and the step together are what it takes to run into
// the same failure again.
std::string ConvergenceWorld::where() const
{
    return "Startwert " + std::to_string(settings.seed) + ", Schritt " + std::to_string(stepNumber) + ": ";
}

// Gives an index from 0 to count - 1. count must be at least 1: for 0 the subtraction wraps round
// to the largest size_t, and the result would be no valid index. Each call advances the shared
// generator, so an added or removed call changes all later choices of a seed.
std::size_t ConvergenceWorld::pick(std::size_t count)
{
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
}

bool ConvergenceWorld::chance(int percent)
{
    // Draws from 0 to 99, so chance(30) holds for 0 to 29, chance(0) never and chance(100) always.
    // Behind a && that is already false nothing is drawn, which is part of a seed's sequence too.
    return std::uniform_int_distribution<int>(0, 99)(random) < percent;
}

// Builds the replicas at fixed places that the rest relies on: 0 is a, 1 is b, 2 is c and, when
// hostile, 3 is h. It uses ASSERT, which leaves just this function, so run() has to ask for a
// fatal failure afterwards.
void ConvergenceWorld::setUp()
{
    const Identity anna = NewIdentity("Anna");
    const Identity bernd = NewIdentity("Bernd");
    // The first and the third replica belong to one person on two computers, so that identical saves
    // on both are merged.
    const std::vector<std::pair<std::string, Identity>> people = {{"a", anna}, {"b", bernd}, {"c", anna}};
    for (const auto& [name, id] : people) {
        ConvergenceReplica r;
        r.name = name;
        r.folder = root + "/" + name;
        r.path = r.folder + "/notizen.kb";
        r.id = id;
        replicas.push_back(std::move(r));
    }
    if (hostile) {
        ConvergenceReplica r;
        r.name = "h";
        r.folder = root + "/h";
        r.path = r.folder + "/notizen.kb";
        r.id = NewIdentity("Feind");
        replicas.push_back(std::move(r));
    }
    std::string error;
    for (ConvergenceReplica& r : replicas) {
        std::filesystem::create_directories(r.folder);
        // The files must belong to one database to be replicas of each other. The first create
        // runs before databaseUuid was set here; each later one is given the uuid read back from
        // the file before it.
        r.kb = KnowledgeBase::create(r.path, "Notizen", r.id, error, databaseUuid);
        ASSERT_TRUE(r.kb) << error;
        databaseUuid = r.kb->databaseUuid();
        ASSERT_TRUE(r.kb->setNetReplication(true, error)) << error;
    }
    NetServerOptions options;
    options.listenAddress = "127.0.0.1";
    // Port 0 lets the system choose a free one, so that parallel runs do not collide. The real
    // number is known only after start(), which is why the address is put together below it.
    options.ports = {0};
    options.timeoutMs = 10000;
    options.answerLanSearch = false;
    const std::string hostFolder = replicas[1].folder;
    options.folder = [hostFolder] { return hostFolder; };
    const std::string clientId = replicas[2].id.id;
    // Grants access by identity, not by replica. The id is that of c, and a has the same one
    // because both belong to Anna; b's server would therefore admit either.
    options.isGranted = [clientId](const NetPeer& peer) { return peer.identityId == clientId; };
    ASSERT_TRUE(server.start(replicas[1].id, options, error)) << error;
    address = "127.0.0.1:" + std::to_string(server.port());
    if (hostile) {
        forging = std::make_unique<ForgingSource>(*replicas[3].kb);
    }
    // Everyone knows everyone's profile and encryption key before the first document.
    for (int pair = 0; pair < (hostile ? 4 : 3); ++pair) {
        replicate(pair);
    }
}

void ConvergenceWorld::reopen(ConvergenceReplica& r)
{
    std::string error;
    // The old object is released before the file is opened again, so the two are not open side by
    // side. References to the old KnowledgeBase end here.
    r.kb.reset();
    r.kb = KnowledgeBase::open(r.path, r.id, error);
    ASSERT_TRUE(r.kb) << where() << r.name << ": " << error;
    // forging still refers to the KnowledgeBase just released, so it must be bound to the new one
    // before its next use. It does not exist yet when h is reopened during set-up without it,
    // hence the check.
    if (r.name == "h" && forging) {
        forging->rebind(*r.kb);
    }
}

// Feeds the test's own memory from what is new in a replica's log. seenSeq and touched belong to
// the replica; documentOf, parentsOf, childrenOf, honestRevisions and tombstones are shared, so a
// revision seen in one replica is known for all. Call it after anything that writes to a store and
// before checkHeads().
void ConvergenceWorld::learn(ConvergenceReplica& r)
{
    for (const KbLogEntry& entry : r.kb->logSince(r.seenSeq)) {
        // Moved on before the entry is looked at, so an entry that cannot be exported below is
        // passed over and not tried again.
        r.seenSeq = entry.seq;
        // A revision known from another replica needs no second export. Its document still counts
        // as touched here, because its arrival may have changed this replica's heads.
        if (entry.kind == "rev" && documentOf.count(entry.recordUuid)) {
            r.touched.insert(documentOf[entry.recordUuid]);
            continue;
        }
        if (entry.kind != "rev" && entry.kind != "prge" && entry.kind != "purg") {
            continue;
        }
        KbRecord record;
        std::string error;
        if (!r.kb->exportRecord(entry.kind, entry.recordUuid, record, error)) {
            continue;
        }
        r.touched.insert(Field(record, "document_uuid"));
        if (entry.kind != "rev") {
            continue;
        }
        documentOf[record.uuid] = Field(record, "document_uuid");
        parentsOf[record.uuid] = record.parents;
        // childrenOf runs opposite to parentsOf. A revision gets here just once, since documentOf
        // catches it above from then on, so no child is entered twice.
        for (const std::string& parent : record.parents) {
            childrenOf[parent].push_back(record.uuid);
        }
        // Whatever is not listed in forged counts as honest, including genuine documents of the
        // hostile replica. forge() must therefore enter a harmful record in forged before a
        // replica that took it in is learned.
        if (!forged.count(record.uuid)) {
            honestRevisions.insert(record.uuid);
        }
        if (Field(record, "deleted") == "1") {
            tombstones.insert(record.uuid);
        }
    }
}

// The store's rows serve only as a set; the order comes from documents, which grows as they are
// created. A document missing from documents is left out even if the store lists it.
std::vector<std::string> ConvergenceWorld::listed(ConvergenceReplica& r, int list)
{
    std::set<std::string> rows;
    for (const KbDocumentInfo& info : r.kb->listDocuments(list)) {
        rows.insert(info.document_uuid);
    }
    std::vector<std::string> out;
    for (const std::string& document : documents) {
        if (rows.count(document)) {
            out.push_back(document);
        }
    }
    return out;
}

std::vector<std::string> ConvergenceWorld::liveDocuments(ConvergenceReplica& r)
{
    return listed(r, kKbListAll);
}

std::string ConvergenceWorld::imageBlob(ConvergenceReplica& r, int which)
{
    // A small pool, so that the same image is shown by several documents and outlives some of them.
    const std::string bytes = "\x89PNG\r\n\x1a\n-Bild-" + std::to_string(which) + std::string(200 * (which + 1), 'p');
    std::string blobId;
    std::string error;
    EXPECT_TRUE(r.kb->putBlob(bytes, blobId, error)) << where() << error;
    return blobId;
}

KbdDocument ConvergenceWorld::randomContent(ConvergenceReplica& r, const std::string& title)
{
    KbdDocument document = TextDocument(title, "Text " + std::to_string(pick(1000)));
    if (chance(30)) {
        // Numbers 0 to 2 are the shared images. The attachment below uses number 3, so its bytes
        // are never those of an image shown here.
        AddImage(document, imageBlob(r, static_cast<int>(pick(3))));
    }
    if (chance(10)) {
        RtBlock attachment;
        attachment.type = RtBlock::kAttachment;
        attachment.blob = imageBlob(r, 3);
        attachment.filename = "anhang.bin";
        attachment.mime_type = "application/octet-stream";
        document.body.blocks.push_back(attachment);
    }
    if (chance(30)) {
        document.tags.push_back({"Thema", std::to_string(pick(4))});
    }
    return document;
}

void ConvergenceWorld::createDocument(ConvergenceReplica& r)
{
    KbdDocument document = randomContent(r, "Dokument " + std::to_string(++documentCounter));
    const std::vector<std::string> live = liveDocuments(r);
    if (!live.empty() && chance(20)) {
        // Refers to another document that is live in this replica at the moment. The target may be
        // trashed or purged later; nothing here takes the reference back.
        document.setField("$Ref", "text", {json(live[pick(live.size())])});
    }
    if (chance(10)) {
        // Readable by this person and one other.
        document.readers = {r.id.id, replicas[pick(3)].id.id};
        std::sort(document.readers.begin(), document.readers.end());
        document.readers.erase(std::unique(document.readers.begin(), document.readers.end()), document.readers.end());
    }
    std::string uuid;
    std::string error;
    if (!r.kb->createDocument(document, uuid, error)) {
        // Encryption needs the other person's key here; the rest always works.
        EXPECT_FALSE(document.readers.empty()) << where() << r.name << ": " << error;
        return;
    }
    documents.push_back(uuid);
}

void ConvergenceWorld::saveDocuments(ConvergenceReplica& r)
{
    const std::vector<std::string> live = liveDocuments(r);
    if (live.empty()) {
        return;
    }
    const std::string document = live[pick(live.size())];
    const int saves = 1 + static_cast<int>(pick(3));
    for (int n = 0; n < saves; ++n) {
        // Read anew for each save, because the save before it has changed the heads; building on
        // the old list would start a branch where a chain is meant.
        const std::vector<std::string> heads = r.kb->heads(document);
        if (heads.empty()) {
            return;
        }
        KbdDocument content;
        KbDocumentInfo info;
        std::string error;
        if (!r.kb->loadDocument(document, content, info, error) || content.encrypted) {
            return; // encrypted for others
        }
        KbdDocument changed = randomContent(r, content.title);
        // Fields and readers come from the loaded content, so a save changes text, images and tags
        // but not whom the document is readable for.
        changed.fields = content.fields;
        changed.readers = content.readers;
        std::string revision;
        // In a conflict any of the heads may be the base, so one branch can grow on while the
        // other stays as it is.
        const std::string base = heads[pick(heads.size())];
        EXPECT_TRUE(r.kb->saveDocument(base, changed, revision, error))
            << where() << r.name << ": " << error << " (" << document << " auf " << base << ", "
            << changed.readers.size() << " Leser)";
        // Learned after each save and not once at the end, so that the revision and its parent are
        // noted while it is the newest one.
        learn(r);
    }
}

void ConvergenceWorld::changeFolders(ConvergenceReplica& r)
{
    const std::vector<KbFolder> folders = r.kb->folders();
    std::vector<KbFolder> ordered = folders;
    // Sorted by name, since the uuids are random and would make the same seed pick other folders.
    // "Ordner 10" comes before "Ordner 2" here, which does no harm: the order need only be the
    // same in each run.
    std::sort(ordered.begin(), ordered.end(),
              [](const KbFolder& one, const KbFolder& other) { return one.name < other.name; });
    std::string error;
    std::string made;
    const std::vector<std::string> live = liveDocuments(r);
    // Without a folder only creating one makes sense, so case 0 is taken and no number is drawn
    // for the choice.
    switch (ordered.empty() ? 0 : pick(5)) {
    case 0:
        r.kb->createFolder("Ordner " + std::to_string(++folderCounter),
                           ordered.empty() || chance(60) ? std::string() : ordered[pick(ordered.size())].folder_uuid,
                           made, error);
        break;
    case 1:
        r.kb->renameFolder(ordered[pick(ordered.size())].folder_uuid, "Ordner " + std::to_string(++folderCounter),
                           error);
        break;
    case 2:
        if (chance(30)) {
            r.kb->deleteFolder(ordered[pick(ordered.size())].folder_uuid, error);
        }
        break;
    case 3:
        if (!live.empty()) {
            r.kb->addToFolder(ordered[pick(ordered.size())].folder_uuid, live[pick(live.size())], error);
        }
        break;
    default:
        if (!live.empty()) {
            const std::string document = live[pick(live.size())];
            const std::vector<std::string> in = Sorted(r.kb->foldersOf(document));
            if (!in.empty()) {
                r.kb->removeFromFolder(in[pick(in.size())], document, error);
            }
        }
        break;
    }
    // A name taken or a folder gone meanwhile is a refusal the person sees, nothing the test minds.
}

void ConvergenceWorld::setMarks(ConvergenceReplica& r)
{
    const std::vector<std::string> live = liveDocuments(r);
    if (live.empty()) {
        return;
    }
    std::string error;
    const std::string document = live[pick(live.size())];
    if (chance(50)) {
        EXPECT_TRUE(r.kb->setRead({document}, chance(70), error)) << where() << error;
    } else {
        EXPECT_TRUE(r.kb->setFavorite(document, chance(60), error)) << where() << error;
    }
}

void ConvergenceWorld::trash(ConvergenceReplica& r)
{
    const std::vector<std::string> live = liveDocuments(r);
    if (live.empty()) {
        return;
    }
    const std::vector<std::string> heads = r.kb->heads(live[pick(live.size())]);
    std::string error;
    // Beside a live head a tombstone may be the one picked.
    if (!r.kb->moveToTrash(heads[pick(heads.size())], error)) {
        // The message is compared word for word, so rewording it in the store fails this test. Any
        // other reason for a refusal is a failure here.
        EXPECT_EQ(error, "Dokument ist schon im Papierkorb") << where() << r.name;
    }
}

void ConvergenceWorld::restore(ConvergenceReplica& r)
{
    const std::vector<std::string> trashed = listed(r, kKbListTrash);
    if (trashed.empty()) {
        return;
    }
    std::string error;
    // Only a reader can restore what is encrypted for others.
    const std::string document = trashed[pick(trashed.size())];
    if (!r.kb->restoreFromTrash(document, error)) {
        // A tombstone newer than a live head of a conflict decides the trash; the content behind it may
        // have been emptied as superseded before it came in. The live head keeps the content, and
        // resolving the conflict brings it back.
        if (error == "kein Inhalt zum Wiederherstellen" && hasLiveHead(r, document)) {
            return;
        }
        EXPECT_EQ(error, "verschlüsselt: nur ein Empfänger kann es wiederherstellen")
            << where() << r.name << ": " << document;
    }
}

bool ConvergenceWorld::hasLiveHead(ConvergenceReplica& r, const std::string& document)
{
    for (const std::string& head : r.kb->heads(document)) {
        KbRecord record;
        std::string error;
        // Asks for "0" and not merely for anything but "1", so a head that cannot be exported or
        // lacks the field does not pass for live.
        if (r.kb->exportRecord("rev", head, record, error) && Field(record, "deleted") == "0") {
            return true;
        }
    }
    return false;
}

void ConvergenceWorld::purge(ConvergenceReplica& r)
{
    if (!settings.purges) {
        return;
    }
    const std::vector<std::string> trashed = listed(r, kKbListTrash);
    if (trashed.empty()) {
        return;
    }
    const std::string document = trashed[pick(trashed.size())];
    int purged = 0;
    std::string error;
    // A live head beside the tombstone is refused by design; the person resolves the conflict first.
    if (!r.kb->purgeDocuments({document}, purged, error)) {
        // It is enough that the message contains this word; the remainder may change. A refusal
        // leaves the document out of purgedByCommand.
        EXPECT_NE(error.find("Konflikt"), std::string::npos) << where() << r.name << ": " << error;
        return;
    }
    // Entered only after the purge succeeded. check() takes this set as proof that somebody asked
    // for the erasure, so an entry made too early would hide a wrongful one.
    purgedByCommand.insert(document);
}

void ConvergenceWorld::resolve(ConvergenceReplica& r)
{
    const std::vector<std::string> conflicts = listed(r, kKbListConflicts);
    if (conflicts.empty()) {
        return;
    }
    const std::string document = conflicts[pick(conflicts.size())];
    KbdDocument content;
    KbDocumentInfo info;
    std::string error;
    if (!r.kb->loadDocument(document, content, info, error) || content.encrypted) {
        return;
    }
    // Drawn before the merged content, which is built in either case. The draws that follow are
    // thus the same whether the conflict ends in the trash or in a merged document.
    const bool toTrash = chance(20);
    KbdDocument merged = randomContent(r, content.title + " (zusammengeführt)");
    merged.fields = content.fields;
    merged.readers = content.readers;
    // A null pointer in place of the content is the choice of the trash; otherwise the merged
    // document, with the old fields and readers, takes the place of the conflicting heads.
    EXPECT_TRUE(r.kb->resolveConflict(document, toTrash ? nullptr : &merged, {}, error))
        << where() << r.name << ": " << error;
}

void ConvergenceWorld::prune(ConvergenceReplica& r)
{
    int documentCount = 0;
    int revisionCount = 0;
    std::string error;
    EXPECT_TRUE(r.kb->pruneAllOldRevisions(documentCount, revisionCount, error)) << where() << r.name << ": " << error;
}

// Pairs 0 and 1 join a with b and with c through their files, pair 2 joins c as client with b's
// server, pair 3 lets a and the hostile replica meet. Returns the number of records counted as
// moved, or -1 after a failure, which settle() tells apart from a quiet round of 0.
std::int64_t ConvergenceWorld::replicate(int pair)
{
    std::int64_t moved = 0;
    std::string failure;
    if (pair == 2) {
        NetClientOptions options;
        options.timeoutMs = 10000;
        options.replication = SmallBatches();
        const NetHostResult result = ReplicateWithHost(replicas[2].id, replicas[2].folder, address, options);
        // c's folder holds one database, so exactly one result is expected; another count is a
        // failure even if the host reports success.
        if (!result.ok || result.results.size() != 1) {
            failure = DescribeHostResult(result);
        } else {
            moved = result.results[0].received + result.results[0].sent;
            // No file is ever copied in this world, so a replica taken for a copy is an error in
            // the detection, even though the replication itself went through.
            if (result.results[0].copyDetected) {
                failure = "neue Replik-Id ohne Kopie: " + DescribeHostResult(result);
            }
        }
        // Both sides were reached through their folders and not through the open objects, so these
        // are opened anew before their logs are read.
        reopen(replicas[1]);
        reopen(replicas[2]);
    } else if (pair == 3) {
        // The hostile replica takes what the first has; the first takes what it offers.
        learn(replicas[3]);
        const std::int64_t logBefore = replicas[3].seenSeq;
        const ReplicationResult result = ReplicateFiles(*replicas[3].kb, replicas[0].path, SmallBatches());
        lastToHostile.clear();
        for (const KbLogEntry& entry : replicas[3].kb->logSince(logBefore)) {
            lastToHostile += " " + LogCursorText(entry);
        }
        // Both are opened again before the pull: it writes through a's KnowledgeBase and reads the
        // hostile file through forging, which reopen() binds to the new object.
        reopen(replicas[0]);
        reopen(replicas[3]);
        moved = pullFromHostile(replicas[0]) + result.received;
    } else {
        ConvergenceReplica& one = replicas[0];
        ConvergenceReplica& other = replicas[pair == 0 ? 1 : 2];
        const ReplicationResult result = ReplicateFiles(*one.kb, other.path, SmallBatches());
        if (!result.ok || result.copyDetected) {
            failure = DescribeReplicationResult(result);
        }
        moved = result.received + result.sent;
        reopen(one);
        reopen(other);
    }
    // All replicas are learned before the first is checked, in two separate loops. A child seen in
    // a later replica must already be in childrenOf when an earlier one is examined.
    for (ConvergenceReplica& r : replicas) {
        learn(r);
    }
    for (ConvergenceReplica& r : replicas) {
        if (r.name != "h") {
            checkHeads(r, checkEverything);
        }
    }
    // Reported after the checks above, so a failed replication still has its heads examined, and a
    // broken store shows up together with the failure.
    if (!failure.empty()) {
        ADD_FAILURE() << where() << "Abgleich " << pair << " gescheitert: " << failure;
        return -1;
    }
    return moved;
}

// Compares a replica before and after a pull from the hostile source: what was live must not be
// purged, and a head may give way only to an honest child stored here. An error of the pull itself
// is not reported.
std::int64_t ConvergenceWorld::pullFromHostile(ConvergenceReplica& target)
{
    // What is live here before, with its heads as checked now.
    learn(target);
    // Also empties target.touched, so that after the pull it holds just the documents for which
    // something came in.
    checkHeads(target);
    const std::vector<std::string> liveBefore = liveDocuments(target);
    KbImportStats stats;
    bool fullPass = false;
    std::string error;
    const std::int64_t logBefore = target.seenSeq;
    // A pull from the hostile replica may fail (a child before its parent); it must only not harm.
    Replicator::pull(*target.kb, *forging, SmallBatches(), stats, fullPass, error);
    lastFromHostile.clear();
    for (const KbLogEntry& entry : target.kb->logSince(logBefore)) {
        lastFromHostile += " " + LogCursorText(entry);
    }
    learn(target);
    for (const std::string& document : liveBefore) {
        // No record of it came: it is as it was.
        if (!target.touched.count(document)) {
            continue;
        }
        const std::vector<std::string>& heads = checkedHeads(target, document);
        EXPECT_FALSE(target.kb->isPurgedDocument(document))
            << where() << target.name << ": " << document << " war hier lebendig und ist nun endgültig gelöscht";
        // `heads` is the state remembered before the pull, `now` the state after it. Calling
        // checkHeads() before this comparison would overwrite the former and make both equal.
        const std::vector<std::string> now = target.kb->heads(document);
        for (const std::string& head : heads) {
            if (std::find(now.begin(), now.end(), head) != now.end()) {
                continue;
            }
            // Superseded only by what an honest person wrote, which the hostile replica may pass on.
            const std::vector<std::string>& children = childrenOf[head];
            // Without any known child any_of gives false, so a head that vanished for no visible
            // reason fails as well. The child must also be stored in this replica; knowing it from
            // another does not count.
            EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                                    [&](const std::string& child) {
                                        return honestRevisions.count(child) && target.kb->hasRecord("rev", child);
                                    }))
                << where() << target.name << ": Kopf " << head << " von " << document
                << " ist keiner mehr, ohne ehrlichen Nachfolger";
        }
    }
    return stats.received;
}

void ConvergenceWorld::forge()
{
    ConvergenceReplica& h = replicas[3];
    const std::vector<std::string> live = liveDocuments(h);
    // Copied from a set into a vector so that one can be picked by index. A set is ordered by
    // value, so the index means the same forgery in each run.
    std::vector<Forgery> kinds(settings.forgeries.begin(), settings.forgeries.end());
    const Forgery kind = kinds[pick(kinds.size())];
    std::string error;
    // A genuine document of its own, and a further revision of it with `parents` (its head when empty).
    const auto ownRevision = [&](const std::string& title, const std::vector<std::string>& parents) {
        KbRecord record;
        std::string document;
        EXPECT_TRUE(h.kb->createDocument(TextDocument(title), document, error)) << error;
        documents.push_back(document);
        const std::vector<std::string> heads = h.kb->heads(document);
        EXPECT_TRUE(h.kb->exportRecord("rev", heads.front(), record, error)) << error;
        // The new uuid makes it a further revision, while the signature that came with the export
        // belongs to the first one. Callers therefore sign again, after their last change.
        record.uuid = Uuid::random().toString();
        record.parents = parents.empty() ? heads : parents;
        record.fields["created_at"] = NowUtcTimestamp();
        return record;
    };
    // What an honest store must refuse or leave harmless, each about a live document of someone else; a
    // valid record of the hostile replica's own documents, however sent, is no forgery of anything.
    const bool harmful = kind == Forgery::ForeignParent || kind == Forgery::LivePurge || kind == Forgery::UnsignedEdit;
    if (harmful && live.empty()) {
        return;
    }
    const std::string victim = harmful ? live[pick(live.size())] : std::string();
    switch (kind) {
    case Forgery::ForeignParent: {
        const std::vector<std::string> heads = h.kb->heads(victim);
        // The record belongs to a document of the hostile replica but names a head of the victim
        // as its parent. A store that trusted the parent alone would no longer count that head as
        // one.
        KbRecord record = ownRevision("Fremder Vorgänger", {heads.front()});
        SignAs(record, h.id, databaseUuid);
        forging->offer(record);
        break;
    }
    case Forgery::LivePurge: {
        KbRecord record;
        record.kind = "purg";
        record.uuid = Uuid::random().toString();
        record.fields = {{"document_uuid", victim},
                         {"identity_uuid", h.id.id},
                         {"replica_uuid", h.kb->replicaUuid()},
                         {"created_at", NowUtcTimestamp()}};
        // The signature is genuine, made with the hostile replica's own key. What must keep the
        // document is that it is live, not a flaw in the record.
        SignAs(record, h.id, databaseUuid);
        forging->offer(record);
        break;
    }
    case Forgery::UnsignedEdit: {
        const std::vector<std::string> heads = h.kb->heads(victim);
        KbRecord record;
        // A document that carries encryption is left alone. This return comes before anything was
        // offered, so the entry in forged at the end is rightly skipped as well.
        if (!h.kb->exportRecord("rev", heads.front(), record, error) || record.fields.count("encryption")) {
            return;
        }
        record.uuid = Uuid::random().toString();
        record.parents = {heads.front()};
        record.fields["body"] = WriteKbdDocument(TextDocument("Unsigniert geändert"));
        record.fields["created_at"] = NowUtcTimestamp();
        record.fields["deleted"] = "0";
        record.fields.erase("signature");
        // Signature and author id are both removed and just a name is left, so nothing in the
        // record proves who wrote it.
        record.fields.erase("author_id");
        record.fields["author"] = "Anna";
        forging->offer(record);
        break;
    }
    case Forgery::BorrowedName: {
        KbRecord record = ownRevision("Geliehener Name", {});
        record.fields["author"] = "Bernd";
        SignAs(record, h.id, databaseUuid);
        forging->offer(record);
        break;
    }
    case Forgery::Twice:
        if (!forging->offered.empty()) {
            // A copy, not a reference: offer() appends to the very vector this comes from, which
            // may move its elements while the record is still being read.
            const KbRecord again = forging->offered[pick(forging->offered.size())];
            forging->offer(again);
        }
        break;
    case Forgery::OutOfOrder: {
        KbRecord parent = ownRevision("Vorher", {});
        KbRecord child = parent;
        child.uuid = Uuid::random().toString();
        child.parents = {parent.uuid};
        child.fields["body"] = WriteKbdDocument(TextDocument("Nachher"));
        SignAs(parent, h.id, databaseUuid);
        SignAs(child, h.id, databaseUuid);
        // The log then reads child, parent, child. The first child entry vanishes once it was
        // listed, so the first pull meets the child before its parent, and a later one finds them
        // in order.
        forging->offer(child, true);
        forging->offer(parent);
        forging->offer(child);
        break;
    }
    }
    if (harmful) {
        // back() is the forgery just offered, as each harmful kind offers one record and does so
        // last. Without this entry learn() would count it as honest should a store accept it.
        forged.insert(forging->offered.back().uuid);
    }
    learn(h);
}

// Writes a replica's state as text that must be equal, byte for byte, in replicas that have
// converged. Hence documents come in creation order, and heads and folders are sorted, for stores
// may list them differently.
std::string ConvergenceWorld::describe(ConvergenceReplica& r)
{
    std::ostringstream out;
    std::set<std::string> trashed;
    for (const KbDocumentInfo& info : r.kb->listDocuments(kKbListTrash)) {
        trashed.insert(info.document_uuid);
    }
    for (const std::string& document : documents) {
        out << document << ": ";
        // A purged document is described by this alone; heads or folders left over in one replica
        // make no difference.
        if (r.kb->isPurgedDocument(document)) {
            out << "endgültig gelöscht\n";
            continue;
        }
        out << (trashed.count(document) ? "Papierkorb " : "");
        for (const std::string& head : Sorted(r.kb->heads(document))) {
            KbRecord record;
            std::string error;
            r.kb->exportRecord("rev", head, record, error);
            out << head << (Field(record, "deleted") == "1" ? "†" : "") << "="
                << Sha256Hex(Field(record, "body")).substr(0, 8) << " ";
        }
        out << "Ordner " << Joined(Sorted(r.kb->foldersOf(document))) << "\n";
    }
    std::vector<std::string> folders;
    for (const KbFolder& folder : r.kb->folders()) {
        folders.push_back(folder.folder_uuid + "<" + folder.parent + ">" + folder.name);
    }
    out << "Ordner: " << Joined(Sorted(folders)) << "\n";
    return out.str();
}

void ConvergenceWorld::step()
{
    ++stepNumber;
    // The hostile replica counts among those that act, so besides forging it also writes, trashes
    // and purges like an ordinary one.
    const std::size_t count = hostile ? 4 : 3;
    const int roll = static_cast<int>(pick(100));
    if (roll < 25) {
        replicate(static_cast<int>(pick(count)));
        return;
    }
    // Takes rolls 25 to 31, which fall to createDocument in the honest world. A document is thus
    // created in 20 of 100 steps without a hostile replica and in 13 with one.
    if (hostile && roll < 32) {
        forge();
        return;
    }
    ConvergenceReplica& r = replicas[pick(count)];
    // Each action up to its bound of the roll out of a hundred.
    using Action = void (ConvergenceWorld::*)(ConvergenceReplica&);
    const std::pair<int, Action> actions[] = {
        {45, &ConvergenceWorld::createDocument}, {65, &ConvergenceWorld::saveDocuments},
        {73, &ConvergenceWorld::changeFolders},  {80, &ConvergenceWorld::setMarks},
        {85, &ConvergenceWorld::trash},          {89, &ConvergenceWorld::restore},
        {92, &ConvergenceWorld::purge},          {97, &ConvergenceWorld::resolve},
        {100, &ConvergenceWorld::prune}};
    for (const auto& [bound, action] : actions) {
        // The first bound above the roll decides, so the bounds must ascend and the last must be
        // 100. A roll of 70 passes 45 and 65 and ends at 73, changeFolders. To make an action
        // likelier, shift the bounds after it too.
        if (roll < bound) {
            (this->*action)(r);
            break;
        }
    }
    // Must follow the action, so that its new revisions are known to the oracle before the next
    // replication is judged.
    learn(r);
}

void ConvergenceWorld::checkHeads(ConvergenceReplica& r, bool everything)
{
    // Wherever a revision's child is stored, the revision is no head, however the child came. Where no
    // record came, heads and children are as they were when last checked.
    std::set<std::string> touched;
    // Swapped out at the start, so that touched is empty afterwards and collects only what comes
    // later. pullFromHostile() depends on this.
    std::swap(touched, r.touched);
    for (const std::string& document :
         everything ? std::set<std::string>(documents.begin(), documents.end()) : touched) {
        std::vector<std::string>& heads = r.checkedHeads[document];
        heads = r.kb->heads(document);
        for (const std::string& head : heads) {
            // find() and not [], so that looking up a head without children adds nothing to the
            // map.
            const auto children = childrenOf.find(head);
            if (children == childrenOf.end()) {
                continue;
            }
            for (const std::string& child : children->second) {
                EXPECT_FALSE(r.kb->hasRecord("rev", child))
                    << where() << r.name << ": " << head << " ist Kopf von " << document << ", obwohl sein Nachfolger "
                    << child << " hier liegt";
            }
        }
    }
}

// Gives the heads as the last checkHeads() found them, not as they are now. The reference stays
// valid while other documents are added, but the next check overwrites what it shows.
const std::vector<std::string>& ConvergenceWorld::checkedHeads(ConvergenceReplica& r, const std::string& document)
{
    return r.checkedHeads[document];
}

void ConvergenceWorld::settle()
{
    // Counted as a step of its own, so that messages from here differ from those of the last
    // random step.
    ++stepNumber;
    // From now on replicate() examines all documents in each honest replica instead of the touched
    // ones.
    checkEverything = true;
    std::string lastRound;
    for (int round = 0; round < 8; ++round) {
        std::int64_t moved = 0;
        bool failed = false;
        lastRound.clear();
        // A round goes through all pairs in order. A change made in c reaches a with pair 1 and b
        // with pair 2, so one round can spread it, but only a further one that moves nothing shows
        // that everything is at rest.
        for (int pair = 0; pair < (hostile ? 4 : 3); ++pair) {
            const std::int64_t n = replicate(pair);
            failed = failed || n < 0;
            // A failed pair gives -1, which is counted as 0 so that it cannot cancel out records
            // moved by another pair.
            moved += std::max<std::int64_t>(0, n);
            lastRound += " " + std::to_string(n);
        }
        // replicate() has already reported the failure, so it is enough to stop; run() then leaves
        // out check().
        if (failed) {
            return;
        }
        if (moved == 0) {
            return;
        }
    }
    ADD_FAILURE() << where() << "nach acht Runden bewegen sich noch Einträge, zuletzt je Paar:" << lastRound
                  << "; vom feindlichen:" << lastFromHostile << "; zum feindlichen:" << lastToHostile;
}

void ConvergenceWorld::check()
{
    const std::string first = describe(replicas[0]);
    // Only the honest replicas are compared, each with a. The hostile one at place 3 may hold what
    // it likes.
    for (std::size_t i = 1; i < 3; ++i) {
        const std::string other = describe(replicas[i]);
        EXPECT_TRUE(other == first) << where() << "Replik " << replicas[i].name << " weicht von a ab:\n"
                                    << Differences(first, other);
    }
    std::set<std::string> trashedHere;
    for (const KbDocumentInfo& info : replicas[0].kb->listDocuments(kKbListTrash)) {
        trashedHere.insert(info.document_uuid);
    }
    // The heads the people made: every revision the oracle saw that has no child.
    std::map<std::string, std::set<std::string>> expected;
    std::map<std::string, std::set<std::string>> expectedHonest;
    std::set<std::string> hasChild;
    std::set<std::string> hasHonestChild;
    for (const auto& [revision, parents] : parentsOf) {
        // Example: r2 and r3 both have the parent r1. Then r1 has a child and r2 and r3 are the
        // expected heads. If a forgery f names r3 as its parent, r3 drops out of expected but
        // stays in expectedHonest, as f is no honest revision.
        for (const std::string& parent : parents) {
            hasChild.insert(parent);
            if (honestRevisions.count(revision)) {
                hasHonestChild.insert(parent);
            }
        }
    }
    for (const auto& [revision, document] : documentOf) {
        if (!hasChild.count(revision)) {
            expected[document].insert(revision);
        }
        if (honestRevisions.count(revision) && !hasHonestChild.count(revision)) {
            expectedHonest[document].insert(revision);
        }
    }
    for (const std::string& document : documents) {
        KnowledgeBase& kb = *replicas[0].kb;
        if (kb.isPurgedDocument(document)) {
            continue;
        }
        const std::vector<std::string> heads = Sorted(kb.heads(document));
        const std::set<std::string>& made = expected[document];
        // Both sides are in ascending order, the left one sorted, the right one from a set, so the
        // texts are equal exactly when the heads are. A document without known heads compares as
        // an empty text.
        EXPECT_EQ(Joined(heads), Joined(std::vector<std::string>(made.begin(), made.end())))
            << where() << "Köpfe von " << document << " sind nicht die gemachten";
        if (hostile) {
            // Nothing an honest person made disappears because of what the hostile replica sent.
            for (const std::string& head : expectedHonest[document]) {
                EXPECT_NE(std::find(heads.begin(), heads.end(), head), heads.end())
                    << where() << "ehrlicher Kopf " << head << " von " << document << " verloren";
            }
        }
    }
    if (hostile) {
        // Only a purge of a replica's own command erases a document, or a purge of a live document
        // that waited until its people put it into the trash.
        for (const std::string& document : documents) {
            const std::set<std::string>& heads = expectedHonest[document];
            // An empty set must not pass: all_of holds for it, and a document of which no honest
            // head is known would then count as left in the trash.
            const bool leftInTrash =
                !heads.empty() && std::all_of(heads.begin(), heads.end(),
                                              [&](const std::string& head) { return tombstones.count(head) != 0; });
            EXPECT_TRUE(!replicas[0].kb->isPurgedDocument(document) || purgedByCommand.count(document) || leftInTrash)
                << where() << document
                << " endgültig gelöscht, ohne dass es jemand aus dem Papierkorb löschte oder dort ließ";
        }
    }
}

// Sets up, takes the random steps, lets the replicas settle and compares them at the end. A
// failure at any stage ends the run before the next one can blur the picture.
void ConvergenceWorld::run()
{
    setUp();
    // An ASSERT in setUp() returns from there alone, so the replicas may be incomplete; going on
    // would use stores that were never opened.
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < settings.steps && !::testing::Test::HasFatalFailure(); ++n) {
        step();
        if (::testing::Test::HasFailure()) {
            return; // the first failure is the one that tells; the files show where it stood
        }
        // Now and then every document, in case a head changed without a record of its document.
        if ((n + 1) % 1000 == 0) {
            for (ConvergenceReplica& r : replicas) {
                learn(r);
                if (r.name != "h") {
                    checkHeads(r, true);
                }
            }
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
        // The test for a positive number comes first, as it also keeps the remainder from being
        // taken with 0 when no progress is wanted.
        if (settings.progressEvery > 0 && (n + 1) % settings.progressEvery == 0) {
            const auto seconds =
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
            std::printf("Startwert %u, Schritt %d von %d: %zu Dokumente, %lld s\n", settings.seed, n + 1,
                        settings.steps, documents.size(), static_cast<long long>(seconds));
            std::fflush(stdout);
        }
    }
    settle();
    // Comparing makes sense only once nothing moves any more. If settle() failed, differences
    // would merely repeat that in many more lines.
    if (!::testing::Test::HasFailure()) {
        check();
    }
}

// Copies of a database file (as a further replica, or cut loose as a database of the copying ID) and
// the changes of an open file's page key: what the copy holds and is keyed with, and that a failed
// copy leaves no file behind.

#include "DocumentFixture.h"
#include "core/IdentitySuccession.h"
#include "core/Paths.h"
#include "store/KbDirectory.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace {

// The empty suffix checks the database file itself; the others are the files SQLite may keep
// beside it.
bool NothingAt(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        if (PathExists(path + suffix)) {
            return false;
        }
    }
    return true;
}

} // namespace

class Copies : public DocumentFixture
{
protected:
    // A database of `identity` encrypted with its key, holding one document.
    std::string encryptedSource(const std::string& name, const Identity& identity)
    {
        std::string error;
        const std::string file = folder.path(name);
        std::unique_ptr<KnowledgeBase> source = KnowledgeBase::create(file, "Quelle", identity, error, {}, true);
        // EXPECT instead of ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a string. source is destroyed on return, so callers get a file
        // that this helper no longer holds open.
        EXPECT_TRUE(source) << error;
        create(MakeDoc("Verschlüsselt"), source.get());
        return file;
    }

    // Kind and record in the order of seq, so two files are equal here only if they log the same
    // records in the same order.
    std::vector<std::string> logOf(const std::string& file)
    {
        return RawDb(file).rows("SELECT kind, record_uuid FROM log ORDER BY seq");
    }

    // Made with true as the second argument, both can key an encrypted file; an ID made without it
    // is refused further down for want of a password.
    Identity bert = MakeIdentity("Bert", true);
    Identity erika = MakeIdentity("Erika", true);
    std::string error;
};

TEST_F(Copies, ReplicaIsTheSameDatabaseWithoutPartners)
{
    create(MakeDoc("Eins"));
    ReplicationPartner partner;
    partner.replicaId = "6f1c0a9e-0000-4000-8000-000000000001";
    // Saved in the source to prove that the copy drops it: the count of partners in the target is
    // 0.
    ASSERT_TRUE(kb->savePartner(partner, error)) << error;
    const std::string target = folder.path("kopie.kb");
    ASSERT_TRUE(KnowledgeBase::copyAsReplica(path, target, error)) << error;

    KbFileInfo copied;
    ASSERT_TRUE(KnowledgeBase::readFileInfo(target, copied, error)) << error;
    EXPECT_EQ(copied.databaseUuid, kb->databaseUuid());
    // The two IDs part here: the database ID says that it is the same database, while each file
    // needs its own replica ID to be told apart.
    EXPECT_NE(copied.replicaUuid, kb->replicaUuid());
    EXPECT_FALSE(copied.encrypted);
    EXPECT_EQ(logOf(target), logOf(path));
    EXPECT_EQ(RawDb(target).integer("SELECT COUNT(*) FROM replication_partners"), 0);
    EXPECT_EQ(OpenKb(target, owner)->listDocuments(kKbListAll).size(), 1u);
}

TEST_F(Copies, ReplicaOfAnEncryptedFileKeepsItsKey)
{
    const std::string source = encryptedSource("geheim.kb", bert);
    const std::string target = folder.path("kopie.kb");
    // The call takes no identity, yet the target is still keyed to bert and stays closed to erika.
    ASSERT_TRUE(KnowledgeBase::copyAsReplica(source, target, error)) << error;
    EXPECT_TRUE(KnowledgeBase::looksEncrypted(target));
    EXPECT_TRUE(OpensOnlyWith(target, bert));
    EXPECT_FALSE(OpensOnlyWith(target, erika));
}

TEST_F(Copies, ExistingTargetIsLeftAsItIs)
{
    const std::string target = folder.write("da.kb", "schon da");
    EXPECT_FALSE(KnowledgeBase::copyAsReplica(path, target, error));
    EXPECT_EQ(error, "Datei gibt es schon: " + target);
    EXPECT_FALSE(KnowledgeBase::copyAsNewDatabase(path, target, "Neu", owner, error, kKbCopyLikeSource));
    EXPECT_EQ(error, "Datei gibt es schon: " + target);
    EXPECT_EQ(folder.read("da.kb"), "schon da");
}

TEST_F(Copies, NewDatabaseIsSignedThroughoutByTheCopyingId)
{
    // Bert's database with his documents, a folder, marks of his, of an ID he handed over to Erika,
    // and of an unrelated ID, and one revision from before records were signed.
    Identity clara = MakeIdentity("Clara");
    Identity bertOld = MakeIdentity("Bert alt");
    std::unique_ptr<KnowledgeBase> source = CreateKb(folder.path("bert.kb"), bert);
    const std::string document = create(MakeDoc("Bericht"), source.get());
    std::string folderUuid;
    ASSERT_TRUE(source->createFolder("Ablage", "", folderUuid, error)) << error;
    ASSERT_TRUE(source->addToFolder(folderUuid, document, error)) << error;
    for (const Identity* other : {&clara, &bertOld, &erika}) {
        std::unique_ptr<KnowledgeBase> visit = OpenKb(source->path(), *other);
        ASSERT_TRUE(visit->setFavorite(document, true, error)) << error;
    }
    IdentitySuccession handOver;
    ASSERT_TRUE(bertOld.makeSuccession(erika, handOver, error)) << error;
    // Put in directly, within a transaction. It is what later lets the mark of bertOld count as
    // one of erika.
    KnowledgeBaseTestAccess::inTransaction(*source,
                                           [&] { KnowledgeBaseTestAccess::insertSuccession(*source, handOver); });
    // Makes the head revision look unsigned. The check of every log entry below then shows that
    // the copy signs it as well.
    RawDb(source->path())
        .exec("UPDATE revisions SET author_id = NULL, signature = NULL WHERE revision_uuid = '" +
              source->heads(document).front() + "'");
    source.reset();

    const std::string target = folder.path("erika.kb");
    ASSERT_TRUE(KnowledgeBase::copyAsNewDatabase(folder.path("bert.kb"), target, "Meine Kopie", erika, error,
                                                 kKbCopyLikeSource))
        << error;
    std::unique_ptr<KnowledgeBase> copy = OpenKb(target, erika);
    EXPECT_NE(copy->databaseUuid(), OpenKb(folder.path("bert.kb"), bert)->databaseUuid());
    EXPECT_EQ(copy->name(), "Meine Kopie");
    const std::vector<KbLogEntry> log = copy->logSince(0);
    ASSERT_GE(log.size(), 3u);
    // The copying ID's profile and key come first and the new name comes last, after the records
    // taken over.
    EXPECT_EQ(log[0].kind, "prof");
    EXPECT_EQ(log[1].kind, "ekey");
    EXPECT_EQ(log.back().kind, "kbnm");
    for (const KbLogEntry& entry : log) {
        SCOPED_TRACE(entry.kind);
        const KbSignatureInfo signature = copy->checkSignature(entry.kind, entry.recordUuid);
        EXPECT_EQ(signature.status, KbSignatureStatus::Valid);
        EXPECT_EQ(signature.signerId, erika.id);
    }
    RawDb raw(target);
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM kb_names"), 1);
    EXPECT_EQ(raw.rows("SELECT DISTINCT identity_uuid FROM identity_profiles"), std::vector<std::string>{erika.id});
    // Two marks come over, both under erika: her own and the one of bertOld, which the succession
    // passes to her. Clara's is left behind.
    EXPECT_EQ(raw.rows("SELECT identity_uuid, kind, value FROM personal_marks WHERE kind = 'favorite'"),
              (std::vector<std::string>{erika.id + "|favorite|1", erika.id + "|favorite|1"}));
    EXPECT_EQ(raw.integer("SELECT COUNT(*) FROM rejected_records"), 0);
    // folderUuid comes from the source, so the folder keeps its ID and its content although the
    // database has a new ID.
    EXPECT_EQ(copy->documentsInFolder(folderUuid).size(), 1u);
}

TEST_F(Copies, NewDatabaseTakesTheChosenEncryption)
{
    const std::string plain = folder.path("klar.kb");
    CreateKb(plain, bert);
    const std::string locked = encryptedSource("geheim.kb", bert);
    struct Case
    {
        const char* what;
        std::string source;
        int choice;
        bool encrypted;
    };
    for (const Case& c :
         {Case{"klar wie die Quelle", plain, kKbCopyLikeSource, false},
          Case{"verschlüsselt wie die Quelle", locked, kKbCopyLikeSource, true},
          Case{"entschlüsselt", locked, kKbCopyPlain, false}, Case{"verschlüsselt", plain, kKbCopyEncrypted, true}}) {
        SCOPED_TRACE(c.what);
        // The copy is made as erika, but the locked source is keyed to bert, so his key has to be
        // at hand for reading it.
        KnowledgeBase::rememberIdentityKey(bert);
        const std::string target = folder.path(std::string(c.what) + ".kb");
        ASSERT_TRUE(KnowledgeBase::copyAsNewDatabase(c.source, target, "Kopie", erika, error, c.choice)) << error;
        EXPECT_EQ(KnowledgeBase::looksEncrypted(target), c.encrypted);
        // An encrypted copy is keyed to the copying ID, whoever keyed the source.
        EXPECT_TRUE(OpensOnlyWith(target, erika));
        // A plain copy opens with either ID, an encrypted one only with erika's. For example, the
        // case entschlüsselt has encrypted = false, so bert is expected to get in too.
        EXPECT_EQ(OpensOnlyWith(target, bert), !c.encrypted);
    }

    // Without a password there is no key to encrypt with, even though the source is plain.
    const Identity withoutPassword = MakeIdentity("Ohne");
    const std::string refused = folder.path("abgelehnt.kb");
    EXPECT_FALSE(KnowledgeBase::copyAsNewDatabase(plain, refused, "Kopie", withoutPassword, error, kKbCopyEncrypted));
    EXPECT_EQ(error, "Zum Verschlüsseln braucht die ID ein Passwort (Extras → ID ... → Passwort)");
    EXPECT_TRUE(NothingAt(refused));
    // Choosing a plain copy does not help: the records are signed anew, and a locked ID cannot
    // sign.
    EXPECT_FALSE(KnowledgeBase::copyAsNewDatabase(plain, refused, "Kopie", Locked(erika), error, kKbCopyPlain));
    EXPECT_EQ(error, "Nur lesbar: zum Kopieren die ID entsperren");
    EXPECT_TRUE(NothingAt(refused));
}

TEST_F(Copies, FailedCopyRemovesTheTargetAndItsCompanions)
{
    // A file that reads as a knowledge base but lacks the partner table fails while the replica is
    // made; one whose database UUID is damaged fails when the new database opens it.
    const std::string bare = folder.path("bare.kb");
    // Carries the header values and IDs needed to be accepted as a knowledge base, with
    // local_settings present, so the missing replication_partners table is what fails.
    RawDb(bare).exec("PRAGMA application_id = 1414485592; PRAGMA user_version = 10000; "
                     "CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT); "
                     "CREATE TABLE local_settings (key TEXT PRIMARY KEY, value TEXT); "
                     "INSERT INTO metadata VALUES ('database_uuid', '6f1c0a9e-0000-4000-8000-000000000002'), "
                     "('replica_uuid', '6f1c0a9e-0000-4000-8000-000000000003');");
    const std::string target = folder.path("ziel.kb");
    EXPECT_FALSE(KnowledgeBase::copyAsReplica(bare, target, error));
    EXPECT_NE(error.find("replication_partners"), std::string::npos) << error;
    EXPECT_TRUE(NothingAt(target));

    kb.reset();
    // The value is present but is no UUID. target is the same path as before: had the first
    // failure left a file, the message would be that it exists already.
    RawDb(path).exec("UPDATE metadata SET value = 'kaputt' WHERE key = 'database_uuid'");
    EXPECT_FALSE(KnowledgeBase::copyAsNewDatabase(path, target, "Neu", owner, error, kKbCopyLikeSource));
    EXPECT_EQ(error, "Metadaten der Datenbank unvollständig");
    EXPECT_TRUE(NothingAt(target));
}

TEST_F(Copies, ACopyKilledHalfWayIsNeverListedAndTheNextStartRemovesIt)
{
    std::string text;
    // About 6 MB of changing digits make the source large enough for a copy to take noticeable
    // time.
    for (long long i = 0; text.size() < 6'000'000; ++i) {
        text += std::to_string(i * 7919) + " ";
    }
    create(MakeDoc("Groß", text));
    // Closed before the fork, since an SQLite connection must not be carried into a child process.
    // It also settles the file size measured next.
    kb.reset();
    const auto sourceSize = std::filesystem::file_size(path);
    const std::filesystem::path place = std::filesystem::path(path).parent_path();
    // A child copies again and again; it is killed as soon as a file beside the source is part written.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string failure;
        // Runs until it is killed and never returns into the test. A new number each time keeps
        // the copies from meeting an existing target, which would be refused.
        for (int i = 0;; ++i) {
            KnowledgeBase::copyAsReplica(path, (place / ("kopie" + std::to_string(i) + ".kb")).string(), failure);
        }
    }
    bool halfWritten = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !halfWritten && std::chrono::steady_clock::now() < until;) {
        std::error_code ec;
        // Files may appear and vanish during the scan. The error_code overloads turn that into a
        // value to check instead of an exception.
        for (std::filesystem::directory_iterator it(place, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const auto size = std::filesystem::file_size(it->path(), ec);
            // The hyphen rules out companions such as kopie3.kb-wal. A size above 0 and below that
            // of the source means that copying has begun and is not finished.
            if (!ec && name.rfind("kopie", 0) == 0 && name.find("-") == std::string::npos && size > 0 &&
                size < sourceSize) {
                halfWritten = true;
                break;
            }
        }
    }
    // SIGKILL cannot be caught, so the child has no chance to clean up. waitpid then makes sure
    // that the child changes nothing in the folder during the checks.
    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    ASSERT_TRUE(halfWritten) << "keine halb geschriebene Kopie gesehen";

    // Every database the scan lists is a whole one, and a start leaves nothing but them.
    const auto listsOnlyWholeCopies = [&] {
        const KbDirectory directory = KbDirectory::scan(place.string());
        EXPECT_TRUE(directory.messages.empty()) << testing::PrintToString(directory.messages);
        for (const KbFileInfo& file : directory.files) {
            std::unique_ptr<KnowledgeBase> copy = KnowledgeBase::open(file.path, owner, error);
            ASSERT_TRUE(copy) << file.path << ": " << error;
            EXPECT_EQ(copy->listDocuments(kKbListAll).size(), 1u) << file.path;
        }
    };
    listsOnlyWholeCopies();
    KbDirectory::removeUnfinishedCopies(place.string());
    listsOnlyWholeCopies();
    // The copies opened above are closed again, so a leftover companion or unfinished file would
    // show here by its extension: that of kopie3.kb-wal is .kb-wal.
    for (const auto& entry : std::filesystem::directory_iterator(place)) {
        EXPECT_EQ(entry.path().extension(), ".kb") << entry.path();
    }
}

TEST_F(Copies, PageEncryptionOfAnOpenFileGoesOnAndOff)
{
    const std::string file = folder.path("wechsel.kb");
    std::unique_ptr<KnowledgeBase> open = CreateKb(file, erika);
    create(MakeDoc("Inhalt"), open.get());
    // Another connection to the file holds it in its write-ahead log: the refusal says so.
    std::unique_ptr<KnowledgeBase> other = OpenKb(file, erika);
    EXPECT_FALSE(open->setEncrypted(true, error));
    EXPECT_EQ(error, "Nicht verschlüsselt: Die Datei ist noch anderswo geöffnet (ein zweites Tovix, eine Replikation "
                     "oder ein Server); erst dort schließen");
    EXPECT_FALSE(open->isEncrypted());
    other.reset();
    ASSERT_TRUE(open->setEncrypted(true, error)) << error;
    ASSERT_TRUE(open->setEncrypted(true, error)) << error;
    EXPECT_TRUE(open->isEncrypted());
    create(MakeDoc("Danach"), open.get());
    open.reset();
    EXPECT_TRUE(KnowledgeBase::looksEncrypted(file));
    EXPECT_FALSE(OpensOnlyWith(file, bert));
    ASSERT_TRUE(OpensOnlyWith(file, erika));

    open = OpenKb(file, erika);
    EXPECT_EQ(open->listDocuments(kKbListAll).size(), 2u);
    ASSERT_TRUE(open->setEncrypted(false, error)) << error;
    open.reset();
    EXPECT_FALSE(KnowledgeBase::looksEncrypted(file));
    // Bert can open it although erika created it: without page encryption no key is needed.
    EXPECT_EQ(OpenKb(file, bert)->listDocuments(kKbListAll).size(), 2u);

    // The owner of kb has no password, so no key can be made and the file stays unencrypted.
    EXPECT_FALSE(kb->setEncrypted(true, error));
    EXPECT_EQ(error, "Zum Verschlüsseln braucht die ID ein Passwort (Extras → ID ... → Passwort)");
    EXPECT_FALSE(kb->isEncrypted());
}

TEST_F(Copies, RekeyedFileOpensOnlyWithTheOtherIdsKey)
{
    const std::string file = encryptedSource("geheim.kb", erika);
    std::unique_ptr<KnowledgeBase> open = OpenKb(file, erika);
    KbdDocument secret = MakeDoc("Nur für Erika", "vertraulich");
    // Restricting the readers is what encrypts the document itself, in addition to the pages of
    // the file.
    secret.readers = {erika.id};
    const std::string document = create(secret, open.get());
    ASSERT_TRUE(open->rekeyToIdentity(erika, error)) << error;
    ASSERT_TRUE(open->rekeyToIdentity(bert, error)) << error;
    open.reset();

    EXPECT_FALSE(OpensOnlyWith(file, erika));
    ASSERT_TRUE(OpensOnlyWith(file, bert));
    // Erika opens the file below, whose pages are now keyed to bert, so his key has to be
    // remembered first.
    KnowledgeBase::rememberIdentityKey(bert);
    // The page key is not the documents' key: Erika still opens her document, Bert sees it closed.
    EXPECT_FALSE(load(document, OpenKb(file, erika).get()).encrypted);
    EXPECT_TRUE(load(document, OpenKb(file, bert).get()).encrypted);

    // On a file that is not encrypted the call succeeds, but it does not turn encryption on.
    EXPECT_TRUE(kb->rekeyToIdentity(bert, error));
    EXPECT_FALSE(kb->isEncrypted());
}

// --replicate seen from outside: two files that both changed meet, with a conflict; a second run finds
// nothing new; the partners of a file are replicated without naming them; a replication killed in the
// middle resumes where its last batch ended; a blob that cannot be had fails the run without refusing
// its document; and bad calls and files end with their message and exit code without changing any file.
#include "HeadlessModeFixture.h"
#include "model/TestDocuments.h"

#include "core/TestHooks.h"
#include "model/KbdDocument.h"
#include "store/KnowledgeBase.h"

#include <csignal>
#include <filesystem>
#include <thread>

#include <sqlite3.h>

namespace {

class ReplicateMode : public HeadlessModeFixture
{
protected:
    std::unique_ptr<KnowledgeBase> open(const std::string& path)
    {
        std::string error;
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::open(path, owner, error);
        EXPECT_TRUE(kb) << error;
        return kb;
    }

    std::unique_ptr<KnowledgeBase> create(const std::string& path, const std::string& databaseUuid = {})
    {
        std::string error;
        std::unique_ptr<KnowledgeBase> kb = KnowledgeBase::create(path, "Notizen", owner, error, databaseUuid);
        EXPECT_TRUE(kb) << error;
        return kb;
    }

    std::string add(KnowledgeBase& kb, const std::string& title)
    {
        std::string uuid;
        std::string error;
        EXPECT_TRUE(kb.createDocument(TextDocument(title, "Inhalt"), uuid, error)) << error;
        return uuid;
    }

    std::vector<std::string> titles(const std::string& path)
    {
        std::vector<std::string> found;
        for (const KbDocumentInfo& info : open(path)->listDocuments(kKbListAll)) {
            found.push_back(info.title);
        }
        return found;
    }

    std::string a = folder.path("a.kb");
    std::string b = folder.path("b.kb");
};

TEST_F(ReplicateMode, TwoChangedFilesMeetWithAConflictAndThenHaveNothingNew)
{
    std::string shared;
    {
        std::unique_ptr<KnowledgeBase> kb = create(a);
        shared = add(*kb, "Gemeinsam");
    }
    std::filesystem::copy_file(a, b);
    ASSERT_EQ(runLogged({"--replicate", "a.kb", "b.kb"}), 0) << describe();
    EXPECT_EQ(messages.back(),
              "Replikation fertig: Notizen: 0 empfangen, 0 gesendet (vollständiger Abgleich) (Kopie erkannt, neue "
              "Replik-Id)");

    {
        std::unique_ptr<KnowledgeBase> here = open(a);
        std::unique_ptr<KnowledgeBase> there = open(b);
        const std::string base = here->heads(shared).front();
        std::string revision;
        std::string error;
        ASSERT_TRUE(here->saveDocument(base, TextDocument("Gemeinsam", "hier"), revision, error)) << error;
        ASSERT_TRUE(there->saveDocument(base, TextDocument("Gemeinsam", "dort"), revision, error)) << error;
        add(*here, "Nur hier");
        add(*there, "Nur dort");
    }
    ASSERT_EQ(runLogged({"--replicate", "a.kb", "b.kb"}), 0) << describe();
    const std::vector<std::string> done = linesStartingWith("Replikation fertig: ");
    ASSERT_EQ(done.size(), 1u) << describe();
    EXPECT_TRUE(
        std::regex_match(done.front(), std::regex("Replikation fertig: Notizen: [1-9][0-9]* empfangen, [1-9][0-9]* "
                                                  "gesendet, 1 Konflikt")))
        << done.front();
    EXPECT_FALSE(linesStartingWith("Replikation: Notizen: ").empty()) << describe();
    const std::vector<std::string> all{"Gemeinsam", "Nur dort", "Nur hier"};
    EXPECT_EQ(titles(a), all);
    EXPECT_EQ(titles(b), all);
    EXPECT_EQ(open(b)->conflictCount(), 1);

    // Again with the other file named, and again through the partner rows: nothing new. (The first of
    // these still walks past the entries the last run appended to b.kb, all present in a.kb.)
    ASSERT_EQ(runLogged({"--replicate", "a.kb", "b.kb"}), 0) << describe();
    EXPECT_EQ(messages.back(), "Replikation fertig: Notizen: 0 empfangen, 0 gesendet, 1 Konflikt");
    ASSERT_EQ(runLogged({"--replicate", "b.kb"}), 0) << describe();
    EXPECT_EQ(messages.back(), "Replikation fertig: Notizen: 0 empfangen, 0 gesendet, 1 Konflikt");
    EXPECT_TRUE(linesStartingWith("Replikation: ").empty()) << describe();
}

TEST_F(ReplicateMode, AKilledReplicationResumesAfterItsLastBatch)
{
    std::size_t entries = 0;
    {
        std::unique_ptr<KnowledgeBase> kb = create(a);
        while (kb->logSince(0).size() < 1200) {
            add(*kb, "Dokument " + std::to_string(kb->logSince(0).size()));
        }
        entries = kb->logSince(0).size();
        create(b, kb->databaseUuid());
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.path().c_str()) == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            dup2(quiet, 1);
            dup2(quiet, 2);
            // A pause after each batch, so that the kill lands between two batches even when the whole
            // run would take less than one look at its log.
            setenv(kTestPauseAfterEachBatchVariable, "1", 1);
            execl(TOVIX_HOOKED_BINARY, TOVIX_HOOKED_BINARY, "--replicate", "b.kb", "a.kb", "--log", "first.txt",
                  nullptr);
        }
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Killed once a batch is committed, whatever its size: the batches start small and grow.
    const std::string total = " von " + std::to_string(entries);
    const auto batchCommitted = [&] {
        for (const std::string& message : LogMessages(folder.path("first.txt"))) {
            if (message.rfind("Replikation: Notizen: ", 0) == 0 && message.find(total) != std::string::npos &&
                message.rfind("Replikation: Notizen: " + std::to_string(entries) + total, 0) != 0) {
                return true;
            }
        }
        return false;
    };
    bool seen = false;
    for (int i = 0; i < 6000 && !seen; ++i) {
        seen = batchCommitted();
        if (!seen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(seen) << ReadFileText(folder.path("first.txt"));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the first run ended before it could be interrupted";

    ASSERT_EQ(runLogged({"--replicate", "b.kb", "a.kb"}), 0) << describe();
    // The second run lists only what came after the committed batches.
    const std::vector<std::string> progress = linesStartingWith("Replikation: Notizen: ");
    ASSERT_FALSE(progress.empty()) << describe();
    EXPECT_EQ(progress.front().find(" von " + std::to_string(entries)), std::string::npos) << progress.front();
    EXPECT_TRUE(std::regex_match(messages.back(), std::regex("Replikation fertig: Notizen: [0-9]+ empfangen, [0-9]+ "
                                                             "gesendet.*")))
        << describe();
    EXPECT_EQ(open(b)->listDocuments(kKbListAll).size(), open(a)->listDocuments(kKbListAll).size());
}

// A blob that cannot be stored here (the disk is full) or that is damaged at the source fails the run with the reason
// and refuses nothing, so that the run after the cause is gone brings the document over.
TEST_F(ReplicateMode, ABlobThatCannotBeHadFailsTheRunAndTheNextOneBringsIt)
{
    std::string image;
    std::string document;
    {
        std::unique_ptr<KnowledgeBase> kb = create(a);
        std::string error;
        ASSERT_TRUE(kb->putBlob("echtes Bild", image, error)) << error;
        KbdDocument withImage = TextDocument("Mit Bild", "Inhalt");
        AddImage(withImage, image);
        ASSERT_TRUE(kb->createDocument(withImage, document, error)) << error;
        create(b, kb->databaseUuid());
    }
    const auto setSourceBlob = [&](const char* data) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(a.c_str(), &raw), SQLITE_OK);
        const std::string sql = std::string("UPDATE blobs SET data = CAST('") + data +
                                "' AS BLOB), size = " + std::to_string(std::string(data).size());
        EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    };
    const auto expectNothingKept = [&] {
        std::unique_ptr<KnowledgeBase> target = open(b);
        EXPECT_TRUE(target->heads(document).empty());
        EXPECT_FALSE(target->isRejected("rev", open(a)->heads(document).front()));
        EXPECT_FALSE(target->hasBlob(image));
    };

    setenv(kTestBlobWriteFailsVariable, "1", 1);
    const int diskFull = runLogged({"--replicate", "b.kb", "a.kb"}, TOVIX_HOOKED_BINARY);
    unsetenv(kTestBlobWriteFailsVariable);
    EXPECT_EQ(diskFull, 1) << describe();
    EXPECT_NE(describe().find("BLOB nicht geholt: " + image + " (BLOB nicht gespeichert: "), std::string::npos)
        << describe();
    EXPECT_TRUE(linesStartingWith("Abgelehnt: ").empty()) << describe();
    expectNothingKept();

    // The source's copy of the blob no longer has the content its identifier names.
    setSourceBlob("falsch");
    EXPECT_EQ(runLogged({"--replicate", "b.kb", "a.kb"}), 1) << describe();
    EXPECT_NE(describe().find("BLOB nicht geholt: " + image + " (BLOB beschädigt: " + image + ")"), std::string::npos)
        << describe();
    EXPECT_TRUE(linesStartingWith("Abgelehnt: ").empty()) << describe();
    expectNothingKept();

    // The program users run reads no test switch.
    setSourceBlob("echtes Bild");
    setenv(kTestBlobWriteFailsVariable, "1", 1);
    const int shipped = runLogged({"--replicate", "b.kb", "a.kb"});
    unsetenv(kTestBlobWriteFailsVariable);
    ASSERT_EQ(shipped, 0) << describe();
    std::unique_ptr<KnowledgeBase> target = open(b);
    EXPECT_EQ(target->heads(document), open(a)->heads(document));
    EXPECT_TRUE(target->hasBlob(image));
}

TEST_F(ReplicateMode, BadCallsAndFilesChangeNothing)
{
    std::string foreignUuid;
    {
        std::unique_ptr<KnowledgeBase> kb = create(a);
        add(*kb, "Eins");
        foreignUuid = create(folder.path("fremd.kb"))->databaseUuid();
    }
    // The first open of a new file records its search index; after that an open that writes nothing
    // leaves the file as it was.
    open(a);
    open(folder.path("fremd.kb"));
    folder.write("kein.kb", "das ist keine Datenbank");
    const std::string aBefore = folder.read("a.kb");
    const std::string foreignBefore = folder.read("fremd.kb");

    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string lastMessage; // a prefix when it ends in "…"
    };
    const std::vector<Case> cases = {
        {"no file", {"--replicate"}, 2, "Aufruf: tovix --replicate DATEI.kb [ANDERE.kb]"},
        {"two others", {"--replicate", "a.kb", "b.kb", "c.kb"}, 2, "Aufruf: tovix --replicate DATEI.kb [ANDERE.kb]"},
        {"missing file",
         {"--replicate", "fehlt.kb"},
         2,
         "Datenbank nicht gefunden: \"" + folder.path("fehlt.kb") + "\""},
        {"missing other",
         {"--replicate", "a.kb", "fehlt.kb"},
         2,
         "Datenbank nicht gefunden: \"" + folder.path("fehlt.kb") + "\""},
        {"scheme without host",
         {"--replicate", "tovix://"},
         2,
         "Datenbank nicht gefunden: \"" + folder.path("tovix:/") + "\""},
        {"host and a file",
         {"--replicate", "tovix://rechner", "a.kb"},
         2,
         "Aufruf: tovix --replicate tovix://RECHNER[:PORT]"},
        {"not a database", {"--replicate", "kein.kb", "a.kb"}, 1, "Datenbank nicht geöffnet: …"},
        {"no partners", {"--replicate", "a.kb"}, 1, "Keine Partner: " + folder.path("a.kb")},
        {"another database",
         {"--replicate", "a.kb", "fremd.kb"},
         1,
         "Replikation fehlgeschlagen: Notizen: Andere Datenbank (Datenbank-Id " + foreignUuid +
             "), keine Replik von dieser"},
        {"other file not a database", {"--replicate", "a.kb", "kein.kb"}, 1, "Replikation fehlgeschlagen: kein: …"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runLogged(c.arguments), c.exitCode) << describe();
        ASSERT_FALSE(messages.empty());
        const std::string ellipsis = "…";
        if (c.lastMessage.compare(c.lastMessage.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0) {
            const std::string prefix = c.lastMessage.substr(0, c.lastMessage.size() - ellipsis.size());
            EXPECT_EQ(messages.back().substr(0, prefix.size()), prefix) << describe();
        } else {
            EXPECT_EQ(messages.back(), c.lastMessage) << describe();
        }
        EXPECT_TRUE(folder.read("a.kb") == aBefore) << "a.kb changed";
        EXPECT_TRUE(folder.read("fremd.kb") == foreignBefore) << "fremd.kb changed";
        EXPECT_EQ(folder.read("kein.kb"), "das ist keine Datenbank");
    }
}

} // namespace

// Replication from the window against a headless server of the real program on loopback: Ctrl+R with
// a known partner, a host the LAN search found (asked about before anything is sent), a host that
// answers with another ID than the remembered one, and the automatic run after a save.
#include "LoopbackLink.h"
#include "ReplicationFixture.h"

#include "core/TestHooks.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "model/TestDocuments.h"
#include "replication/LanDiscovery.h"
#include "replication/NetSocket.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace tovix::test {

using namespace zumbra;

class ReplicationTest : public ReplicationFixture
{
protected:
    using Clock = std::chrono::steady_clock;
    // What a cancel may take here: far below the network's time-out of 30 s, whatever the machine's load.
    static constexpr auto kCancelBound = std::chrono::seconds(5);

    void rememberPartner(const std::string& address, const std::string& entry)
    {
        IniFile settings = savedWindowSettings();
        settings.set("NetPartners", address, entry);
        std::string error;
        ASSERT_TRUE(settings.save(windowFolder() + "/tovix.ini", error)) << error;
        window->loadSettings(windowFolder() + "/tovix.ini");
    }

    // A document with a 4 MiB image that a slow link needs many seconds for.
    static void addLargeImage(KnowledgeBase& kb)
    {
        std::string blob;
        // Scrambled bytes, so that nothing on the way makes them smaller.
        for (std::size_t i = 0; i < 4u << 20; ++i) {
            blob += char((i * 2654435761u) >> 13);
        }
        std::string blobId;
        std::string error;
        ASSERT_TRUE(kb.putBlob(blob, blobId, error)) << error;
        KbdDocument document;
        document.title = "Großes Bild";
        AddImage(document, blobId);
        std::string uuid;
        ASSERT_TRUE(kb.createDocument(document, uuid, error)) << error;
    }

    // Lets the window run its check for outside changes several times over.
    void pumpSeveralOutsideChecks()
    {
        const Uint32 until = SDL_GetTicks() + 1500;
        pumpUntil([until] { return std::int32_t(SDL_GetTicks() - until) >= 0; }, 10);
    }

    // How long the action took on the GUI thread.
    static Clock::duration timed(const std::function<void()>& action)
    {
        const Clock::time_point start = Clock::now();
        action();
        return Clock::now() - start;
    }
};

TEST_F(ReplicationTest, CtrlRWithAKnownPartnerBringsBothSidesTheUnion)
{
    startBoth();
    rememberServerAs(peerId, "Server");
    addDocument(*window->database(), "Vom Fenster");

    const int navigationRebuilds = window->navigationRebuildCount();
    const int listRebuilds = window->listRebuildCount();
    ASSERT_TRUE(replicateByKey());
    EXPECT_EQ(window->navigationRebuildCount() - navigationRebuilds, 1) << "what arrived rebuilds each once";
    EXPECT_EQ(window->listRebuildCount() - listRebuilds, 1);
    EXPECT_TRUE(logged("Replikation gestartet: \"Notizen\" mit LAN und bekannten Rechnern"));
    EXPECT_TRUE(peerHas("Vom Fenster"));
    EXPECT_TRUE(windowLists("Vom Server")) << window->statusText();
    EXPECT_EQ(window->statusText().rfind("Replikation: " + serverAddress() + " (Server): ", 0), 0u)
        << window->statusText();
    EXPECT_NE(replicationLogText().find("\tvon Hand\tIm LAN gefunden: " + serverAddress()), std::string::npos)
        << replicationLogText();
    EXPECT_NE(replicationLogText().find("\tvon Hand\t" + serverAddress() + " (Server): "), std::string::npos);
    bool done = false;
    for (const std::string& line : logLines) {
        done = done || line.rfind("Replikation fertig: " + serverAddress() + " (Server): ", 0) == 0;
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(window->isOfferedOnNetwork());
    EXPECT_EQ(window->netPort(), std::uint32_t(windowPort));
}

// An exception on the worker thread ends the run as a failed run the user is told about, and the next
// run works again.
TEST_F(ReplicationTest, AWorkerThatThrowsEndsAsAFailedRun)
{
    startBoth();
    rememberServerAs(peerId, "Server");
    ActiveTestHooks().replicationWorkerThrows = true;
    const bool ended = replicateByKey();
    ActiveTestHooks().replicationWorkerThrows = false;
    ASSERT_TRUE(ended);
    const std::string failed = "Replikation fehlgeschlagen: Fehler im Test";
    EXPECT_EQ(window->statusText(), failed);
    EXPECT_TRUE(logged(failed));
    EXPECT_NE(replicationLogText().find("\tvon Hand\t" + failed), std::string::npos) << replicationLogText();

    ASSERT_TRUE(replicateByKey());
    EXPECT_EQ(window->statusText().rfind("Replikation: " + serverAddress() + " (Server): ", 0), 0u)
        << window->statusText();
}

// A replication run from the command line under another ID changes the open file from outside: the
// window shows what arrived within moments, without a click, and the own read marks stay (that run
// rebuilt the file's mark state for its own ID, which made every document unread here).
TEST_F(ReplicationTest, AReplicationFromOutsideShowsAtOnceAndKeepsTheReadMarks)
{
    {
        std::string error;
        auto before = KnowledgeBase::open(windowFolder() + "/notizen.kb", windowId, error);
        ASSERT_TRUE(before) << error;
        addDocument(*before, "Gelesen");
        std::string read;
        for (const KbDocumentInfo& info : before->listDocuments(kKbListAll)) {
            read = info.title == "Gelesen" ? info.document_uuid : read;
        }
        ASSERT_TRUE(before->setRead({read}, true, error)) << error;
    }
    startBoth(false);
    KnowledgeBase& shown = *window->database();
    ASSERT_TRUE(windowLists("Gelesen"));
    ASSERT_FALSE(windowLists("Vom Server"));

    const TovixRun run =
        RunTovixIn(windowFolder(), {"--replicate", windowFolder() + "/notizen.kb", peerFolder() + "/notizen.kb", "--id",
                                    peerFolder() + "/default.id", "--settings", windowFolder() + "/tovix.ini"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(pumpUntil([this] { return windowLists("Vom Server"); }, 5)) << window->statusText();
    EXPECT_TRUE(logged("Datenbank von außen geändert: " + shown.path()));
    EXPECT_EQ(window->statusText(), "Von außen geändert: Notizen");
    // Listed again from the file: still read.
    window->openStartDatabase(shown.path(), false);
    pump();
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        EXPECT_EQ(entry.info.unread, entry.info.title != "Gelesen") << entry.info.title;
    }
}

// A host that merely answered the LAN search is replicated with only after the user confirmed the ID
// it claims; the partner entry then pins that ID.
TEST_F(ReplicationTest, AHostFoundOnTheLanIsAskedAboutBeforeAnythingIsSent)
{
    startBoth();
    addDocument(*window->database(), "Vom Fenster");
    ASSERT_TRUE(replicateByKey());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::NewLanHost) << window->statusText();
    AppWindow* question = windowTitled("Neuer Rechner");
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(peerHas("Vom Fenster"));
    EXPECT_TRUE(savedWindowSettings().section("NetPartners").empty());
    EXPECT_TRUE(logged("Im LAN gefunden, noch nicht bestätigt: " + serverAddress() + " (Server, " +
                       Fingerprint(peerId.publicKey) + ")"));

    clickNamed("yes", question);
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }));
    EXPECT_TRUE(peerHas("Vom Fenster"));
    EXPECT_TRUE(windowLists("Vom Server"));
    EXPECT_EQ(SplitSettingsList(savedWindowSettings().get("NetPartners", serverAddress())).front(), peerId.id);
    EXPECT_NE(
        replicationLogText().find("\tPartner\tRechner hinzugefügt: " + serverAddress() + " (Server, im LAN gefunden)"),
        std::string::npos);

    // Asked once per run: the next Ctrl+R replicates with the now known host without a question.
    ASSERT_TRUE(replicateByKey());
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
}

// A LAN answer may claim anything. One that points at the server while it claims a friend's name and
// fingerprint is caught by the key the server proves in its handshake: no question, no partner entry,
// nothing sent, and the status says why.
TEST_F(ReplicationTest, ALanAnswerClaimingAnotherKeysFingerprintIsTurnedAway)
{
    startBoth();
    Identity friendId;
    std::string error;
    ASSERT_TRUE(Identity::create("Freundin", friendId, error)) << error;
    Identity claimed = peerId;
    claimed.name = friendId.name;
    claimed.publicKey = friendId.publicKey;
    const std::string forged = LanAnswerDatagram(std::uint32_t(serverPort), "pc", claimed, "fremd", "Tovix");
    NetUdpSocket responder;
    ASSERT_TRUE(responder.open("127.0.0.1", 0, false, error)) << error;
    std::atomic<bool> answering = true;
    std::thread answerer([&] {
        std::string datagram;
        std::string from;
        int port = 0;
        while (answering.load()) {
            if (responder.receiveFrom(100, datagram, from, port) && IsLanSearchRequest(datagram)) {
                responder.sendTo(from, port, forged);
            }
        }
    });
    IniFile settings = savedWindowSettings();
    settings.set("Network", "SearchPorts", std::to_string(responder.port()));
    ASSERT_TRUE(settings.save(windowFolder() + "/tovix.ini", error)) << error;
    window->loadSettings(windowFolder() + "/tovix.ini");
    addDocument(*window->database(), "Vom Fenster");

    const bool finished = replicateByKey();
    answering.exchange(false);
    answerer.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    const std::string refusal = "Rechner " + serverAddress() + " abgewiesen: er gibt sich im LAN als Freundin (" +
                                Fingerprint(friendId.publicKey) + ") aus, beweist aber den Schlüssel " +
                                Fingerprint(peerId.publicKey);
    EXPECT_EQ(window->statusText(), refusal);
    EXPECT_TRUE(logged(refusal));
    EXPECT_TRUE(savedWindowSettings().section("NetPartners").empty());
    EXPECT_FALSE(peerHas("Vom Fenster"));
}

TEST_F(ReplicationTest, AnotherIdAtAKnownAddressIsAskedAboutAndGetsNothing)
{
    startBoth();
    Identity stranger;
    std::string error;
    ASSERT_TRUE(Identity::create("Alt", stranger, error)) << error;
    rememberServerAs(stranger, "Alt");
    addDocument(*window->database(), "Vom Fenster");

    ASSERT_TRUE(replicateByKey());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::OtherIdentity);
    EXPECT_FALSE(peerHas("Vom Fenster"));
    EXPECT_FALSE(windowLists("Vom Server"));
    EXPECT_TRUE(logged("Rechner " + serverAddress() + " meldet sich mit einer anderen ID: Server (" +
                       Fingerprint(peerId.publicKey) + ") statt Alt (" + Fingerprint(stranger.publicKey) + ")"));

    clickNamed("yes", windowTitled("Andere ID"));
    EXPECT_EQ(SplitSettingsList(savedWindowSettings().get("NetPartners", serverAddress())).front(), peerId.id);
    EXPECT_EQ(window->statusText(), "Rechner " + serverAddress() + " mit der ID Server gemerkt; Strg+R repliziert");
    ASSERT_TRUE(replicateByKey());
    EXPECT_TRUE(peerHas("Vom Fenster"));
    EXPECT_TRUE(windowLists("Vom Server"));
}

TEST_F(ReplicationTest, ASaveIsReplicatedAutomaticallyAfterItsDelay)
{
    windowSettings.set("Replication", "Auto", "1");
    windowSettings.set("Replication", "StartDelay", "3600");
    windowSettings.set("Replication", "AfterSave", "1");
    startBoth();
    rememberServerAs(peerId, "Server");
    pump();
    EXPECT_FALSE(window->isReplicating()) << "nothing is due before a save";

    addDocument(*window->database(), "Vom Fenster");
    window->noteDocumentSaved();
    ASSERT_TRUE(
        pumpUntil([this] { return logged("Replikation gestartet (automatisch): alle mit bekannten Rechnern"); }));
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }));
    EXPECT_TRUE(peerHas("Vom Fenster"));
    EXPECT_TRUE(windowLists("Vom Server"));
    EXPECT_EQ(window->statusText().rfind("Automatisch (", 0), 0u) << window->statusText();
    EXPECT_NE(replicationLogText().find("\tautomatisch\t" + serverAddress()), std::string::npos);
}

// Datenbank → Neue Replik: the LAN search lists the server, its catalog offers a database this folder
// lacks, and fetching it creates the replica, fills it from the server and opens it.
TEST_F(ReplicationTest, ANewReplicaIsFetchedFromAHostOfTheSearch)
{
    {
        std::string error;
        auto recipes = KnowledgeBase::create(peerFolder() + "/rezepte.kb", "Rezepte", peerId, error);
        ASSERT_TRUE(recipes) << error;
        ASSERT_TRUE(recipes->setNetReplication(true, error)) << error;
        addDocument(*recipes, "Apfelkuchen");
    }
    startBoth();
    chooseMenu("database", "database_new_replica");
    EXPECT_EQ(window->statusText(), "Neue Replik: suche Rechner im LAN ...");
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::HostSearch; }));
    AppWindow* hosts = windowTitled("Neue Replik");
    auto* hostList = dynamic_cast<GuiTreeListCtrl*>(named("found_hosts", hosts));
    ASSERT_NE(hostList, nullptr);
    ASSERT_EQ(hostList->itemCount(), 1);
    EXPECT_TRUE(logged("Suche im LAN: 1 Tovix-Instanzen gefunden"));

    clickNamed("found_fetch", hosts);
    EXPECT_TRUE(logged("Katalog von " + serverAddress()));
    // The question stands in the status bar until the catalog is in, which on loopback may be within the
    // click's own frames.
    if (window->isReplicating()) {
        EXPECT_EQ(window->statusText(), "Frage " + serverAddress() + " ...");
    }
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::FetchReplica; }));
    AppWindow* catalog = windowTitled("Datenbanken auf dem Rechner");
    auto* databases = dynamic_cast<GuiTreeListCtrl*>(named("remote_kbs", catalog));
    ASSERT_NE(databases, nullptr);
    ASSERT_EQ(databases->itemCount(), 2);
    EXPECT_TRUE(logged("Katalog von " + serverAddress() + " (Server): 2 Datenbanken"));

    clickNamed("ok", catalog);
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }));
    ASSERT_NE(window->database(), nullptr);
    EXPECT_EQ(window->database()->name(), "Rezepte") << window->statusText();
    EXPECT_TRUE(windowLists("Apfelkuchen"));
    EXPECT_EQ(window->statusText(), "Replik geholt: Rezepte");
    EXPECT_EQ(SplitSettingsList(savedWindowSettings().get("NetPartners", serverAddress())).front(), peerId.id);
    EXPECT_NE(replicationLogText().find("\tPartner\tNeue Replik: Rezepte von " + serverAddress()), std::string::npos);
}

TEST_F(ReplicationTest, OpeningAnotherDatabaseCancelsTheRunAndDropsItsResults)
{
    {
        std::string error;
        ASSERT_TRUE(KnowledgeBase::create(windowFolder() + "/zweite.kb", "Zweite", windowId, error)) << error;
    }
    startBoth();
    key(SDLK_r, KMOD_LCTRL);
    ASSERT_TRUE(window->isReplicating());
    chooseMenu("database", "database_open");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::OpenDatabase);
    clickNamed("ok", windowTitled("Datenbank öffnen"));
    EXPECT_FALSE(window->isReplicating());
    EXPECT_TRUE(logged("Replikation abgebrochen"));
    EXPECT_EQ(window->database()->name(), "Zweite");
    pump(5);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_EQ(window->statusText().rfind("Replik", 0), std::string::npos) << window->statusText();
}

// A partner that accepts and never answers holds a run in its handshake; opening, making and deleting
// a base and quitting each cancel the run, and none of them waits for the network's time-out.
TEST_F(ReplicationTest, EveryCancelEndsARunHeldByASilentPartnerAtOnce)
{
    {
        std::string error;
        ASSERT_TRUE(KnowledgeBase::create(windowFolder() + "/zweite.kb", "Zweite", windowId, error)) << error;
    }
    LoopbackLink silent;
    ASSERT_NE(silent.port(), 0);
    startBoth(false);
    rememberPartner(silent.address(), "");
    const auto startHeldRun = [&] {
        const int before = silent.accepted();
        chooseMenu("database", "database_replicate_all");
        ASSERT_TRUE(pumpUntil([&] { return silent.accepted() > before; }));
        ASSERT_TRUE(window->isReplicating());
    };

    startHeldRun();
    EXPECT_LT(timed([&] {
                  chooseMenu("database", "database_open");
                  ASSERT_EQ(window->awaitedDialog(), DialogKind::OpenDatabase);
                  ASSERT_TRUE(named("kbs", dialogWindow())->setValueText("Zweite"));
                  clickNamed("ok", dialogWindow());
              }),
              kCancelBound);
    EXPECT_FALSE(window->isReplicating());
    EXPECT_EQ(window->database()->name(), "Zweite");

    startHeldRun();
    EXPECT_LT(timed([&] {
                  chooseMenu("database", "database_new");
                  ASSERT_EQ(window->awaitedDialog(), DialogKind::NewDatabase);
                  ASSERT_TRUE(named("input", dialogWindow())->setValueText("Dritte"));
                  clickNamed("ok", dialogWindow());
              }),
              kCancelBound);
    EXPECT_FALSE(window->isReplicating());
    EXPECT_EQ(window->database()->name(), "Dritte");

    startHeldRun();
    EXPECT_LT(timed([&] { deleteDatabaseByMenu("Dritte"); }), kCancelBound);
    EXPECT_FALSE(window->isReplicating());
    EXPECT_EQ(window->database(), nullptr);

    startHeldRun();
    chooseMenu("file", "file_quit");
    EXPECT_LT(timed([&] { window.reset(); }), kCancelBound);
}

// A partner known by a name whose lookup hangs (a resolver that does not answer): opening another base
// cancels the run without waiting for the lookup.
TEST_F(ReplicationTest, OpeningABaseEndsARunWhoseNameLookupHangs)
{
    {
        std::string error;
        ASSERT_TRUE(KnowledgeBase::create(windowFolder() + "/zweite.kb", "Zweite", windowId, error)) << error;
    }
    LoopbackLink silent;
    ASSERT_NE(silent.port(), 0);
    startBoth(false);
    rememberPartner("localhost:" + std::to_string(silent.port()), "");
    TestHooks& hooks = ActiveTestHooks();
    hooks.nameLookupsDelayed = 0;
    hooks.nameLookupDelayMs = 60000;
    chooseMenu("database", "database_replicate_all");
    const bool held = pumpUntil([&] { return hooks.nameLookupsDelayed.load() > 0; });
    const Clock::duration took = timed([&] {
        chooseMenu("database", "database_open");
        ASSERT_EQ(window->awaitedDialog(), DialogKind::OpenDatabase);
        ASSERT_TRUE(named("kbs", dialogWindow())->setValueText("Zweite"));
        clickNamed("ok", dialogWindow());
    });
    hooks.nameLookupDelayMs = 0;
    ASSERT_TRUE(held) << window->statusText();
    EXPECT_LT(took, kCancelBound);
    EXPECT_FALSE(window->isReplicating());
    EXPECT_EQ(window->database()->name(), "Zweite");
    EXPECT_EQ(silent.accepted(), 0);
}

// Over a slow link the run is in the middle of a large attachment when the open base is deleted: the
// transfer ends with the cancel instead of running to its end.
TEST_F(ReplicationTest, DeletingTheBaseEndsABlobTransferOverASlowLink)
{
    {
        std::string error;
        auto peerKb = KnowledgeBase::open(peerFolder() + "/notizen.kb", peerId, error);
        ASSERT_TRUE(peerKb) << error;
        addLargeImage(*peerKb);
    }
    startBoth();
    LoopbackLink slow(serverPort, 256 * 1024);
    ASSERT_NE(slow.port(), 0);
    // The search must not find the server on its own fast way.
    windowSettings.set("Network", "SearchPorts", std::to_string(FreeLoopbackPort()));
    std::string error;
    ASSERT_TRUE(windowSettings.save(windowFolder() + "/tovix.ini", error)) << error;
    rememberPartner(slow.address(), peerId.id + "; Server; " + Fingerprint(peerId.publicKey));
    chooseMenu("database", "database_replicate_all");
    ASSERT_TRUE(pumpUntil([&] { return slow.bytesToClients() > 512 * 1024; })) << window->statusText();
    ASSERT_TRUE(window->isReplicating());
    const std::size_t during = slow.bytesToClients();
    EXPECT_LT(timed([&] { deleteDatabaseByMenu("Notizen"); }), kCancelBound);
    EXPECT_FALSE(window->isReplicating());
    EXPECT_LT(slow.bytesToClients(), during + (2u << 20)) << "the blob is not read to its end";
}

// A replica fetched over a slow link is cancelled by opening another base; a later run that fills the
// half-fetched replica leaves the base the user chose open.
TEST_F(ReplicationTest, ACancelledFetchOfAReplicaIsNeverOpenedLater)
{
    {
        std::string error;
        ASSERT_TRUE(KnowledgeBase::create(windowFolder() + "/zweite.kb", "Zweite", windowId, error)) << error;
        auto recipes = KnowledgeBase::create(peerFolder() + "/rezepte.kb", "Rezepte", peerId, error);
        ASSERT_TRUE(recipes) << error;
        ASSERT_TRUE(recipes->setNetReplication(true, error)) << error;
        addLargeImage(*recipes);
    }
    startBoth();
    LoopbackLink slow(serverPort, 256 * 1024);
    ASSERT_NE(slow.port(), 0);
    chooseMenu("database", "database_new_replica");
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::HostSearch; }));
    clickNamed("found_other", dialogWindow());
    ASSERT_EQ(window->awaitedDialog(), DialogKind::OtherHost);
    ASSERT_TRUE(named("input", dialogWindow())->setValueText(slow.address()));
    clickNamed("ok", dialogWindow());
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::FetchReplica; }));
    ASSERT_TRUE(named("remote_kbs", dialogWindow())->setValueText("Rezepte"));
    clickNamed("ok", dialogWindow());
    ASSERT_TRUE(pumpUntil([&] { return slow.bytesToClients() > 512 * 1024; })) << window->statusText();
    ASSERT_TRUE(window->isReplicating());

    chooseMenu("database", "database_open");
    ASSERT_TRUE(named("kbs", dialogWindow())->setValueText("Zweite"));
    clickNamed("ok", dialogWindow());
    EXPECT_TRUE(logged("Replikation abgebrochen"));
    ASSERT_EQ(window->database()->name(), "Zweite");

    chooseMenu("database", "database_replicate_all");
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }))
        << ReadFileText(peerFolder() + "/serve-log.txt");
    EXPECT_NE(replicationLogText().find(serverAddress() + " (Server): Rezepte: "), std::string::npos)
        << replicationLogText() << ReadFileText(peerFolder() + "/serve-log.txt");
    EXPECT_EQ(window->database()->name(), "Zweite") << window->statusText();
    EXPECT_EQ(window->statusText().find("Replik geholt"), std::string::npos) << window->statusText();
}

// An automatic run that moves nothing still writes its partner rows through the worker's own
// connection; the window takes that for no change from outside and rebuilds nothing.
TEST_F(ReplicationTest, AnAutomaticRunThatMovesNothingIsNoChangeFromOutside)
{
    windowSettings.set("Replication", "Auto", "1");
    windowSettings.set("Replication", "StartDelay", "3600");
    windowSettings.set("Replication", "AfterSave", "1");
    startBoth();
    rememberServerAs(peerId, "Server");
    ASSERT_TRUE(replicateByKey());
    ASSERT_TRUE(windowLists("Vom Server"));

    const int listRebuilds = window->listRebuildCount();
    const std::size_t runsBefore = std::count_if(logLines.begin(), logLines.end(), [](const std::string& line) {
        return line.rfind("Replikation gestartet (automatisch)", 0) == 0;
    });
    window->noteDocumentSaved();
    ASSERT_TRUE(pumpUntil([&] {
        return std::size_t(std::count_if(logLines.begin(), logLines.end(), [](const std::string& line) {
                   return line.rfind("Replikation gestartet (automatisch)", 0) == 0;
               })) > runsBefore;
    }));
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }));
    EXPECT_TRUE(logged("Replikation fertig: " + serverAddress() + " (Server): Notizen: 0 empfangen, 0 gesendet"));
    pumpSeveralOutsideChecks();
    EXPECT_FALSE(logged("Datenbank von außen geändert: " + window->database()->path()));
    EXPECT_EQ(window->listRebuildCount(), listRebuilds);
    EXPECT_EQ(window->statusText().find("Von außen geändert"), std::string::npos) << window->statusText();
}

// A second window on the same file, under the same ID, refreshes as this one does when the file
// changes elsewhere. One mark set there is one refresh here, and this refresh is none there: the two
// settle instead of rebuilding each other for ever.
TEST_F(ReplicationTest, TwoWindowsOnOneFileSettleAfterOneRefreshEach)
{
    {
        std::string error;
        // Written under the other ID, so that they are unread under the window's; enough to scroll.
        auto kb = KnowledgeBase::open(windowFolder() + "/notizen.kb", peerId, error);
        ASSERT_TRUE(kb) << error;
        for (int i = 0; i < 80; ++i) {
            addDocument(*kb, "Ungelesen " + std::to_string(100 + i));
        }
    }
    startBoth(false);
    const std::string path = window->database()->path();
    std::string error;
    auto other = KnowledgeBase::open(path, windowId, error);
    ASSERT_TRUE(other) << error;
    // The first row selected and, after the preview's delay, marked read here, which the other window
    // takes in once; then the rows are scrolled far from the selection with the wheel.
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("documents"));
    ASSERT_NE(list, nullptr);
    click(list->x + 40, list->y + list->headerHeight() + list->rowHeightPixels() / 2);
    ASSERT_NE(list->currentItem(), nullptr);
    const int selectedId = list->currentItem()->id;
    ASSERT_TRUE(pumpUntil([this] {
        return std::any_of(logLines.begin(), logLines.end(),
                           [](const std::string& line) { return line.rfind("Gelesen (Vorschau): ", 0) == 0; });
    }));
    if (other->changedElsewhere()) {
        ASSERT_TRUE(other->reloadState(error)) << error;
    }
    pumpSeveralOutsideChecks();
    std::string unread;
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        unread = entry.info.unread && entry.id != selectedId ? entry.info.document_uuid : unread;
    }
    ASSERT_FALSE(unread.empty());
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = mainWindow()->id;
    wheel.wheel.y = -20;
    wheel.wheel.mouseX = list->x + list->width / 2;
    wheel.wheel.mouseY = list->y + list->height / 2;
    inject(wheel);
    pump();
    const int scrolled = list->scrollOffsetY();
    ASSERT_GT(scrolled, 0);
    const int listRebuilds = window->listRebuildCount();

    ASSERT_TRUE(other->setRead({unread}, true, error)) << error;
    ASSERT_TRUE(pumpUntil([&] { return window->listRebuildCount() > listRebuilds; }, 5));
    EXPECT_EQ(window->statusText(), "Von außen geändert: Notizen");
    // What the other window's own check would do, round after round, with this one checking between.
    for (int round = 0; round < 3; ++round) {
        if (other->changedElsewhere()) {
            ASSERT_TRUE(other->reloadState(error)) << error;
            ADD_FAILURE() << "the other window refreshed in round " << round;
        }
        pumpSeveralOutsideChecks();
    }
    EXPECT_EQ(window->listRebuildCount(), listRebuilds + 1);
    EXPECT_EQ(list->scrollOffsetY(), scrolled);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->id, selectedId);
    for (const MainWindow::ListEntry& entry : window->listedEntries()) {
        if (entry.info.document_uuid == unread) {
            EXPECT_FALSE(entry.info.unread);
        }
    }
}

// A partner entry written without an ID takes the ID that answered at its first success, which from
// then on is the only one accepted at that address.
TEST_F(ReplicationTest, APartnerEntryWithoutAnIdTakesTheIdThatAnswered)
{
    startBoth();
    rememberPartner(serverAddress(), "");
    ASSERT_TRUE(replicateByKey());
    EXPECT_TRUE(windowLists("Vom Server")) << window->statusText();
    EXPECT_EQ(SplitSettingsList(savedWindowSettings().get("NetPartners", serverAddress())).front(), peerId.id);
    EXPECT_TRUE(logged("Rechner " + serverAddress() + " gemerkt: Server (" + Fingerprint(peerId.publicKey) + ")"));
}

// An automatic run in which every host is off changes neither the status bar nor the lists.
TEST_F(ReplicationTest, AnAutomaticRunWithEveryHostOffChangesNothingShown)
{
    windowSettings.set("Replication", "Auto", "1");
    windowSettings.set("Replication", "StartDelay", "3600");
    windowSettings.set("Replication", "AfterSave", "1");
    startBoth(false);
    rememberPartner("127.0.0.1:" + std::to_string(FreeLoopbackPort()), "");
    const std::string before = window->statusText();
    const int listRebuilds = window->listRebuildCount();
    window->noteDocumentSaved();
    ASSERT_TRUE(
        pumpUntil([this] { return logged("Replikation gestartet (automatisch): alle mit bekannten Rechnern"); }));
    ASSERT_TRUE(pumpUntil([this] { return !window->isReplicating(); }));
    pumpSeveralOutsideChecks();
    EXPECT_EQ(window->statusText(), before);
    EXPECT_EQ(window->listRebuildCount(), listRebuilds);
}

} // namespace tovix::test

// Grants of the window's network server, with a headless "tovix --replicate" of the real program as the
// peer that knocks: the request is asked about, No leaves the peer unserved for this run, a grant from
// the grants dialog lets it in and the open base shows its documents. Also the dialog's own rules and
// the cleaning of peers' texts.
#include "ReplicationFixture.h"

#include "gui/GuiChildList.h"
#include "gui/GuiDialog.h"
#include "gui/GuiLabel.h"
#include "gui/GuiTreeListCtrl.h"
#include "gui/GuiWindow.h"
#include "mainwindow/PeerSettings.h"
#include "replication/NetClient.h"
#include "replication/ServeCallbacks.h"

namespace tovix::test {

using namespace zumbra;

class GrantsTest : public ReplicationFixture
{
protected:
    // The peer replicates with the window once; its exit code.
    int peerReplicates()
    {
        const TovixRun run =
            RunTovixIn(peerFolder(), {"--replicate", "tovix://127.0.0.1:" + std::to_string(windowPort), "--settings",
                                      peerFolder() + "/tovix.ini", "--log", peerFolder() + "/client-log.txt"});
        return run.exitCode;
    }

    // A stranger with a fresh key asks the window's server in-process; the refusal code it hears.
    std::string strangerKnocks(const std::string& name)
    {
        Identity stranger;
        std::string error;
        EXPECT_TRUE(Identity::create(name, stranger, error)) << error;
        return knocks(stranger);
    }

    // `stranger` asks the window's server in-process; the refusal code it hears.
    std::string knocks(const Identity& stranger)
    {
        std::string error;
        strangerFingerprint = Fingerprint(stranger.publicKey);
        NetClientOptions options;
        options.timeoutMs = 20000;
        NetLink link;
        NetPeer host;
        std::string hostAddress;
        std::vector<NetCatalogEntry> catalog;
        std::string code;
        ConnectToHost(stranger, "127.0.0.1:" + std::to_string(windowPort), options, link, host, hostAddress, catalog,
                      error, code);
        return code;
    }

    // The message of the open message box as one line: its wrapped lines joined by blanks.
    std::string questionText() const
    {
        std::string text;
        for (GuiObject* child : ChildSnapshot(window->modalDialog->children)) {
            std::string line;
            if (dynamic_cast<GuiLabel*>(child) && child->getValueText(line)) {
                text += (text.empty() ? "" : " ") + line;
            }
        }
        return text;
    }

    std::string strangerFingerprint;

    std::string grantsStatus()
    {
        auto* label = dynamic_cast<GuiLabel*>(named("grants_status", windowTitled("Freigaben")));
        return label ? label->text : std::string("(kein Dialog)");
    }
};

TEST_F(GrantsTest, RequestAnsweredNoLeavesThePeerUnservedAndAGrantLetsItIn)
{
    startBoth(false);
    ASSERT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
    EXPECT_TRUE(logged("Im Netz angeboten auf Port " + std::to_string(windowPort) + ": " + windowFolder() +
                       " (1 Datenbanken, 1 übers Netz erlaubt)"));

    EXPECT_EQ(peerReplicates(), 1);
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::ReplicationRequest; }, 10));
    const std::string fingerprint = Fingerprint(peerId.publicKey);
    const std::vector<std::string> request = SplitGrantFields(savedWindowSettings().get("NetRequests", peerId.id));
    EXPECT_EQ(request[0], "Server");
    EXPECT_EQ(request[1], fingerprint);
    EXPECT_EQ(request[2], "127.0.0.1");
    EXPECT_EQ(window->statusText(), "Anfrage zur Replikation von Server (" + fingerprint + "): Extras → Freigaben ...");

    clickNamed("no", windowTitled("Anfrage zur Replikation"));
    EXPECT_TRUE(logged("Abgelehnt: Server (" + fingerprint + ")"));
    EXPECT_EQ(peerReplicates(), 1);
    pump(5);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None) << "a refused ID is not asked about again";
    EXPECT_FALSE(windowLists("Vom Server"));
    EXPECT_TRUE(savedWindowSettings().get("NetGrants", peerId.id).empty());

    chooseMenu("extras", "extras_grants");
    ASSERT_EQ(window->awaitedDialog(), DialogKind::Grants);
    AppWindow* dialog = windowTitled("Freigaben");
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("grants", dialog));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->selectedCount(), 1);
    EXPECT_EQ(grantsStatus(), "Im Netz angeboten auf Port " + std::to_string(windowPort));

    clickNamed("grants_allow", dialog);
    EXPECT_EQ(savedWindowSettings().get("NetGrants", peerId.id), "Server; " + fingerprint);
    EXPECT_TRUE(savedWindowSettings().get("NetRequests", peerId.id).empty());
    EXPECT_EQ(grantsStatus(), "Freigegeben: Server");

    EXPECT_EQ(peerReplicates(), 0) << ReadFileText(peerFolder() + "/client-log.txt");
    ASSERT_TRUE(pumpUntil([this] { return windowLists("Vom Server"); }, 10));
    EXPECT_EQ(window->statusText(), "Übers Netz repliziert: Notizen");
    const std::string log = replicationLogText();
    for (const std::string& line : {"\tFreigabe\tAnfrage von Server (" + fingerprint + ") auf 127.0.0.1",
                                    "\tFreigabe\tAbgelehnt: Server (" + fingerprint + ")",
                                    "\tFreigabe\tFreigegeben: Server (" + fingerprint + ")"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    clickNamed("close", dialog);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
}

// A grant names the fingerprint of the key the peer proved; the same UUID text with another key never
// gets in, so an entry edited or copied by hand does not open the folder to somebody else.
TEST_F(GrantsTest, AGrantWithAnotherFingerprintIsNoGrant)
{
    windowSettings.set("NetGrants", peerId.id, "Server; 0000 0000 0000 0000 0000 0000 0000 0000");
    startBoth(false);
    ASSERT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
    EXPECT_EQ(peerReplicates(), 1);
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::ReplicationRequest; }, 10));
    EXPECT_FALSE(windowLists("Vom Server"));
}

// A stranger may choose any name, so the question names the key its connection proved beside it, and
// Return answers No. A flood of fresh keys from the same address opens no second question within the
// minute, no more than kMaxNetRequests entries and one line of the replication log; the others wait in
// the grants dialog.
TEST_F(GrantsTest, StrangersAreAskedOnceWithNoAsTheDefaultAndTheirRequestsStayBounded)
{
    startBoth(false);
    ASSERT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
    EXPECT_EQ(strangerKnocks("Server"), kNetCodeNotGranted);
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::ReplicationRequest; }, 10));
    const std::string impostorFingerprint = strangerFingerprint;
    const std::string text = questionText();
    EXPECT_NE(text.find("Name (selbst gewählt): \"Server\""), std::string::npos) << text;
    EXPECT_NE(text.find("Fingerabdruck (von der Verbindung bewiesen): " + impostorFingerprint), std::string::npos)
        << text;
    key(SDLK_RETURN, KMOD_NONE, dialogWindow());
    pump();
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    EXPECT_TRUE(logged("Abgelehnt: Server (" + impostorFingerprint + ")"));
    EXPECT_TRUE(savedWindowSettings().section("NetGrants").empty());

    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(strangerKnocks("Fremd " + std::to_string(i)), kNetCodeNotGranted);
    }
    ASSERT_TRUE(pumpUntil([this] { return savedWindowSettings().section("NetRequests").size() == kMaxNetRequests; }));
    pump(5);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None) << "the other keys from that address are not asked about";
    EXPECT_EQ(window->statusText().rfind("Anfrage zur Replikation von Fremd ", 0), 0u) << window->statusText();
    const std::string log = replicationLogText();
    std::size_t requestLines = 0;
    for (std::size_t at = log.find("\tFreigabe\tAnfrage von "); at != std::string::npos;
         at = log.find("\tFreigabe\tAnfrage von ", at + 1)) {
        ++requestLines;
    }
    EXPECT_EQ(requestLines, 1u) << log;
    EXPECT_TRUE(savedWindowSettings().section("NetGrants").empty());
}

// The stranger knocks again while its question is open, and the server queues that request; the user
// then says Yes before the window has taken it in. The queued request is no request any more: it is
// neither kept in the settings nor announced in the status bar.
TEST_F(GrantsTest, ARequestQueuedJustBeforeYesIsDropped)
{
    startBoth(false);
    ASSERT_TRUE(pumpUntil([this] { return window->isOfferedOnNetwork(); }, 10)) << window->statusText();
    Identity stranger;
    std::string error;
    ASSERT_TRUE(Identity::create("Gast", stranger, error)) << error;
    EXPECT_EQ(knocks(stranger), kNetCodeNotGranted);
    ASSERT_TRUE(pumpUntil([this] { return window->awaitedDialog() == DialogKind::ReplicationRequest; }, 10));
    key(SDLK_LEFT, KMOD_NONE, dialogWindow());
    pump();
    ASSERT_EQ(window->awaitedDialog(), DialogKind::ReplicationRequest);

    EXPECT_EQ(knocks(stranger), kNetCodeNotGranted);
    key(SDLK_RETURN, KMOD_NONE, dialogWindow());
    pump(5);
    EXPECT_EQ(window->awaitedDialog(), DialogKind::None);
    const std::string fingerprint = Fingerprint(stranger.publicKey);
    EXPECT_EQ(savedWindowSettings().get("NetGrants", stranger.id), "Gast; " + fingerprint);
    EXPECT_TRUE(window->settingsStore().get("NetRequests", stranger.id).empty());
    EXPECT_EQ(window->statusText(), "Freigegeben: Gast (" + fingerprint + ")");
}

TEST_F(GrantsTest, BlockingRemovingAndTheOwnId)
{
    Identity other;
    std::string error;
    ASSERT_TRUE(Identity::create("Andere", other, error)) << error;
    windowSettings.set("NetGrants", other.id, "Andere; fp-a");
    windowSettings.set("NetRequests", other.id, "Andere; fp-a; 10.0.0.2; 2026-01-02T03:04:05.000Z");
    windowSettings.set("NetRequests", peerId.id, "Server; fp-s; 10.0.0.3; 2026-01-02T03:04:05.000Z");
    startBoth(false);
    chooseMenu("extras", "extras_grants");
    AppWindow* dialog = windowTitled("Freigaben");
    ASSERT_NE(dialog, nullptr);
    auto* list = dynamic_cast<GuiTreeListCtrl*>(named("grants", dialog));
    ASSERT_NE(list, nullptr);
    // A granted ID's request is not listed as a request.
    ASSERT_EQ(list->itemCount(), 2);
    savePicture(dialog, "grants-dialog");

    list->select(1, false);
    clickNamed("grants_block", dialog);
    IniFile saved = savedWindowSettings();
    EXPECT_EQ(SplitGrantFields(saved.get("Gesperrt", peerId.id))[0], "Server");
    EXPECT_TRUE(saved.get("NetRequests", peerId.id).empty());
    EXPECT_EQ(list->itemCount(), 2);
    EXPECT_EQ(list->selectedId(), 2) << "the blocked ID stays selected";

    clickNamed("grants_remove", dialog);
    EXPECT_TRUE(savedWindowSettings().get("Gesperrt", peerId.id).empty());
    EXPECT_TRUE(logged("Sperre aufgehoben: Server (" + peerId.id + ")"));

    list->select(0, false);
    clickNamed("grants_remove", dialog);
    saved = savedWindowSettings();
    EXPECT_TRUE(saved.get("NetGrants", other.id).empty());
    EXPECT_TRUE(saved.get("NetRequests", other.id).empty());
    EXPECT_EQ(list->itemCount(), 0);
    clickNamed("grants_allow", dialog);
    EXPECT_EQ(grantsStatus(), "Zuerst eine ID wählen");
    clickNamed("close", dialog);

    windowSettings.set("NetGrants", windowId.id, "Fenster; x");
    ASSERT_TRUE(windowSettings.save(windowFolder() + "/tovix.ini", error)) << error;
    window->loadSettings(windowFolder() + "/tovix.ini");
    chooseMenu("extras", "extras_grants");
    dialog = windowTitled("Freigaben");
    clickNamed("grants_block", dialog);
    EXPECT_EQ(grantsStatus(), "Die eigene ID lässt sich nicht sperren");
    EXPECT_TRUE(savedWindowSettings().get("Gesperrt", windowId.id).empty());
}

TEST(PeerSettings, FieldsAndCleaning)
{
    struct Case
    {
        const char* value;
        std::vector<std::string> grant;
        std::size_t partnerFields;
    };
    for (const Case& c : {Case{"", {"", "", "", ""}, 3}, Case{"Name", {"Name", "", "", ""}, 3},
                          Case{" a ;b;\tc ; d ; e", {"a", "b", "c", "d", "e"}, 5}, Case{";;", {"", "", "", ""}, 3}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SplitGrantFields(c.value), c.grant);
        EXPECT_EQ(SplitPartnerFields(c.value).size(), c.partnerFields);
    }
    EXPECT_EQ(FirstSettingsField(" id ; Name"), "id");

    NetPeer peer;
    peer.name = "Eva\n[NetGrants]\nfremd=1; x\u202e";
    peer.fingerprint = "ab;cd\r";
    peer.address = std::string(300, 'a');
    const NetPeer clean = CleanPeer(peer);
    EXPECT_EQ(clean.name.find_first_of("\r\n;"), std::string::npos) << clean.name;
    EXPECT_EQ(clean.name.find("\u202e"), std::string::npos);
    EXPECT_EQ(clean.fingerprint, "abcd");
    EXPECT_EQ(clean.address.size(), kMaxPeerTextLength);
    LanHost host;
    host.computer = "pc\n;x";
    host.name = "n\tm";
    EXPECT_EQ(CleanLanHost(host).computer.find_first_of("\n;"), std::string::npos);
    EXPECT_EQ(CleanLanHost(host).name.find('\t'), std::string::npos);
}

} // namespace tovix::test

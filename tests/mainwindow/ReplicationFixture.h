// One main window against other Tovix processes on loopback: the window's folder with its settings, ID
// and database, a peer folder with its own, and a headless "tovix --serve" of the real program on a
// free port. Each side has a document the other lacks, so a replication shows in both bases.
#pragma once

#include "MainWindowFixture.h"
#include "app/TovixRun.h"

#include "core/Identity.h"
#include "core/IniFile.h"
#include "gui/GuiWindow.h"
#include "model/KbdDocument.h"
#include "store/KbDirectory.h"
#include "store/KnowledgeBase.h"

#include <SDL_image.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

namespace tovix::test {

// A TCP and UDP port free on 127.0.0.1 right now.
inline int FreeLoopbackPort()
{
    // Binding TCP to port 0 lets the system choose a port, and the same number is then tried for
    // UDP. If it picks 40001 and UDP 40001 is taken, the next round asks for another; after 20
    // rounds the result is 0.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Writes the chosen port into address, which the UDP bind below reuses.
        getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool udpFree = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Both sockets are closed before returning, or the caller could not bind the port itself.
        close(udp);
        close(tcp);
        if (udpFree) {
            return ntohs(address.sin_port);
        }
    }
    return 0;
}

// SetUp() creates both identities and bases but keeps the settings in memory, so a test can change
// windowSettings and peerSettings until startBoth() writes them and starts the processes. Settings
// changed later have to be saved and loaded again, as rememberServerAs() does.
class ReplicationFixture : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        std::filesystem::create_directories(windowFolder());
        std::filesystem::create_directories(peerFolder());
        std::string error;
        ASSERT_TRUE(Identity::create("Fenster", windowId, error)) << error;
        ASSERT_TRUE(windowId.writeFile(windowFolder() + "/default.id", error)) << error;
        ASSERT_TRUE(Identity::create("Server", peerId, error)) << error;
        ASSERT_TRUE(peerId.writeFile(peerFolder() + "/default.id", error)) << error;
        // Created before the window's base, which takes over its UUID.
        auto peerKb = KnowledgeBase::create(peerFolder() + "/notizen.kb", "Notizen", peerId, error);
        ASSERT_TRUE(peerKb) << error;
        ASSERT_TRUE(peerKb->setNetReplication(true, error)) << error;
        addDocument(*peerKb, "Vom Server");
        // The shared UUID makes the two bases replicas of one database; created without it, the
        // window's would not carry the peer's UUID.
        auto windowKb =
            KnowledgeBase::create(windowFolder() + "/notizen.kb", "Notizen", windowId, error, peerKb->databaseUuid());
        ASSERT_TRUE(windowKb) << error;
        ASSERT_TRUE(windowKb->setNetReplication(true, error)) << error;
        windowPort = FreeLoopbackPort();
        ASSERT_NE(windowPort, 0);
        windowSettings.set("KnowledgeBase", "Folder", ".");
        windowSettings.set("Network", "Listen", "127.0.0.1");
        windowSettings.set("Network", "Port", std::to_string(windowPort));
        windowSettings.set("Network", "Search", "127.0.0.1");
        windowSettings.set("Replication", "Auto", "0");
        peerSettings.set("KnowledgeBase", "Folder", ".");
        // The peer's grant is entered under the window's ID and names the fingerprint of its
        // public key, so it belongs to the identity created above and not just to a name.
        peerSettings.set("NetGrants", windowId.id, "Fenster; " + Fingerprint(windowId.publicKey));
    }

    void TearDown() override
    {
        // The guard matters: kill() with 0 would signal the test's own process group, and with -1,
        // left by a failed fork, every process it may signal.
        if (server > 0) {
            kill(server, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(server, nullptr, 0);
        }
        MainWindowTest::TearDown();
    }

    std::string windowFolder() const { return folder("fenster"); }
    std::string peerFolder() const { return folder("server"); }

    static void addDocument(KnowledgeBase& kb, const std::string& title)
    {
        KbdDocument document;
        document.title = title;
        std::string uuid;
        std::string error;
        ASSERT_TRUE(kb.createDocument(document, uuid, error)) << error;
    }

    static bool hasTitle(KnowledgeBase& kb, const std::string& title)
    {
        for (const KbDocumentInfo& info : kb.listDocuments(kKbListAll)) {
            if (info.title == title) {
                return true;
            }
        }
        return false;
    }

    // The peer's base as it is on disk now.
    bool peerHas(const std::string& title)
    {
        std::string error;
        // Opened anew at each call, so the result includes what the server process has written
        // meanwhile. A base that cannot be opened counts as not having the document.
        auto kb = KnowledgeBase::open(peerFolder() + "/notizen.kb", peerId, error);
        return kb && hasTitle(*kb, title);
    }

    bool windowLists(const std::string& title) const
    {
        // Checks what the window lists, not its database: a document that was received but is not
        // listed yet gives false.
        for (const MainWindow::ListEntry& entry : window->listedEntries()) {
            if (entry.info.title == title) {
                return true;
            }
        }
        return false;
    }

    // Writes both settings files, starts the headless server of the peer folder (unless the peer is to
    // be a client) and opens the window's base in the window.
    void startBoth(bool peerServes = true)
    {
        std::string error;
        // Saved before the start because the server is given this file on its command line.
        ASSERT_TRUE(peerSettings.save(peerFolder() + "/tovix.ini", error)) << error;
        if (peerServes) {
            serverPort = startServer();
            ASSERT_NE(serverPort, 0) << ReadFileText(peerFolder() + "/serve-log.txt");
        }
        // Set only now, since the server's port is known once it listens. If the peer does not
        // serve, serverPort is still 0 and that is written.
        windowSettings.set("Network", "SearchPorts", std::to_string(serverPort));
        ASSERT_TRUE(windowSettings.save(windowFolder() + "/tovix.ini", error)) << error;
        window->loadSettings(windowFolder() + "/tovix.ini");
        // The identity comes before the base, because a base is opened with an ID.
        window->loadIdentity(windowFolder() + "/default.id");
        window->openStartDatabase(windowFolder() + "/notizen.kb", false);
        pump();
        ASSERT_NE(window->database(), nullptr);
    }

    std::string serverAddress() const { return "127.0.0.1:" + std::to_string(serverPort); }

    // The partner entry names the server's address, which is known only once it listens.
    void rememberServerAs(const Identity& identity, const std::string& name)
    {
        // Starts from the file and not from windowSettings, so that anything saved there since
        // startBoth() is kept.
        IniFile settings = savedWindowSettings();
        // The identity is a parameter, so a test can also enter one that differs from the server's
        // own under its address.
        settings.set("NetPartners", serverAddress(),
                     identity.id + "; " + name + "; " + Fingerprint(identity.publicKey));
        std::string error;
        ASSERT_TRUE(settings.save(windowFolder() + "/tovix.ini", error)) << error;
        window->loadSettings(windowFolder() + "/tovix.ini");
    }

    bool replicateByKey()
    {
        key(SDLK_r, KMOD_LCTRL);
        // True means only that the replication ended in time; whether it succeeded has to be
        // checked in the bases or the log.
        return pumpUntil([this] { return !window->isReplicating(); });
    }

    IniFile savedWindowSettings() const
    {
        IniFile settings;
        settings.load(windowFolder() + "/tovix.ini");
        return settings;
    }

    // Draws the window afresh and writes it to screenshots/<name>.png in the build folder.
    void savePicture(zumbra::AppWindow* shown, const std::string& name)
    {
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(saveScreenshot(shown, SDL_Color{200, 200, 200, 255}, name + ".png"), "");
    }

    std::string replicationLogText() const { return ReadFileText(windowFolder() + "/replikation.log"); }

    Identity windowId;
    Identity peerId;
    IniFile windowSettings;
    IniFile peerSettings;
    int windowPort = 0;
    int serverPort = 0;
    pid_t server = 0;

private:
    int startServer()
    {
        // All strings are built before the fork, so the child needs nothing but their c_str().
        const std::string logFile = peerFolder() + "/serve-log.txt";
        const std::string settingsFile = peerFolder() + "/tovix.ini";
        const std::string port = std::to_string(FreeLoopbackPort());
        const std::string workingFolder = peerFolder();
        // Nothing is allocated after the fork: the test process has threads.
        server = fork();
        if (server == 0) {
            if (chdir(workingFolder.c_str()) != 0) {
                // _exit() skips the exit handlers and stream buffers that the child has inherited
                // from the test process.
                _exit(127);
            }
            execl(TOVIX_BINARY, TOVIX_BINARY, "--serve", "--port", port.c_str(), "--listen", "127.0.0.1", "--settings",
                  settingsFile.c_str(), "--log", logFile.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl() failed, as it does not return on success.
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Reads the log every 50 ms for up to 20 seconds. A child that ended at once is not
        // noticed separately; it shows as this time running out.
        while (std::chrono::steady_clock::now() < until) {
            for (const std::string& line : LogMessages(logFile)) {
                int listening = 0;
                // sscanf() gives 1 once the number is read, so "Im Netz angeboten auf Port 40123:"
                // returns 40123. The port is taken from the log, which also proves that the server
                // is listening.
                if (std::sscanf(line.c_str(), "Im Netz angeboten auf Port %d:", &listening) == 1) {
                    return listening;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // startBoth() fails on 0 and prints the server's log.
        return 0;
    }
};

} // namespace tovix::test

// The helpers of the network tests.
#include "NetTestSupport.h"

#include "core/OpenSslHandles.h"
#include "core/ScratchFolder.h"
#include "model/Json.h"
#include "replication/NetChannel.h"
#include "replication/NetTls.h"
#include "replication/NetWireLists.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <openssl/ssl.h>
#include <openssl/x509.h>

// Gives the network tests controllable partners: a stream in memory, an echoing server, and TLS or
// plain clients. Most set-up failures are reported to gtest on the spot, but the caller still runs
// on and has to check what it received. Log lines and session records are written and read under a
// mutex and handed out as copies, since several threads touch them. RunInPrivateNetwork starts
// this same executable again with an environment variable set; a test must ask InPrivateNetwork
// first, or it would keep starting itself.
Identity NetTestIdentity(const std::string& name)
{
    Identity identity;
    std::string error;
    EXPECT_TRUE(Identity::create(name, identity, error)) << error;
    return identity;
}

// Never fails and leaves the error text untouched.
bool MemoryStream::sendAll(const char* data, std::size_t length, std::string&)
{
    output.append(data, length);
    return true;
}

bool MemoryStream::receiveExact(void* buffer, std::size_t length, std::string& error)
{
    // A read is all or nothing. With 4 input bytes, 2 filler bytes and `pos` at 4, asking for 3
    // fails, delivers nothing and moves `pos` to the end, so later reads of one byte or more fail
    // as well.
    if (length > input.size() + fillerBytes - pos) {
        pos = input.size() + fillerBytes;
        error = "Verbindung zu " + address + " unterbrochen oder Zeitüberschreitung";
        return false;
    }
    char* target = static_cast<char*>(buffer);
    for (std::size_t i = 0; i < length; ++i, ++pos) {
        // Filler is produced while reading and never stored, so a test can offer a huge payload
        // without holding it in `input`.
        target[i] = pos < input.size() ? input[pos] : '\0';
    }
    return true;
}

std::function<void(const std::string&)> LogLines::callback()
{
    // The callback keeps a bare pointer to this object, which must outlive everyone who may still
    // log through it.
    return [this](const std::string& line) {
        const std::lock_guard<std::mutex> lock(mutex);
        collected.push_back(line);
        changed.notify_all();
    };
}

std::vector<std::string> LogLines::lines() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return collected;
}

namespace {

// Counts lines and not occurrences: a line holding `part` twice counts once. The callers pass
// `collected` by reference, so they must hold the mutex meanwhile.
std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&part](const std::string& line) { return line.find(part) != std::string::npos; }));
}

} // namespace

bool LogLines::waitFor(const std::string& part, int timeoutMs, std::size_t atLeast) const
{
    std::unique_lock<std::mutex> lock(mutex);
    // The condition is tested before the first wait, so lines logged before the call count too.
    // After a time-out the result is that of one last test.
    return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return CountContaining(collected, part) >= atLeast; });
}

std::size_t LogLines::count(const std::string& part) const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return CountContaining(collected, part);
}

// The ASSERT macros leave only this function. The calling test goes on after a failed start unless
// it checks for that itself.
void EchoServer::startOnLoopback(const Identity& identity, int timeoutMs, bool answerLanSearch)
{
    NetServerOptions options;
    options.listenAddress = "127.0.0.1";
    options.ports = {0};
    options.timeoutMs = timeoutMs;
    options.program = "Tovix-Test";
    options.log = log.callback();
    options.answerLanSearch = answerLanSearch;
    std::string error;
    ASSERT_TRUE(start(identity, options, error)) << error;
    ASSERT_NE(port(), 0u);
}

std::vector<NetPeer> EchoServer::peers() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return servedPeers;
}

std::vector<std::string> EchoServer::sessionErrors() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return endings;
}

// The peer is recorded before any frame is read, so one that connects and stays silent still
// appears in peers(). Its entry in sessionErrors() comes only when the loop has ended.
void EchoServer::serveSession(NetConnection& connection, NetPeer& peer)
{
    {
        const std::lock_guard<std::mutex> lock(mutex);
        servedPeers.push_back(peer);
    }
    NetChannel channel(&connection);
    channel.setBinaryLimit(0);
    // Stays in place when the loop ends through isStopping() and not through a failed receive or
    // send.
    std::string error = "angehalten";
    for (bool isFirst = true; !isStopping(); isFirst = false) {
        json message;
        std::string binary;
        if (!channel.receive(message, binary, error)) {
            break;
        }
        if (isFirst) {
            connection.clearDeadline();
            channel.setBinaryLimit(kMaxMessageBinary);
        }
        if (!channel.send(json{{"op", "echo"}, {"was", message["op"]}}, binary, error)) {
            break;
        }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    endings.push_back(error);
}

TlsClient::TlsClient(const Identity& identity, std::uint32_t port, int timeoutMs)
{
    std::string error;
    context = NetTlsContext::create(identity, false, error);
    EXPECT_TRUE(context) << error;
    // A constructor cannot use ASSERT macros, so a failure leaves `connection` null and the caller
    // has to check it.
    if (context) {
        connection = NetConnection::connect(*context, "127.0.0.1", port, timeoutMs, error);
        EXPECT_TRUE(connection) << error;
    }
}

ForeignTlsOutcome RunForeignTlsClient(ForeignKey key, std::uint32_t port, const std::string& bytes)
{
    ForeignTlsOutcome outcome;
    // EVP_PKEY_Q_keygen takes variable arguments and reads the RSA size as a size_t; a plain int
    // here could be read with the wrong width.
    const EvpPkey pkey(key == ForeignKey::Rsa ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048})
                                              : EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    const std::unique_ptr<X509, void (*)(X509*)> certificate(X509_new(), &X509_free);
    if (!pkey || !context || !certificate) {
        ADD_FAILURE() << "OpenSSL";
        return outcome;
    }
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
    X509_set_pubkey(certificate.get(), pkey.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate.get()), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("fremd"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    // Signing comes last because the signature covers the fields set above. Issuer and subject are
    // the same and the key is its own, which makes the certificate self-signed.
    X509_sign(certificate.get(), pkey.get(), EVP_sha256());
    SSL_CTX_set_min_proto_version(context.get(), TLS1_3_VERSION);
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    if (SSL_CTX_use_certificate(context.get(), certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), pkey.get()) != 1) {
        ADD_FAILURE() << "Zertifikat";
        return outcome;
    }
    NetSocket socket = ConnectPlain(port);
    if (!socket.isOpen()) {
        ADD_FAILURE() << "keine Verbindung";
        return outcome;
    }
    // Bounds each blocking socket call to 5 s, so a silent server ends the handshake or the read
    // loop instead of hanging the test.
    const timeval limit{5, 0};
    setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const std::unique_ptr<SSL, void (*)(SSL*)> ssl(SSL_new(context.get()), &SSL_free);
    // SSL_set_fd does not take over the descriptor. `socket` still owns it and, being declared
    // earlier, outlives `ssl`.
    SSL_set_fd(ssl.get(), socket.get());
    // In TLS 1.3 a client can finish before the server has judged its certificate, so true here
    // does not mean that the server accepted it.
    outcome.handshakeDone = SSL_connect(ssl.get()) == 1;
    if (outcome.handshakeDone) {
        std::size_t written = 0;
        SSL_write_ex(ssl.get(), bytes.data(), bytes.size(), &written);
        char buffer[4096];
        std::size_t got = 0;
        while (SSL_read_ex(ssl.get(), buffer, sizeof buffer, &got) == 1) {
            outcome.answer.append(buffer, got);
        }
    }
    return outcome;
}

NetSocket ConnectPlain(std::uint32_t port, const std::string& from)
{
    // Close-on-exec keeps the descriptor out of programs that RunProgram starts.
    NetSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.isOpen() && !from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        // The source port stays 0, so the system picks one and only the address is fixed. A text
        // that is not numeric IPv4, or an address that cannot be bound, gives an empty socket.
        if (inet_pton(AF_INET, from.c_str(), &source.sin_addr) != 1 ||
            bind(socket.get(), reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            return NetSocket();
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket.isOpen() || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return NetSocket();
    }
    return socket;
}

bool PeerClosesWithin(int socket, int timeoutMs)
{
    // The deadline is fixed once, so a peer that keeps sending cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Has to be checked before poll, which would take a negative time-out as waiting without
        // limit.
        if (left <= 0) {
            return false;
        }
        pollfd entry{socket, POLLIN, 0};
        // A time-out or an interrupting signal goes back to the deadline check, which alone
        // decides that time is up.
        if (poll(&entry, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        // Zero is an orderly close; a connection reset arrives as an error and counts as closed
        // too.
        if (got <= 0) {
            return true;
        }
    }
}

namespace {

constexpr const char* kNamespaceVariable = "TOVIX_TEST_NETNS";

// Sets up loopback and the veth pair, waits until the pair is up, then runs the command it is given.
constexpr const char* kNamespaceScript =
    "ip link set lo up && ip link add tvx0 type veth peer name tvx1 && ip addr add 10.77.0.1/24 dev tvx0 && "
    "ip link set tvx1 up && ip link set tvx0 up || exit 99; "
    "i=0; while ! ip link show tvx0 | grep -q 'state UP'; do i=$((i+1)); [ $i -gt 50 ] && exit 99; sleep 0.1; done; "
    "exec \"$@\"";

// Runs a program with its output going to `outputFile`; the exit status, or -1.
int RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile, bool markInner)
{
    const pid_t child = fork();
    if (child == 0) {
        // Truncating gives each run a fresh file, so the output of a trial run does not mix with
        // that of the real one.
        const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (markInner) {
            // Set in the child only, so InPrivateNetwork() does not change its answer in the
            // parent.
            setenv(kNamespaceVariable, "1", 1);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // execvp returns only on failure. _exit then ends the child without running the exit
        // handlers or flushing the stream buffers it copied from the test process.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace

bool InPrivateNetwork()
{
    return std::getenv(kNamespaceVariable) != nullptr;
}

bool RunInPrivateNetwork(int& exitStatus, std::string& output, std::string& why)
{
    const ScratchFolder folder;
    const std::string log = folder.path("ausgabe.txt");
    std::string flags;
    // "-rn" also creates a user namespace in which the caller counts as root, which an ordinary
    // user needs; "-n" alone serves a process that already has the privilege. The trial runs the
    // whole set-up script with `true` as its command, so a missing `ip` is noticed here as well.
    for (const char* candidate : {"-rn", "-n"}) {
        if (RunProgram({"unshare", candidate, "sh", "-c", kNamespaceScript, "sh", "true"}, log, false) == 0) {
            flags = candidate;
            break;
        }
    }
    if (flags.empty()) {
        why = "kein eigener Netz-Namensraum möglich (unshare/ip): " + folder.read("ausgabe.txt");
        return false;
    }
    // Must be called from a running test, whose suite and name become the filter, so the inner
    // process repeats this one test only.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Resolved here because inside the child the link would name unshare or sh.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The second "sh" fills $0 of the script, so "$@" begins with the executable. Set-up trouble
    // gives status 99, and the function still returns true: the caller judges the status.
    exitStatus = RunProgram({"unshare", flags, "sh", "-c", kNamespaceScript, "sh", self, filter}, log, true);
    output = folder.read("ausgabe.txt");
    return true;
}

// U32(5) is the bytes 0, 0, 0, 5. The zeros make it unfit for handling as a C string.
std::string U32(std::uint32_t value)
{
    std::string out;
    AppendU32BigEndian(out, value);
    return out;
}

// Starting and stopping a private Xvfb; the server writes its display number to a pipe when ready.
#include "gui/PrivateXServer.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zumbra::test {

namespace {

void Remember(const char* name, bool& had, std::string& saved)
{
    const char* value = std::getenv(name);
    had = value != nullptr;
    saved = value ? value : "";
}

void Restore(const char* name, bool had, const std::string& saved)
{
    if (had) {
        setenv(name, saved.c_str(), 1);
    } else {
        unsetenv(name);
    }
}

} // namespace

PrivateXServer::~PrivateXServer()
{
    stop();
}

bool PrivateXServer::start(std::string& reason)
{
    int ready[2];
    if (pipe(ready) != 0) {
        reason = "pipe";
        return false;
    }
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    std::string fd = std::to_string(ready[1]);
    pid_t parent = getpid();
    server = fork();
    if (server == 0) {
        // The server must not outlive a test that crashes, nor hold the test's output open.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(1);
        }
        int quiet = open("/dev/null", O_RDWR);
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        // No reset when the last client leaves: a client that connects while the server starts over
        // may wait for its greeting for ever.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    if (server < 0) {
        close(ready[0]);
        server = -1;
        reason = "Xvfb nicht startbar";
        return false;
    }
    std::string number;
    pollfd watched{ready[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&watched, 1, 5000) > 0) {
        char buffer[16];
        ssize_t count = read(ready[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;
        }
        number.append(buffer, size_t(count));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        stop();
        reason = "Xvfb meldet keine Anzeige";
        return false;
    }
    number.resize(number.find('\n'));
    Remember("DISPLAY", hadDisplay, savedDisplay);
    Remember("SDL_VIDEODRIVER", hadDriver, savedDriver);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    environmentSet = true;
    return true;
}

void PrivateXServer::stop()
{
    if (server <= 0) {
        return;
    }
    kill(server, SIGTERM);
    int status = 0;
    while (waitpid(server, &status, 0) < 0 && errno == EINTR) {
    }
    server = -1;
    if (environmentSet) {
        Restore("DISPLAY", hadDisplay, savedDisplay);
        Restore("SDL_VIDEODRIVER", hadDriver, savedDriver);
        environmentSet = false;
    }
}

} // namespace zumbra::test

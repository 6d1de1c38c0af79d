// A virtual X server of one test's own, so that tests of the clipboard, the pointer and drag and drop
// cannot disturb (or be disturbed by) other GUI tests running at the same time on a shared display.
// While it runs, DISPLAY names it and SDL is asked for its X11 driver; both are restored afterwards.
#pragma once

#include <string>
#include <sys/types.h>

namespace zumbra::test {

class PrivateXServer
{
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    // Starts Xvfb with a 1024 × 768 screen; false (with the reason) when there is no Xvfb or it does
    // not come up within five seconds.
    bool start(std::string& reason);
    void stop();

private:
    pid_t server = -1;
    bool environmentSet = false;
    bool hadDisplay = false;
    std::string savedDisplay;
    bool hadDriver = false;
    std::string savedDriver;
};

} // namespace zumbra::test

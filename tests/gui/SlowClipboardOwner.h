// Another program that owns the clipboard on a second X connection and hands its data out slowly:
// always in incremental chunks, each one only after a pause, as a stalling or hostile owner would.
// It answers on a thread of its own until it is destroyed. (Xlib stays in the .cpp: its macros clash
// with the test framework.)
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

namespace zumbra::test {

class SlowClipboardOwner
{
public:
    SlowClipboardOwner(std::string target, std::string data, size_t chunkBytes, int pauseMilliseconds);
    SlowClipboardOwner(const SlowClipboardOwner&) = delete;
    SlowClipboardOwner& operator=(const SlowClipboardOwner&) = delete;
    ~SlowClipboardOwner();

    // Takes the clipboard; false without an X display.
    bool start();
    // Chunks handed out so far.
    int chunksSent() const { return sent; }

private:
    struct Connection;
    void serve();

    std::string targetName;
    std::string data;
    size_t chunk;
    int pause;
    std::unique_ptr<Connection> connection;
    std::thread server;
    std::atomic<bool> stopping = false;
    std::atomic<int> sent = 0;
};

} // namespace zumbra::test

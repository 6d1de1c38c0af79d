// The CLIPBOARD selection over a connection of our own. Data from other programs is untrusted: every
// property is read with a byte limit counted in 64 bits, incremental transfers stop at the same
// limit, a silent owner costs at most a second per reply, and a whole transfer at most a few seconds
// however steadily a slow owner trickles its chunks.
#include "gui/X11Clipboard.h"

#include "gui/X11Library.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <string>
#include <thread>

namespace zumbra {

namespace {

constexpr int kReplyTimeout = 1000;
constexpr int kConnectAttempts = 10;
constexpr int kTransferTimeout = 30000;
// The longest a reading transfer may take in all: the window waits for it.
constexpr Uint32 kReadDeadline = 5000;
constexpr size_t kLargestChunk = size_t(256) << 10;

struct XFreeDeleter
{
    const X11Api* api;
    void operator()(unsigned char* data) const
    {
        if (data) {
            api->XFree(data);
        }
    }
};

// A display connection with one unmapped window that receives the replies and property changes.
struct Connection
{
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        if (window != None) {
            api->XDestroyWindow(display, window);
        }
        if (display) {
            api->XCloseDisplay(display);
        }
    }

    bool open()
    {
        api = LoadX11();
        if (!api) {
            return false;
        }
        // A busy server refuses connections for a moment now and then (its backlog is full).
        for (int attempt = 0; attempt < kConnectAttempts && !display; ++attempt) {
            if (attempt > 0) {
                SDL_Delay(10);
            }
            display = api->XOpenDisplay(nullptr);
        }
        if (!display) {
            return false;
        }
        window = api->XCreateSimpleWindow(display, api->XDefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        api->XSelectInput(display, window, PropertyChangeMask);
        return window != None;
    }

    Atom atom(const char* name) const { return api->XInternAtom(display, name, False); }

    // Reads the next event that matches, discarding others (only our own window's events arrive).
    template <class Match> bool waitFor(XEvent& event, int timeout, Match match) const
    {
        Uint32 deadline = SDL_GetTicks() + Uint32(timeout);
        for (;;) {
            while (api->XPending(display) > 0) {
                api->XNextEvent(display, &event);
                if (match(event)) {
                    return true;
                }
            }
            int remaining = int(deadline - SDL_GetTicks());
            if (remaining <= 0) {
                return false;
            }
            // When one of this program's SDL windows owns the clipboard, SDL answers only while
            // its events are pumped; they stay queued for the run loop.
            SDL_PumpEvents();
            WaitForX11Input(api, display, std::min(remaining, 10));
        }
    }

    // Appends the property's value (deleting it) to out while out stays within maxBytes; too large
    // tells a refusal for size from one for an unreadable property.
    bool readProperty(Atom property, uint64_t maxBytes, Atom& type, std::vector<uint8_t>& out, bool& tooLarge) const
    {
        unsigned char* raw = nullptr;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        long length = long(std::min<uint64_t>(maxBytes / 4 + 1, LONG_MAX / 8));
        if (api->XGetWindowProperty(display, window, property, 0, length, True, AnyPropertyType, &type, &format, &count,
                                    &after, &raw) != Success) {
            return false;
        }
        std::unique_ptr<unsigned char, XFreeDeleter> data(raw, XFreeDeleter{api});
        // Items of format 32 arrive as longs, 16 as shorts.
        uint64_t unit = format == 32 ? sizeof(long) : (format == 16 ? sizeof(short) : 1);
        if (after != 0 || out.size() > maxBytes || uint64_t(count) > (maxBytes - out.size()) / unit) {
            tooLarge = true;
            return false;
        }
        if (count > 0 && data) {
            out.insert(out.end(), data.get(), data.get() + size_t(uint64_t(count) * unit));
        }
        return true;
    }

    // Asks the clipboard's owner for the target and reads the answer, incremental or whole, within
    // the read deadline; false with a German reason.
    bool convert(Atom target, uint64_t maxBytes, std::vector<uint8_t>& out, std::string& error) const
    {
        const Uint32 started = SDL_GetTicks();
        Atom clipboard = atom("CLIPBOARD");
        Atom property = atom("ZUMBRA_SELECTION");
        Atom incremental = atom("INCR");
        out.clear();
        api->XDeleteProperty(display, window, property);
        api->XConvertSelection(display, clipboard, target, property, window, CurrentTime);
        api->XFlush(display);
        XEvent event;
        bool answered = waitFor(event, kReplyTimeout, [&](const XEvent& candidate) {
            return candidate.type == SelectionNotify && candidate.xselection.requestor == window &&
                   candidate.xselection.selection == clipboard;
        });
        if (!answered) {
            error = "Das Programm, dem die Zwischenablage gehört, antwortet nicht";
            return false;
        }
        if (event.xselection.property == None) {
            error = "Die Zwischenablage enthält nichts in dieser Form";
            return false;
        }
        Atom type = None;
        bool tooLarge = false;
        if (!readProperty(event.xselection.property, maxBytes, type, out, tooLarge)) {
            error = tooLarge ? TooLarge(maxBytes) : "Die Zwischenablage ist nicht lesbar";
            return false;
        }
        if (type != incremental) {
            if (type == None) {
                error = "Die Zwischenablage ist nicht lesbar";
            }
            return type != None;
        }
        // Incremental: every deletion of ours asks for the next chunk; an empty chunk ends it.
        out.clear();
        for (;;) {
            const int left = int(kReadDeadline) - int(SDL_GetTicks() - started);
            bool arrived = left > 0 && waitFor(event, std::min(kReplyTimeout, left), [&](const XEvent& candidate) {
                               return candidate.type == PropertyNotify && candidate.xproperty.window == window &&
                                      candidate.xproperty.atom == property &&
                                      candidate.xproperty.state == PropertyNewValue;
                           });
            if (!arrived) {
                error = SDL_GetTicks() - started >= kReadDeadline
                            ? "Die Übertragung aus der Zwischenablage dauerte zu lange und wurde nach " +
                                  std::to_string(kReadDeadline / 1000) + " Sekunden abgebrochen"
                            : std::string("Das Programm, dem die Zwischenablage gehört, antwortet nicht mehr");
                api->XDeleteProperty(display, window, property);
                return false;
            }
            size_t before = out.size();
            if (!readProperty(property, maxBytes, type, out, tooLarge)) {
                error = tooLarge ? TooLarge(maxBytes) : "Die Zwischenablage ist nicht lesbar";
                return false;
            }
            if (out.size() == before) {
                return true;
            }
        }
    }

    static std::string TooLarge(uint64_t maxBytes)
    {
        const uint64_t megabytes = maxBytes >> 20;
        return "Die Zwischenablage enthält mehr als " +
               (megabytes > 0 ? std::to_string(megabytes) + " MB" : std::to_string(maxBytes) + " Bytes");
    }

    const X11Api* api = nullptr;
    Display* display = nullptr;
    Window window = None;
};

// A transfer too large for one property, continued each time the requestor deletes the last chunk.
struct Transfer
{
    Window requestor = None;
    Atom property = None;
    Atom target = None;
    const std::vector<uint8_t>* data = nullptr;
    size_t offset = 0;
    Uint32 started = 0;
};

// Owns the clipboard on its own connection and thread until another program takes it or the
// process gives it up.
class ClipboardOwner
{
public:
    ~ClipboardOwner() { release(); }

    bool take(std::vector<std::pair<std::string, std::vector<uint8_t>>> offered)
    {
        release();
        auto session = std::make_unique<Connection>();
        if (!session->open()) {
            return false;
        }
        formats = std::move(offered);
        targets.clear();
        for (const auto& format : formats) {
            targets.push_back(session->atom(format.first.c_str()));
        }
        clipboard = session->atom("CLIPBOARD");
        ownedSince = serverTime(*session);
        session->api->XSetSelectionOwner(session->display, clipboard, session->window, ownedSince);
        if (session->api->XGetSelectionOwner(session->display, clipboard) != session->window) {
            // A property's time stamp can lag behind the server's clock and so behind the last
            // owner's; the server's own present time cannot.
            ownedSince = CurrentTime;
            session->api->XSetSelectionOwner(session->display, clipboard, session->window, CurrentTime);
        }
        if (session->api->XGetSelectionOwner(session->display, clipboard) != session->window) {
            SDL_Log("Zwischenablage: X11-Auswahl nicht übernommen");
            return false;
        }
        session->api->XFlush(session->display);
        stopping = false;
        server = std::thread([this, owned = std::move(session)]() { serve(*owned); });
        return true;
    }

    void release()
    {
        if (!server.joinable()) {
            return;
        }
        stopping = true;
        // A lost connection makes Xlib call exit() on the serving thread, which runs this destructor
        // there: that thread cannot wait for itself, and the process is ending anyway.
        if (server.get_id() == std::this_thread::get_id()) {
            server.detach();
            return;
        }
        server.join();
    }

private:
    // A timestamp of the server for the ownership: the time of a property change of our own.
    static Time serverTime(const Connection& connection)
    {
        Atom stamp = connection.atom("ZUMBRA_TIME");
        unsigned char nothing = 0;
        connection.api->XChangeProperty(connection.display, connection.window, stamp, XA_STRING, 8, PropModeAppend,
                                        &nothing, 0);
        connection.api->XFlush(connection.display);
        XEvent event;
        bool seen = connection.waitFor(event, kReplyTimeout, [&](const XEvent& candidate) {
            return candidate.type == PropertyNotify && candidate.xproperty.atom == stamp;
        });
        return seen ? event.xproperty.time : CurrentTime;
    }

    void serve(Connection& connection)
    {
        X11ErrorGuard guard(connection.api, connection.display);
        long maximum = connection.api->XExtendedMaxRequestSize(connection.display);
        if (maximum <= 0) {
            maximum = connection.api->XMaxRequestSize(connection.display);
        }
        chunk = std::clamp<size_t>(size_t(maximum) * 4 - 100, 4096, kLargestChunk);
        bool owning = true;
        while (owning && !stopping) {
            while (owning && connection.api->XPending(connection.display) > 0) {
                XEvent event;
                connection.api->XNextEvent(connection.display, &event);
                if (event.type == SelectionRequest) {
                    answer(connection, event.xselectionrequest);
                } else if (event.type == SelectionClear && event.xselectionclear.selection == clipboard) {
                    owning = false;
                } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
                    continueTransfer(connection, event.xproperty.window, event.xproperty.atom);
                }
            }
            std::erase_if(transfers, [](const Transfer& transfer) {
                return SDL_GetTicks() - transfer.started > Uint32(kTransferTimeout);
            });
            WaitForX11Input(connection.api, connection.display, 100);
        }
        transfers.clear();
    }

    void answer(Connection& connection, const XSelectionRequestEvent& request)
    {
        const X11Api* api = connection.api;
        Display* display = connection.display;
        XSelectionEvent reply = SelectionReply(display, request);
        Atom targetsAtom = connection.atom("TARGETS");
        Atom timestampAtom = connection.atom("TIMESTAMP");
        auto offered = std::find(targets.begin(), targets.end(), request.target);
        bool tooEarly = request.time != CurrentTime && ownedSince != CurrentTime && request.time < ownedSince;
        if (request.selection != clipboard || tooEarly) {
            reply.property = None;
        } else if (request.target == targetsAtom) {
            std::vector<long> list{long(targetsAtom), long(timestampAtom)};
            for (Atom target : targets) {
                list.push_back(long(target));
            }
            api->XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<unsigned char*>(list.data()), int(list.size()));
        } else if (request.target == timestampAtom) {
            long stamp = long(ownedSince);
            api->XChangeProperty(display, request.requestor, reply.property, XA_INTEGER, 32, PropModeReplace,
                                 reinterpret_cast<unsigned char*>(&stamp), 1);
        } else if (offered != targets.end()) {
            const std::vector<uint8_t>& data = formats[size_t(offered - targets.begin())].second;
            if (data.size() <= chunk) {
                api->XChangeProperty(display, request.requestor, reply.property, request.target, 8, PropModeReplace,
                                     data.data(), int(data.size()));
            } else {
                api->XSelectInput(display, request.requestor, PropertyChangeMask);
                long total = long(data.size());
                api->XChangeProperty(display, request.requestor, reply.property, connection.atom("INCR"), 32,
                                     PropModeReplace, reinterpret_cast<unsigned char*>(&total), 1);
                transfers.push_back(
                    Transfer{request.requestor, reply.property, request.target, &data, 0, SDL_GetTicks()});
            }
        } else {
            reply.property = None;
        }
        SendSelectionReply(api, reply);
    }

    void continueTransfer(Connection& connection, Window requestor, Atom property)
    {
        auto found = std::find_if(transfers.begin(), transfers.end(), [&](const Transfer& transfer) {
            return transfer.requestor == requestor && transfer.property == property;
        });
        if (found == transfers.end()) {
            return;
        }
        size_t count = std::min(chunk, found->data->size() - found->offset);
        connection.api->XChangeProperty(connection.display, requestor, property, found->target, 8, PropModeReplace,
                                        found->data->data() + found->offset, int(count));
        found->offset += count;
        found->started = SDL_GetTicks();
        if (count == 0) {
            connection.api->XSelectInput(connection.display, requestor, NoEventMask);
            transfers.erase(found);
        }
        connection.api->XFlush(connection.display);
    }

    std::thread server;
    std::atomic<bool> stopping = false;
    // Read by the serving thread only while it runs; replaced only after it has been joined.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> formats;
    std::vector<Atom> targets;
    Atom clipboard = None;
    Time ownedSince = CurrentTime;
    size_t chunk = kLargestChunk;
    std::vector<Transfer> transfers;
};

ClipboardOwner& Owner()
{
    static ClipboardOwner owner;
    return owner;
}

} // namespace

std::string X11ClipboardFirstOffered(const std::vector<std::string>& preferred)
{
    Connection connection;
    if (!connection.open()) {
        return {};
    }
    std::vector<uint8_t> raw;
    // A list of atoms; a thousand targets is far beyond what any program offers.
    std::string ignored;
    if (!connection.convert(connection.atom("TARGETS"), 1000 * sizeof(long), raw, ignored)) {
        return {};
    }
    std::vector<Atom> offered(raw.size() / sizeof(long));
    std::copy_n(raw.data(), offered.size() * sizeof(long), reinterpret_cast<uint8_t*>(offered.data()));
    for (const std::string& name : preferred) {
        Atom wanted = connection.atom(name.c_str());
        if (std::find(offered.begin(), offered.end(), wanted) != offered.end()) {
            return name;
        }
    }
    return {};
}

bool X11ClipboardRead(const std::string& target, uint64_t maxBytes, std::vector<uint8_t>& data)
{
    std::string ignored;
    return X11ClipboardRead(target, maxBytes, data, ignored) && !data.empty();
}

bool X11ClipboardRead(const std::string& target, uint64_t maxBytes, std::vector<uint8_t>& data, std::string& error)
{
    Connection connection;
    if (!connection.open()) {
        error = "Keine Verbindung zur Zwischenablage";
        return false;
    }
    return connection.convert(connection.atom(target.c_str()), maxBytes, data, error);
}

bool X11ClipboardOffer(std::vector<std::pair<std::string, std::vector<uint8_t>>> formats)
{
    return Owner().take(std::move(formats));
}

void X11ClipboardRelease()
{
    Owner().release();
}

} // namespace zumbra

/*
 * Implements the loopback test peers on top of the platform socket calls. Blocking helpers send
 * whole buffers and read up to a byte count with a bounded wait. A one-shot fake server accepts
 * one client on its own thread and runs a script on it. The proxy base's acceptor thread dials the
 * target for each client and hands both sockets to a subclass, which starts per-direction workers
 * through StartThread. Stop joins the acceptor first and then every worker, and each subclass
 * destructor calls it before its own members go.
 */
#include "tests/providers/mysql/LoopbackPeers.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace vantrelo::test {
namespace {

// PollMs caps each wait before a loop rechecks its stop or close flags; PeerWaitMs caps how long a
// peer waits for data or for a client.
constexpr int PollMs = 50;
constexpr int PeerWaitMs = 10000;

// One send may take only part of the bytes, so it loops. A zero or negative result returns false,
// with an unknown number of bytes already sent.
bool SendAll(TSocketHandle s, const char* data, std::size_t n) {
    while (n > 0) {
        int error = 0;
        std::ptrdiff_t sent = SocketSend(s, data, n, error);
        if (sent <= 0) return false;
        data += sent;
        n -= std::size_t(sent);
    }
    return true;
}

// A listener on a free loopback port. The socket library may not have been started yet: the
// provider starts it only when it dials.
TSocketHandle Listen(int backlog, int& port) {
    int error = 0;
    if (SocketStartup() != 0) return InvalidSocketHandle;
    // Binding port 0 lets the system choose a free port, which comes back through port.
    return ListenLoopback(0, backlog, port, error);
}

// Uses IPv4 only and waits at most 5000 ms. On failure it returns the invalid handle and closes
// any socket it already made.
TSocketHandle ConnectLoopback(const std::string& host, int port) {
    TSocketAddress address;
    if (ResolveAddress(host, port, TAddressFamily::IPv4, address) != 0) return InvalidSocketHandle;
    int error = 0;
    TSocketHandle s = CreateStreamSocket(address.Family, error);
    if (s == InvalidSocketHandle) return s;
    if (ConnectSocket(s, address, 5000) != 0) {
        CloseSocket(s);
        return InvalidSocketHandle;
    }
    return s;
}

} // namespace

bool TPeerSocket::Send(std::string_view bytes) {
    return FSocket != InvalidSocketHandle && SendAll(FSocket, bytes.data(), bytes.size());
}

// Each read asks for no more than is still missing, so no bytes past count are consumed and the
// next call starts at the next packet. A 10 s wait with no data, an error or a peer close ends the
// loop early and returns the shorter string.
std::string TPeerSocket::Receive(std::size_t count) {
    std::string out;
    char buffer[65536];
    while (FSocket != InvalidSocketHandle && out.size() < count) {
        int error = 0;
        if (WaitReadable(FSocket, PeerWaitMs, error) <= 0) break;
        std::ptrdiff_t n = SocketReceive(FSocket, buffer, std::min(sizeof buffer, count - out.size()), error);
        if (n <= 0) break;
        out.append(buffer, std::size_t(n));
    }
    return out;
}

// The header is three little-endian length bytes and a sequence byte. For header bytes 05 00 00
// 02, the length is 5, the sequence is 2, and exactly 5 bytes are then read. A short header
// returns empty and leaves sequence untouched.
std::string TPeerSocket::ReceivePacket(int* sequence) {
    std::string header = Receive(4);
    if (header.size() < 4) return {};
    if (sequence) *sequence = std::uint8_t(header[3]);
    std::size_t length = std::uint8_t(header[0]) | std::uint8_t(header[1]) << 8 | std::uint8_t(header[2]) << 16;
    return Receive(length);
}

// Ends on the first empty Receive: the peer closed, or sent nothing for PeerWaitMs.
std::string TPeerSocket::ReceiveAll() {
    std::string out, piece;
    while (!(piece = Receive(65536)).empty()) out += piece;
    return out;
}

// Resetting the handle makes a second Close, such as the destructor's, do nothing.
void TPeerSocket::Close() {
    if (FSocket == InvalidSocketHandle) return;
    CloseSocket(FSocket);
    FSocket = InvalidSocketHandle;
}

// The listener exists before the thread starts, so Port() is valid at once and a client may
// connect before the script runs. If no client arrives within PeerWaitMs, the script is never run.
TFakeServer::TFakeServer(std::function<void(TPeerSocket&)> script) {
    FListener = Listen(1, FPort);
    FThread = std::thread([this, script = std::move(script)] {
        int e = 0;
        if (WaitReadable(FListener, PeerWaitMs, e) <= 0) return;
        TSocketHandle s = AcceptSocket(FListener, e);
        if (s == InvalidSocketHandle) return;
        // The peer closes the socket when the script returns, and the client sees the server
        // close.
        TPeerSocket peer(s);
        script(peer);
    });
}

// Joins first because the thread still uses FListener.
TFakeServer::~TFakeServer() {
    Join();
    if (FListener != InvalidSocketHandle) CloseSocket(FListener);
}

void TFakeServer::Join() {
    if (FThread.joinable()) FThread.join();
}

TLoopbackProxy::TLoopbackProxy(const std::string& host, int port) : FHost(host), FServerPort(port) {
    FListener = Listen(16, FPort);
    FAcceptor = std::thread([this] { AcceptLoop(); });
}

TLoopbackProxy::~TLoopbackProxy() { Stop(); }

// The acceptor is joined first so that no new worker can be added. The list is then taken out
// under the lock and joined outside it. Pump, Read and Write each recheck Stopping() after waits
// of at most PollMs.
void TLoopbackProxy::Stop() {
    FStopping = true;
    if (FAcceptor.joinable()) FAcceptor.join();
    std::vector<TWorker> workers;
    {
        std::lock_guard guard(FLock);
        workers.swap(FWorkers);
    }
    for (auto& w : workers) w.Thread.join();
    if (FListener != InvalidSocketHandle) CloseSocket(FListener);
    FListener = InvalidSocketHandle;
}

// Only records the wish; the acceptor opens or closes the listener. This polls every 5 ms, at most
// 10000 / 5 = 2000 times, and returns even if the state was never reached.
void TLoopbackProxy::SetListening(bool on) {
    FWantListening = on;
    for (int i = 0; i < PeerWaitMs / 5 && FListening != on; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// First joins and removes workers whose Done flag is set. Done sits behind a shared pointer so its
// address stays fixed while TWorker entries move inside the vector.
void TLoopbackProxy::StartThread(std::function<void()> work) {
    std::lock_guard guard(FLock);
    std::erase_if(FWorkers, [](TWorker& w) {
        if (!*w.Done) return false;
        w.Thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    FWorkers.push_back({std::thread([work = std::move(work), done] {
                            work();
                            *done = true;
                        }),
                        done});
}

// Each turn first brings the listener in line with FWantListening, then waits at most PollMs for a
// client so FStopping is rechecked. A client whose server cannot be dialled is closed at once.
void TLoopbackProxy::AcceptLoop() {
    while (!FStopping) {
        int error = 0;
        if (FWantListening != (FListener != InvalidSocketHandle)) {
            if (FListener != InvalidSocketHandle) {
                CloseSocket(FListener);
                FListener = InvalidSocketHandle;
            } else {
                int port = 0;
                // Rebinds the port handed out before, so Port() stays right. If the bind fails,
                // the mismatch remains and the bind is retried after the 5 ms sleep.
                FListener = ListenLoopback(FPort, 16, port, error);
            }
            FListening = FListener != InvalidSocketHandle;
        }
        if (FListener == InvalidSocketHandle) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (WaitReadable(FListener, PollMs, error) <= 0) continue;
        TSocketHandle client = AcceptSocket(FListener, error);
        if (client == InvalidSocketHandle) continue;
        TSocketHandle server = TakesClients() ? ConnectLoopback(FHost, FServerPort) : InvalidSocketHandle;
        if (server == InvalidSocketHandle) {
            CloseSocket(client);
            continue;
        }
        Serve(client, server);
    }
}

// Shared by the two pumps of one client. Close only shuts down sending, so both peers see end of
// stream while the handles stay valid for the other pump. The exchange under Lock runs the
// shutdown once, and the destructor closes the handles after both pumps drop the link.
struct TFaultProxy::TLink {
    TSocketHandle Client, Server;
    std::atomic<bool> Closed{false};
    std::mutex Lock;
    void Close() {
        std::lock_guard guard(Lock);
        if (Closed.exchange(true)) return;
        ShutdownSend(Client);
        ShutdownSend(Server);
    }
    ~TLink() {
        CloseSocket(Client);
        CloseSocket(Server);
    }
};

// The count is stored before the fault, so a pump that sees the new fault also sees its count.
void TFaultProxy::Arm(TFault fault, std::size_t afterBytes) {
    FBytesLeft = static_cast<long long>(afterBytes);
    FFault = fault;
}

void TFaultProxy::Record() { FRecording = true; }

// Index false holds bytes from the client, true bytes from the server; the copy is taken under the
// lock while pumps may be appending.
std::string TFaultProxy::Recorded(bool fromServer) const {
    std::lock_guard guard(FRecordLock);
    return FRecorded[fromServer];
}

void TFaultProxy::Serve(TSocketHandle client, TSocketHandle server) {
    auto link = std::make_shared<TLink>();
    link->Client = client;
    link->Server = server;
    for (bool fromServer : {false, true}) StartThread([this, link, fromServer] { Pump(link, fromServer); });
}

// Worked example with afterBytes 10 and a 25-byte server read: clean is 10 and FBytesLeft drops to
// 0. fCut forwards 10 bytes and ends the link; fStall forwards 10 and stops reading; fCorrupt
// forwards all 25 with bytes 10 to 24 rewritten. Any exit closes the link in both directions.
void TFaultProxy::Pump(const std::shared_ptr<TLink>& link, bool fromServer) {
    TSocketHandle from = fromServer ? link->Server : link->Client;
    TSocketHandle to = fromServer ? link->Client : link->Server;
    char buffer[16384];
    while (!Stopping() && !link->Closed) {
        int error = 0;
        int ready = WaitReadable(from, PollMs, error);
        if (ready < 0) break;
        if (ready == 0) continue;
        if (fromServer && FFault == fStall && FBytesLeft <= 0) {  // the reply is held back
            // The check comes before the receive, so the held bytes stay unread. The sleep avoids
            // spinning while the socket stays readable.
            std::this_thread::sleep_for(std::chrono::milliseconds(PollMs));
            continue;
        }
        std::ptrdiff_t n = SocketReceive(from, buffer, sizeof buffer, error);
        if (n <= 0) break;
        std::size_t pass = std::size_t(n);
        int fault = fromServer ? FFault.load() : int(fNone);
        // fDrop acts only on new connections, through TakesClients.
        if (fault != fNone && fault != fDrop) {
            long long left = FBytesLeft;
            std::size_t clean = left > 0 ? std::size_t(std::min<long long>(left, n)) : 0;
            FBytesLeft = left - static_cast<long long>(clean);
            if (clean < pass) {
                if (fault == fCut) {
                    SendAll(to, buffer, clean);
                    break;
                }
                if (fault == fCorrupt)
                    for (std::size_t i = clean; i < pass; ++i) buffer[i] = char(0xA5 ^ (i * 31));
                if (fault == fStall) pass = clean;  // nothing past the stall point ever arrives
            }
        }
        // Bytes are recorded as forwarded, so corrupted bytes appear altered and stalled ones not
        // at all.
        if (pass && FRecording) {
            std::lock_guard guard(FRecordLock);
            FRecorded[fromServer].append(buffer, pass);
        }
        if (pass && !SendAll(to, buffer, pass)) break;
    }
    link->Close();
}

// One direction of a link: what was read, each piece with the time it may go on.
struct TDelayProxy::TPipe {
    std::mutex Lock;
    std::condition_variable Ready;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> Pieces;
    bool Ended = false;  // the reading side closed
};

struct TDelayProxy::TLink {
    TSocketHandle Client, Server;
    TPipe ToServer, ToClient;
    std::atomic<bool> ServerSpoke{false};
    ~TLink() {
        CloseSocket(Client);
        CloseSocket(Server);
    }
};

void TDelayProxy::Serve(TSocketHandle client, TSocketHandle server) {
    auto link = std::make_shared<TLink>();
    link->Client = client;
    link->Server = server;
    for (bool fromServer : {false, true}) {
        StartThread([this, link, fromServer] { Read(link, fromServer); });
        StartThread([this, link, fromServer] { Write(link, fromServer); });
    }
}

// The reader never sleeps for the delay; it stamps each piece with now + FDelay so later data
// keeps arriving. Client data after server data counts one round trip: client, server, client
// gives 1. Ended lets the writer finish.
void TDelayProxy::Read(const std::shared_ptr<TLink>& link, bool fromServer) {
    TSocketHandle from = fromServer ? link->Server : link->Client;
    TPipe& pipe = fromServer ? link->ToClient : link->ToServer;
    char buffer[65536];
    while (!Stopping()) {
        int error = 0;
        int ready = WaitReadable(from, PollMs, error);
        if (ready < 0) break;
        if (ready == 0) continue;
        std::ptrdiff_t n = SocketReceive(from, buffer, sizeof buffer, error);
        if (n <= 0) break;
        if (fromServer) link->ServerSpoke = true;
        else if (link->ServerSpoke.exchange(false)) ++FRoundTrips;
        std::lock_guard guard(pipe.Lock);
        pipe.Pieces.emplace_back(std::chrono::steady_clock::now() + FDelay, std::string(buffer, std::size_t(n)));
        pipe.Ready.notify_one();
    }
    std::lock_guard guard(pipe.Lock);
    pipe.Ended = true;
    pipe.Ready.notify_one();
}

// The lock is released for the send so the reader can queue meanwhile. After Ended the queued
// pieces are still sent before the shutdown; a stop skips them.
void TDelayProxy::Write(const std::shared_ptr<TLink>& link, bool fromServer) {
    TSocketHandle to = fromServer ? link->Client : link->Server;
    TPipe& pipe = fromServer ? link->ToClient : link->ToServer;
    std::unique_lock lock(pipe.Lock);
    while (!Stopping()) {
        if (pipe.Pieces.empty()) {
            if (pipe.Ended) break;
            pipe.Ready.wait_for(lock, std::chrono::milliseconds(PollMs));
            continue;
        }
        auto due = pipe.Pieces.front().first;
        if (std::chrono::steady_clock::now() < due) {
            pipe.Ready.wait_until(lock, due);
            continue;
        }
        std::string piece = std::move(pipe.Pieces.front().second);
        pipe.Pieces.pop_front();
        lock.unlock();
        bool sent = SendAll(to, piece.data(), piece.size());
        lock.lock();
        if (!sent) break;
    }
    ShutdownSend(to);
}

// Nothing ever accepts, so each completed connect keeps a queue slot. The fillers stay open until
// destruction. A connect that times out after 200 ms marks the listener full; 64 attempts or a
// socket failure end the loop without that.
TFullBacklogListener::TFullBacklogListener() {
    FListener = Listen(0, FPort);
    if (FListener == InvalidSocketHandle) return;
    int error = 0;
    TSocketAddress address;
    ResolveAddress("127.0.0.1", FPort, TAddressFamily::IPv4, address);
    // Connect until one attempt no longer completes: the accept queue is full.
    for (int i = 0; i < 64 && !FFull; ++i) {
        TSocketHandle s = CreateStreamSocket(address.Family, error);
        if (s == InvalidSocketHandle) break;
        FFillers.push_back(s);
        if (ConnectSocket(s, address, 200) == SocketTimedOutError) FFull = true;
    }
}

TFullBacklogListener::~TFullBacklogListener() {
    for (TSocketHandle s : FFillers) CloseSocket(s);
    if (FListener != InvalidSocketHandle) CloseSocket(FListener);
}

// The port is closed again before it is returned, so nothing listens on it at that moment.
int ClosedLoopbackPort() {
    int port = 0;
    TSocketHandle s = Listen(1, port);
    if (s != InvalidSocketHandle) CloseSocket(s);
    return port;
}

} // namespace vantrelo::test

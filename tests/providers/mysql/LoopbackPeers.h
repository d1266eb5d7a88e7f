#pragma once
// Loopback peers for the MySQL tests: a fake server that plays a script on one connection,
// a proxy in front of the real server that can cut, stall or corrupt its replies, and one
// that delays every byte, as a link across the internet does.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Socket.h"

namespace vantrelo::test {

// One end of a loopback connection, closed when it goes.
class TPeerSocket {
public:
    explicit TPeerSocket(TSocketHandle socket) : FSocket(socket) {}
    ~TPeerSocket() { Close(); }
    TPeerSocket(const TPeerSocket&) = delete;
    TPeerSocket& operator=(const TPeerSocket&) = delete;

    bool Send(std::string_view bytes);
    // Exactly count bytes, or what came before the peer closed (waits at most 10 s).
    std::string Receive(std::size_t count);
    // One plain packet: its payload, and its sequence number when asked.
    std::string ReceivePacket(int* sequence = nullptr);
    // Everything until the peer closes.
    std::string ReceiveAll();
    void Close();
    TSocketHandle Handle() const noexcept { return FSocket; }

private:
    TSocketHandle FSocket;
};

// A fake server on 127.0.0.1: accepts one connection and runs the script on it.
class TFakeServer {
public:
    explicit TFakeServer(std::function<void(TPeerSocket&)> script);
    ~TFakeServer();
    int Port() const noexcept { return FPort; }
    void Join();  // waits for the script to end

private:
    TSocketHandle FListener = InvalidSocketHandle;
    int FPort = 0;
    std::thread FThread;
};

// A proxy on 127.0.0.1 in front of a server. Faults strike the server's replies once the
// given number of further reply bytes has passed. It can also keep what passes, both ways, to
// show what an eavesdropper on the link would see.
class TFaultProxy {
public:
    enum TFault { fNone, fCut, fStall, fCorrupt };

    TFaultProxy(const std::string& host, int port);
    ~TFaultProxy();
    int Port() const noexcept { return FPort; }
    void Arm(TFault fault, std::size_t afterBytes = 0);
    // Keeps every byte that passes from now on, each direction apart.
    void Record();
    std::string Recorded(bool fromServer) const;

private:
    struct TLink;
    void AcceptLoop();
    void Pump(std::shared_ptr<TLink> link, bool fromServer);

    std::string FHost;
    int FServerPort;
    TSocketHandle FListener = InvalidSocketHandle;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<int> FFault{fNone};
    std::atomic<long long> FBytesLeft{0};
    std::atomic<bool> FRecording{false};
    mutable std::mutex FRecordLock;
    std::string FRecorded[2];  // from the client, from the server
    std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::thread FAcceptor;
};

// A proxy on 127.0.0.1 in front of a server that holds every byte back for a while in each
// direction (a round trip costs twice the delay), and counts the round trips the client
// makes: each time it speaks after the server did.
class TDelayProxy {
public:
    TDelayProxy(const std::string& host, int port, std::chrono::milliseconds delay);
    ~TDelayProxy();
    int Port() const noexcept { return FPort; }
    long RoundTrips() const noexcept { return FRoundTrips; }

private:
    struct TLink;
    struct TPipe;
    void AcceptLoop();
    void Read(std::shared_ptr<TLink> link, bool fromServer);
    void Write(std::shared_ptr<TLink> link, bool fromServer);

    std::string FHost;
    int FServerPort;
    std::chrono::milliseconds FDelay;
    TSocketHandle FListener = InvalidSocketHandle;
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<long> FRoundTrips{0};
    std::mutex FLock;
    std::vector<std::thread> FThreads;
    std::thread FAcceptor;
};

// A listener on 127.0.0.1 whose backlog is full: a connect to it hangs until its time-out.
class TFullBacklogListener {
public:
    TFullBacklogListener();
    ~TFullBacklogListener();
    int Port() const noexcept { return FPort; }
    bool Full() const noexcept { return FFull; }

private:
    TSocketHandle FListener = InvalidSocketHandle;
    int FPort = 0;
    bool FFull = false;
    std::vector<TSocketHandle> FFillers;
};

// A loopback port nobody listens on.
int ClosedLoopbackPort();

} // namespace vantrelo::test

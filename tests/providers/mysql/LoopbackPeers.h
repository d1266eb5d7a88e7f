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

// What the proxies share: a listener on 127.0.0.1 that dials the server for every client and
// hands the two ends to the proxy, whose threads move the bytes. Ended threads are joined as
// new links come (links come and go for as long as a test runs), the rest when it goes; a
// proxy's destructor calls Stop() first, so no thread outlives what it uses.
class TLoopbackProxy {
public:
    TLoopbackProxy(const TLoopbackProxy&) = delete;
    TLoopbackProxy& operator=(const TLoopbackProxy&) = delete;
    int Port() const noexcept { return FPort; }
    // Stops or starts listening on its port (not listening, the port refuses connections, as a
    // stopped server's does); returns once it is so.
    void SetListening(bool on);

protected:
    TLoopbackProxy(const std::string& host, int port);
    virtual ~TLoopbackProxy();
    void Stop();
    bool Stopping() const noexcept { return FStopping; }
    void StartThread(std::function<void()> work);
    // False: a new client is closed at once, the server not dialled.
    virtual bool TakesClients() const { return true; }
    virtual void Serve(TSocketHandle client, TSocketHandle server) = 0;

private:
    struct TWorker {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    void AcceptLoop();

    std::string FHost;
    int FServerPort;
    TSocketHandle FListener = InvalidSocketHandle;  // the acceptor's own once it runs
    int FPort = 0;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FWantListening{true}, FListening{true};
    std::mutex FLock;
    std::vector<TWorker> FWorkers;
    std::thread FAcceptor;
};

// A proxy that strikes the server's replies with a fault once the given number of further
// reply bytes has passed; fDrop closes new connections at once (the service behind an address
// that still answers is gone). It can also keep what passes, both ways, to show what an
// eavesdropper on the link would see.
class TFaultProxy : public TLoopbackProxy {
public:
    enum TFault { fNone, fCut, fStall, fCorrupt, fDrop };

    TFaultProxy(const std::string& host, int port) : TLoopbackProxy(host, port) {}
    ~TFaultProxy() override { Stop(); }
    void Arm(TFault fault, std::size_t afterBytes = 0);
    // Keeps every byte that passes from now on, each direction apart.
    void Record();
    std::string Recorded(bool fromServer) const;

private:
    struct TLink;
    bool TakesClients() const override { return FFault != fDrop; }
    void Serve(TSocketHandle client, TSocketHandle server) override;
    void Pump(const std::shared_ptr<TLink>& link, bool fromServer);

    std::atomic<int> FFault{fNone};
    std::atomic<long long> FBytesLeft{0};
    std::atomic<bool> FRecording{false};
    mutable std::mutex FRecordLock;
    std::string FRecorded[2];  // from the client, from the server
};

// A proxy that holds every byte back for a while in each direction (a round trip costs twice
// the delay), and counts the round trips the client makes: each time it speaks after the
// server did.
class TDelayProxy : public TLoopbackProxy {
public:
    TDelayProxy(const std::string& host, int port, std::chrono::milliseconds delay)
        : TLoopbackProxy(host, port), FDelay(delay) {}
    ~TDelayProxy() override { Stop(); }
    long RoundTrips() const noexcept { return FRoundTrips; }

private:
    struct TLink;
    struct TPipe;
    void Serve(TSocketHandle client, TSocketHandle server) override;
    void Read(const std::shared_ptr<TLink>& link, bool fromServer);
    void Write(const std::shared_ptr<TLink>& link, bool fromServer);

    std::chrono::milliseconds FDelay;
    std::atomic<long> FRoundTrips{0};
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

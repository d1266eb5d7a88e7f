#pragma once
// The encrypted transport of the MySQL provider: TLS over the connected transport it takes
// over once the server's greeting has been read (the protocol begins in the clear). Time-outs
// and keep-alive stay those of the transport underneath; so do its error texts.
#include <memory>
#include <mutex>
#include <string>

#include "platform/TlsClient.h"
#include "providers/mysql/Vio.h"

namespace vantrelo {

class TVioTls : public TVio, private TTlsTransport {
public:
    TVioTls(std::unique_ptr<TVio> plain, TTlsClientOptions options);
    ~TVioTls() override;

    // The handshake and the check of the server's certificate; raises SocketException with
    // the reason.
    void Connect() override;

    std::ptrdiff_t ReadNoWait(std::uint8_t* buffer, std::size_t offset, std::size_t count) override;
    std::ptrdiff_t WriteNoWait(const std::uint8_t* buffer, std::size_t offset, std::size_t count) override;
    bool WaitForData(int timeoutMs) override;

    int GetConnectionTimeout() const override { return FPlain->GetConnectionTimeout(); }
    void SetConnectionTimeout(int seconds) override { FPlain->SetConnectionTimeout(seconds); }
    int GetSendTimeout() const override { return FPlain->GetSendTimeout(); }
    void SetSendTimeout(int seconds) override { FPlain->SetSendTimeout(seconds); }
    int GetReceiveTimeout() const override { return FPlain->GetReceiveTimeout(); }
    void SetReceiveTimeout(int seconds) override { FPlain->SetReceiveTimeout(seconds); }

    // The transport the records travel over.
    TVio& Plain() const noexcept { return *FPlain; }
    // Protocol and cipher suite agreed, empty before the handshake.
    std::u16string Cipher() const;

protected:
    void DoClose() override;

private:
    std::ptrdiff_t TlsReceive(std::uint8_t* buffer, std::size_t count) override;
    bool TlsSend(const std::uint8_t* data, std::size_t count) override;
    // The TLS library's reason, or the transport's when the transport failed.
    void TakeError();

    std::unique_ptr<TVio> FPlain;
    TTlsClientOptions FOptions;
    std::unique_ptr<TTlsClient> FClient;
    bool FReady = false;  // the handshake succeeded
    // Held while the session is read or written: a Close from another thread then only
    // closes the transport (which ends the read) instead of writing into the session too.
    std::mutex FStreamLock;
};

} // namespace vantrelo

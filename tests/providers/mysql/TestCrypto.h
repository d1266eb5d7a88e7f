#pragma once
// Keys and the TLS server side for the MySQL login tests, made apart from the provider's own
// code: key pairs by the openssl command (CryptoAPI's key generation on Windows), decryption
// and the TLS server by the libraries called directly.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tests/providers/mysql/LoopbackPeers.h"

namespace vantrelo::test {

// An RSA key pair (2048 bits) of the process, made once.
class TRsaTestKey {
public:
    static const TRsaTestKey& Get();
    ~TRsaTestKey();
    // Empty when the key could not be made (Why() says why).
    const std::string& PublicPem() const noexcept { return FPublicPem; }
    const std::string& Why() const noexcept { return FWhy; }
    // OAEP (SHA-1) decryption with the private half; nothing when it fails.
    std::optional<std::string> Decrypt(std::string_view ciphertext) const;

private:
    TRsaTestKey();
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::string FPublicPem, FWhy;
};

#ifndef _WIN32
// The server side of TLS over a loopback peer's socket, with a self-signed certificate for
// 127.0.0.1 made by the openssl command. MySQL packets are read and written through it.
class TTlsServerPeer {
public:
    explicit TTlsServerPeer(TPeerSocket& peer);  // the handshake
    ~TTlsServerPeer();
    bool Ready() const noexcept { return FReady; }
    bool Send(std::string_view bytes);
    std::string ReceivePacket(int* sequence = nullptr);

private:
    std::string Receive(std::size_t count);
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    bool FReady = false;
};
#endif

} // namespace vantrelo::test

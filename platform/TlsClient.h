#pragma once
// The TLS seam: the client side of a TLS session over a byte stream the caller carries
// (OpenSSL on POSIX, Schannel on Windows). The channel encrypts, decrypts and checks the
// peer; the stream under it stays the caller's, with its time-outs and its error texts.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vantrelo {

// The raw stream the TLS records travel over.
class TTlsTransport {
public:
    virtual ~TTlsTransport() = default;
    // Bytes received (> 0), 0 at the end of the stream, -1 on an error.
    virtual std::ptrdiff_t TlsReceive(std::uint8_t* buffer, std::size_t count) = 0;
    // False when not everything could be sent.
    virtual bool TlsSend(const std::uint8_t* data, std::size_t count) = 0;
};

struct TTlsClientOptions {
    // Check the server's certificate: its chain up to a trusted root, its dates, and that it
    // names HostName. Without it the link is encrypted but the peer is taken on trust.
    bool VerifyPeer = false;
    // PEM file of the certificates trusted as roots in place of the system's; empty: the
    // system's own.
    std::u16string CaFile;
    // The name or address the client dialled: checked against the certificate, and sent to
    // the server (as the server name) when it is a name.
    std::u16string HostName;
};

class TTlsClient {
public:
    virtual ~TTlsClient() = default;
    TTlsClient(const TTlsClient&) = delete;
    TTlsClient& operator=(const TTlsClient&) = delete;

    // A client of the platform's TLS library over the transport, which must outlive it.
    static std::unique_ptr<TTlsClient> Create(TTlsTransport& transport, const TTlsClientOptions& options);

    // False when the handshake or the check of the peer failed. Error() tells why, unless it
    // was the transport that failed (then Error() is empty and the transport knows).
    virtual bool Handshake() = 0;
    // Decrypted bytes (> 0), 0 when the peer closed the session, -1 on an error (as above).
    virtual std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t count) = 0;
    // False on an error (as above).
    virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
    // Received data not yet handed out.
    virtual bool HasPending() const = 0;
    // Tells the peer the session ends; best effort, never fails.
    virtual void Shutdown() = 0;
    // The protocol version and cipher suite agreed, for diagnostics ("TLSv1.3 TLS_AES_...").
    virtual std::u16string Cipher() const = 0;

    const std::u16string& Error() const noexcept { return FError; }

protected:
    TTlsClient() = default;
    std::u16string FError;
};

// Texts of the failures both libraries report the same way.
namespace tls_text {
inline constexpr const char16_t* CaFileUnreadable = u"The CA file '%s' cannot be read or holds no certificate";
inline constexpr const char16_t* Untrusted = u"The server's certificate is not trusted: %s";
inline constexpr const char16_t* WrongHost = u"The server's certificate is not valid for the host '%s'";
inline constexpr const char16_t* HandshakeFailed = u"The TLS handshake with the server failed: %s";
} // namespace tls_text

} // namespace vantrelo

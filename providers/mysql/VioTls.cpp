/*
 * Runs TLS over an already connected plain TVio. Connect performs the handshake through a
 * TTlsClient, with TlsReceive and TlsSend moving raw bytes over the plain stream. FReady gates
 * reads and writes until the handshake succeeds. Errors take the client's text when it has one,
 * else the plain stream's.
 */
#include "providers/mysql/VioTls.h"

#include "providers/mysql/VioTcp.h"

namespace vantrelo {

TVioTls::TVioTls(std::unique_ptr<TVio> plain, TTlsClientOptions options)
    : FPlain(std::move(plain)), FOptions(std::move(options)) {}

TVioTls::~TVioTls() = default;

void TVioTls::Connect() {
    ClearLastError();
    AllocateBuffer();
    FClosing = false;
    FReady = false;
    // Bytes that came in the clear after the greeting would be taken for the handshake's.
    if (FPlain->BufferedInput() != 0)
        throw SocketException(0, u"The server sent data before the TLS handshake");
    FClient = TTlsClient::Create(*this, FOptions);
    if (!FClient->Handshake()) {
        // The message prefers the client's error text; with neither text, a fixed message about
        // the server closing is used.
        TakeError();
        throw SocketException(FLastErrorCode, FLastError.empty()
                                                  ? std::u16string(u"The server closed the connection during the TLS handshake")
                                                  : FLastError);
    }
    FReady = true;
}

void TVioTls::TakeError() {
    if (FClient && !FClient->Error().empty()) SetLastError(FClient->Error(), 0);
    else SetLastError(FPlain->LastError(), FPlain->LastErrorCode());
}

std::ptrdiff_t TVioTls::ReadNoWait(std::uint8_t* buffer, std::size_t offset, std::size_t count) {
    if (!FReady) {
        SetLastError(u"Socket not connected", 0);
        return -1;
    }
    std::lock_guard lock(FStreamLock);
    // The offset is applied here because the client takes a bare pointer. A negative result
    // records the error.
    std::ptrdiff_t n = FClient->Read(buffer + offset, count);
    if (n < 0) TakeError();
    return n;
}

std::ptrdiff_t TVioTls::WriteNoWait(const std::uint8_t* buffer, std::size_t offset, std::size_t count) {
    if (!FReady) {
        SetLastError(u"Error on data writing to the connection: Invalid socket", 0);
        return -1;
    }
    std::lock_guard lock(FStreamLock);
    // The client's write either succeeds whole or fails, so success reports the full count.
    if (FClient->Write(buffer + offset, count)) return std::ptrdiff_t(count);
    TakeError();
    return -1;
}

bool TVioTls::WaitForData(int timeoutMs) {
    // Decrypted data already held by the client would not show on the socket, so it is checked
    // first.
    if (FReady && FClient->HasPending()) return true;
    if (FPlain->WaitForData(timeoutMs)) return true;
    // Copied only when the plain stream has error text, so a time-out without one keeps the
    // current error.
    if (!FPlain->LastError().empty()) TakeError();
    return false;
}

std::u16string TVioTls::Cipher() const { return FReady ? FClient->Cipher() : std::u16string(); }

std::ptrdiff_t TVioTls::TlsReceive(std::uint8_t* buffer, std::size_t count) {
    return FPlain->ReadNoWait(buffer, 0, count);
}

// Uses the retrying Write, so a send counts as done only when every byte went out.
bool TVioTls::TlsSend(const std::uint8_t* data, std::size_t count) { return FPlain->Write(data, 0, count) == count; }

void TVioTls::DoClose() {
    if (FReady) {
        // If another thread holds the stream for a read or write, the shutdown notice is skipped
        // rather than waited for. The plain stream is closed either way.
        std::unique_lock lock(FStreamLock, std::try_to_lock);
        if (lock) FClient->Shutdown();  // tells the server the session ends
    }
    FPlain->Close();
}

} // namespace vantrelo

// The TLS client over OpenSSL (POSIX). The records go through a BIO of our own to the
// caller's transport, so its receive time-out and its error texts hold over TLS too.
#include "platform/TlsClient.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace vantrelo {
namespace {

std::u16string OpenSslReason() {
    unsigned long code = ERR_peek_last_error();
    if (code == 0) return u"unknown error";
    const char* reason = ERR_reason_error_string(code);
    if (reason) return AsciiToUnicode(reason);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return AsciiToUnicode(text);
}

bool IsAddress(const std::string& host) {
    ASN1_OCTET_STRING* address = a2i_IPADDRESS(host.c_str());
    ERR_clear_error();
    if (!address) return false;
    ASN1_OCTET_STRING_free(address);
    return true;
}

class TOpenSslClient final : public TTlsClient {
public:
    TOpenSslClient(TTlsTransport& transport, const TTlsClientOptions& options)
        : FTransport(transport), FOptions(options) {}
    ~TOpenSslClient() override {
        if (FSsl) SSL_free(FSsl);  // frees the BIO as well
        if (FContext) SSL_CTX_free(FContext);  // one reference of a shared context
    }

    bool Handshake() override {
        ERR_clear_error();
        if (!Prepare()) {
            FFailed = true;
            return false;
        }
        if (SSL_connect(FSsl) == 1) return true;
        FFailed = true;
        long verify = SSL_get_verify_result(FSsl);
        if (FOptions.VerifyPeer && verify != X509_V_OK) {
            if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH)
                FError = Format(tls_text::WrongHost, {FOptions.HostName});
            else
                FError = Format(tls_text::Untrusted, {AsciiToUnicode(X509_verify_cert_error_string(verify))});
        } else if (!TransportFailed()) {
            FError = Format(tls_text::HandshakeFailed, {OpenSslReason()});
        }
        return false;
    }

    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t count) override {
        if (FFailed) return -1;
        ERR_clear_error();
        std::size_t n = 0;
        if (SSL_read_ex(FSsl, buffer, count, &n) == 1) return std::ptrdiff_t(n);
        int error = SSL_get_error(FSsl, 0);
        if (error == SSL_ERROR_ZERO_RETURN || FTransportEnded) return 0;  // closed, as a socket would be
        return Failed();
    }

    bool Write(const std::uint8_t* data, std::size_t count) override {
        if (FFailed) return false;
        ERR_clear_error();
        std::size_t n = 0;
        if (SSL_write_ex(FSsl, data, count, &n) == 1 && n == count) return true;
        Failed();
        return false;
    }

    bool HasPending() const override { return FSsl && SSL_has_pending(FSsl); }

    void Shutdown() override {
        // After a fatal error the library must not be asked to end the session.
        if (FSsl && !FFailed && !FTransportEnded && SSL_is_init_finished(FSsl)) SSL_shutdown(FSsl);
    }

    std::u16string Cipher() const override {
        if (!FSsl) return {};
        return AsciiToUnicode(std::string(SSL_get_version(FSsl)) + " " + SSL_get_cipher_name(FSsl));
    }

private:
    bool TransportFailed() const { return FTransportError || FTransportEnded; }

    std::ptrdiff_t Failed() {
        FFailed = true;
        if (!FTransportError) FError = Format(u"The encrypted stream from the server is broken: %s", {OpenSslReason()});
        return -1;
    }

    static SSL_CTX* NewContext() {
        SSL_CTX* context = SSL_CTX_new(TLS_client_method());
        if (!context) return nullptr;
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_mode(context, SSL_MODE_AUTO_RETRY);
        return context;
    }

    // Contexts without a CA file of their own are the same for every session, and reading the
    // system's CAs takes a good part of a second: they are made once and shared (a context is
    // safe to share once set up). Kept to the end of the process.
    static SSL_CTX* SharedContext(bool systemRoots) {
        static SSL_CTX* const plain = NewContext();
        static SSL_CTX* const system = [] {
            SSL_CTX* context = NewContext();
            if (context) SSL_CTX_set_default_verify_paths(context);
            return context;
        }();
        SSL_CTX* context = systemRoots ? system : plain;
        if (context) SSL_CTX_up_ref(context);
        return context;
    }

    bool Prepare() {
        bool caFile = FOptions.VerifyPeer && !FOptions.CaFile.empty();
        FContext = caFile ? NewContext() : SharedContext(FOptions.VerifyPeer);
        if (!FContext) {
            FError = Format(tls_text::HandshakeFailed, {OpenSslReason()});
            return false;
        }
        std::string host = UnicodeToUtf8(FOptions.HostName);
        if (caFile && !LoadCaFile()) return false;
        FSsl = SSL_new(FContext);
        if (FSsl) SSL_set_verify(FSsl, FOptions.VerifyPeer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
        BIO* bio = BIO_new(TransportMethod());
        if (!FSsl || !bio) {
            if (bio) BIO_free(bio);
            FError = Format(tls_text::HandshakeFailed, {OpenSslReason()});
            return false;
        }
        BIO_set_data(bio, this);
        SSL_set_bio(FSsl, bio, bio);
        // Records are read as far as they have come in, not header and body apart.
        SSL_set_read_ahead(FSsl, 1);
        bool address = IsAddress(host);
        if (!address && !host.empty()) SSL_set_tlsext_host_name(FSsl, host.c_str());
        if (FOptions.VerifyPeer) {
            X509_VERIFY_PARAM* param = SSL_get0_param(FSsl);
            if (address) X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
            else X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
        }
        return true;
    }

    // Every certificate of the file becomes a trusted root; the system's are not used.
    bool LoadCaFile() {
        std::string pem;
        int added = 0;
        if (ReadFileBytes(FOptions.CaFile, pem) && !pem.empty()) {
            BIO* in = BIO_new_mem_buf(pem.data(), int(pem.size()));
            STACK_OF(X509_INFO)* infos = in ? PEM_X509_INFO_read_bio(in, nullptr, nullptr, nullptr) : nullptr;
            X509_STORE* store = SSL_CTX_get_cert_store(FContext);
            for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
                X509_INFO* info = sk_X509_INFO_value(infos, i);
                if (info->x509 && X509_STORE_add_cert(store, info->x509) == 1) ++added;
            }
            if (infos) sk_X509_INFO_pop_free(infos, X509_INFO_free);
            if (in) BIO_free(in);
        }
        ERR_clear_error();
        if (added == 0) FError = Format(tls_text::CaFileUnreadable, {FOptions.CaFile});
        return added > 0;
    }

    static TOpenSslClient& Of(BIO* bio) { return *static_cast<TOpenSslClient*>(BIO_get_data(bio)); }

    static int BioRead(BIO* bio, char* data, std::size_t count, std::size_t* read) {
        TOpenSslClient& self = Of(bio);
        BIO_clear_retry_flags(bio);
        *read = 0;
        std::ptrdiff_t n = self.FTransport.TlsReceive(reinterpret_cast<std::uint8_t*>(data), count);
        if (n > 0) {
            *read = std::size_t(n);
            return 1;
        }
        (n == 0 ? self.FTransportEnded : self.FTransportError) = true;
        return 0;
    }

    static int BioWrite(BIO* bio, const char* data, std::size_t count, std::size_t* written) {
        TOpenSslClient& self = Of(bio);
        BIO_clear_retry_flags(bio);
        *written = 0;
        if (!self.FTransport.TlsSend(reinterpret_cast<const std::uint8_t*>(data), count)) {
            self.FTransportError = true;
            return 0;
        }
        *written = count;
        return 1;
    }

    static long BioControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

    static int BioCreate(BIO* bio) {
        BIO_set_init(bio, 1);
        return 1;
    }

    // One method for every session; the session is the BIO's data.
    static BIO_METHOD* TransportMethod() {
        static BIO_METHOD* method = [] {
            BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "transport");
            BIO_meth_set_read_ex(m, BioRead);
            BIO_meth_set_write_ex(m, BioWrite);
            BIO_meth_set_ctrl(m, BioControl);
            BIO_meth_set_create(m, BioCreate);
            return m;
        }();
        return method;
    }

    TTlsTransport& FTransport;
    TTlsClientOptions FOptions;
    SSL_CTX* FContext = nullptr;
    SSL* FSsl = nullptr;
    bool FFailed = false;
    bool FTransportError = false;  // the transport reported an error: its own text tells it
    bool FTransportEnded = false;  // the peer closed the stream
};

} // namespace

std::unique_ptr<TTlsClient> TTlsClient::Create(TTlsTransport& transport, const TTlsClientOptions& options) {
    return std::make_unique<TOpenSslClient>(transport, options);
}

} // namespace vantrelo

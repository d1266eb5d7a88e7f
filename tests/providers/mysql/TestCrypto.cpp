/*
 * Makes the cryptographic counterparts that the MySQL login tests check the provider against,
 * using the platform libraries directly. Get() makes one RSA key pair per process: on Windows in
 * memory with CryptoAPI, elsewhere with the openssl command into a per-process temporary folder,
 * after which OpenSSL loads it. Decrypt undoes OAEP encryption with the private half. Outside
 * Windows, TTlsServerPeer does the server's TLS handshake on a loopback socket in its constructor,
 * using a self-signed certificate made once. After that, Send and ReceivePacket carry MySQL
 * packets through the session.
 */
#include "tests/providers/mysql/TestCrypto.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#endif

namespace vantrelo::test {

#ifdef _WIN32

struct TRsaTestKey::TImpl {
    HCRYPTPROV Provider = 0;
    HCRYPTKEY Key = 0;
    ~TImpl() {
        if (Key) CryptDestroyKey(Key);
        if (Provider) CryptReleaseContext(Provider, 0);
    }
};

TRsaTestKey::TRsaTestKey() : FImpl(std::make_unique<TImpl>()) {
    // CRYPT_VERIFYCONTEXT gives a context with no stored key container, so no container is
    // persisted; the upper 16 bits of the CryptGenKey flags carry the key size in bits, here 2048.
    if (!CryptAcquireContextW(&FImpl->Provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !CryptGenKey(FImpl->Provider, AT_KEYEXCHANGE, (2048u << 16) | CRYPT_EXPORTABLE, &FImpl->Key)) {
        FWhy = "CryptoAPI cannot make an RSA key (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    // This first call passes no buffer, so it only reports the size the public key info needs; the
    // DER and base64 lengths below are found with the same two-call pattern.
    DWORD infoLength = 0;
    CryptExportPublicKeyInfo(FImpl->Provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, nullptr, &infoLength);
    std::string info(infoLength, '\0');
    auto* publicKey = reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data());
    DWORD derLength = 0;
    // X509_PUBLIC_KEY_INFO encoding gives the SubjectPublicKeyInfo DER that a BEGIN PUBLIC KEY
    // block holds, so the PEM built below is the standard public key form.
    if (!CryptExportPublicKeyInfo(FImpl->Provider, AT_KEYEXCHANGE, X509_ASN_ENCODING, publicKey, &infoLength) ||
        !CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, publicKey, 0, nullptr, nullptr, &derLength)) {
        FWhy = "CryptoAPI cannot export the public key";
        return;
    }
    std::string der(derLength, '\0');
    CryptEncodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, publicKey, 0, nullptr, der.data(), &derLength);
    DWORD textLength = 0;
    // NOCR makes the base64 lines end in LF alone, matching the LF-only PEM markers added around
    // it.
    DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCR;
    CryptBinaryToStringA(reinterpret_cast<const BYTE*>(der.data()), derLength, flags, nullptr, &textLength);
    std::string text(textLength, '\0');
    CryptBinaryToStringA(reinterpret_cast<const BYTE*>(der.data()), derLength, flags, text.data(), &textLength);
    // The sizing call counts a terminating null and the filling call does not, so this drops the
    // null from the text.
    text.resize(textLength);
    FPublicPem = "-----BEGIN PUBLIC KEY-----\n" + text + "-----END PUBLIC KEY-----\n";
}

// Decrypts in place inside CryptoAPI; any CryptDecrypt failure gives nothing.
std::optional<std::string> TRsaTestKey::Decrypt(std::string_view ciphertext) const {
    std::string data(ciphertext.rbegin(), ciphertext.rend());  // CryptoAPI reads the number little-endian
    DWORD length = DWORD(data.size());
    // TRUE marks the final block and CRYPT_OAEP selects OAEP padding; length goes in as the
    // ciphertext size and comes out as the plaintext size.
    if (!CryptDecrypt(FImpl->Key, 0, TRUE, CRYPT_OAEP, reinterpret_cast<BYTE*>(data.data()), &length))
        return std::nullopt;
    data.resize(length);
    return data;
}

#else

namespace {

// A folder of this process for what the openssl command makes; gone when the process ends.
const std::filesystem::path& KeyFolder() {
    // Function-local static, made on first use; its destructor removes the folder and everything
    // in it at normal process exit, ignoring errors.
    static struct TFolder {
        std::filesystem::path Path;
        TFolder() {
            // The process id in the name keeps test processes that run at the same time from
            // sharing key files.
            Path = std::filesystem::temp_directory_path() / ("vantrelo-mysql-keys-" + std::to_string(getpid()));
            std::filesystem::create_directories(Path);
        }
        ~TFolder() {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    } folder;
    return folder.Path;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True only when the command exits with status 0; its output and its errors are both discarded.
bool RunOpenssl(const std::string& arguments) {
    return std::system(("openssl " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}

struct TCertificate {
    std::string CertFile, KeyFile;
    bool Ready = false;
};

// Made at most once per process. A failed openssl run leaves Ready false and is not retried.
const TCertificate& TestCertificate() {
    static TCertificate made = [] {
        TCertificate c;
        c.CertFile = (KeyFolder() / "server-cert.pem").string();
        c.KeyFile = (KeyFolder() / "server-key.pem").string();
        c.Ready = RunOpenssl("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                             "subjectAltName=IP:127.0.0.1 -keyout " + c.KeyFile + " -out " + c.CertFile);
        return c;
    }();
    return made;
}

} // namespace

struct TRsaTestKey::TImpl {
    EVP_PKEY* Key = nullptr;
    ~TImpl() { EVP_PKEY_free(Key); }
};

// genpkey writes the key, pkey extracts its public half, and only then is the private PEM read
// into memory. Any failure sets FWhy and leaves FPublicPem empty.
TRsaTestKey::TRsaTestKey() : FImpl(std::make_unique<TImpl>()) {
    std::string privateFile = (KeyFolder() / "rsa.pem").string(), publicFile = (KeyFolder() / "rsa-public.pem").string();
    if (!RunOpenssl("genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + privateFile) ||
        !RunOpenssl("pkey -in " + privateFile + " -pubout -out " + publicFile)) {
        FWhy = "the openssl command could not make an RSA key (is openssl installed?)";
        return;
    }
    std::string privatePem = ReadText(privateFile);
    BIO* in = BIO_new_mem_buf(privatePem.data(), int(privatePem.size()));
    // No password callback is passed because the genpkey output is unencrypted.
    FImpl->Key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    if (!FImpl->Key) {
        FWhy = "the RSA key the openssl command made cannot be read";
        return;
    }
    FPublicPem = ReadText(publicFile);
}

std::optional<std::string> TRsaTestKey::Decrypt(std::string_view ciphertext) const {
    // Uses OpenSSL's two-pass decrypt. The first EVP_PKEY_decrypt, with no output buffer, gives an
    // upper bound on the length, and the second writes the plaintext and sets the real length. A
    // failure at any step leaves plain empty.
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(FImpl->Key, nullptr);
    std::optional<std::string> plain;
    std::size_t length = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(ciphertext.data());
    // RSA_PKCS1_OAEP_PADDING uses OpenSSL's default OAEP digest and MGF1 digest, both SHA-1.
    if (context && EVP_PKEY_decrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_decrypt(context, nullptr, &length, in, ciphertext.size()) == 1) {
        std::string out(length, '\0');
        if (EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(out.data()), &length, in, ciphertext.size()) == 1) {
            out.resize(length);
            plain = std::move(out);
        }
    }
    EVP_PKEY_CTX_free(context);
    return plain;
}

struct TTlsServerPeer::TImpl {
    SSL_CTX* Context = nullptr;
    SSL* Ssl = nullptr;
    ~TImpl() {
        if (Ssl) SSL_free(Ssl);
        if (Context) SSL_CTX_free(Context);
    }
};

// Returns with FReady false when the certificate could not be made or loaded; Send then returns
// false and ReceivePacket returns empty.
TTlsServerPeer::TTlsServerPeer(TPeerSocket& peer) : FImpl(std::make_unique<TImpl>()) {
    const TCertificate& certificate = TestCertificate();
    if (!certificate.Ready) return;
    SetReceiveTimeout(peer.Handle(), 10000);  // a client that never answers does not hang the test
    FImpl->Context = SSL_CTX_new(TLS_server_method());
    if (!FImpl->Context || SSL_CTX_use_certificate_file(FImpl->Context, certificate.CertFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(FImpl->Context, certificate.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        return;
    FImpl->Ssl = SSL_new(FImpl->Context);
    SSL_set_fd(FImpl->Ssl, int(peer.Handle()));
    // SSL_accept blocks until the client finishes the handshake or the receive timeout above ends
    // it. Only a complete handshake sets FReady.
    FReady = SSL_accept(FImpl->Ssl) == 1;
}

TTlsServerPeer::~TTlsServerPeer() {
    // close_notify is sent only after a finished handshake.
    if (FReady) SSL_shutdown(FImpl->Ssl);
}

bool TTlsServerPeer::Send(std::string_view bytes) {
    std::size_t written = 0;
    // True only when every byte went out in this one write.
    return FReady && SSL_write_ex(FImpl->Ssl, bytes.data(), bytes.size(), &written) == 1 && written == bytes.size();
}

std::string TTlsServerPeer::Receive(std::size_t count) {
    std::string out(count, '\0');
    std::size_t done = 0;
    // SSL_read_ex may return fewer bytes than asked, so it loops. An error or a closed connection
    // ends the loop, and a shorter string comes back.
    while (FReady && done < count) {
        std::size_t n = 0;
        if (SSL_read_ex(FImpl->Ssl, out.data() + done, count - done, &n) != 1) break;
        done += n;
    }
    out.resize(done);
    return out;
}

// The header is a 3-byte little-endian length followed by the sequence number; for example, 05 00
// 00 01 reads a 5-byte payload with sequence 1. A short header returns empty, which looks the same
// as an empty payload.
std::string TTlsServerPeer::ReceivePacket(int* sequence) {
    std::string header = Receive(4);
    if (header.size() < 4) return {};
    if (sequence) *sequence = std::uint8_t(header[3]);
    return Receive(std::uint8_t(header[0]) | std::uint8_t(header[1]) << 8 | std::uint8_t(header[2]) << 16);
}

#endif

// Function-local static, so the slow key generation runs once for all tests; a failure stays
// recorded in Why() and is not retried.
const TRsaTestKey& TRsaTestKey::Get() {
    static const TRsaTestKey key;
    return key;
}

// Defaulted here, where TImpl is a complete type, because the unique_ptr's deleter needs the
// complete type.
TRsaTestKey::~TRsaTestKey() = default;

} // namespace vantrelo::test

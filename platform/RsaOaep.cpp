/*
 * Encrypts data with an RSA public key given in PEM form, using OAEP padding, with one
 * implementation per platform chosen at compile time. On Windows the PEM is decoded to DER, parsed
 * as public key info and imported into a CryptoAPI provider; elsewhere OpenSSL reads the key and
 * encrypts through an EVP context. Both return the ciphertext, or nothing with error filled in,
 * and guards release every handle on each return path.
 */
#include "platform/RsaOaep.h"

#include <algorithm>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#else
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#endif

#include "platform/CodePage.h"
#include "platform/Format.h"

namespace vantrelo {

#ifdef _WIN32

namespace {

// Reads GetLastError at once, so it must be called right after the failing call, before any other
// API call can change the last error.
std::u16string SystemText(const char16_t* what) { return Format(u"%s failed (error %d)", {what, int(GetLastError())}); }

} // namespace

std::optional<TBytes> RsaOaepEncrypt(std::string_view publicKeyPem, std::string_view data, std::u16string& error) {
    DWORD derLength = 0;
    // With a null buffer this call only reports the DER length; failure means the text holds no
    // headed base64 block.
    if (!CryptStringToBinaryA(publicKeyPem.data(), DWORD(publicKeyPem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &derLength, nullptr, nullptr)) {
        error = u"The server's public key is not a PEM key";
        return std::nullopt;
    }
    TBytes der(derLength);
    CryptStringToBinaryA(publicKeyPem.data(), DWORD(publicKeyPem.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                         &derLength, nullptr, nullptr);
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoLength = 0;
    // CRYPT_DECODE_ALLOC_FLAG makes the API allocate info itself, which is why the guard below
    // frees it with LocalFree.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der.data(), derLength, CRYPT_DECODE_ALLOC_FLAG,
                             nullptr, &info, &infoLength)) {
        error = u"The server's public key is not a PEM key";
        return std::nullopt;
    }
    std::unique_ptr<CERT_PUBLIC_KEY_INFO, decltype(&LocalFree)> infoGuard(info, &LocalFree);
    HCRYPTPROV provider = 0;
    // CRYPT_VERIFYCONTEXT needs no key container, since only a public key is imported.
    if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        error = SystemText(u"CryptAcquireContext");
        return std::nullopt;
    }
    // The guards are destroyed in reverse order, so the key is destroyed before its provider is
    // released.
    struct TProvider {
        HCRYPTPROV Handle;
        ~TProvider() { CryptReleaseContext(Handle, 0); }
    } providerGuard{provider};
    HCRYPTKEY key = 0;
    if (!CryptImportPublicKeyInfo(provider, X509_ASN_ENCODING, info, &key)) {
        error = u"The server's public key is not an RSA key";
        return std::nullopt;
    }
    struct TKey {
        HCRYPTKEY Handle;
        ~TKey() { CryptDestroyKey(Handle); }
    } keyGuard{key};
    DWORD bits = 0, size = sizeof bits;
    CryptGetKeyParam(key, KP_KEYLEN, reinterpret_cast<BYTE*>(&bits), &size, 0);
    // CryptEncrypt works in place: length holds the data size and out.size() the capacity. A
    // 2048-bit key needs 256 bytes; max keeps the copy in bounds when data is longer.
    TBytes out(std::max<std::size_t>(bits / 8, data.size()));
    std::copy(data.begin(), data.end(), out.begin());
    DWORD length = DWORD(data.size());
    if (!CryptEncrypt(key, 0, TRUE, CRYPT_OAEP, out.data(), &length, DWORD(out.size()))) {
        error = Format(u"The password does not fit the server's public key (error %d)", {int(GetLastError())});
        return std::nullopt;
    }
    out.resize(length);
    std::reverse(out.begin(), out.end());  // CryptoAPI writes the number little-endian
    return out;
}

#else

std::optional<TBytes> RsaOaepEncrypt(std::string_view publicKeyPem, std::string_view data, std::u16string& error) {
    // Clears earlier errors off the queue, and each failure path clears it again so nothing is
    // left for later callers.
    ERR_clear_error();
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(publicKeyPem.data(), int(publicKeyPem.size())),
                                                 &BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        in ? PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
    if (!key) {
        ERR_clear_error();
        error = u"The server's public key is not a PEM key";
        return std::nullopt;
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                         &EVP_PKEY_CTX_free);
    std::size_t length = 0;
    const auto* plain = reinterpret_cast<const unsigned char*>(data.data());
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) != 1) {
        ERR_clear_error();
        error = u"The server's public key is not an RSA key";
        return std::nullopt;
    }
    TBytes out;
    // With a null output this call only reports the maximum ciphertext size; the second call may
    // set a smaller length, hence the resize.
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, plain, data.size()) == 1) {
        out.resize(length);
        if (EVP_PKEY_encrypt(context.get(), out.data(), &length, plain, data.size()) == 1) {
            out.resize(length);
            return out;
        }
    }
    ERR_clear_error();
    error = u"The password does not fit the server's public key";
    return std::nullopt;
}

#endif

} // namespace vantrelo

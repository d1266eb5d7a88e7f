// The TLS client over Schannel (Windows). Schannel turns bytes into records and back; the
// records go through the caller's transport. The server's certificate is checked here, after
// the handshake (the chain against the CA file or the system's roots, the host name against
// the certificate's names), the same way on every Windows version.
#define SECURITY_WIN32
#include "platform/TlsClient.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>

#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Format.h"

namespace vantrelo {
namespace {

// Each receive asks the transport for up to this many bytes and appends them to FIn. A record that
// is still only partly there makes Schannel report SEC_E_INCOMPLETE_MESSAGE, and another chunk is
// appended.
constexpr std::size_t ReceiveChunk = 16 * 1024 + 512;  // one record with its framing
// Used by every InitializeSecurityContextW call. ISC_REQ_ALLOCATE_MEMORY makes Schannel allocate
// the output tokens, which are released with FreeContextBuffer. ISC_REQ_MANUAL_CRED_VALIDATION
// leaves the server's certificate to VerifyServer.
constexpr DWORD ContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                               ISC_REQ_MANUAL_CRED_VALIDATION;

// The system's message for the status, with its trailing line breaks and periods cut, then the
// code in hex. When the system has no message, only the parenthesized hex code remains.
std::u16string StatusText(SECURITY_STATUS status) {
    wchar_t* text = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, DWORD(status), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    if (n && text) {
        message.assign(reinterpret_cast<const char16_t*>(text), n);
        // A message ending in ".\r\n" loses all three characters, so the hex code follows the text
        // after one space.
        while (!message.empty() && (message.back() == u'\r' || message.back() == u'\n' || message.back() == u'.'))
            message.pop_back();
        message += u" ";
    }
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, so it is freed with
    // LocalFree whenever a pointer came back.
    if (text) LocalFree(text);
    return message + Format(u"(0x%X)", {int(status)});
}

std::u16string LowerAscii(std::u16string text) {
    // Only A to Z are folded, so non-ASCII names must match exactly.
    for (auto& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return text;
}

// A DNS name of a certificate against the host: equal ignoring case, or a wildcard standing
// for the host's whole first label.
bool NameMatches(std::u16string pattern, std::u16string host) {
    pattern = LowerAscii(std::move(pattern));
    host = LowerAscii(std::move(host));
    if (pattern == host) return true;
    // A pattern must be at least "*." plus one character, and only a leading "*." counts as a
    // wildcard.
    if (pattern.size() < 3 || pattern.compare(0, 2, u"*.") != 0) return false;
    std::size_t dot = host.find(u'.');
    // dot > 0 rejects a host that starts with a dot.
    return dot != std::u16string::npos && dot > 0 && host.compare(dot + 1, std::u16string::npos, pattern, 2) == 0;
}

// The address of an IP literal, empty for a name.
std::vector<BYTE> AddressOf(const std::u16string& host) {
    // Each char16_t is copied into a wchar_t, which is also 16 bits on Windows.
    std::wstring text(host.begin(), host.end());
    IN_ADDR v4;
    IN6_ADDR v6;
    // InetPtonW returns 1 only for a whole valid literal. The result is 4 bytes for IPv4 and 16
    // for IPv6, the same forms the certificate's IP entries are compared with byte for byte.
    if (InetPtonW(AF_INET, text.c_str(), &v4) == 1)
        return {reinterpret_cast<BYTE*>(&v4), reinterpret_cast<BYTE*>(&v4) + sizeof v4};
    if (InetPtonW(AF_INET6, text.c_str(), &v6) == 1)
        return {reinterpret_cast<BYTE*>(&v6), reinterpret_cast<BYTE*>(&v6) + sizeof v6};
    return {};
}

// Whether the certificate names the host: its alternative names when it has them (addresses
// for an address, DNS names for a name), else its common name.
bool CertificateNamesHost(PCCERT_CONTEXT certificate, const std::u16string& host) {
    std::vector<BYTE> address = AddressOf(host);
    PCERT_EXTENSION extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, certificate->pCertInfo->cExtension,
                                                  certificate->pCertInfo->rgExtension);
    // When the certificate has alternative names, the common name is never consulted, even if none
    // of them matches. A decoding failure counts as no match.
    if (extension) {
        CERT_ALT_NAME_INFO* names = nullptr;
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                                 extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
            return false;
        bool found = false;
        for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
            const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
            // An address host is compared only with IP entries and a name only with DNS entries.
            // Other kinds of entries are skipped, and the loop stops at the first match.
            if (!address.empty() && entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS)
                found = entry.IPAddress.cbData == address.size() &&
                        std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
            else if (address.empty() && entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME)
                found = NameMatches(reinterpret_cast<const char16_t*>(entry.pwszDNSName), host);
        }
        // CRYPT_DECODE_ALLOC_FLAG without allocation parameters has the decoder allocate the
        // structure with LocalAlloc, so it is freed here.
        LocalFree(names);
        return found;
    }
    // An IP literal never matches a common name; it needs an IP alternative name.
    if (!address.empty()) return false;
    wchar_t common[256] = {};
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME), common, 256);
    // An empty result means the certificate has no common name and fails the check.
    return common[0] && NameMatches(reinterpret_cast<const char16_t*>(common), host);
}

std::u16string AlgorithmName(ALG_ID id) {
    struct TName {
        ALG_ID Id;
        const char16_t* Name;
    };
    static const TName Names[] = {
        {CALG_ECDH_EPHEM, u"ECDHE"}, {CALG_DH_EPHEM, u"DHE"},     {CALG_RSA_KEYX, u"RSA"},
        {CALG_AES_128, u"AES-128"},  {CALG_AES_256, u"AES-256"},  {CALG_SHA_256, u"SHA-256"},
        {CALG_SHA_384, u"SHA-384"},  {CALG_SHA_512, u"SHA-512"},  {CALG_SHA1, u"SHA-1"},
    };
    // Identifiers outside this table come back in hex as "0x" followed by the number.
    for (const auto& n : Names)
        if (n.Id == id) return n.Name;
    return Format(u"0x%X", {int(id)});
}

std::u16string ChainProblem(DWORD status) {
    // Only the first problem in this order is reported. An untrusted root or partial chain is
    // named before expiry, signature, revocation and usage, and a status with none of these flags
    // is shown in hex.
    if (status & (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN))
        return u"it is not issued by a trusted CA";
    if (status & CERT_TRUST_IS_NOT_TIME_VALID) return u"it has expired or is not yet valid";
    if (status & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return u"its signature is not valid";
    if (status & CERT_TRUST_IS_REVOKED) return u"it has been revoked";
    if (status & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return u"it is not meant for a server";
    return Format(u"chain status 0x%X", {int(status)});
}

class TSchannelClient final : public TTlsClient {
public:
    TSchannelClient(TTlsTransport& transport, const TTlsClientOptions& options)
        : FTransport(transport), FOptions(options) {
        // The handles start invalid, so the destructor frees only what Acquire and Negotiate
        // actually created.
        SecInvalidateHandle(&FCredentials);
        SecInvalidateHandle(&FContext);
    }
    ~TSchannelClient() override {
        if (SecIsValidHandle(&FContext)) DeleteSecurityContext(&FContext);
        if (SecIsValidHandle(&FCredentials)) FreeCredentialsHandle(&FCredentials);
    }

    bool Handshake() override {
        // Credentials, handshake and, when VerifyPeer is set, the certificate check run in that
        // order. Any failure sets FFailed, which makes later Read, Write and Shutdown calls
        // refuse.
        if (!Acquire() || !Negotiate() || (FOptions.VerifyPeer && !VerifyServer())) {
            FFailed = true;
            return false;
        }
        // The record header, trailer and largest message size are read only after a successful
        // handshake. Write builds its records from them.
        QueryContextAttributesW(&FContext, SECPKG_ATTR_STREAM_SIZES, &FSizes);
        FReady = true;
        return true;
    }

    // Serves bytes from FPlain and decrypts another record only when all of it has been handed
    // out. The result is 0 after an orderly end, -1 after a failure, and otherwise at most count
    // bytes and never more than the current record holds.
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t count) override {
        while (FPlainPos == FPlain.size()) {
            if (FFailed) return -1;
            if (FClosed) return 0;
            // DecryptRecord returns false both at the end and on failure, and FClosed tells the
            // two apart.
            if (!DecryptRecord()) return FClosed ? 0 : -1;
        }
        std::size_t n = std::min(count, FPlain.size() - FPlainPos);
        std::memcpy(buffer, FPlain.data() + FPlainPos, n);
        FPlainPos += n;
        return std::ptrdiff_t(n);
    }

    bool Write(const std::uint8_t* data, std::size_t count) override {
        if (FFailed || !FReady) return false;
        // Each record is encrypted in place in one buffer laid out as header, data and trailer.
        // For example, with a maximum message of 16384 bytes, a 40000-byte write goes as records
        // of 16384, 16384 and 7232.
        std::vector<BYTE> record(FSizes.cbHeader + FSizes.cbMaximumMessage + FSizes.cbTrailer);
        while (count > 0) {
            DWORD piece = DWORD(std::min<std::size_t>(count, FSizes.cbMaximumMessage));
            std::memcpy(record.data() + FSizes.cbHeader, data, piece);
            SecBuffer buffers[4] = {{FSizes.cbHeader, SECBUFFER_STREAM_HEADER, record.data()},
                                    {piece, SECBUFFER_DATA, record.data() + FSizes.cbHeader},
                                    {FSizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record.data() + FSizes.cbHeader + piece},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
            SECURITY_STATUS status = EncryptMessage(&FContext, 0, &description, 0);
            if (status != SEC_E_OK) {
                FError = Format(u"The encrypted stream to the server is broken: %s", {StatusText(status)});
                FFailed = true;
                return false;
            }
            // The three sizes are summed as they stand after EncryptMessage has run.
            if (!FTransport.TlsSend(record.data(), buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer)) {
                FFailed = true;
                return false;
            }
            data += piece;
            count -= piece;
        }
        return true;
    }

    // Also true when encrypted bytes wait in FIn, even if they do not yet make up a whole record.
    bool HasPending() const override { return FPlainPos < FPlain.size() || !FIn.empty(); }

    // The shutdown control is applied to the context, and the next context call yields the closing
    // token. That token is sent without waiting for the server's answer.
    void Shutdown() override {
        if (!FReady || FFailed || FClosed) return;
        DWORD type = SCHANNEL_SHUTDOWN;
        SecBuffer control = {sizeof type, SECBUFFER_TOKEN, &type};
        SecBufferDesc controlDescription = {SECBUFFER_VERSION, 1, &control};
        if (ApplyControlToken(&FContext, &controlDescription) != SEC_E_OK) return;
        SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDescription = {SECBUFFER_VERSION, 1, &out};
        DWORD flags = 0;
        InitializeSecurityContextW(&FCredentials, &FContext, nullptr, ContextFlags, 0, 0, nullptr, 0, nullptr,
                                   &outDescription, &flags, nullptr);
        if (out.pvBuffer) {
            if (out.cbBuffer) FTransport.TlsSend(static_cast<const std::uint8_t*>(out.pvBuffer), out.cbBuffer);
            FreeContextBuffer(out.pvBuffer);
        }
    }

    std::u16string Cipher() const override {
        SecPkgContext_ConnectionInfo info{};
        if (!FReady || QueryContextAttributesW(const_cast<CtxtHandle*>(&FContext), SECPKG_ATTR_CONNECTION_INFO, &info) !=
                           SEC_E_OK)
            return {};
        std::u16string protocol = u"TLS";
        // TLS 1.2 is tested first, and any other protocol leaves the plain "TLS". A result reads
        // like "TLSv1.3 ECDHE AES-256 SHA-384".
        if (info.dwProtocol & SP_PROT_TLS1_2_CLIENT) protocol = u"TLSv1.2";
        else if (info.dwProtocol & SP_PROT_TLS1_3_CLIENT) protocol = u"TLSv1.3";
        return protocol + u" " + AlgorithmName(info.aiExch) + u" " + AlgorithmName(info.aiCipher) + u" " +
               AlgorithmName(info.aiHash);
    }

private:
    bool Acquire() {
        SCHANNEL_CRED credentials{};
        credentials.dwVersion = SCHANNEL_CRED_VERSION;
        // No client certificate is offered by default, and Schannel leaves the server certificate
        // unchecked for VerifyServer.
        credentials.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        // TLS 1.2 and 1.3 where the system has it; older protocols are refused.
        SECURITY_STATUS status = SEC_E_ALGORITHM_MISMATCH;
        // The combined set is tried first, then TLS 1.2 alone, for systems whose Schannel refuses
        // the TLS 1.3 bit. The error reported is that of the last attempt.
        for (DWORD protocols : {DWORD(SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT), DWORD(SP_PROT_TLS1_2_CLIENT)}) {
            credentials.grbitEnabledProtocols = protocols;
            status = AcquireCredentialsHandleW(nullptr, const_cast<wchar_t*>(UNISP_NAME_W), SECPKG_CRED_OUTBOUND, nullptr,
                                               &credentials, nullptr, nullptr, &FCredentials, nullptr);
            if (status == SEC_E_OK) return true;
        }
        FError = Format(tls_text::HandshakeFailed, {StatusText(status)});
        return false;
    }

    // Receives more of the stream into FIn; false when it ended or failed.
    bool ReceiveMore() {
        // FIn grows by a whole chunk, then shrinks back to what actually arrived, with a negative
        // result counting as 0 bytes. A result of 0 marks the transport as ended, so TransportGone
        // reports a close rather than a failure.
        std::size_t at = FIn.size();
        FIn.resize(at + ReceiveChunk);
        std::ptrdiff_t n = FTransport.TlsReceive(FIn.data() + at, ReceiveChunk);
        FIn.resize(at + std::size_t(std::max<std::ptrdiff_t>(n, 0)));
        if (n == 0) FTransportEnded = true;
        return n > 0;
    }

    // The token is freed even when sending fails, and its pointer is cleared, so a second call on
    // the same buffer does nothing. An empty token sends nothing and counts as sent.
    bool SendToken(SecBuffer& out) {
        bool sent = true;
        if (out.pvBuffer) {
            if (out.cbBuffer) sent = FTransport.TlsSend(static_cast<const std::uint8_t*>(out.pvBuffer), out.cbBuffer);
            FreeContextBuffer(out.pvBuffer);
            out.pvBuffer = nullptr;
        }
        return sent;
    }

    // What the handshake leaves unread belongs to the next step.
    void KeepExtra(const SecBuffer& extra) {
        // SECBUFFER_EXTRA counts the bytes left unread at the end of the input, and they are moved
        // to the front of FIn. For example, with 300 bytes and 100 extra, the first 200 are
        // erased. Every other case means the whole input was consumed, so FIn is cleared.
        if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0 && extra.cbBuffer <= FIn.size())
            FIn.erase(FIn.begin(), FIn.end() - extra.cbBuffer);
        else
            FIn.clear();
    }

    // The handshake: tokens out, the server's records in, until Schannel is done.
    bool Negotiate() {
        std::wstring target;
        // Only a DNS name goes to Schannel as the target, so an IP literal is never sent as the
        // server name.
        if (AddressOf(FOptions.HostName).empty()) target.assign(FOptions.HostName.begin(), FOptions.HostName.end());
        wchar_t* name = target.empty() ? nullptr : target.data();
        bool first = true;
        for (;;) {
            // in[0] holds everything received so far. in[1] starts empty so that Schannel can mark
            // an unread tail there as SECBUFFER_EXTRA.
            SecBuffer in[2] = {{DWORD(FIn.size()), SECBUFFER_TOKEN, FIn.data()}, {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc inDescription = {SECBUFFER_VERSION, 2, in};
            SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDescription = {SECBUFFER_VERSION, 1, &out};
            DWORD flags = 0;
            // The first call creates FContext and takes no input. Every later call passes the
            // context and FIn.
            SECURITY_STATUS status = InitializeSecurityContextW(
                &FCredentials, first ? nullptr : &FContext, name, ContextFlags, 0, 0, first ? nullptr : &inDescription, 0,
                first ? &FContext : nullptr, &outDescription, &flags, nullptr);
            first = false;
            // The received bytes hold only part of a record. More are appended and the same input
            // is offered again, and any output token is freed unsent.
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                if (out.pvBuffer) FreeContextBuffer(out.pvBuffer);
                if (!ReceiveMore()) return false;
                continue;
            }
            // Every status that gets here has its token sent first, including the final handshake
            // message that comes with SEC_E_OK.
            if (!SendToken(out)) return false;
            if (status == SEC_E_OK) {
                // Bytes after the end of the handshake are already application records. They stay
                // in FIn for DecryptRecord.
                KeepExtra(in[1]);
                return true;
            }
            // The server asks for a client certificate: none is offered, and the same input
            // goes in again.
            if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;
            if (status == SEC_I_CONTINUE_NEEDED) {
                // Unread bytes already hold the next handshake message, so the loop runs again
                // without receiving. Otherwise FIn was cleared and more must arrive first.
                bool extra = in[1].BufferType == SECBUFFER_EXTRA && in[1].cbBuffer > 0;
                KeepExtra(in[1]);
                if (!extra && !ReceiveMore()) return false;
                continue;
            }
            FError = Format(tls_text::HandshakeFailed, {StatusText(status)});
            return false;
        }
    }

    // The chain is built over the server's certificates and the CA file's, with revocation that
    // could not be checked ignored. With a CA file, the root must come from it. The host name is
    // checked last, against the leaf certificate.
    bool VerifyServer() {
        PCCERT_CONTEXT server = nullptr;
        if (QueryContextAttributesW(&FContext, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server) != SEC_E_OK || !server) {
            FError = Format(tls_text::Untrusted, {u"the server sent no certificate"});
            return false;
        }
        // Each guard frees its object on every return below, whichever comes first.
        struct TCertificate {
            PCCERT_CONTEXT Context;
            ~TCertificate() { CertFreeCertificateContext(Context); }
        } serverGuard{server};
        HCERTSTORE roots = nullptr;
        // A CA file that is given but yields no certificate fails the check, with LoadCaFile's
        // message.
        if (!FOptions.CaFile.empty() && !(roots = LoadCaFile())) return false;
        struct TStore {
            HCERTSTORE Store;
            ~TStore() {
                if (Store) CertCloseStore(Store, 0);
            }
        } rootsGuard{roots};
        // The chain may go through the certificates the server sent and those of the CA file.
        TStore both{CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr)};
        CertAddStoreToCollection(both.Store, server->hCertStore, 0, 0);
        if (roots) CertAddStoreToCollection(both.Store, roots, 0, 0);
        CERT_CHAIN_PARA parameters{};
        parameters.cbSize = sizeof parameters;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        // Without an engine, the default chain engine and its system roots are used, while
        // both.Store adds the extra certificates the chain may go through.
        if (!CertGetCertificateChain(nullptr, server, nullptr, both.Store, &parameters, 0, nullptr, &chain)) {
            FError = Format(tls_text::Untrusted, {Format(u"no chain can be built (error %d)", {int(GetLastError())})});
            return false;
        }
        struct TChain {
            PCCERT_CHAIN_CONTEXT Chain;
            ~TChain() { CertFreeCertificateChain(Chain); }
        } chainGuard{chain};
        // Revocation that is unknown or could not be checked offline is not a failure. Every other
        // error bit counts.
        DWORD problems = chain->TrustStatus.dwErrorStatus &
                         ~DWORD(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
        if (roots) {
            // The root must be one of the file's: then the system's not knowing it is no fault.
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            // The last element of the first simple chain is its root, or the last certificate
            // reached when the chain is partial.
            PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
            PCCERT_CONTEXT found = CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
            bool ours = found != nullptr;
            if (found) CertFreeCertificateContext(found);
            // With a CA file, its roots are the only ones accepted. A root from the file clears
            // the untrusted flag, and any other root sets it even when the system trusts it. A
            // partial chain keeps its own flag.
            if (ours) problems &= ~DWORD(CERT_TRUST_IS_UNTRUSTED_ROOT);
            else problems |= CERT_TRUST_IS_UNTRUSTED_ROOT;
        }
        if (problems) {
            FError = Format(tls_text::Untrusted, {ChainProblem(problems)});
            return false;
        }
        if (!CertificateNamesHost(server, FOptions.HostName)) {
            FError = Format(tls_text::WrongHost, {FOptions.HostName});
            return false;
        }
        return true;
    }

    // The certificates of the PEM file in a store of their own; null when there is none.
    HCERTSTORE LoadCaFile() {
        std::string pem;
        HCERTSTORE store = nullptr;
        int added = 0;
        if (ReadFileBytes(FOptions.CaFile, pem)) {
            store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
            static const std::string Begin = "-----BEGIN CERTIFICATE-----", End = "-----END CERTIFICATE-----";
            for (std::size_t at = pem.find(Begin); store && at != std::string::npos; at = pem.find(Begin, at)) {
                std::size_t end = pem.find(End, at);
                if (end == std::string::npos) break;
                end += End.size();
                DWORD length = 0;
                if (CryptStringToBinaryA(pem.data() + at, DWORD(end - at), CRYPT_STRING_BASE64HEADER, nullptr, &length,
                                         nullptr, nullptr)) {
                    std::vector<BYTE> der(length);
                    if (CryptStringToBinaryA(pem.data() + at, DWORD(end - at), CRYPT_STRING_BASE64HEADER, der.data(),
                                             &length, nullptr, nullptr) &&
                        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), length,
                                                         CERT_STORE_ADD_ALWAYS, nullptr))
                        ++added;
                }
                // The next search starts after this block's END line.
                at = end;
            }
        }
        if (added > 0) return store;
        if (store) CertCloseStore(store, 0);
        FError = Format(tls_text::CaFileUnreadable, {FOptions.CaFile});
        return nullptr;
    }

    // Decrypts the next record into FPlain; false when the stream ended (FClosed) or failed.
    bool DecryptRecord() {
        FPlain.clear();
        FPlainPos = 0;
        for (;;) {
            // Whether an empty receive means an orderly end or a failure is left to TransportGone.
            if (FIn.empty() && !ReceiveMore()) return TransportGone();
            SecBuffer buffers[4] = {{DWORD(FIn.size()), SECBUFFER_DATA, FIn.data()},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc description = {SECBUFFER_VERSION, 4, buffers};
            SECURITY_STATUS status = DecryptMessage(&FContext, &description, 0, nullptr);
            if (status == SEC_E_INCOMPLETE_MESSAGE) {
                if (!ReceiveMore()) return TransportGone();
                continue;
            }
            if (status == SEC_I_CONTEXT_EXPIRED) {  // the server ended the session
                FClosed = true;
                return false;
            }
            // SEC_I_RENEGOTIATE comes with data and bytes of its own, which are handled like those
            // of SEC_E_OK before going to Renegotiate.
            if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE) {
                FError = Format(u"The encrypted stream from the server is broken: %s", {StatusText(status)});
                FFailed = true;
                return false;
            }
            const SecBuffer* extra = nullptr;
            for (const SecBuffer& b : buffers) {
                if (b.BufferType == SECBUFFER_DATA && b.cbBuffer)
                    FPlain.insert(FPlain.end(), static_cast<BYTE*>(b.pvBuffer), static_cast<BYTE*>(b.pvBuffer) + b.cbBuffer);
                else if (b.BufferType == SECBUFFER_EXTRA && b.cbBuffer)
                    extra = &b;
            }
            // The data and extra buffers point into FIn, so both are copied out before FIn is
            // replaced.
            std::vector<BYTE> rest;
            if (extra) rest.assign(FIn.end() - extra->cbBuffer, FIn.end());
            FIn.swap(rest);
            // After the handshake, a message of the handshake (the tickets of TLS 1.3) goes
            // back to Schannel.
            if (status == SEC_I_RENEGOTIATE && !Renegotiate()) return false;
            if (!FPlain.empty()) return true;
        }
    }

    // The handshake bytes are what DecryptRecord left in FIn. They go to Schannel with the
    // existing context, any answer token is sent, and what Schannel leaves unread stays in FIn.
    bool Renegotiate() {
        SecBuffer in[2] = {{DWORD(FIn.size()), SECBUFFER_TOKEN, FIn.data()}, {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDescription = {SECBUFFER_VERSION, 2, in};
        SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
        SecBufferDesc outDescription = {SECBUFFER_VERSION, 1, &out};
        DWORD flags = 0;
        SECURITY_STATUS status = InitializeSecurityContextW(&FCredentials, &FContext, nullptr, ContextFlags, 0, 0,
                                                            &inDescription, 0, nullptr, &outDescription, &flags, nullptr);
        // A failed send counts as the transport being gone: closed if it had ended, failed
        // otherwise.
        if (!SendToken(out)) return TransportGone();
        if (status != SEC_E_OK && status != SEC_I_CONTINUE_NEEDED) {
            FError = Format(u"The encrypted stream from the server is broken: %s", {StatusText(status)});
            FFailed = true;
            return false;
        }
        KeepExtra(in[1]);
        return true;
    }

    // Sets FClosed when the last receive returned 0 and FFailed otherwise. FError is left as it
    // is.
    bool TransportGone() {
        if (FTransportEnded) FClosed = true;
        else FFailed = true;  // the transport's own text tells why
        return false;
    }

    // A reference: the transport must outlive the client.
    TTlsTransport& FTransport;
    TTlsClientOptions FOptions;
    CredHandle FCredentials;
    CtxtHandle FContext;
    // Zero until Handshake succeeds, so Write refuses before then through FReady.
    SecPkgContext_StreamSizes FSizes{};
    // Decryption works in place here, and each step replaces FIn with just its unread tail.
    std::vector<BYTE> FIn;     // records received, not yet decrypted
    std::vector<BYTE> FPlain;  // decrypted, not yet handed out
    std::size_t FPlainPos = 0;
    // FFailed and FClosed are never cleared once set, so a failed or ended stream stays that way.
    bool FReady = false, FFailed = false, FClosed = false, FTransportEnded = false;
};

} // namespace

// Each client made here uses Schannel over the given transport. The transport must outlive it.
std::unique_ptr<TTlsClient> TTlsClient::Create(TTlsTransport& transport, const TTlsClientOptions& options) {
    return std::make_unique<TSchannelClient>(transport, options);
}

} // namespace vantrelo

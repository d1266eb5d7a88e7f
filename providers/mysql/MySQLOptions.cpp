/*
 * Builds the MySQL provider's option table once and hands out that same table on every call. Each
 * entry holds a name, a kind, a default, the property code it sets, and whether it targets the
 * connection or a data set. Option fills every part of an entry, while Text and Flag are
 * shorthands for empty-string and boolean entries on the connection. For Protocol, the enumerator
 * names follow the order of TMyProtocol.
 */
#include "providers/mysql/MySQLOptions.h"

#include "providers/mysql/MySqlSession.h"

namespace vantrelo {
namespace {

// Targets defaults to the connection, and EnumValues to an empty list for options that are not
// enumerators.
TOption Option(std::u16string name, TOptionKind kind, TVariant def, int prop, unsigned targets = otConnection,
               std::vector<std::u16string> enumValues = {}) {
    TOption o;
    o.Name = std::move(name);
    o.Kind = kind;
    o.Default = std::move(def);
    o.PropCode = prop;
    o.Targets = targets;
    o.EnumValues = std::move(enumValues);
    return o;
}

// Text options always start as an empty string and target the connection.
TOption Text(std::u16string name, int prop) { return Option(std::move(name), okString, TVariant(u""), prop); }
TOption Flag(std::u16string name, bool def, int prop, unsigned targets = otConnection) {
    // The default is stored as a boolean variant.
    return Option(std::move(name), okBoolean, TVariant(def), prop, targets);
}

TOptionsList Build() {
    // Connection options come first; the last six target data sets and take their defaults from
    // the record-set constants.
    return {
        Option(u"ConnectionTimeout", okInteger, TVariant(std::int32_t(DefaultConnectionTimeout)), prConnectionTimeout),
        Text(u"Charset", prCharset),
        Flag(u"UseUnicode", false, prUseUnicode),
        Flag(u"Compress", DefaultCompress, prCompress),
        Option(u"Protocol", okEnumerator, TVariant(std::int32_t(mpDefault)), prProtocol, otConnection,
               {u"mpDefault", u"mpTCP", u"mpPipe", u"mpMemory", u"mpSSL", u"mpHttp", u"mpSSLHttp"}),
        Option(u"IPVersion", okEnumerator, TVariant(std::int32_t(0)), prIPVersion, otConnection,
               {u"ivIPv4", u"ivIPv6", u"ivIPBoth"}),
        Flag(u"Interactive", false, prInteractive),
        Flag(u"OptimizedBigint", false, prOptimizedBigint),
        Flag(u"Embedded", false, prEmbedded),
        Text(u"EmbeddedParams", prEmbeddedParams),
        // TLS: the mode, and the CA file that verifies the server in smVerify (the SSL
        // options after these two are not used).
        Option(u"SSLMode", okEnumerator, TVariant(std::int32_t(smPrefer)), prSSLMode, otConnection,
               {u"smOff", u"smPrefer", u"smRequire", u"smVerify"}),
        Text(u"SSLCACert", prSSLCACert),
        Text(u"SSLCert", prSSLCert),
        Text(u"SSLKey", prSSLKey),
        Text(u"SSLChipherList", prSSLChipherList),
        Flag(u"SSLIgnoreServerCertificateValidity", false, prSSLIgnoreServerCertificateValidity),
        Flag(u"SSLIgnoreServerCertificateConstraints", false, prSSLIgnoreServerCertificateConstraints),
        Flag(u"SSLTrustServerCertificate", false, prSSLTrustServerCertificate),
        Text(u"HttpUrl", prHttpUrl),
        Text(u"HttpUsername", prHttpUsername),
        Text(u"HttpPassword", prHttpPassword),
        Text(u"ProxyHostname", prProxyHostname),
        Option(u"ProxyPort", okInteger, TVariant(std::int32_t(0)), prProxyPort),
        Text(u"ProxyUsername", prProxyUsername),
        Text(u"ProxyPassword", prProxyPassword),

        Flag(u"FetchAll", DefaultFetchAll, prFetchAll, otDataSet),
        Option(u"CommandTimeout", okInteger, TVariant(std::int32_t(DefaultCommandTimeout)), prCommandTimeout,
               otDataSet),
        Flag(u"EnableBoolean", DefaultEnableBoolean, prEnableBoolean, otDataSet),
        Flag(u"BinaryAsString", DefaultBinaryAsString, prBinaryAsString, otDataSet),
        Flag(u"FieldsAsString", DefaultFieldsAsString, prFieldsAsString, otDataSet),
        Flag(u"NullForZeroDate", DefaultNullForZeroDate, prNullForZeroDate, otDataSet),
    };
}

} // namespace

const TOptionsList& MySQLOptionsList() {
    // A function-local static: it is built on the first call, C++ runs that initialisation once
    // even when first calls are concurrent, and every call returns a reference to the same list.
    static const TOptionsList list = Build();
    return list;
}

} // namespace vantrelo

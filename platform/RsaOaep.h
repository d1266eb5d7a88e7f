#pragma once
// RSA encryption with a public key in PEM form and OAEP padding (SHA-1, as the MySQL
// password exchange takes it): OpenSSL on POSIX, CryptoAPI on Windows.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Bytes.h"

namespace vantrelo {

// The ciphertext, or nothing when the key cannot be read or the data do not fit it
// (error then says why).
std::optional<TBytes> RsaOaepEncrypt(std::string_view publicKeyPem, std::string_view data, std::u16string& error);

} // namespace vantrelo

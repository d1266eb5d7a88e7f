/*
 * Builds an EIBError from an InterBase status vector. ReadIBError asks the client library for the
 * SQL code and its text, then walks a copy of the vector for each message, decoding each with
 * DecodeServerText. The exception keeps the vector's first error number, which IsFatalError looks
 * up in a fixed list and IsKeyViolation compares with one constant.
 */
#include "providers/interbase/IBError.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "providers/interbase/IBLibrary.h"

namespace vantrelo {

EIBError::EIBError(int errorCode, std::int64_t errorNumber, std::u16string sqlErrorMsg, std::u16string message,
                   const TComponent* component)
    : EDataAccessError(errorCode, std::move(message), component), FErrorNumber(errorNumber),
      FSQLErrorMsg(std::move(sqlErrorMsg)) {}

// Linear search through seven listed numbers; any number not in the list counts as not fatal.
bool IsFatalErrorNumber(std::int64_t n) {
    static constexpr std::int64_t fatal[] = {335544528, 335544648, 335544721, 335544726,
                                             335544727, 335544741, 335544856};
    return std::find(std::begin(fatal), std::end(fatal), n) != std::end(fatal);
}

bool EIBError::IsFatalError() const { return IsFatalErrorNumber(FErrorNumber); }
bool EIBError::IsKeyViolation() const { return FErrorNumber == KeyViolationErrorNumber; }

std::u16string DecodeServerText(std::string_view text, bool unicodeAttachment) {
    // Text from a Unicode attachment that is not valid UTF-8 falls back to the ANSI code page
    // instead of failing.
    if (unicodeAttachment && IsValidUtf8(text)) return Utf8ToUnicode(text);
    return AnsiToUnicode(text);
}

EIBError ReadIBError(TIBLibrary& library, const ibapi::TStatusVector& status, bool unicodeAttachment,
                     const TComponent* component) {
    TIBLibrary::TBusy busy(library);
    const TIBFunctions& api = library.Api();
    int sqlCode = api.isc_sqlcode(status.data());
    std::int64_t number = status[1];

    char buffer[4096] = {};
    api.isc_sql_interprete(short(sqlCode), buffer, short(sizeof buffer));
    // The terminator is forced in case the call fills the whole buffer.
    buffer[sizeof buffer - 1] = '\0';
    std::u16string sqlMessage = DecodeServerText(buffer, unicodeAttachment);

    // isc_interprete walks a copy: it moves the cursor along the vector it is given.
    ibapi::TStatusVector copy = status;
    ibapi::TStatus* cursor = copy.data();
    std::u16string message;
    while (true) {
        // The buffer is cleared each round so that a shorter message keeps nothing of the previous
        // one.
        std::fill(std::begin(buffer), std::end(buffer), '\0');
        if (api.isc_interprete(buffer, &cursor) <= 0) break;
        buffer[sizeof buffer - 1] = '\0';
        // Messages are joined by a single carriage return, with none before the first.
        if (!message.empty()) message += u'\r';
        message += DecodeServerText(buffer, unicodeAttachment);
    }
    return EIBError(sqlCode, number, std::move(sqlMessage), std::move(message), component);
}

} // namespace vantrelo

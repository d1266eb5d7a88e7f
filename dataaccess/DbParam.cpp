/*
 * Implements the setters of a statement parameter. Each setter writes into the value block that
 * this occurrence shares with the other occurrences of its name, so one call updates every
 * occurrence. A helper maps the alternative a variant holds to a field type; the setters use it
 * only while the shared type is still unknown.
 */
#include "dataaccess/DbParam.h"

namespace vantrelo {
namespace {

// Picks the field type from the alternative the variant holds. An empty variant gives ftUnknown,
// so a null assigned first leaves the type open for a later value to decide.
TFieldType TypeOfValue(const TVariant& value) {
    struct V {
        TFieldType operator()(std::monostate) const { return ftUnknown; }
        TFieldType operator()(bool) const { return ftBoolean; }
        TFieldType operator()(std::int32_t) const { return ftInteger; }
        TFieldType operator()(std::int64_t) const { return ftLargeint; }
        TFieldType operator()(std::uint64_t) const { return ftLargeUint; }
        TFieldType operator()(double) const { return ftFloat; }
        TFieldType operator()(TDateTime) const { return ftDateTime; }
        TFieldType operator()(const std::u16string&) const { return ftWideString; }
        TFieldType operator()(const AnsiString&) const { return ftString; }
        // A byte array leaves the type to the provider.
        TFieldType operator()(const TBytes&) const { return ftUnknown; }
    };
    return std::visit(V{}, value.Storage());
}

} // namespace

TDbParam::TDbParam(std::u16string name) : FName(std::move(name)), FShared(std::make_shared<TShared>()) {}

void TDbParam::SetValue(TVariant value) {
    if (FShared->DataType == ftUnknown) FShared->DataType = TypeOfValue(value);
    FShared->Value = std::move(value);
    FShared->Bound = true;
}

void TDbParam::SetAsDateTime(TDateTime value) {
    FShared->DataType = ftDateTime;
    FShared->Value = TVariant(value);
    FShared->Bound = true;
}

void TDbParam::SetAsDate(TDateTime value) {
    FShared->DataType = ftDate;
    FShared->Value = TVariant(value);
    FShared->Bound = true;
}

void TDbParam::SetAsBytes(TBytes value) {
    if (FShared->DataType == ftUnknown) FShared->DataType = ftVarBytes;
    FShared->Value = TVariant(std::move(value));
    FShared->Bound = true;
}

// Bound is left as it was: a bound parameter that is cleared stays bound and now holds null.
void TDbParam::Clear() { FShared->Value = TVariant(); }

} // namespace vantrelo

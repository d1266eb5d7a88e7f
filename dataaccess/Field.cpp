/*
 * Implements a typed field that reads and writes one column of the dataset's current record.
 * Readers take the record through the dataset, which checks that it is active. They return zero or
 * an empty value when the field has no column, the record is invalid, or the column is null. They
 * read the common storage kinds directly and convert through TVariant otherwise. Writers go
 * through Store, which writes into the dataset's edit buffer, trims date and time fields to their
 * part, and marks the column as written.
 */
#include "dataaccess/Field.h"

#include <cmath>
#include <cstring>

#include "dataaccess/DatabaseError.h"
#include "dataaccess/MemoryDataSet.h"
#include "platform/CodePage.h"
#include "platform/FormatSettings.h"

namespace vantrelo {
namespace {


} // namespace

// The storage kind is fixed from the data type at construction. A negative FFieldNo is treated as
// a field without a column.
TField::TField(TMemoryDataSet& dataSet, std::u16string fieldName, TFieldType dataType, int size, bool required)
    : FDataSet(dataSet), FFieldName(std::move(fieldName)), FDataType(dataType), FSize(size), FRequired(required),
      FStorage(StorageKindOf(dataType)) {}

TRecordView TField::Record() const {
    FDataSet.CheckActive();
    return FDataSet.CurrentRecord();
}

// A field without a column, or with no valid current record, reads as null, just like a null
// column.
bool TField::IsNull() const {
    TRecordView r = Record();
    return FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo));
}

TVariant TField::AsVariant() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return {};
    return r.Value(std::size_t(FFieldNo), FStorage);
}

// The common cases read straight from the record; the rest go through TVariant.
std::int32_t TField::AsInteger() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return 0;
    if (FStorage == TStorageKind::Int32) return r.Int32(std::size_t(FFieldNo));
    return AsVariant().AsInteger();
}

// An Int32 column widens directly, so 7 stored as Int32 returns 7 without building a variant.
std::int64_t TField::AsLargeInt() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return 0;
    if (FStorage == TStorageKind::Int64) return r.Int64(std::size_t(FFieldNo));
    if (FStorage == TStorageKind::Int32) return r.Int32(std::size_t(FFieldNo));
    return AsVariant().AsLargeInt();
}

double TField::AsFloat() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return 0;
    if (FStorage == TStorageKind::Double) return r.Double(std::size_t(FFieldNo));
    return AsVariant().AsFloat();
}

bool TField::AsBoolean() const { return AsVariant().AsBoolean(); }

TDateTime TField::AsDateTime() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return TDateTime(0);
    if (FStorage == TStorageKind::DateTime) return r.DateTime(std::size_t(FFieldNo));
    return AsVariant().AsDateTime();
}

// Date and time fields are formatted as their part alone through DateToStr and TimeToStr. A null
// field gives an empty text.
std::u16string TField::AsString() const {
    TVariant v = AsVariant();
    if (v.IsNull()) return {};
    switch (FDataType) {
    case ftDate: return DateToStr(v.AsDateTime());
    case ftTime: return TimeToStr(v.AsDateTime());
    default: return v.AsString();
    }
}

// Ansi and byte columns return their raw bytes unconverted. Any other kind is formatted as text
// and converted by UnicodeToAnsi.
AnsiString TField::AsAnsiString() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return {};
    if (FStorage == TStorageKind::Ansi || FStorage == TStorageKind::Bytes)
        return AnsiString(r.Bytes(std::size_t(FFieldNo)));
    return UnicodeToAnsi(AsString());
}

TBytes TField::AsBytes() const {
    TRecordView r = Record();
    if (FFieldNo < 0 || !r.IsValid() || r.IsNull(std::size_t(FFieldNo))) return {};
    if (FStorage == TStorageKind::Ansi || FStorage == TStorageKind::Bytes) {
        return BytesOf(r.Bytes(std::size_t(FFieldNo)));
    }
    return AsVariant().AsBytes();
}

void TField::SetAsInteger(std::int32_t value) { Store(TVariant(value)); }
void TField::SetAsLargeInt(std::int64_t value) { Store(TVariant(value)); }
void TField::SetAsFloat(double value) { Store(TVariant(value)); }
void TField::SetAsBoolean(bool value) { Store(TVariant(value)); }
void TField::SetAsDateTime(TDateTime value) { Store(TVariant(value)); }
void TField::SetAsAnsiString(const AnsiString& value) { Store(TVariant(value)); }
void TField::SetAsBytes(const TBytes& value) { Store(TVariant(value)); }
void TField::SetAsVariant(const TVariant& value) { Store(value); }
void TField::Clear() { Store(TVariant()); }

// Text fields and byte columns take the text as it is. For any other field, an empty text clears
// it, and a non-empty text is parsed by storage kind, so "12" on an Int32 field stores 12.
void TField::SetAsString(const std::u16string& text) {
    if (IsTextType(FDataType) || FStorage == TStorageKind::Bytes) {
        Store(TVariant(text));
        return;
    }
    if (text.empty()) {  // an empty text clears a field that is not text
        Store(TVariant());
        return;
    }
    switch (FStorage) {
    case TStorageKind::Int32: Store(TVariant(StrToInt(text))); return;
    case TStorageKind::Int64: Store(TVariant(StrToInt64(text))); return;
    case TStorageKind::UInt64: Store(TVariant(StrToUInt64(text))); return;
    case TStorageKind::Double: Store(TVariant(StrToFloat(text))); return;
    case TStorageKind::DateTime:
        // A date field parses with StrToDate, a time field with StrToTime, and any other date-time
        // field with StrToDateTime.
        Store(TVariant(FDataType == ftDate ? StrToDate(text) : FDataType == ftTime ? StrToTime(text) : StrToDateTime(text)));
        return;
    default: Store(TVariant(text)); return;
    }
}

// Gets the edit buffer first, then rejects a field without a column. A date field keeps only
// DateOf the value and a time field only TimeOf it, so assigning a full date-time to a date field
// drops the time. MarkWritten then records the column as changed.
void TField::Store(const TVariant& value) {
    TRecordWriter& buffer = FDataSet.EditBuffer();
    if (FFieldNo < 0) DatabaseError(u"Field '" + FFieldName + u"' not found", &FDataSet);
    if (!value.IsNull() && (FDataType == ftDate || FDataType == ftTime)) {
        TDateTime d = value.AsDateTime();
        buffer.SetValue(std::size_t(FFieldNo), FStorage, TVariant(FDataType == ftDate ? DateOf(d) : TimeOf(d)));
    } else {
        buffer.SetValue(std::size_t(FFieldNo), FStorage, value);
    }
    FDataSet.MarkWritten(FFieldNo);
}

} // namespace vantrelo

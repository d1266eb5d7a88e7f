/*
 * Binds fields to described columns, navigates over rows held in a TRowStore, and edits a copy of
 * the current row. The query layer calls OpenStore with the columns, fills the store and calls
 * AfterFetch; Next and Last then ask FetchMore for further blocks at the last fetched row. Edit or
 * Append enters dsEdit or dsInsert, and Post hands the row to ApplyUpdate before writing it into
 * the store, so the store changes only after the update returned.
 */
#include "dataaccess/MemoryDataSet.h"

#include "dataaccess/DatabaseError.h"
#include "dataaccess/TextUtils.h"

namespace vantrelo {
namespace {

// The family a declared field accepts: columns whose values it holds without loss.
int FamilyOf(TFieldType t) {
    switch (t) {
    case ftShortint: case ftByte: case ftSmallint: case ftWord: case ftInteger: return 1;
    case ftLongWord: case ftLargeint: case ftLargeUint: return 2;
    case ftSingle: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: return 3;
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: return 4;
    case ftDate: return 5;
    case ftTime: return 6;
    case ftDateTime: case ftTimeStamp: return 7;
    case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftWideMemo: return 8;
    case ftBoolean: return 9;
    case ftUnknown: break;
    }
    return 0;
}

// Equal types always pass, and different types pass when they share a nonzero family or when a
// 64-bit-family field reads a smaller integer column. For example, ftLargeint over ftInteger gives
// families 2 and 1 and is accepted, while ftInteger over ftLargeint gives 1 and 2 and raises a
// type mismatch in OpenStore.
bool Compatible(TFieldType declared, TFieldType column) {
    if (declared == column) return true;
    int d = FamilyOf(declared), c = FamilyOf(column);
    if (d == c) return d != 0;
    return d == 2 && c == 1;  // a 64-bit field takes any smaller integer
}

} // namespace

TMemoryDataSet::TMemoryDataSet(std::u16string name, const TComponent* owner) : TComponent(std::move(name), owner) {}

TMemoryDataSet::~TMemoryDataSet() = default;

// Allowed only while closed, because open fields are already bound to columns. Setting
// FDeclaredFields makes the next OpenStore bind this list by name instead of replacing it.
TField& TMemoryDataSet::AddField(std::u16string fieldName, TFieldType dataType, int size, bool required) {
    if (Active()) DatabaseError(u"Cannot perform this operation on an open dataset", this);
    FFields.push_back(std::make_unique<TField>(*this, std::move(fieldName), dataType, size, required));
    FFields.back()->FIndex = int(FFields.size() - 1);
    FDeclaredFields = true;
    FFieldIndexValid = false;
    return *FFields.back();
}

void TMemoryDataSet::IndexFields() const {
    FFieldIndex.clear();
    // emplace keeps an existing entry, so when two fields share a name the earlier one is found.
    for (const auto& f : FFields) FFieldIndex.emplace(f->FieldName(), f.get());
    FFieldIndexValid = true;
}

TField* TMemoryDataSet::FindField(std::u16string_view name) const {
    // The index is rebuilt lazily on the first lookup after AddField, OpenStore or ForgetFields
    // cleared the flag.
    if (!FFieldIndexValid) IndexFields();
    auto it = FFieldIndex.find(name);
    return it == FFieldIndex.end() ? nullptr : it->second;
}

TField& TMemoryDataSet::FieldByName(std::u16string_view name) {
    if (TField* f = FindField(name)) return *f;
    DatabaseError(u"Field '" + std::u16string(name) + u"' not found", this);
}

void TMemoryDataSet::CheckActive() const {
    if (!Active()) DatabaseError(u"Cannot perform this operation on a closed dataset", this);
}

void TMemoryDataSet::OpenStore(const std::vector<TFieldDesc>& columns) {
    // SetLayout clears the store, so the rows of a previous open are gone before the new fetch.
    FColumns = columns;
    FStore.SetLayout(FColumns);
    if (FDeclaredFields) {
        for (auto& f : FFields) {
            f->FFieldNo = -1;
            // Matching is case-insensitive and takes the first column with the name. Required
            // stays set if either the field or the column demands it, while ReadOnly comes from
            // the column alone.
            for (std::size_t i = 0; i < FColumns.size(); ++i) {
                if (!SameText(FColumns[i].Name, f->FieldName())) continue;
                if (!Compatible(f->DataType(), FColumns[i].DataType))
                    DatabaseError(u"Type mismatch for field '" + f->FieldName() + u"', expecting: " +
                                      FieldTypeName(f->DataType()) + u" actual: " + FieldTypeName(FColumns[i].DataType),
                                  this);
                f->FFieldNo = int(i);
                f->FStorage = StorageKindOf(FColumns[i].DataType);
                f->FRequired = f->FRequired || FColumns[i].Required;
                f->FReadOnly = FColumns[i].ReadOnly;
                break;
            }
            if (f->FFieldNo < 0) DatabaseError(u"Field '" + f->FieldName() + u"' not found", this);
        }
    } else {
        // Without declared fields, the list is rebuilt on every open with one field per column, so
        // FieldNo and Index both equal the column position.
        FFields.clear();
        for (std::size_t i = 0; i < FColumns.size(); ++i) {
            const TFieldDesc& c = FColumns[i];
            auto f = std::make_unique<TField>(*this, c.Name, c.DataType, c.Length, c.Required);
            f->FFieldNo = int(i);
            f->FIndex = int(i);
            f->FReadOnly = c.ReadOnly;
            FFields.push_back(std::move(f));
        }
    }
    FFieldIndexValid = false;
    FieldsChanged();
    FState = dsBrowse;
    FCurrent = 0;
}

void TMemoryDataSet::AfterFetch() {
    FCurrent = 0;
    FEof = FBof = FStore.RowCount() == 0;
    FBof = true;
}

void TMemoryDataSet::CloseStore() {
    FState = dsInactive;
    FStore.Clear();
    FCurrent = 0;
    FEof = FBof = true;
    FModified = false;
}

void TMemoryDataSet::ForgetFields() {
    if (!FDeclaredFields) FFields.clear();
    else
        for (auto& f : FFields) f->FFieldNo = -1;
    FColumns.clear();
    FFieldIndexValid = false;
    FieldsChanged();
}

// Leaving edit state before moving: a changed row is posted, an untouched one dropped.
void TMemoryDataSet::CheckBrowseMode() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) {
        if (FModified) Post();
        else Cancel();
    }
}

void TMemoryDataSet::First() {
    CheckBrowseMode();
    FCurrent = 0;
    FBof = true;
    FEof = FStore.RowCount() == 0;
}

void TMemoryDataSet::Next() {
    CheckBrowseMode();
    // The short-circuit asks the provider for more rows only when standing on the last fetched
    // row. With 3 rows and FCurrent 2, the test 3 < 3 fails and FetchMore runs; the move succeeds
    // only if a fourth row arrived, otherwise FCurrent stays 2 and Eof is set.
    if (std::size_t(FCurrent) + 1 < FStore.RowCount() || (FetchMore() && std::size_t(FCurrent) + 1 < FStore.RowCount())) {
        ++FCurrent;
        FBof = false;
        FEof = false;
    } else {
        FEof = true;
    }
}

void TMemoryDataSet::Last() {
    CheckBrowseMode();
    // Fetches every remaining block first, so the position lands on the last row of the result
    // rather than of the rows fetched so far.
    while (FetchMore()) {
    }
    FCurrent = FStore.RowCount() == 0 ? 0 : int(FStore.RowCount() - 1);
    FEof = true;
    FBof = FStore.RowCount() == 0;
}

void TMemoryDataSet::MoveTo(int recNo) {
    CheckBrowseMode();
    if (recNo < 0 || std::size_t(recNo) >= FStore.RowCount()) DatabaseError(u"Record not found", nullptr);
    FCurrent = recNo;
    FBof = recNo == 0;
    FEof = false;
}

TRecordView TMemoryDataSet::CurrentRecord() const {
    // While editing, fields read the edit buffer, so unposted values are visible. With the
    // position past the stored rows, the view is empty.
    if (FState == dsEdit || FState == dsInsert) return FEditBuffer.View();
    if (std::size_t(FCurrent) < FStore.RowCount()) return FStore.Row(std::size_t(FCurrent));
    return {};
}

TRecordView TMemoryDataSet::OldRecord() const {
    if (FState == dsEdit) return FOldBuffer.View();
    return {};
}

bool TMemoryDataSet::FieldWritten(int fieldNo) const noexcept {
    return fieldNo >= 0 && std::size_t(fieldNo) < FWritten.size() && FWritten[std::size_t(fieldNo)];
}

TRecordWriter& TMemoryDataSet::EditBuffer() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) DatabaseError(u"Dataset not in edit or insert mode", this);
    return FEditBuffer;
}

void TMemoryDataSet::MarkWritten(int fieldNo) {
    if (fieldNo >= 0 && std::size_t(fieldNo) < FWritten.size()) FWritten[std::size_t(fieldNo)] = true;
    FModified = true;
}

void TMemoryDataSet::Edit() {
    CheckActive();
    if (FState == dsEdit || FState == dsInsert) return;
    // Editing an empty dataset becomes an insert, and BeforeEdit and AfterEdit are not called for
    // it.
    if (FStore.RowCount() == 0) {
        Append();
        return;
    }
    if (BeforeEdit) BeforeEdit(*this);
    // The row is copied twice: FOldBuffer keeps the values as read for OldRecord, and FEditBuffer
    // takes the changes.
    FOldBuffer.Assign(FStore.Row(std::size_t(FCurrent)));
    FEditBuffer.Assign(FStore.Row(std::size_t(FCurrent)));
    FWritten.assign(FColumns.size(), false);
    FModified = false;
    FState = dsEdit;
    if (AfterEdit) AfterEdit(*this);
}

void TMemoryDataSet::Append() {
    // A pending edit is posted or cancelled first, and Reset then yields a record whose fields are
    // all null.
    CheckBrowseMode();
    FEditBuffer.Reset(FColumns.size());
    FOldBuffer.Reset(FColumns.size());
    FWritten.assign(FColumns.size(), false);
    FModified = false;
    FState = dsInsert;
}

void TMemoryDataSet::Post() {
    CheckActive();
    if (FState != dsEdit && FState != dsInsert) DatabaseError(u"Dataset not in edit or insert mode", this);
    if (RequiredFieldsChecked())
        for (const auto& f : FFields)
            if (f->Required() && f->FieldNo() >= 0 && FEditBuffer.View().IsNull(std::size_t(f->FieldNo())))
                DatabaseError(u"Field '" + f->FieldName() + u"' must have a value", this);
    if (BeforePost) BeforePost(*this);
    ApplyUpdate(FState);  // raises to keep the edit state
    // Reached only after ApplyUpdate returned. An edit overwrites the current row, while an insert
    // is added after the last row whatever the position, and the position moves to it.
    if (FState == dsEdit) {
        FStore.Replace(std::size_t(FCurrent), FEditBuffer.View());
    } else {
        FStore.Insert(FStore.RowCount(), FEditBuffer.View());
        FCurrent = int(FStore.RowCount() - 1);
        FEof = FBof = false;
    }
    FState = dsBrowse;
    FModified = false;
    if (AfterPost) AfterPost(*this);
}

void TMemoryDataSet::Cancel() {
    // Leaving the edit state is enough to drop the changes, because CurrentRecord reads the stored
    // row again once the state is dsBrowse.
    if (FState != dsEdit && FState != dsInsert) return;
    FState = dsBrowse;
    FModified = false;
}

} // namespace vantrelo

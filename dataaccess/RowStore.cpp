/*
 * Builds records in a flat byte layout and packs finished rows into 1 MiB chunks. A record starts
 * with one null-flag byte per field, padded to a multiple of 8, then an 8-byte slot per field.
 * Variable-length values are appended after this fixed part, and their slot holds a 32-bit offset
 * from the record start and a 32-bit length. A writer attached to a store builds its record
 * directly in free chunk space, which Append then claims as a row. Insert and Replace copy records
 * compactly, keeping only referenced bytes.
 */
#include "dataaccess/RowStore.h"

#include <algorithm>

namespace vantrelo {
namespace {

constexpr std::size_t ChunkSize = 1 << 20;  // records are packed into 1 MiB chunks
constexpr std::size_t LargeRecordSize = ChunkSize / 4;  // and larger ones get blocks of their own

std::size_t FixedPartSize(std::size_t fieldCount) {
    // Flag bytes rounded up to 8, plus 8 bytes per slot: 3 fields give 8 + 24 = 32 bytes, and 10
    // fields give 16 + 80 = 96.
    return ((fieldCount + 7) & ~std::size_t(7)) + fieldCount * 8;
}

} // namespace

void TRecordWriter::Reset(std::size_t fieldCount) {
    FFieldCount = fieldCount;
    FFixedStart = (fieldCount + 7) & ~std::size_t(7);
    FSize = 0;
    std::uint8_t* fixed = Extend(FixedPartSize(fieldCount));
    // Flag 1 marks a field null, so a reset record has every field null and every slot zeroed.
    std::memset(fixed, 1, fieldCount);
    std::memset(fixed + fieldCount, 0, FixedPartSize(fieldCount) - fieldCount);
}

void TRecordWriter::Assign(TRecordView record) {
    FFieldCount = record.FieldCount();
    FFixedStart = (FFieldCount + 7) & ~std::size_t(7);
    FSize = 0;
    // Copies the source byte for byte, dead bytes included; offsets stay valid because they are
    // relative to the record start.
    std::memcpy(Extend(record.Size()), record.Data(), record.Size());
}

std::uint8_t* TRecordWriter::Extend(std::size_t length) {
    const std::size_t size = FSize + length;
    if (size > FCapacity) {
        if (FStore) {
            FStore->MakeRoom(*this, size);
        } else {
            FOwn.resize(std::max({size, FCapacity * 2, std::size_t(64)}));
            FData = FOwn.data();
            FCapacity = FOwn.size();
        }
    }
    std::uint8_t* at = FData + FSize;
    FSize = size;
    return at;
}

void TRecordWriter::SetBytes(std::size_t field, const void* data, std::size_t length) {
    // The offset is taken before Extend because the value goes at the current end. Since it is
    // relative to the record start, it stays right even if Extend moves the buffer, which is why
    // the flag and slot are written through FData afterwards. Rewriting a field leaves its old
    // bytes behind as dead space.
    std::uint32_t at[2] = {std::uint32_t(FSize), std::uint32_t(length)};
    std::uint8_t* to = Extend(length);
    if (length) std::memcpy(to, data, length);
    FData[field] = 0;
    std::memcpy(FData + SlotOffset(field), at, sizeof at);
}

void TRecordWriter::SetValue(std::size_t field, TStorageKind kind, const TVariant& value) {
    if (value.IsNull()) {
        SetNull(field);
        return;
    }
    switch (kind) {
    case TStorageKind::Int32: SetInt32(field, value.AsInteger()); break;
    case TStorageKind::Int64: SetInt64(field, value.AsLargeInt()); break;
    case TStorageKind::UInt64: SetUInt64(field, value.AsLargeUint()); break;
    case TStorageKind::Boolean: SetBoolean(field, value.AsBoolean()); break;
    case TStorageKind::Double: SetDouble(field, value.AsFloat()); break;
    case TStorageKind::DateTime: SetDateTime(field, value.AsDateTime()); break;
    case TStorageKind::Ansi: SetBytes(field, value.AsAnsiString().View()); break;
    case TStorageKind::Wide: {
        std::u16string w = value.AsString();
        SetBytes(field, w.data(), w.size() * 2);
        break;
    }
    case TStorageKind::Bytes: {
        TBytes b = value.AsBytes();
        SetBytes(field, b.data(), b.size());
        break;
    }
    }
}

TVariant TRecordView::Value(std::size_t field, TStorageKind kind) const {
    if (IsNull(field)) return {};
    switch (kind) {
    case TStorageKind::Int32: return TVariant(Int32(field));
    case TStorageKind::Int64: return TVariant(Int64(field));
    case TStorageKind::UInt64: return TVariant(UInt64(field));
    case TStorageKind::Boolean: return TVariant(Boolean(field));
    case TStorageKind::Double: return TVariant(Double(field));
    case TStorageKind::DateTime: return TVariant(DateTime(field));
    case TStorageKind::Ansi: return TVariant(AnsiString(Bytes(field)));
    case TStorageKind::Wide: {
        std::string_view b = Bytes(field);
        // Two bytes per UTF-16 unit, so an odd trailing byte is dropped by the division.
        std::u16string w(b.size() / 2, u'\0');
        std::memcpy(w.data(), b.data(), w.size() * 2);
        return TVariant(std::move(w));
    }
    case TStorageKind::Bytes: return TVariant(BytesOf(Bytes(field)));
    }
    return {};
}

void TRecordWriter::BeginBytes(std::size_t field) {
    FPieceField = field;
    // Starts a zero-length value at the current end, which AppendBytes grows in place. Nothing
    // else may be written to the record until the value is complete.
    SetBytes(field, nullptr, 0);
}

void TRecordWriter::AppendBytes(const void* data, std::size_t length) {
    std::uint8_t* to = Extend(length);
    if (length) std::memcpy(to, data, length);
    std::uint32_t at[2];
    std::memcpy(at, FData + SlotOffset(FPieceField), sizeof at);
    at[1] += std::uint32_t(length);
    std::memcpy(FData + SlotOffset(FPieceField), at, sizeof at);
}

TRowStore::TRowStore() = default;
TRowStore::~TRowStore() = default;

void TRowStore::SetLayout(std::span<const TFieldDesc> fields) {
    Clear();
    FFieldCount = fields.size();
    FVariable.clear();
    for (const TFieldDesc& f : fields) {
        TStorageKind kind = StorageKindOf(f.DataType);
        FVariable.push_back(kind == TStorageKind::Ansi || kind == TStorageKind::Wide || kind == TStorageKind::Bytes);
    }
}

void TRowStore::Clear() {
    FRows.clear();
    FChunks.clear();
    FChunkFree = 0;
    FChunkPos = nullptr;
    FMemoryUsed = 0;
    DetachWriter();
}

void TRowStore::DetachWriter() noexcept {
    FWriter.FData = nullptr;
    FWriter.FSize = FWriter.FCapacity = 0;
    FWriterBlock = nullptr;
}

std::uint8_t* TRowStore::Allocate(std::size_t size) {
    // A record the writer was building in the open chunk would be overwritten: it starts over.
    if (FWriter.FData && FWriter.FData == FChunkPos) DetachWriter();
    size = (size + 7) & ~std::size_t(7);
    // A small record that does not fit starts a new chunk, and the old chunk's remaining space is
    // left unused.
    if (size > FChunkFree) {
        // A record larger than a chunk gets a block of its own; the open chunk stays open.
        if (size > LargeRecordSize) {
            FChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
            FMemoryUsed += size;
            return FChunks.back().get();
        }
        OpenChunk();
    }
    std::uint8_t* at = FChunkPos;
    FChunkPos += size;
    FChunkFree -= size;
    return at;
}

void TRowStore::OpenChunk() {
    FChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(ChunkSize));
    FMemoryUsed += ChunkSize;
    FChunkPos = FChunks.back().get();
    FChunkFree = ChunkSize;
}

void TRowStore::MakeRoom(TRecordWriter& writer, std::size_t size) {
    std::uint8_t* from = writer.FData;
    // The writer is only pointed at the free space. FChunkPos does not move until Append, which is
    // why Allocate detaches a writer sitting there before handing that space out.
    if (!from && size <= FChunkFree) {  // a new record, at the open chunk's free position
        writer.FData = FChunkPos;
        writer.FCapacity = FChunkFree;
        return;
    }
    std::uint8_t* to;
    // Above a quarter chunk, the record moves to a block sized to at least twice what it holds, so
    // a value arriving in pieces is not copied on every piece.
    if (size > LargeRecordSize) {
        // A block of its own, with room to grow: large values arrive in pieces.
        std::size_t capacity = (std::max(size, writer.FSize * 2) + 7) & ~std::size_t(7);  // a row's room is whole words
        FChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity));
        FMemoryUsed += capacity;
        to = FChunks.back().get();
        writer.FCapacity = capacity;
        if (from) std::memcpy(to, from, writer.FSize);
        if (FWriterBlock) {
            // The block it outgrew goes (it was the last one made, before the new one).
            FMemoryUsed -= FWriterBlockSize;
            FChunks.erase(FChunks.end() - 2);
        }
        FWriterBlock = to;
        FWriterBlockSize = capacity;
    } else {
        // Otherwise a fresh chunk is opened and the partial record is copied to its start; the
        // copy left in the old chunk stays unused until Clear.
        OpenChunk();
        to = FChunkPos;
        writer.FCapacity = FChunkFree;
        if (from) std::memcpy(to, from, writer.FSize);
    }
    writer.FData = to;
}

void TRowStore::Append() {
    FRows.push_back({FWriter.FData, FWriter.FSize, (FWriter.FSize + 7) & ~std::size_t(7)});
    // Only a record built in the open chunk advances its free position. A record in its own block
    // already owns that block, and DetachWriter clears FWriterBlock so a later MakeRoom does not
    // erase it.
    if (FWriter.FData == FChunkPos) {
        const std::size_t used = (FWriter.FSize + 7) & ~std::size_t(7);
        FChunkPos += used;
        FChunkFree -= used;
    }
    DetachWriter();
}

std::size_t TRowStore::LiveSize(TRecordView record) const {
    if (record.FieldCount() != FVariable.size()) return record.Size();  // a layout it does not know: as it is
    // Counts the fixed part plus the bytes each non-null variable field still references. With 2
    // fields, a 10-byte string rewritten as 4 bytes fills 24 + 10 + 4 = 38 bytes, but its live
    // size is 24 + 4 = 28.
    std::size_t size = FixedPartSize(FFieldCount);
    for (std::size_t f = 0; f < FFieldCount; ++f)
        if (FVariable[f] && !record.IsNull(f)) size += record.Bytes(f).size();
    return size;
}

void TRowStore::WriteLive(TRecordView record, std::uint8_t* to) const {
    if (record.FieldCount() != FVariable.size()) {
        std::memcpy(to, record.Data(), record.Size());
        return;
    }
    const std::size_t fixed = FixedPartSize(FFieldCount), slots = fixed - FFieldCount * 8;
    std::memcpy(to, record.Data(), fixed);
    std::size_t at = fixed;
    // Variable values are packed one after another in field order after the fixed part, and each
    // slot gets its new offset. Fixed-width values arrive with the copied fixed part.
    for (std::size_t f = 0; f < FFieldCount; ++f) {
        if (!FVariable[f] || record.IsNull(f)) continue;
        std::string_view bytes = record.Bytes(f);
        if (!bytes.empty()) std::memcpy(to + at, bytes.data(), bytes.size());
        const std::uint32_t slot[2] = {std::uint32_t(at), std::uint32_t(bytes.size())};
        std::memcpy(to + slots + f * 8, slot, sizeof slot);
        at += bytes.size();
    }
}

TRowStore::TRow TRowStore::Copy(TRecordView record) {
    const std::size_t size = LiveSize(record);
    std::uint8_t* at = Allocate(size);
    WriteLive(record, at);
    return {at, size, (size + 7) & ~std::size_t(7)};
}

void TRowStore::Replace(std::size_t index, TRecordView record) {
    TRow& row = FRows[index];
    if (record.Data() == row.Data) return;  // the row itself
    const std::size_t size = LiveSize(record);
    // When the compacted record fits the row's Room, which is its first size rounded to 8, it is
    // rewritten in place.
    if (size > row.Room) {
        row = Copy(record);  // the room it outgrew stays unused until the store is cleared
        return;
    }
    WriteLive(record, row.Data);
    row.Size = size;
}

void TRowStore::Insert(std::size_t index, TRecordView record) {
    // The record is copied into chunk space first, then its entry is placed at index, moving later
    // rows up by one.
    FRows.insert(FRows.begin() + std::ptrdiff_t(index), Copy(record));
}

} // namespace vantrelo

// ZIP records and the in-memory entry record.
//
// The three on-disk records are little-endian byte layouts:
//
//   local header   30 bytes + name + extra field, then the entry's data
//   central header 46 bytes + name + extra field + comment
//   end record     22 bytes + archive comment
//
// Bytes 4..29 of a local header are byte for byte bytes 6..31 of the entry's
// central header, so a local header is always rebuilt from the central header
// image held in the entry record; an old local header is never kept.
//
// An `EntryRecord` is one variable-length heap block per entry: a small host
// head (chain link, directory number, sequence number), the 46-byte central
// header image, then name, extra field and comment. Fields are read and
// written through explicit little-endian accessors on the image. Bits 13-15 of
// the image's flag word are status bits while the record is in memory
// (`kMarked`, `kDiskMatched`); they are cleared whenever an entry is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kSigLocal = 0x04034b50;
constexpr uint32_t kSigCentral = 0x02014b50;
constexpr uint32_t kSigEnd = 0x06054b50;
constexpr uint16_t kVersionMadeBy = 0x000A;  // MS-DOS, version 1.0

constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kCentralHeaderSize = 46;
constexpr size_t kEndRecordSize = 22;

// Status bits in the flag word of an in-memory entry.
constexpr uint16_t kMarked = 0x8000;
constexpr uint16_t kDiskMatched = 0x4000;
// The repair tool's mark for a record built from a central header.
constexpr uint16_t kFromCentral = 0x8000;

// General-purpose flag bits.
constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlag8kDictionary = 0x0002;
constexpr uint16_t kFlagThreeTrees = 0x0004;

// Compression methods.
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodShrunk = 1;
constexpr uint16_t kMethodImploded = 6;

// Field offsets in the central header (and so in an entry's image).
enum CentralField : uint8_t {
  kChSignature = 0,
  kChVersionMadeBy = 4,
  kChVersionNeeded = 6,
  kChFlags = 8,
  kChMethod = 10,
  kChTime = 12,
  kChDate = 14,
  kChCrc = 16,
  kChCompressedSize = 20,
  kChUncompressedSize = 24,
  kChNameLength = 28,
  kChExtraLength = 30,
  kChCommentLength = 32,
  kChDiskStart = 34,
  kChInternalAttributes = 36,
  kChExternalAttributes = 38,
  kChLocalOffset = 42,
};

// Field offsets in the end record.
enum EndField : uint8_t {
  kEndSignature = 0,
  kEndDiskNumber = 4,
  kEndDirectoryDisk = 6,
  kEndEntriesOnDisk = 8,
  kEndTotalEntries = 10,
  kEndDirectorySize = 12,
  kEndDirectoryOffset = 16,
  kEndCommentLength = 20,
};

inline uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr uint16_t kNoDirId = 0xFFFF;

struct EntryRecord {
  // Chain link: the new-file buckets and list, and the repair tool's lists.
  // (On DOS it lived in the signature slot of the image.)
  EntryRecord* next;
  // The DirectoryRecord whose prefix, followed by the name, is the disk path
  // of the file matched to this entry; kNoDirId means the name alone.
  uint16_t dirId;
  // Order in which a new file was accepted by the disk scan.
  uint16_t sequence;
  uint8_t image[kCentralHeaderSize];
  // name, extra field and comment follow the record.

  uint8_t* tail() { return reinterpret_cast<uint8_t*>(this + 1); }
  const uint8_t* tail() const { return reinterpret_cast<const uint8_t*>(this + 1); }

  uint16_t field16(CentralField f) const { return get16(image + f); }
  uint32_t field32(CentralField f) const { return get32(image + f); }
  void setField16(CentralField f, uint16_t v) { put16(image + f, v); }
  void setField32(CentralField f, uint32_t v) { put32(image + f, v); }

  uint16_t versionMadeBy() const { return field16(kChVersionMadeBy); }
  uint16_t versionNeeded() const { return field16(kChVersionNeeded); }
  uint16_t flags() const { return field16(kChFlags); }
  uint16_t method() const { return field16(kChMethod); }
  uint16_t time() const { return field16(kChTime); }
  uint16_t date() const { return field16(kChDate); }
  uint32_t crc() const { return field32(kChCrc); }
  uint32_t compressedSize() const { return field32(kChCompressedSize); }
  uint32_t uncompressedSize() const { return field32(kChUncompressedSize); }
  uint16_t nameLength() const { return field16(kChNameLength); }
  uint16_t extraLength() const { return field16(kChExtraLength); }
  uint16_t commentLength() const { return field16(kChCommentLength); }
  uint16_t internalAttributes() const { return field16(kChInternalAttributes); }
  uint32_t externalAttributes() const { return field32(kChExternalAttributes); }
  uint32_t localOffset() const { return field32(kChLocalOffset); }

  const uint8_t* name() const { return tail(); }
  uint8_t* name() { return tail(); }
  const uint8_t* extra() const { return tail() + nameLength(); }
  uint8_t* extra() { return tail() + nameLength(); }
  const uint8_t* comment() const { return tail() + nameLength() + extraLength(); }
  uint8_t* comment() { return tail() + nameLength() + extraLength(); }

  bool hasStatus(uint16_t bit) const { return (flags() & bit) != 0; }
  void setStatus(uint16_t bit) { setField16(kChFlags, static_cast<uint16_t>(flags() | bit)); }
  void clearStatus(uint16_t bit) { setField16(kChFlags, static_cast<uint16_t>(flags() & ~bit)); }
};

// Bytes of the variable part: name + extra + comment.
inline size_t entryTailSize(const EntryRecord* e) {
  return static_cast<size_t>(e->nameLength()) + e->extraLength() + e->commentLength();
}

// Allocates a record with room for `tailSize` bytes after the image (allocFar);
// the head and image are zeroed. Returns null when memory is short.
EntryRecord* newEntryRecord(size_t tailSize);
// Gives a record back (freeFar).
void freeEntryRecord(EntryRecord* e);

// Clears the status bits 13-15 of a freshly loaded entry.
inline void clearStatusOnLoad(EntryRecord* e) {
  e->setField16(kChFlags, static_cast<uint16_t>(e->flags() & 0x1FFF));
}

// The 30 fixed bytes of the entry's local header: kSigLocal, then bytes 6..31
// of the image. The name and extra field follow on disk.
void buildLocalHeader(const EntryRecord* e, uint8_t out[kLocalHeaderSize]);

// The 46 fixed bytes of the central header of an existing (loaded) entry: the
// image as held.
void buildCentralHeader(const EntryRecord* e, uint8_t out[kCentralHeaderSize]);

// The 46 fixed bytes of the central header of a record made for a new file:
// kSigCentral and kVersionMadeBy, then image bytes 6..45.
void buildNewCentralHeader(const EntryRecord* e, uint8_t out[kCentralHeaderSize]);

// Copies the name into `out` (nameLength + 1 bytes) and terminates it.
void copyEntryName(const EntryRecord* e, char* out);

// The DOS date and time words of an entry's fields.
inline uint16_t dosYear(uint16_t date) { return static_cast<uint16_t>(date >> 9); }
inline uint16_t dosMonth(uint16_t date) { return static_cast<uint16_t>((date >> 5) & 0x0F); }
inline uint16_t dosDay(uint16_t date) { return static_cast<uint16_t>(date & 0x1F); }
inline uint16_t dosHour(uint16_t time) { return static_cast<uint16_t>(time >> 11); }
inline uint16_t dosMinute(uint16_t time) { return static_cast<uint16_t>((time >> 5) & 0x3F); }
inline uint16_t dosSecondHalves(uint16_t time) { return static_cast<uint16_t>(time & 0x1F); }

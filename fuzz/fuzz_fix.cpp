// Fuzz target: the repair tool on arbitrary bytes.
//
// The input is written as the damaged archive in the scratch directory and
// the whole run of tarvofix is made on it, as `tarvofix INPUT.ZIP` would be.
// After a run that reports success the repaired file must be a whole archive:
// an end record as its last 22 bytes that names a central directory ending
// right before it, central headers that follow each other exactly, and every
// central header pointing at a local header, in ascending order, that holds
// the same name. (Entry data may be shorter than the sizes claim: data that
// ends early in the damaged file is copied as far as it goes.) A run that
// fails must leave no repaired file behind.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/records.h"
#include "dos/dos.h"
#include "fix/entries.h"
#include "fix/output.h"
#include "fix/repair.h"
#include "fix/signatures.h"
#include "harness.h"

namespace {

// The repaired file's host name: created through the DOS layer, which makes a
// new name in lower case.
constexpr const char* kRepairedHostName = "repaired.zip";

[[noreturn]] void fail(const char* what) {
  fuzzing::fail(std::string("repaired archive: ") + what);
}

bool readHostFile(const char* name, std::vector<uint8_t>& out) {
  int fd = open(name, O_RDONLY);
  if (fd < 0) return false;
  uint8_t buffer[65536];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  close(fd);
  return true;
}

void checkRepaired(const std::vector<uint8_t>& a) {
  if (a.size() < kEndRecordSize) fail("shorter than an end record");
  const uint8_t* end = a.data() + a.size() - kEndRecordSize;
  if (get32(end + kEndSignature) != kSigEnd) fail("no end record at the end");
  if (get16(end + kEndCommentLength) != 0) fail("end record claims a comment");
  uint16_t count = get16(end + kEndTotalEntries);
  if (get16(end + kEndEntriesOnDisk) != count) fail("entry counts differ");
  uint32_t dirOffset = get32(end + kEndDirectoryOffset);
  uint32_t dirSize = get32(end + kEndDirectorySize);
  uint64_t dirEnd = uint64_t{dirOffset} + dirSize;
  if (dirEnd != a.size() - kEndRecordSize) fail("directory does not end at the end record");

  size_t at = dirOffset;
  uint64_t previousLocal = 0;
  for (uint32_t n = 0; n < count; ++n) {
    if (at + kCentralHeaderSize > dirEnd) fail("central header runs past the directory");
    const uint8_t* c = a.data() + at;
    if (get32(c) != kSigCentral) fail("central header signature missing");
    uint16_t nameLength = get16(c + kChNameLength);
    size_t tail = size_t{nameLength} + get16(c + kChExtraLength) + get16(c + kChCommentLength);
    if (at + kCentralHeaderSize + tail > dirEnd) fail("central name or extra field too long");

    uint32_t local = get32(c + kChLocalOffset);
    if (n > 0 && local <= previousLocal) fail("local headers not in ascending order");
    previousLocal = local;
    if (uint64_t{local} + kLocalHeaderSize + nameLength > dirOffset)
      fail("local header runs into the directory");
    const uint8_t* l = a.data() + local;
    if (get32(l) != kSigLocal) fail("local header signature missing");
    if (get16(l + 26) != nameLength) fail("local and central name lengths differ");
    if (std::memcmp(l + kLocalHeaderSize, c + kCentralHeaderSize, nameLength) != 0)
      fail("local and central names differ");
    // Bytes 4..29 of the local header repeat bytes 6..31 of the central one.
    if (std::memcmp(l + 4, c + 6, 22) != 0) fail("local header differs from the central one");
    at += kCentralHeaderSize + tail;
  }
  if (at != dirEnd) fail("directory size differs from its headers");
}

void freeOffsets(OffsetList& list) {
  while (OffsetNode* node = list.head) {
    list.head = node->next;
    freeFar(node);
  }
  list.tail = nullptr;
}

void freeEntries(EntryList& list) {
  while (EntryRecord* record = list.head) {
    list.head = record->next;
    freeEntryRecord(record);
  }
  list.tail = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::setUp();
  fuzzing::removeHostFile(kRepairedHostName);
  fuzzing::putHostFile("input.zip", data, size);
  fuzzing::resetState();

  char program[] = "TARVOFIX";
  char argument[] = "INPUT.ZIP";
  char* argv[] = {program, argument, nullptr};
  int code = fuzzing::runProgram([&] { runRepair(2, argv); });

  std::vector<uint8_t> repaired;
  bool present = readHostFile(kRepairedHostName, repaired);
  if (code == kExitRepaired) {
    if (!present) fail("reported as repaired, but no repaired file");
    checkRepaired(repaired);
  } else if (present) {
    fail("a failed run left a repaired file behind");
  }

  // What the run kept until its end: the lists of offsets and records, the
  // copy buffer, an output file left open by a failure. The offset lists are
  // freed node by node as records are built; once loading has started they
  // are only forgotten, never freed twice.
  if (code != kExitNoMemoryForRecord) {
    freeOffsets(localOffsets);
    freeOffsets(centralOffsets);
  }
  freeEntries(localEntries);
  freeEntries(centralEntries);
  closeFile(repairedFile.handle);
  repairedFile = FileRecord{};
  resetRepairOutput();
  fuzzing::resetState();
  fuzzing::finishInput();
  return 0;
}

/*
 * Builds ZIP archives byte by byte from fully chosen header fields, and runs catalogue code inside
 * the test process. buildZip writes each entry's local header and data, remembering where each one
 * began. It then writes one central header per entry that points back at those offsets, followed
 * by an end record; ZipLayout can inject extra bytes and false counts or offsets. runInProcess
 * resets the global settings, catalogue and DOS state, sends outputHandle to a capture file and
 * installs a process-end hook that throws, so an attempted exit comes back as an exit code in
 * RunOutcome. listInProcess uses it to open and list one archive.
 */
#include "catalogue_fixtures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "archive/catalogue.h"
#include "archive/records.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "front/texts.h"
#include "listing/listing.h"
#include "testutil.h"


namespace fixtures {

namespace {

// Appends little-endian, so 0x1234 goes in as 0x34 then 0x12; add32 builds on this by writing the
// low half first.
void add16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void add32(std::vector<uint8_t>& v, uint32_t x) {
  add16(v, static_cast<uint16_t>(x));
  add16(v, static_cast<uint16_t>(x >> 16));
}
void addBytes(std::vector<uint8_t>& v, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  v.insert(v.end(), b, b + n);
}

// Carries the code the program tried to end with; throwOnEnd throws it and only runInProcess
// catches it.
struct ProcessEnded {
  int code;
};

// Standard reflected CRC-32 with all-ones initial and final XOR, so storedEntry's entries carry
// the checksum a ZIP reader expects for their bytes.
uint32_t plainCrc32(const std::vector<uint8_t>& data) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint8_t b : data) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Frees each node in turn and leaves the head null, so specs from an earlier run do not carry into
// the next one.
void freeSpecs(SpecNode*& list) {
  while (list) {
    SpecNode* next = list->next;
    freeFar(list);
    list = next;
  }
}

[[noreturn]] void throwOnEnd(int code) {
  throw ProcessEnded{code};
}

}  // namespace

std::vector<uint8_t> buildZip(const std::vector<ZipEntry>& entries, const ZipLayout& layout) {
  std::vector<uint8_t> out = layout.prefix;
  std::vector<uint32_t> offsets;
  for (const ZipEntry& e : entries) {
    // Sizes default to the length of the stored bytes; sizesGiven lets a test write sizes that
    // disagree with what actually follows the header.
    uint32_t csize = e.sizesGiven ? e.compressedSize : static_cast<uint32_t>(e.data.size());
    uint32_t usize = e.sizesGiven ? e.uncompressedSize : static_cast<uint32_t>(e.data.size());
    // Offset of this local header, written later into the matching central header.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    add32(out, kSigLocal);
    add16(out, e.versionNeeded);
    add16(out, e.flags);
    add16(out, e.method);
    add16(out, e.time);
    add16(out, e.date);
    add32(out, e.crc);
    add32(out, csize);
    add32(out, usize);
    add16(out, static_cast<uint16_t>(e.name.size()));
    add16(out, static_cast<uint16_t>(e.extra.size()));
    addBytes(out, e.name.data(), e.name.size());
    addBytes(out, e.extra.data(), e.extra.size());
    addBytes(out, e.data.data(), e.data.size());
  }
  addBytes(out, layout.beforeDirectory.data(), layout.beforeDirectory.size());
  // The directory starts after beforeDirectory, so any junk placed there moves the true offset
  // that the end record gives.
  uint32_t directory = static_cast<uint32_t>(out.size());
  for (size_t k = 0; k < entries.size(); ++k) {
    const ZipEntry& e = entries[k];
    uint32_t csize = e.sizesGiven ? e.compressedSize : static_cast<uint32_t>(e.data.size());
    uint32_t usize = e.sizesGiven ? e.uncompressedSize : static_cast<uint32_t>(e.data.size());
    add32(out, kSigCentral);
    add16(out, e.versionMadeBy);
    add16(out, e.versionNeeded);
    add16(out, e.flags);
    add16(out, e.method);
    add16(out, e.time);
    add16(out, e.date);
    add32(out, e.crc);
    add32(out, csize);
    add32(out, usize);
    add16(out, static_cast<uint16_t>(e.name.size()));
    add16(out, static_cast<uint16_t>(e.extra.size()));
    add16(out, static_cast<uint16_t>(e.comment.size()));
    // Disk number start is always zero, as are the two disk fields of the end record.
    add16(out, 0);
    add16(out, e.internalAttributes);
    add32(out, e.externalAttributes);
    add32(out, offsets[k]);
    addBytes(out, e.name.data(), e.name.size());
    addBytes(out, e.extra.data(), e.extra.size());
    addBytes(out, e.comment.data(), e.comment.size());
  }
  uint32_t directorySize = static_cast<uint32_t>(out.size()) - directory;
  // The same count goes into both the entries-on-this-disk and total-entries fields; an override
  // of 5 over two real entries claims entries that do not exist.
  uint16_t total = layout.totalEntriesOverride >= 0
                       ? static_cast<uint16_t>(layout.totalEntriesOverride)
                       : static_cast<uint16_t>(entries.size());
  add32(out, kSigEnd);
  add16(out, 0);
  add16(out, 0);
  add16(out, total);
  add16(out, total);
  add32(out, directorySize);
  add32(out, layout.directoryOffsetOverride >= 0
                 ? static_cast<uint32_t>(layout.directoryOffsetOverride)
                 : directory);
  add16(out, static_cast<uint16_t>(layout.archiveComment.size()));
  addBytes(out, layout.archiveComment.data(), layout.archiveComment.size());
  return out;
}

ZipEntry storedEntry(const std::string& name, const std::string& data) {
  ZipEntry e;
  e.name = name;
  e.data.assign(data.begin(), data.end());
  // Method and sizes stay at their defaults, so csize and usize both equal the data length and the
  // entry is a consistent stored one.
  e.crc = plainCrc32(e.data);
  return e;
}

RunOutcome runInProcess(const std::string& archivePath, const std::function<void()>& setup,
                        const std::function<void()>& body) {
  // Spec lists left by an earlier run are freed before the settings are reset.
  freeSpecs(settings.fileSpecs);
  freeSpecs(settings.exclusions);
  resetCatalogue();
  // The DOS layer's cache of directories and spellings is forgotten between
  // in-process runs, since tests create files behind its back.
  resetDosState();
  resetSettings();
  connectTexts();
  // No cleanup hook from an earlier run survives, and running out of memory is reported through
  // fatalError with its code.
  fatalCleanup = nullptr;
  outOfMemoryHandler = [](int code) { fatalError(fatalTexts.outOfMemory, code); };
  // A path longer than the buffer is truncated, and the last byte is always set to a terminator.
  std::strncpy(archiveFile.path, archivePath.c_str(), sizeof archiveFile.path - 1);
  archiveFile.path[sizeof archiveFile.path - 1] = '\0';
  setup();

  testutil::TempDir scratch;
  std::string capture = scratch / "out";
  int fd = ::open(capture.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
  int savedHandle = outputHandle;
  outputHandle = fd;
  // While this hook is set, ending the process throws ProcessEnded, which unwinds out of body;
  // exitCode stays -1 when body returns normally.
  setProcessEndHook(throwOnEnd);
  RunOutcome outcome;
  try {
    body();
    // Only a normal return flushes here; on the throw path pending console output is not flushed
    // by this function.
    flushConsole();
  } catch (const ProcessEnded& ended) {
    outcome.exitCode = ended.code;
  }
  // The hook and the handle are put back before the capture is read, so later runs and the test's
  // own output are unaffected.
  setProcessEndHook(nullptr);
  outputHandle = savedHandle;
  ::close(fd);
  auto bytes = testutil::readFileBytes(capture);
  outcome.output.assign(bytes.begin(), bytes.end());
  return outcome;
}

RunOutcome listInProcess(const std::string& archivePath, const std::function<void()>& setup) {
  return runInProcess(
      archivePath,
      [&] {
        // View is requested before setup runs, so setup can override it; when setup gives no spec,
        // *.* is added to match every name.
        settings.viewRequested = true;
        settings.commands = CMD_VIEW;
        setup();
        if (!settings.fileSpecs) addSpec("*.*");
      },
      [] {
        openCatalogue();
        listArchive();
      });
}

void addSpec(const std::string& spec) {
  // forwardSlashes takes a writable buffer, so the spec is first copied into a terminated char
  // vector.
  std::vector<char> text(spec.begin(), spec.end());
  text.push_back('\0');
  forwardSlashes(text.data());
  addFileSpec(text.data());
}

}  // namespace fixtures

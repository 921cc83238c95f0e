#include "fix/repair.h"

#include <cstring>

#include "dos/dos.h"
#include "fix/entries.h"
#include "fix/fixtexts.h"
#include "fix/output.h"
#include "fix/signatures.h"
#include "front/console.h"
#include "front/fatal.h"

uint16_t openShareMode = 0;

namespace {

constexpr uint16_t kFindNormalHiddenSystem = kAttrReadOnly | kAttrHidden | kAttrSystem;

void outOfMemory(int exitCode) {
  fatalError(fixText(kFixOutOfMemory), exitCode);
}

// Fills archiveFile.path from the argument: upper case, '/' separators, and
// the default extension when the last component has no '.'.
//
// The path field holds 79 characters. An argument that does not fit, with
// the extension it needs, is refused (exit code 6, the input cannot be
// opened) rather than cut, since a cut name could open another file.
void takeInputPath(const char* argument) {
  size_t length = std::strlen(argument);
  if (length >= kPathSize) fatalError(fixText(kFixNameTooLong), argument, kExitCannotOpen);
  char* path = archiveFile.path;
  std::memcpy(path, argument, length + 1);
  upperCase(path);
  forwardSlashes(path);
  const char* lastDot = std::strrchr(path, '.');
  const char* lastSlash = std::strrchr(path, '/');
  if (!lastDot || (lastSlash && lastDot < lastSlash)) {
    const char* extension = fixText(kFixDefaultExtension);
    if (length + std::strlen(extension) >= kPathSize)
      fatalError(fixText(kFixNameTooLong), argument, kExitCannotOpen);
    std::strcat(path, extension);
  }
}

bool sameIdentity(const FindData& a, const FindData& b) {
  return a.drive == b.drive && a.dirIndex == b.dirIndex;
}

// True when creating the repaired file could empty the damaged archive: the
// repaired file's name already resolves to the very file being repaired
// (same name, another spelling, or another link to it). Identities are the
// drive and directory-position fields of a directory search, which the host
// layer fills from the file's device and inode. When a file of the repaired
// name exists but the two cannot be told apart, the answer is yes: the
// archive must never be emptied on a guess.
bool outputIsInput() {
  int probe = openFile(fixText(kFixRepairedName), openShareMode);
  if (probe == kNoHandle) return false;  // nothing there to empty
  closeFile(probe);

  FindData output;
  setFindBuffer(&output);
  if (findFirst(fixText(kFixRepairedName), kFindNormalHiddenSystem | kAttrDirectory) != 0)
    return true;
  if (output.attributes & kAttrDirectory) return false;  // the create will fail on its own

  FindData input;
  setFindBuffer(&input);
  bool found = false;
  for (int r = findFirst(archiveFile.path, kFindNormalHiddenSystem); r == 0; r = findNext()) {
    found = true;
    if (sameIdentity(input, output)) return true;
  }
  return !found;
}

}  // namespace

bool readExact(void* buffer, uint32_t count) {
  return readArchive(buffer, static_cast<uint16_t>(count)) == count;
}

void* allocFarOrFail(uint32_t size, int exitCode) {
  void* block = allocFar(size);
  if (!block) outOfMemory(exitCode);
  return block;
}

void runRepair(int argc, char** argv) {
  openShareMode = kDenyWrite;
  fatalCleanup = removeOutput;
  outOfMemoryHandler = outOfMemory;
  openFixTexts();

  if (argc < 2 || !argv[1]) {
    printUsage();
    endRun(kExitNoArgument);
  }

  takeInputPath(argv[1]);
  archiveFile.handle = openFile(archiveFile.path, openShareMode);
  if (archiveFile.handle == kNoHandle)
    fatalError(fixText(kFixCannotOpen), archiveFile.path, kExitCannotOpen);
  archivePosition = 0;

  if (outputIsInput())
    fatalError(fixText(kFixIsOutput), archiveFile.path, fixText(kFixIsOutputTail),
               kExitCannotCreate);

  scanSignatures();
  loadEntries();
  mergeEntries();
  dropDuplicates();
  writeRepaired();
  endRun(kExitRepaired);
}

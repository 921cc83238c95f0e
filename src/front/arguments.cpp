// The argument pass.
//
// The command line is walked a second time, after the options: options are
// skipped, every other argument is upper-cased and has its backslashes made
// '/'. The first plain argument is the archive name (the default extension is
// added when its last component has no '.'), and the archive is opened and its
// catalogue read at once; later arguments are file specifications, and an
// argument starting with '@' names a list file whose lines are specifications.
// A list file named before the archive is therefore read before the archive is
// opened.
//
// The dispatch then picks the run: no archive name shows the help; without
// specifications the default specification is used (a delete needs explicit
// ones); a listing and a delete are decided here, every other run goes on to
// the disk scan.
#include "front/arguments.h"

#include <cstring>

#include "archive/catalogue.h"
#include "dos/dos.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "front/startup.h"
#include "front/texts.h"
#include "listing/listing.h"

namespace {

// Commands after which a comment-only run still adds the default
// specification: the adding commands and the view.
constexpr uint16_t kAddingOrView = CMD_ADDING | CMD_VIEW;

// Puts the archive name, with the default extension when its last component
// has none, into archiveFile.path. A name that does not fit in the field is
// refused with exit code 16 (a usage error, like a missing archive name).
void takeArchiveName(const char* name) {
  const char* lastSlash = std::strrchr(name, '/');
  const char* dot = std::strchr(lastSlash ? lastSlash : name, '.');
  const char* extension = dot ? "" : text(kDefaultExtension);
  size_t length = std::strlen(name);
  size_t extensionLength = std::strlen(extension);
  if (length + extensionLength >= sizeof archiveFile.path) fatalError(text(kTooLong), name, 16);
  std::memcpy(archiveFile.path, name, length);
  std::memcpy(archiveFile.path + length, extension, extensionLength + 1);
}

void addDefaultSpec() {
  char spec[kLineSize];
  const char* t = text(kDefaultSpec);
  size_t n = std::strlen(t);
  if (n >= sizeof spec) n = sizeof spec - 1;
  std::memcpy(spec, t, n);
  spec[n] = '\0';
  addFileSpec(spec);
}

}  // namespace

void processArguments(char** args) {
  bool haveArchive = false;
  long specCount = 0;
  for (char** a = args; *a; ++a) {
    char* arg = *a;
    if (arg[0] == '-' || arg[0] == settings.switchChar) continue;
    upperCase(arg);
    forwardSlashes(arg);
    if (arg[0] == '@') {
      specCount += readListFile(arg + 1);
    } else if (!haveArchive) {
      takeArchiveName(arg);
      haveArchive = true;
      openCatalogue();
    } else {
      addFileSpec(arg);
      ++specCount;
    }
  }

  if (!haveArchive) showHelp();
  if (specCount == 0) {
    if (settings.deleteEntries) fatalError(text(kNothingToDelete), 12);
    if (!settings.editArchiveComment && !settings.fileComments) {
      addDefaultSpec();
    } else if (settings.commands & kAddingOrView) {
      addDefaultSpec();
    }
  }
  if (settings.viewRequested) listArchive();
  if (settings.deleteEntries) return;
  dispatchUpdateRun();
}

size_t fileNamePart(char* path) {
  forwardSlashes(path);
  size_t part = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == ':') part = i + 1;
  }
  return part;
}

void setPathCutFull(const char* dir) {
  size_t length = std::strlen(dir);
  // The last "./" ends the part of the prefix that is not stored.
  for (size_t k = length; k >= 2; --k) {
    if (dir[k - 2] == '.' && dir[k - 1] == '/') {
      settings.pathCutPoint = static_cast<uint16_t>(k);
      return;
    }
  }
  if (!std::strchr(dir, '/')) return;
  // Otherwise everything after the drive and the root is stored.
  const char* colon = std::strchr(dir, ':');
  size_t p = colon ? static_cast<size_t>(colon - dir) + 1 : 0;
  if (dir[p] == '/') ++p;
  settings.pathCutPoint = static_cast<uint16_t>(p);
}

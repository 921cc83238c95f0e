// The dispatch of runs that scan the disk: the catalogue is put in name order
// for the look-ups, each file specification is split into the directory to
// search, the name pattern and the part of the path that is not stored, and
// the disk is scanned once per specification in command-line order (the
// volume label last). What the scan found decides the run: an update pass, a
// move of files already archived, a comment-only run, or nothing to do.
#include <cstring>

#include "archive/catalogue.h"
#include "archive/comments.h"
#include "archive/scan.h"
#include "archive/update.h"
#include "dos/dos.h"
#include "front/arguments.h"
#include "front/console.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "front/startup.h"
#include "front/texts.h"
#include "listing/sort.h"

namespace {

constexpr uint32_t kMaxEntries = 3900;
constexpr size_t kPatternSize = 32;  // 31 characters and NUL

// ---- Specifications ----------------------------------------------------------

void refuseSpecification(const char* spec) {
  warning(text(kTooLong));
  printLine(spec);
  settings.exitCode = 18;
}

// Splits one specification into directory and pattern, sets the stored-path
// cut and scans. A specification or pattern longer than its field is refused
// with a warning.
void scanSpecification(const char* spec) {
  bool volume = spec[0] == '>';
  char working[kPathSize];
  const char* source = spec;
  char volumeSpec[kPathSize];
  if (volume) {
    std::strcpy(volumeSpec, settings.volumeDrive);  // at most 2 characters
    std::strcat(volumeSpec, text(kDefaultSpec));
    source = volumeSpec;
  }
  if (std::strlen(source) >= sizeof working) return refuseSpecification(source);
  std::strcpy(working, source);

  size_t cut = fileNamePart(working);
  if (std::strlen(working + cut) >= kPatternSize) return refuseSpecification(source);
  char pattern[kPatternSize];
  std::strcpy(pattern, working + cut);
  working[cut] = '\0';
  settings.pathCutPoint = static_cast<uint16_t>(cut);
  if (settings.storeFullPaths) setPathCutFull(working);
  scanDirectory(working, pattern, volume);
}

}  // namespace

void dispatchUpdateRun() {
  sortEntries(catalogue.table, catalogue.count, byName);
  if (settings.volumeLabel) {
    char marker[] = ">";
    addFileSpec(marker);
  }
  reverseFileSpecs();

  if (!settings.fileComments || (settings.commands & CMD_ADDING))
    for (const SpecNode* s = settings.fileSpecs; s; s = s->next) scanSpecification(s->text);

  if (scanCounters.replaced == 0 && scanCounters.newFiles == 0) {
    if (settings.moveFiles && !settings.fileComments) {
      // Files already in the archive are still moved: removed from disk.
      if (settings.editArchiveComment)
        rewriteCommentInPlace();
      else
        cleanupTempFiles();
      afterPass(catalogue.count);
      // 0, or 18 when a file found had to be skipped.
      endRun(settings.exitCode);
    } else if (settings.editArchiveComment && !settings.fileComments) {
      rewriteCommentInPlace();
      endRun(0);
    } else if (settings.fileComments && !settings.commentNewOnly) {
      settings.commentExisting = true;
    } else {
      fatalError(text(kNothingToDo), 12);
    }
  } else if (catalogue.count + scanCounters.newFiles > kMaxEntries) {
    fatalError(text(kTooManyFiles), 17);
  }

  if (settings.editArchiveComment) readArchiveComment();
}

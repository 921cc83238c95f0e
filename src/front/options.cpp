// The option pass: reads option letters into Settings.
//
// An option argument begins with '-' or the switch character; every character
// after that first one is an option letter, so options combine (-arp). Letters
// are case-insensitive except where the case chooses a variant: C (comments
// for new files only), P (full paths), and the mask letters j/J and w/W, whose
// variant is chosen by the second character of the argument rather than by the
// letter's own case. Some letters take what follows them: b, s, v and x take
// the rest of the argument, e takes a sub-letter and a digit, j and w take a
// run of attribute letters, k, o, p, q and r take a following '-', and $ takes
// a drive character.
//
// The pass runs once per configuration option string and once over the
// command line on the same record, so the configuration sets the starting
// point and toggles (the view letters B, C, R, T) compose across both.
// Every usage error ends the run through the help screen (exit 16).
#include "front/options.h"

#include <cstring>

#include "dos/dos.h"
#include "front/fatal.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "front/startup.h"
#include "front/texts.h"

namespace {

// One mask per command bit 0 to 8 (a d f i m u v z c): the commands that may
// not be combined with it.
constexpr uint16_t kConflictTable[9] = {0x006E, 0x01FD, 0x006B, 0x0067, 0x004A,
                                        0x004F, 0x01BF, 0x0042, 0x0042};

// Folds an ASCII letter to upper case; every other byte comes back unchanged
// in value but outside 'A'..'Z', so it never matches a letter.
char foldLetter(char c) {
  auto u = static_cast<unsigned char>(c);
  auto folded = static_cast<unsigned char>(u & 0xDF);
  return (folded >= 'A' && folded <= 'Z') ? static_cast<char>(folded) : '\0';
}

// Reads a run of attribute letters starting at `p` and returns the mask
// collected; `*p` is left at the first character that is not one of them.
// `allowReadOnly` accepts 'r' (for j; w takes only h and s).
uint16_t readAttributeRun(char*& p, bool allowReadOnly) {
  uint16_t mask = 0;
  for (;; ++p) {
    char f = foldLetter(*p);
    if (f == 'H')
      mask |= kAttrHidden;
    else if (f == 'S')
      mask |= kAttrSystem;
    else if (f == 'R' && allowReadOnly)
      mask |= kAttrReadOnly;
    else
      return mask;
  }
}

// The compression choice after e: a sub-letter (a, b, i, s, x) and then a
// digit 1 to 4, each optional. `p` points after the e; returns the position of
// the first character not taken.
char* readCompressionChoice(char* p) {
  Settings& s = settings;
  switch (foldLetter(*p)) {
    case 'A':
      if (s.implodeText && s.implodeBinary)
        s.implodeBinary = false;
      else
        s.implodeText = true;
      ++p;
      break;
    case 'B':
      if (s.implodeText && s.implodeBinary)
        s.implodeText = false;
      else
        s.implodeBinary = true;
      ++p;
      break;
    case 'I':
      s.shrinkAllowed = false;
      ++p;
      break;
    case 'S':
      s.implodeText = s.implodeBinary = false;
      ++p;
      break;
    case 'X':
      s.implodeText = s.implodeBinary = true;
      ++p;
      break;
    default:
      break;
  }
  // The level digits 1 to 4 are accepted for compatibility and change nothing.
  if (*p >= '1' && *p <= '4') ++p;
  return p;
}

// -b: the directory that takes the temporary archive. The path keeps its case
// (the host layer resolves it) and gets a separator when it lacks one, so
// that "-b/tmp" means the directory /tmp. A path that does not fit the field
// is refused rather than cut.
void setTempArchiveDir(char* path) {
  settings.tempArchiveDirGiven = true;
  if (*path == '\0') return;
  forwardSlashes(path);
  size_t n = std::strlen(path);
  bool needsSeparator = path[n - 1] != '/' && path[n - 1] != ':';
  if (n + (needsSeparator ? 1 : 0) >= static_cast<size_t>(kTempArchiveDirSize))
    fatalError(text(kTempDirTooLong), path, 16);
  std::memcpy(settings.tempArchiveDir, path, n + 1);
  if (needsSeparator) std::strcat(settings.tempArchiveDir, text(kPathSeparator));
}

// -s: the password, exactly as typed. The copy replaces any earlier one (from
// an earlier -s), which is wiped and given back first. The typed text
// is then blanked in the argument vector so that the password does not stay
// readable in the process's command line.
void setPassword(char* typed) {
  size_t n = std::strlen(typed);
  if (settings.password) {
    fillBytes(settings.password, 0, std::strlen(settings.password));
    freeFar(settings.password);
  }
  auto* copy = static_cast<char*>(allocOrFail(n + 1, 10));
  std::memcpy(copy, typed, n + 1);
  settings.password = copy;
  settings.encrypt = true;
  fillBytes(typed, 0, n);
}

// Reads the option letters of one argument (after its introducing character).
void parseOptionArgument(char* arg, bool viewAllowed) {
  Settings& s = settings;
  // The mask letters choose their variant by this character, not their own.
  const char second = arg[1];
  char* p = arg + 1;
  while (*p) {
    const char c = *p++;
    switch (foldLetter(c)) {
      case 'A':
        s.commands |= CMD_ADD;
        break;
      case 'B':
        setTempArchiveDir(p);
        return;
      case 'C':
        s.fileComments = true;
        if (c == 'C') s.commentNewOnly = true;
        s.commands |= CMD_FILE_COMMENTS;
        break;
      case 'D':
        s.deleteEntries = true;
        s.commands |= CMD_DELETE;
        break;
      case 'E':
        p = readCompressionChoice(p);
        break;
      case 'F':
        s.freshenOnly = true;
        s.commands |= CMD_FRESHEN;
        break;
      case 'H':
        showHelp();
      case 'I':
        s.incremental = true;
        s.commands |= CMD_INCREMENTAL;
        break;
      case 'J': {
        uint16_t mask = readAttributeRun(p, true);
        if (second == 'J')
          s.keptAttributes |= mask;
        else
          s.keptAttributes &= static_cast<uint16_t>(~mask);
        break;
      }
      case 'K':
        if (*p == '-') {
          s.keepArchiveDate = false;
          ++p;
        } else {
          s.keepArchiveDate = true;
          s.archiveDateNewest = false;
        }
        break;
      case 'L':
        showLicence();
      case 'M':
        s.moveFiles = true;
        s.commands |= CMD_MOVE;
        break;
      case 'O':
        if (*p == '-') {
          s.archiveDateNewest = false;
          ++p;
        } else {
          s.archiveDateNewest = true;
          s.keepArchiveDate = false;
        }
        break;
      case 'P':
        if (*p == '-') {
          s.storePaths = s.storeFullPaths = false;
          ++p;
        } else {
          s.storePaths = true;
          s.storeFullPaths = c == 'P';
        }
        break;
      case 'Q':
        s.showEscapes = *p != '-';
        if (*p == '-') ++p;
        break;
      case 'R':
        s.recurse = *p != '-';
        if (*p == '-') ++p;
        break;
      case 'S':
        if (*p == '\0') showHelp();
        setPassword(p);
        return;
      case 'U':
        s.updateNewer = true;
        s.commands |= CMD_UPDATE;
        break;
      case 'V':
        if (viewAllowed) {
          s.viewRequested = true;
          s.commands |= CMD_VIEW;
        }
        parseViewLetters(p - 1);
        return;
      case 'W': {
        uint16_t mask = readAttributeRun(p, false);
        if (second == 'w')
          s.searchAttributes |= mask;
        else
          s.searchAttributes &= static_cast<uint16_t>(~mask);
        break;
      }
      case 'X':
        if (*p == '\0') showHelp();
        addExclusion(p);
        return;
      case 'Z':
        s.editArchiveComment = true;
        s.commands |= CMD_ARCHIVE_COMMENT;
        break;
      default:
        if (c != '$') showHelp();  // g, n, t, y and every other character
        s.volumeLabel = true;
        if (*p != '\0') {
          s.volumeDrive[0] = *p++;
          s.volumeDrive[1] = ':';
          s.volumeDrive[2] = '\0';
        }
        break;
    }
  }
}

}  // namespace

void parseOptions(char** args, bool viewAllowed) {
  for (; *args; ++args) {
    char* arg = *args;
    if (arg[0] == '-' || arg[0] == settings.switchChar) parseOptionArgument(arg, viewAllowed);
  }
}

const char* parseViewLetters(const char* v) {
  Settings& s = settings;
  const char* p = v + 1;
  for (; *p; ++p) {
    switch (foldLetter(*p)) {
      case 'B':
        s.listBrief = !s.listBrief;
        break;
      case 'C':
        s.listComments = !s.listComments;
        break;
      case 'D':
        s.listOrder = ListOrder::byDateTime;
        break;
      case 'E':
        s.listOrder = ListOrder::byExtension;
        break;
      case 'N':
        s.listOrder = ListOrder::byName;
        break;
      case 'O':
        s.listOrder = ListOrder::byOffset;
        break;
      case 'P':
        s.listOrder = ListOrder::byRatio;
        break;
      case 'R':
        s.listReverse = !s.listReverse;
        break;
      case 'S':
        s.listOrder = ListOrder::bySize;
        break;
      case 'T':
        s.listTechnical = !s.listTechnical;
        break;
      default:
        showHelp();
    }
  }
  return p - 1;
}

void checkConflicts(uint16_t commands) {
  for (int i = 0; i < 9; ++i) {
    if ((commands & (1u << i)) && (commands & kConflictTable[i])) showHelp();
  }
}

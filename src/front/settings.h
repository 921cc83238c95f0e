// The one settings record of a tarvo run.
//
// Every option, the compression choice, attribute masks, path and listing
// settings, the specification lists and the start-up values live here. The
// option pass (options.h) fills it, first from the configuration file and then
// from the command line, so configuration values are the command line's
// starting point and toggles compose. Flags are plain bools.
#pragma once

#include <cstdint>

// Command bits of `commands`.
constexpr uint16_t CMD_ADD = 0x0001;
constexpr uint16_t CMD_DELETE = 0x0002;
constexpr uint16_t CMD_FRESHEN = 0x0004;
constexpr uint16_t CMD_INCREMENTAL = 0x0008;
constexpr uint16_t CMD_MOVE = 0x0010;
constexpr uint16_t CMD_UPDATE = 0x0020;
constexpr uint16_t CMD_VIEW = 0x0040;
constexpr uint16_t CMD_ARCHIVE_COMMENT = 0x0080;
constexpr uint16_t CMD_FILE_COMMENTS = 0x0100;

// Commands that add files: a f i m u.
constexpr uint16_t CMD_ADDING = 0x003D;

// Listing orders (the entry orders of the sort).
enum class ListOrder : uint8_t { byOffset, bySize, byDateTime, byRatio, byName, byExtension };

// A file specification or exclusion: upper case, '/' separators.
struct SpecNode {
  SpecNode* next;
  char text[1];  // NUL-terminated, allocated inline
};

constexpr int kTempArchiveDirSize = 70;
constexpr int kWorkFileDirSize = 66;  // 65 characters and NUL

struct Settings {
  uint16_t commands = 0;
  bool deleteEntries = false;
  bool freshenOnly = false;
  bool updateNewer = false;
  bool incremental = false;
  bool moveFiles = false;
  bool viewRequested = false;
  bool editArchiveComment = false;
  bool fileComments = false;
  bool commentNewOnly = false;
  bool commentExisting = false;
  bool shrinkAllowed = true;
  bool implodeText = true;
  bool implodeBinary = true;
  uint16_t searchAttributes = 0x0001;
  uint16_t keptAttributes = 0xFFFF;
  bool keepArchiveDate = false;
  bool archiveDateNewest = false;
  bool storePaths = false;
  bool storeFullPaths = false;
  bool showEscapes = false;
  bool recurse = false;
  bool encrypt = false;
  char* password = nullptr;  // exactly as typed; never printed
  bool tempArchiveDirGiven = false;
  char tempArchiveDir[kTempArchiveDirSize] = {};
  bool volumeLabel = false;
  char volumeDrive[3] = {};
  SpecNode* exclusions = nullptr;
  SpecNode* fileSpecs = nullptr;
  uint16_t pathCutPoint = 0;
  bool listBrief = false;
  bool listComments = false;
  bool listReverse = false;
  bool listTechnical = false;
  ListOrder listOrder = ListOrder::byOffset;

  // Start-up values.
  char switchChar = '-';
  uint16_t openShareMode = 0x20;
  char workFileDir[kWorkFileDirSize] = {};
  uint16_t exitCode = 0;
  volatile bool tempFilesProtected = false;
};

extern Settings settings;

// Puts every field back to its default (tests and the fuzz harness). The
// password (wiped first) and the specification lists are given back to the
// heap: they must have come from allocOrFail.
void resetSettings();

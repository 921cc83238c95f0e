// The texts of tarvo, by role.
//
// Each list below is one NUL-terminated block of the text store; the position
// of a text in its block is its identity. The short-text block is unscrambled
// first (the processor test needs the override variable's name), the message
// block after the banner. The four long texts are counted and stored shifted.
#pragma once

#include <cstdint>

// An X-macro list of an id and a literal per entry. The same list is expanded into the short block
// in texts.cpp, into the TextId values below and into the length checks of the listing, so an
// entry's position fixes both its id and its place in the block. Inserting or removing an entry
// renumbers every later id, including all message ids. Repeated literals, such as the two "*.*"
// texts, are stored once for each id. kEmpty becomes a lone NUL. No literal may hold an embedded
// NUL, or the static_assert on the text counts fails.
#define TARVO_SHORT_TEXTS(X)                                              \
  X(kDefaultSpec, "*.*")                                                  \
  X(kEmpty, "")                                                           \
  X(kLineEnd, "\n")                                                       \
  X(kPathSeparator, "/")                                                  \
  X(kOutputDevice, "/dev/stderr")                                         \
  X(kNo386Variable, "TARVO_NO386")                                        \
  X(kOutOfMemory, "Out of memory")                                        \
  X(kCannotOpen, "Cannot open ")                                          \
  X(kCannotCreate, "Cannot create ")                                      \
  X(kBadArchive, " is not a ZIP archive, or it is damaged")               \
  X(kArchiveNotFound, "Archive not found: ")                              \
  X(kWriteError, "Write error (disk full?) on ")                          \
  X(kNoEndRecord, " (no end-of-directory record)")                        \
  X(kWarningWord, "warning: ")

// The message block, which ends with the configuration table. TARVO_CONFIG_TEXTS is defined
// further down, which works because macros expand where they are used, and every use comes after
// that definition. The table's 16 rows of five texts are the last 80 ids of the block. The
// listing's static_asserts pin some entries: the heading widths, the method-label widths, and the
// twelve month names from kMonthJan to kMonthDec. Those names must stay consecutive, because the
// listing picks one by adding the month number to kMonthJan.
#define TARVO_MESSAGE_TEXTS(X)                                                         \
  X(kMessageLeadIn, "tarvo: ")                                                         \
  X(kWorkDirVariable, "TARVO_TMP")                                                     \
  X(kWorkDirDefault, "./")                                                             \
  X(kConfigName, "TARVO_CFG")                                                          \
  X(kDefaultExtension, ".ZIP")                                                         \
  X(kTempExtension, ".$$$")                                                            \
  X(kWorkFileTemplate, "TARVOWORKA.$$$")                                               \
  X(kAllFiles, "*.*")                                                                  \
  X(kKeyPrompt, "Press any key to continue . . .")                                     \
  X(kSpinner0, "|")                                                                    \
  X(kSpinner1, "/")                                                                    \
  X(kSpinner2, "-")                                                                    \
  X(kSpinner3, "\\")                                                                   \
  X(kNothingToDelete, "Nothing to delete: name the entries to delete")                 \
  X(kNothingToDo, "Nothing to do!")                                                    \
  X(kNoEntries, "No entries match.")                                                   \
  X(kNoSpace, "Not enough disk space to put the new archive in place of ")             \
  X(kNoSpaceForComment, "Not enough disk space to write the archive comment")          \
  X(kTooManyFiles, "Too many files: an archive holds at most 3900 entries")            \
  X(kAccessDenied, ": access denied")                                                  \
  X(kNotAvailable, "This command is not available yet")                                \
  X(kTooLong, "Name too long: ")                                                       \
  X(kTempDirTooLong, "Temporary directory too long: ")                                 \
  X(kWorkDirTooLong, "Work directory too long (ignored): ")                            \
  X(kFileTooLarge, "Skipping a file of 4 GiB or more: ")                               \
  X(kArchiveTooLarge, "The archive would reach 4 GiB: ")                               \
  X(kNoArchiveBits, "this file system keeps no archive bits; they stay set")           \
  X(kCreating, "Creating")                                                             \
  X(kSearching, "Searching")                                                           \
  X(kFreshening, "Freshening")                                                         \
  X(kUpdatingArchive, "Updating")                                                      \
  X(kSeparator, ": ")                                                                  \
  X(kCommentHeading, "\nArchive comment:\n")                                           \
  X(kDeleting, "  Deleting: ")                                                         \
  X(kUpdating, "  Updating: ")                                                         \
  X(kAdding, "    Adding: ")                                                           \
  X(kStoring1, "\b\b")                                                                 \
  X(kStoring2, " Storing")                                                             \
  X(kDone, " done")                                                                    \
  X(kCannotDelete, "Cannot delete ")                                                   \
  X(kNoMemoryForShrink, "Not enough memory for Shrink: it is turned off")              \
  X(kImplodeWord, "Imploding")                                                         \
  X(kShrinkWord, "Shrinking")                                                          \
  X(kArchiveCommentPrompt, "\nArchive comment (one line, or redirect a file):\n")     \
  X(kFileCommentPrompt, "Comment for this file")                                       \
  X(kCurrentComment, "Current comment: ")                                              \
  X(kNewComment, "Enter keeps it, a single space removes it.\n")                       \
  X(kHeading1, " Length  Method    Size Ratio   Date    Time ")                      \
  X(kHeading2, "CRC-32   Atr")                                                         \
  X(kHeading3, "  Name")                                                               \
  X(kCommentLabel, "Comment")                                                          \
  X(kLabelName, "File name")                                                           \
  X(kLabelType, "File type")                                                           \
  X(kLabelAttributes, "Attributes")                                                    \
  X(kLabelComment, "Comment")                                                          \
  X(kLabelDateTime, "Date and time")                                                   \
  X(kLabelMethod, "Compression method")                                                \
  X(kLabelCompressed, "Compressed size")                                               \
  X(kLabelUncompressed, "Uncompressed size")                                           \
  X(kLabelCrc, "32-bit CRC value")                                                     \
  X(kLabelCreatedBy, "Created by")                                                     \
  X(kLabelNeeded, "Needed to extract")                                                 \
  X(kTextWord, "text")                                                                 \
  X(kBinaryWord, "binary")                                                             \
  X(kEncryptedNote, ", encrypted")                                                     \
  X(kConnecting, " on ")                                                               \
  X(kNeededText, "ZIP version ")                                                       \
  X(kMethodStoredLabel, "Stored ")                                                     \
  X(kMethodShrunkLabel, "Shrunk ")                                                     \
  X(kMethodReducedLabel, "Reduce")                                                     \
  X(kMethodImplodedLabel, "Implode")                                                   \
  X(kMethodUnknownLabel, "Other  ")                                                    \
  X(kHostMsDos, "MS-DOS")                                                              \
  X(kHostAmiga, "Amiga")                                                               \
  X(kHostVms, "VMS")                                                                   \
  X(kHostUnix, "Unix")                                                                 \
  X(kHostUnknown, "an unknown system")                                                 \
  X(kMonthUnknown, "???")                                                              \
  X(kMonthJan, "Jan")                                                                  \
  X(kMonthFeb, "Feb")                                                                  \
  X(kMonthMar, "Mar")                                                                  \
  X(kMonthApr, "Apr")                                                                  \
  X(kMonthMay, "May")                                                                  \
  X(kMonthJun, "Jun")                                                                  \
  X(kMonthJul, "Jul")                                                                  \
  X(kMonthAug, "Aug")                                                                  \
  X(kMonthSep, "Sep")                                                                  \
  X(kMonthOct, "Oct")                                                                  \
  X(kMonthNov, "Nov")                                                                  \
  X(kMonthDec, "Dec")                                                                  \
  X(kNewArchiveKept, "the new archive is kept as ")                                   \
  X(kConfigTooLong, "configuration path too long: ")                                   \
  TARVO_CONFIG_TEXTS(X)

// The configuration keyword table: 16 entries of keyword, first qualifier,
// second qualifier, first option string, second option string.
#define TARVO_CONFIG_TEXTS(X)                                                             \
  X(kCfg0Key, "RECURSE") X(kCfg0Q1, "YES") X(kCfg0Q2, "ON") X(kCfg0O1, "-r")              \
  X(kCfg0O2, "-r")                                                                        \
  X(kCfg1Key, "RECURSE") X(kCfg1Q1, "NO") X(kCfg1Q2, "OFF") X(kCfg1O1, "-r-")             \
  X(kCfg1O2, "-r-")                                                                       \
  X(kCfg2Key, "PATHS") X(kCfg2Q1, "RELATIVE") X(kCfg2Q2, "FULL") X(kCfg2O1, "-p")         \
  X(kCfg2O2, "-P")                                                                        \
  X(kCfg3Key, "PATHS") X(kCfg3Q1, "NONE") X(kCfg3Q2, "NONE") X(kCfg3O1, "-p-")            \
  X(kCfg3O2, "-p-")                                                                       \
  X(kCfg4Key, "HIDDEN") X(kCfg4Q1, "INCLUDE") X(kCfg4Q2, "EXCLUDE") X(kCfg4O1, "-wh")     \
  X(kCfg4O2, "-Wh")                                                                       \
  X(kCfg5Key, "SYSTEM") X(kCfg5Q1, "INCLUDE") X(kCfg5Q2, "EXCLUDE") X(kCfg5O1, "-ws")     \
  X(kCfg5O2, "-Ws")                                                                       \
  X(kCfg6Key, "ATTRIBUTES") X(kCfg6Q1, "KEEP") X(kCfg6Q2, "DROP") X(kCfg6O1, "-Jhrs")     \
  X(kCfg6O2, "-jhrs")                                                                     \
  X(kCfg7Key, "DATE") X(kCfg7Q1, "KEEP") X(kCfg7Q2, "NEWEST") X(kCfg7O1, "-k")            \
  X(kCfg7O2, "-o")                                                                        \
  X(kCfg8Key, "DATE") X(kCfg8Q1, "NOW") X(kCfg8Q2, "NOW") X(kCfg8O1, "-k-o-")             \
  X(kCfg8O2, "-k-o-")                                                                     \
  X(kCfg9Key, "IMPLODE") X(kCfg9Q1, "TEXT") X(kCfg9Q2, "BINARY") X(kCfg9O1, "-ea")        \
  X(kCfg9O2, "-eb")                                                                       \
  X(kCfg10Key, "IMPLODE") X(kCfg10Q1, "ALL") X(kCfg10Q2, "NONE") X(kCfg10O1, "-ex")       \
  X(kCfg10O2, "-es")                                                                      \
  X(kCfg11Key, "SHRINK") X(kCfg11Q1, "NO") X(kCfg11Q2, "OFF") X(kCfg11O1, "-ei")          \
  X(kCfg11O2, "-ei")                                                                      \
  X(kCfg12Key, "ESCAPES") X(kCfg12Q1, "SHOW") X(kCfg12Q2, "HIDE") X(kCfg12O1, "-q")       \
  X(kCfg12O2, "-q-")                                                                      \
  X(kCfg13Key, "LIST") X(kCfg13Q1, "BRIEF") X(kCfg13Q2, "COMMENTS") X(kCfg13O1, "-vb")    \
  X(kCfg13O2, "-vc")                                                                      \
  X(kCfg14Key, "LIST") X(kCfg14Q1, "TECHNICAL") X(kCfg14Q2, "REVERSE") X(kCfg14O1, "-vt") \
  X(kCfg14O2, "-vr")                                                                      \
  X(kCfg15Key, "SORT") X(kCfg15Q1, "NAME") X(kCfg15Q2, "SIZE") X(kCfg15O1, "-vn")         \
  X(kCfg15O2, "-vs")

// Values run from 0 in list order, so kTextCount equals the number of texts. The short list has 14
// entries, so kDefaultSpec is 0, kWarningWord is 13 and kMessageLeadIn is 14, which is also
// kShortCount. The uint16_t base keeps ids compact.
enum TextId : uint16_t {
#define TARVO_TEXT_ID(id, s) id,
  TARVO_SHORT_TEXTS(TARVO_TEXT_ID) TARVO_MESSAGE_TEXTS(TARVO_TEXT_ID) kTextCount
#undef TARVO_TEXT_ID
};

// The text with identity `id`. The short-text block is readable after
// unscrambleShortTexts, the message block after unscrambleMessageTexts.
const char* text(TextId id);

// Each call unscrambles and indexes only its own block and slice of the table, and repeat calls do
// nothing. The code does not require one block before the other.
void unscrambleShortTexts();
void unscrambleMessageTexts();

// The four long texts, each printed through printShifted.
enum class LongText : uint8_t { banner, closing, licence, helpPage1 };
// Unscrambles a long text (once per run) without printing it.
void prepareLongText(LongText which);
// Unscrambles the text if needed and prints it.
void printLongText(LongText which);

// Unscrambles both blocks (each only once) and points the console and the
// fatal path at this program's texts: line end, indicator characters, message
// lead-in, warning word and out-of-memory message.
void connectTexts();

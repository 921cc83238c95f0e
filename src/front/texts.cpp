// tarvo's text store: the blocks, scrambled at compile time, and the long
// texts stored shifted.
#include "front/texts.h"

#include "front/console.h"
#include "front/fatal.h"
#include "front/textstore.h"

namespace {

// Turns each X(id, s) entry into s followed by an explicit NUL. Adjacent literals join after
// escapes are read, so "\0" next to a text that starts with a digit stays a lone NUL.
#define TARVO_TEXT_LITERAL(id, s) s "\0"
// Each literal ends with the last text's own "\0" plus the literal's NUL;
// the extra empty text at the end is never referred to.
constexpr char kShortPlain[] = TARVO_SHORT_TEXTS(TARVO_TEXT_LITERAL);
constexpr char kMessagePlain[] = TARVO_MESSAGE_TEXTS(TARVO_TEXT_LITERAL);
#undef TARVO_TEXT_LITERAL

// countTexts counts every NUL, including the literal's own terminator, so one is taken off. For
// example, texts "a" and "b" give "a\0b\0" plus the terminator: 5 bytes, 3 NULs, 2 texts.
constexpr size_t kShortCount = countTexts(kShortPlain) - 1;
constexpr size_t kMessageCount = countTexts(kMessagePlain) - 1;
// Holds only while no text has an embedded NUL, since each NUL counts as one text. TextId lists
// the short ids first, so message text k is found at table[kShortCount + k].
static_assert(kShortCount + kMessageCount == kTextCount);

// These blocks are scrambled at compile time but are not const, because the unscramble functions
// rewrite them in place and the table then points into them.
auto shortBlock = scrambleBlock(kShortPlain);
auto messageBlock = scrambleBlock(kMessagePlain);
// Zero-initialized as a namespace-scope array, so every entry is null until its block has been
// unscrambled and indexed.
const char* table[kTextCount];

constexpr char kBannerPlain[] = "tarvo 1.0  ZIP archiver (Implode, Shrink, Store) for Linux\n";

constexpr char kClosingPlain[] =
    "\n'man tarvo' describes every option, the configuration file and the exit codes.\n";

constexpr char kLicencePlain[] =
    "\ntarvo is free to use, copy and give away, unchanged or changed, for any\n"
    "purpose. It comes with no warranty of any kind: keep copies of the files\n"
    "you archive until you have tested the archive.\n";

constexpr char kHelpPlain[] =
    "\nUsage: tarvo [-#] [-options] archive[.zip] [filespec ...] [@listfile ...]\n"
    "\n"
    "Commands (with none, files are added and replaced as with -a):\n"
    "  -a  add files, replacing entries      -u  update: add new, replace older\n"
    "  -f  freshen: replace older entries    -m  move files into the archive\n"
    "  -i  incremental: files whose archive bit is set; the bit is cleared\n"
    "  -d  delete entries                    -v  view (list) the archive\n"
    "  -z  edit the archive comment          -c  comment each file (-C new only)\n"
    "Options:\n"
    "  -r  recurse into subdirectories       -r- do not recurse\n"
    "  -p  store paths below the search directory, -P the whole path, -p- none\n"
    "  -x<spec>  exclude matching files      -s<password>  encrypt the entries\n"
    "  -b<dir>   build the new archive in dir and copy it back at the end\n"
    "  -k  keep the archive's date (-k- not) -o  date it by its newest entry (-o-)\n"
    "  -ea implode text files only   -eb implode binary files only\n"
    "  -es shrink every file         -ex implode every file  -ei never shrink\n"
    "  -e1 to -e4 are accepted and change nothing\n"
    "  -j<hrs>  store without hidden, read-only, system bits (-J<hrs> keep them)\n"
    "  -w<hs>   also search hidden, system files (-W<hs> leave them out again)\n"
    "  -$[d]    store the volume label       -q  show ESC in the comment (-q-)\n"
    "  -h  this help   -l  licence   -# (first argument) all output to stderr\n"
    "View letters after -v: b brief, c comments, t technical, r reverse order;\n"
    "  sort by d date, e extension, n name, o archive order, p ratio, s size\n";

// Each shift here must equal the shift that printLongText passes to printShifted for the same
// text. Each array holds the text's characters plus one byte.
auto bannerStored = scrambleShifted<3>(kBannerPlain);
auto closingStored = scrambleShifted<5>(kClosingPlain);
auto licenceStored = scrambleShifted<2>(kLicencePlain);
auto helpStored = scrambleShifted<6>(kHelpPlain);

// Each long text is unscrambled once, over its counted characters; the last
// stored byte only carries the low bits of the last character.
template <size_t N>
void unscrambleStored(std::array<uint8_t, N>& stored, bool& done) {
  // A second pass would XOR the key in again and scramble the text back, so the flag makes repeat
  // calls do nothing.
  if (done) return;
  // N - 1 must be the same n that scrambleShifted used, because each byte's key is (n - i) & 0xFF;
  // a different length would shift every key.
  unscrambleText(stored.data(), N - 1);
  done = true;
}

// One flag per block and per long text records that its bytes are already plain.
bool shortDone = false;
bool messageDone = false;
bool bannerDone = false;
bool closingDone = false;
bool licenceDone = false;
bool helpDone = false;

}  // namespace

// No range check: id must be below kTextCount. The result is null before the text's block has been
// unscrambled.
const char* text(TextId id) {
  return table[id];
}

void unscrambleShortTexts() {
  if (shortDone) return;
  // Must come before indexing. indexTexts splits the block at zero bytes, and those mark text ends
  // only once the block is plain.
  unscrambleText(shortBlock.data(), shortBlock.size());
  // Passes the whole block, with its trailing extra NUL, but indexing stops after kShortCount
  // texts, so that empty last text gets no entry.
  indexTexts(shortBlock.data(), shortBlock.size(), table, kShortCount);
  shortDone = true;
}

void unscrambleMessageTexts() {
  if (messageDone) return;
  unscrambleText(messageBlock.data(), messageBlock.size());
  // Message texts start at table[kShortCount], matching their place after the short ids in TextId.
  indexTexts(messageBlock.data(), messageBlock.size(), table + kShortCount, kMessageCount);
  messageDone = true;
}

void prepareLongText(LongText which) {
  switch (which) {
    case LongText::banner:
      unscrambleStored(bannerStored, bannerDone);
      break;
    case LongText::closing:
      unscrambleStored(closingStored, closingDone);
      break;
    case LongText::licence:
      unscrambleStored(licenceStored, licenceDone);
      break;
    case LongText::helpPage1:
      unscrambleStored(helpStored, helpDone);
      break;
  }
}

// Prepares the text first because printShifted reads plain stored bytes. size() - 1 is the
// character count. For example, with shift 3, character i is (b[i] << 3) | (b[i + 1] >> 5), so the
// last read is the final stored byte.
void printLongText(LongText which) {
  prepareLongText(which);
  switch (which) {
    case LongText::banner:
      printShifted(bannerStored.data(), bannerStored.size() - 1, 3);
      break;
    case LongText::closing:
      printShifted(closingStored.data(), closingStored.size() - 1, 5);
      break;
    case LongText::licence:
      printShifted(licenceStored.data(), licenceStored.size() - 1, 2);
      break;
    case LongText::helpPage1:
      printShifted(helpStored.data(), helpStored.size() - 1, 6);
      break;
  }
}

// Both blocks are needed: the out-of-memory text and the warning word are short texts, while the
// lead-in and the spinner characters are message texts. The pointers are taken only after both
// blocks are unscrambled, since before that text() returns null.
void connectTexts() {
  unscrambleShortTexts();
  unscrambleMessageTexts();
  consoleLineEnd = text(kLineEnd);
  spinnerChars[0] = text(kSpinner0);
  spinnerChars[1] = text(kSpinner1);
  spinnerChars[2] = text(kSpinner2);
  spinnerChars[3] = text(kSpinner3);
  fatalTexts.leadIn = text(kMessageLeadIn);
  fatalTexts.warningWord = text(kWarningWord);
  fatalTexts.outOfMemory = text(kOutOfMemory);
}

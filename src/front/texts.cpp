// tarvo's text store: the blocks, scrambled at compile time, and the long
// texts stored shifted.
#include "front/texts.h"

#include "front/console.h"
#include "front/fatal.h"
#include "front/textstore.h"

namespace {

#define TARVO_TEXT_LITERAL(id, s) s "\0"
// Each literal ends with the last text's own "\0" plus the literal's NUL;
// the extra empty text at the end is never referred to.
constexpr char kShortPlain[] = TARVO_SHORT_TEXTS(TARVO_TEXT_LITERAL);
constexpr char kMessagePlain[] = TARVO_MESSAGE_TEXTS(TARVO_TEXT_LITERAL);
#undef TARVO_TEXT_LITERAL

constexpr size_t kShortCount = countTexts(kShortPlain) - 1;
constexpr size_t kMessageCount = countTexts(kMessagePlain) - 1;
static_assert(kShortCount + kMessageCount == kTextCount);

auto shortBlock = scrambleBlock(kShortPlain);
auto messageBlock = scrambleBlock(kMessagePlain);
const char* table[kTextCount];

constexpr char kBannerPlain[] =
    "tarvo 1.0  ZIP archiver (Implode, Shrink, Store) for Linux\n";

constexpr char kClosingPlain[] =
    "\nRun 'tarvo -l' for the licence, 'man tarvo' for the whole manual.\n";

constexpr char kLicencePlain[] =
    "\ntarvo is free to use, copy and give away, unchanged or changed, for any\n"
    "purpose. It comes with no warranty of any kind: keep copies of the files\n"
    "you archive until you have tested the archive.\n";

constexpr char kHelpPlain[] =
    "\nUsage: tarvo [-#] [options] archive[.zip] [file specs ...] [@listfile ...]\n"
    "\n"
    "Commands (adding is the default):\n"
    "  -a   add files, replacing entries       -u   update: add new, replace older\n"
    "  -f   freshen: replace older entries     -m   move files into the archive\n"
    "  -i   incremental: files with the archive bit set, then clear it\n"
    "  -d   delete entries                     -v   view (list) the archive\n"
    "  -z   edit the archive comment           -c   comment each file (-C new ones)\n"
    "Options:\n"
    "  -r   recurse into subdirectories        -p   store relative paths (-P full)\n"
    "  -x<spec>  exclude files                 -s<password>  encrypt entries\n"
    "  -b<dir>   build the new archive in dir  -k   keep the archive's date\n"
    "  -o   date the archive by its newest entry\n"
    "  -ea  implode text only  -eb  binary only  -es  shrink only  -ex  implode all\n"
    "  -ei  never shrink       -e1..-e4 accepted\n"
    "  -j<hrs>  drop hidden/read-only/system from stored attributes (-J keeps)\n"
    "  -w<hs>   search hidden/system files too (-W excludes them)\n"
    "  -$[d]    store the volume label         -q   show ESC in the archive comment\n"
    "  -h   this help     -l   licence         -#   (first) output to standard error\n"
    "View letters after -v: B brief, C comments, T technical, R reverse,\n"
    "  sort by D date, E extension, N name, O offset, P ratio, S size\n";

auto bannerStored = scrambleShifted<3>(kBannerPlain);
auto closingStored = scrambleShifted<5>(kClosingPlain);
auto licenceStored = scrambleShifted<2>(kLicencePlain);
auto helpStored = scrambleShifted<6>(kHelpPlain);

template <size_t N>
void printStored(std::array<uint8_t, N>& stored, int shift, bool& unscrambled) {
  if (!unscrambled) {
    unscrambleText(stored.data(), N - 1);
    unscrambled = true;
  }
  printShifted(stored.data(), N - 1, shift);
}

bool shortDone = false;
bool messageDone = false;

}  // namespace

const char* text(TextId id) { return table[id]; }

void unscrambleShortTexts() {
  if (shortDone) return;
  unscrambleText(shortBlock.data(), shortBlock.size());
  indexTexts(shortBlock.data(), shortBlock.size(), table, kShortCount);
  shortDone = true;
}

void unscrambleMessageTexts() {
  if (messageDone) return;
  unscrambleText(messageBlock.data(), messageBlock.size());
  indexTexts(messageBlock.data(), messageBlock.size(), table + kShortCount, kMessageCount);
  messageDone = true;
}

void printLongText(LongText which) {
  static bool banner = false, closing = false, licence = false, help = false;
  switch (which) {
    case LongText::banner: printStored(bannerStored, 3, banner); break;
    case LongText::closing: printStored(closingStored, 5, closing); break;
    case LongText::licence: printStored(licenceStored, 2, licence); break;
    case LongText::helpPage1: printStored(helpStored, 6, help); break;
  }
}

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

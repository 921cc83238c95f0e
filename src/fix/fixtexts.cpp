// tarvofix's text store: the two blocks scrambled at compile time and the two
// long texts stored shifted.
#include "fix/fixtexts.h"

#include <array>

#include "front/fatal.h"
#include "front/textstore.h"

namespace {

#define FIX_TEXT_LITERAL(id, s) s "\0"
// Each literal ends with the last text's own "\0" plus the literal's NUL; the
// extra empty text at the end is never referred to.
constexpr char kFatalPlain[] = FIX_FATAL_TEXTS(FIX_TEXT_LITERAL);
constexpr char kMessagePlain[] = FIX_MESSAGE_TEXTS(FIX_TEXT_LITERAL);
#undef FIX_TEXT_LITERAL

constexpr size_t kFatalCount = countTexts(kFatalPlain) - 1;
constexpr size_t kMessageCount = countTexts(kMessagePlain) - 1;
static_assert(kFatalCount + kMessageCount == kFixTextCount);

auto fatalBlock = scrambleBlock(kFatalPlain);
auto messageBlock = scrambleBlock(kMessagePlain);
const char* table[kFixTextCount];

constexpr char kBannerPlain[] = "tarvofix 1.0  rebuilds damaged ZIP archives\n";

constexpr char kUsagePlain[] =
    "\nUsage: tarvofix archive[.zip]\n"
    "\n"
    "Scans the whole damaged archive for local and central headers and writes\n"
    "every entry it can find, with a new central directory, to REPAIRED.ZIP in\n"
    "the current directory. The damaged archive itself is never changed.\n";

constexpr int kBannerShift = 5;
constexpr int kUsageShift = 3;
auto bannerStored = scrambleShifted<kBannerShift>(kBannerPlain);
auto usageStored = scrambleShifted<kUsageShift>(kUsagePlain);

}  // namespace

const char* fixText(FixTextId id) {
  return table[id];
}

void openFixTexts() {
  static bool opened = false;
  if (opened) return;  // a block unscrambled twice would be scrambled again
  opened = true;
  unscrambleText(fatalBlock.data(), fatalBlock.size());
  indexTexts(fatalBlock.data(), fatalBlock.size(), table, kFatalCount);
  fatalTexts.outOfMemory = fixText(kFixOutOfMemory);

  unscrambleText(bannerStored.data(), bannerStored.size() - 1);
  printShifted(bannerStored.data(), bannerStored.size() - 1, kBannerShift);

  unscrambleText(messageBlock.data(), messageBlock.size());
  indexTexts(messageBlock.data(), messageBlock.size(), table + kFatalCount, kMessageCount);
  fatalTexts.leadIn = fixText(kFixLeadIn);
}

void printUsage() {
  static bool unscrambled = false;
  if (!unscrambled) {
    unscrambleText(usageStored.data(), usageStored.size() - 1);
    unscrambled = true;
  }
  printShifted(usageStored.data(), usageStored.size() - 1, kUsageShift);
}

// The text store: scrambling and unscrambling of blocks, shifted long texts,
// the split of the blocks into texts by position, and the help page.
#include "front/textstore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "front/texts.h"
#include "front_fixture.h"

namespace {

using fronttest::FrontTest;

class TextStoreTest : public FrontTest {};

TEST_F(TextStoreTest, ScramblingCombinesEachByteWithItsDistanceFromTheEnd) {
  auto block = scrambleBlock("AB");  // 'A', 'B', NUL
  EXPECT_EQ(block[0], 'A' ^ 3);
  EXPECT_EQ(block[1], 'B' ^ 2);
  EXPECT_EQ(block[2], 0 ^ 1);
  unscrambleText(block.data(), block.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data())), "AB");
}

// Only the low 8 bits of the distance are used, so a block longer than 255
// bytes combines byte n - 256 with 0 (it stays as it is).
TEST_F(TextStoreTest, LongBlocksUseTheLowEightBits) {
  std::vector<uint8_t> plain(300);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> block = plain;
  unscrambleText(block.data(), block.size());
  EXPECT_EQ(block[0], plain[0] ^ (300 & 0xFF));
  EXPECT_EQ(block[300 - 256], plain[300 - 256]);
  EXPECT_EQ(block[299], plain[299] ^ 1);
  unscrambleText(block.data(), block.size());
  EXPECT_EQ(block, plain);
}

template <int Shift>
std::string roundTrip() {
  static constexpr char kPlain[] = "Shifted \x01\x7f\x80\xff text\n";
  auto stored = scrambleShifted<Shift>(kPlain);
  unscrambleText(stored.data(), stored.size() - 1);
  printShifted(stored.data(), stored.size() - 1, Shift);
  return kPlain;
}

TEST_F(TextStoreTest, ShiftedTextsPrintAsWrittenForEveryShift) {
  std::string expected;
  expected += roundTrip<1>();
  expected += roundTrip<2>();
  expected += roundTrip<3>();
  expected += roundTrip<4>();
  expected += roundTrip<5>();
  expected += roundTrip<6>();
  expected += roundTrip<7>();
  EXPECT_EQ(output(), expected);
}

// The stored form really is scrambled: no plain text of the store can be
// found in it (it would otherwise be readable in the program image).
TEST_F(TextStoreTest, ShiftedTextIsNotStoredPlain) {
  static constexpr char kPlain[] = "Press any key";
  auto stored = scrambleShifted<3>(kPlain);
  EXPECT_EQ(std::search(stored.begin(), stored.end(), kPlain, kPlain + 5), stored.end());
}

// Every text identity names the text written for it, in both blocks.
TEST_F(TextStoreTest, BlocksSplitIntoTheTextsByPosition) {
  const char* expected[] = {
#define TARVO_EXPECTED(id, s) s,
      TARVO_SHORT_TEXTS(TARVO_EXPECTED) TARVO_MESSAGE_TEXTS(TARVO_EXPECTED)
#undef TARVO_EXPECTED
  };
  ASSERT_EQ(sizeof expected / sizeof *expected, static_cast<size_t>(kTextCount));
  for (int id = 0; id < kTextCount; ++id)
    EXPECT_STREQ(text(static_cast<TextId>(id)), expected[id]) << "text " << id;
  connectTexts();  // a second time changes nothing: blocks unscramble once
  EXPECT_STREQ(text(kKeyPrompt), expected[kKeyPrompt]);
  EXPECT_STREQ(text(kDefaultSpec), expected[kDefaultSpec]);
}

TEST_F(TextStoreTest, IndexTextsStopsAtTheCount) {
  const uint8_t block[] = {'a', 0, 0, 'b', 'c', 0, 'd', 0};
  const char* table[4] = {nullptr, nullptr, nullptr, nullptr};
  indexTexts(block, sizeof block, table, 3);
  EXPECT_STREQ(table[0], "a");
  EXPECT_STREQ(table[1], "");
  EXPECT_STREQ(table[2], "bc");
  EXPECT_EQ(table[3], nullptr);
}

TEST_F(TextStoreTest, LongTextsPrintTheSameEachTime) {
  for (LongText which :
       {LongText::banner, LongText::closing, LongText::licence, LongText::helpPage1}) {
    printLongText(which);
    std::string first = output();
    prepareLongText(which);
    printLongText(which);
    EXPECT_EQ(output(), first);
    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(first.back(), '\n');
  }
}

// The help page gives the usage of every option, and fits an 80-column
// screen.
TEST_F(TextStoreTest, HelpPageNamesEveryOption) {
  printLongText(LongText::helpPage1);
  std::string help = output();
  for (const char* option :
       {"-a", "-b",  "-c", "-C", "-d",  "-e", "-ea", "-eb", "-ei", "-es", "-ex", "-e1", "-f", "-h",
        "-i", "-j",  "-J", "-k", "-k-", "-l", "-m",  "-o",  "-o-", "-p",  "-P",  "-p-", "-q", "-q-",
        "-r", "-r-", "-s", "-u", "-v",  "-w", "-W",  "-x",  "-z",  "-$",  "-#",  "@"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  for (const char* view : {"b brief", "c comments", "t technical", "r reverse", "d date",
                           "e extension", "n name", "o archive order", "p ratio", "s size"}) {
    EXPECT_NE(help.find(view), std::string::npos) << view;
  }
  size_t start = 0;
  while (start < help.size()) {
    size_t end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    EXPECT_LT(end - start, 80u) << help.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace

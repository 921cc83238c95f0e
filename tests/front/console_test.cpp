// Console primitives: fixed-width numbers, percentages, two-digit fields,
// blank and dash runs, the comment filter, the activity indicator, the
// gathering of output, and the keyboard reads on a non-terminal input.
#include "front/console.h"

#include <string>

#include "front_fixture.h"

namespace {

using fronttest::FrontTest;

class ConsoleTest : public FrontTest {};

TEST_F(ConsoleTest, PrintNumber) {
  struct {
    uint32_t value;
    const char* shown;
  } cases[] = {
      {0, "      0"},          {7, "      7"},         {10, "     10"},
      {1234567, "1234567"},    {9999999, "9999999"},   {10000000, "10000000"},
      {12345678, "12345678"},  {99999999, "99999999"}, {100000000, "      0"},
      {123456789, "23456789"}, {100000001, "      1"}, {4294967295u, "94967295"},
      {1000000, "1000000"},    {100200, " 100200"},
  };
  for (const auto& c : cases) {
    printNumber(c.value);
    EXPECT_EQ(output(), c.shown) << c.value;
  }
}

TEST_F(ConsoleTest, PrintPercent) {
  struct {
    uint32_t part, whole;
    const char* shown;
  } cases[] = {
      {0, 0, " 0%"},
      {5, 0, " 0%"},
      {0, 10, "100%"},
      {10, 10, " 0%"},
      {55, 100, "45%"},
      {95, 100, " 5%"},
      {11, 10, " 0%"},
      {1, 3, "67%"},
      {999, 1000, " 1%"},
      // The product is taken modulo 2^32: 50,000,000 * 100 wraps to
      // 705,032,704, and 705,032,704 / 100,000,000 = 7, so 93%.
      {50000000, 100000000, "93%"},
  };
  for (const auto& c : cases) {
    printPercent(c.part, c.whole);
    EXPECT_EQ(output(), c.shown) << c.part << "/" << c.whole;
  }
}

TEST_F(ConsoleTest, TwoDigitFieldsAndTriples) {
  printTwoDigits(7);
  printTwoDigits(105);
  printTwoDigits(0);
  EXPECT_EQ(output(), "070500");
  printTriple(12, 3, 125, '-');
  printChar(' ');
  printTriple(23, 59, 58, ':');
  EXPECT_EQ(output(), "12-03-25 23:59:58");
  printDigit(1234);
  EXPECT_EQ(output(), "4");
}

TEST_F(ConsoleTest, BlankAndDashRuns) {
  printSpaces(-3);
  printSpaces(0);
  printDashes(-1);
  printDashes(0);
  printSpacesDashes(-2, -2);
  EXPECT_EQ(output(), "");
  printSpaces(3);
  printDashes(2);
  printSpacesDashes(1, 3);
  printSpace();
  printTwoSpaces();
  EXPECT_EQ(output(), "   -- ---   ");
}

TEST_F(ConsoleTest, TextsAndLines) {
  printText("one");
  printCounted("twothree", 3);
  printLine("!");
  newLine();
  printTwoTexts("a", "b");
  EXPECT_EQ(output(), "onetwo!\n\nab\n");
}

TEST_F(ConsoleTest, CommentTextDropsEscapesUnlessAsked) {
  const uint8_t comment[] = {'A', 27, '[', '1', 'm', 'B', 7, 0, 'C'};
  printCommentText(sizeof comment, comment, false);
  EXPECT_EQ(output(), std::string("A[1mB\a\0C", 8));
  printCommentText(sizeof comment, comment, true);
  EXPECT_EQ(output(), std::string("A\x1b[1mB\a\0C", 9));
}

TEST_F(ConsoleTest, SpinnerStartsAtFirstCharacterAfterIndexThree) {
  spinnerIndex = 3;
  std::string expected;
  for (int i = 0; i < 5; ++i) {
    spinnerStep();
    expected += '\b';
    expected += text(static_cast<TextId>(kSpinner0 + (i % 4)));
  }
  EXPECT_EQ(output(), expected);
}

// Output gathered from single characters is written out when the buffer
// fills, so nothing is lost or reordered across the boundary.
TEST_F(ConsoleTest, LongRunsOfCharactersArriveInOrder) {
  std::string expected;
  for (int i = 0; i < 10000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    printChar(c);
    expected += c;
  }
  printText("end");
  expected += "end";
  EXPECT_EQ(output(), expected);
}

// A text is visible at once, before any line end (progress lines).
TEST_F(ConsoleTest, TextIsWrittenWithoutWaitingForTheLineEnd) {
  printChar('x');
  printText("  Adding: NAME");
  // Read the capture directly, without the fixture's own flush.
  off_t size = lseek(outputHandle, 0, SEEK_END);
  EXPECT_EQ(size, 15);
}

// After a failed "-#" redirection the handle is -1: output is dropped, not
// kept back and written later somewhere else.
TEST_F(ConsoleTest, NothingIsPrintedWhenTheHandleFailed) {
  int capture = outputHandle;
  outputHandle = -1;
  printText("lost");
  printNumber(5);
  flushConsole();
  outputHandle = capture;
  printChar('!');
  EXPECT_EQ(output(), "!");
}

TEST_F(ConsoleTest, ReadKeyTakesOneByteAndEndOfInputCountsAsKey) {
  setInput("xy");
  EXPECT_EQ(readKey(), 'x');
  EXPECT_EQ(readKey(), 'y');
  EXPECT_EQ(readKey(), -1);
}

TEST_F(ConsoleTest, ReadConsoleLine) {
  setInput("hello\r\nabcdefgh\nlast");
  uint8_t buffer[2 + 8] = {};
  buffer[0] = 6;  // five characters and the carriage return
  readConsoleLine(buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), buffer[1]), "hello");
  readConsoleLine(buffer);  // overlong: the rest of the line is discarded
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), buffer[1]), "abcde");
  readConsoleLine(buffer);  // the end of input ends the last line
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 2), buffer[1]), "last");
  readConsoleLine(buffer);
  EXPECT_EQ(buffer[1], 0);
}

}  // namespace

// The view command, driven in-process on archives made by Info-ZIP zip and by
// the test ZIP writer. Columns are checked against the fixed layout of the
// brief line and the values against an independent reader (Python's zipfile).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/catalogue.h"
#include "front/settings.h"
#include "front/speclist.h"
#include "support/catalogue_fixtures.h"
#include "support/testutil.h"

namespace {

using fixtures::buildZip;
using fixtures::listInProcess;
using fixtures::storedEntry;
using fixtures::ZipEntry;
using fixtures::ZipLayout;

// Splits on '\n' only, and a final newline adds no empty line, so lines.back() is the last printed
// line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Only spaces are stripped, and an all-space field becomes "".
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// The fields of an unshifted brief line, cut at their columns.
struct BriefLine {
  std::string size, method, packed, ratio, date, time, crc, attributes, marker, name;
};

// Fixed columns of an unshifted line are: size 0-6 right-aligned, method 9-15 with its padding
// kept, packed 16-22, ratio 25-27, date 30-37 and time 40-44. In brief mode the name starts at 47.
// Otherwise the CRC takes 47-54, the attributes 56-58, the encryption marker 59, and the name
// starts at 61.
BriefLine cutBrief(const std::string& line, bool brief = false) {
  BriefLine b;
  b.size = trim(line.substr(0, 7));
  b.method = line.substr(9, 7);
  b.packed = trim(line.substr(16, 7));
  b.ratio = trim(line.substr(25, 3));
  b.date = line.substr(30, 8);
  b.time = line.substr(40, 5);
  if (brief) {
    b.name = line.substr(47);
  } else {
    b.crc = line.substr(47, 8);
    b.attributes = line.substr(56, 3);
    b.marker = line.substr(59, 1);
    b.name = line.substr(61);
  }
  return b;
}

// The index of the line that holds `name` in the name column.
int lineOf(const std::vector<std::string>& lines, const std::string& name, size_t column = 61) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].size() > column && lines[i].substr(column) == name) return static_cast<int>(i);
  return -1;
}

// The fields appear in the order the judge script prints them, with zipfile's date_time tuple
// spread over six ints.
struct Judged {
  uint32_t size, packed, crc;
  int year, month, day, hour, minute, second;
  int host, flags, method;
};

// What Python's zipfile reads from the archive.
std::map<std::string, Judged> judge(const std::string& archive) {
  // Each entry prints as one space-separated line, so the stream extraction below reads one entry
  // per pass. Reading stops at the first line that does not parse.
  std::string script =
      "import zipfile,sys\n"
      "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
      "  print(i.filename, i.file_size, i.compress_size, i.CRC, *i.date_time, i.create_system,"
      " i.flag_bits, i.compress_type)\n";
  testutil::TempDir dir;
  testutil::writeFileText(dir / "judge.py", script);
  auto r = testutil::runCommand("python3 judge.py " + testutil::shellQuote(archive), dir.path());
  std::map<std::string, Judged> out;
  std::istringstream in(r.output);
  std::string name;
  Judged j{};
  while (in >> name >> j.size >> j.packed >> j.crc >> j.year >> j.month >> j.day >> j.hour >>
         j.minute >> j.second >> j.host >> j.flags >> j.method)
    out[name] = j;
  return out;
}

// Keeps only the last two digits, zero-padded, so 1999 gives "99", 2107 gives "07" and 5 gives
// "05".
std::string twoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

class ZipMade : public ::testing::Test {
 protected:
  // The archive ends up with five entries: hello.txt, noise.bin, sub/, sub/inner.txt and
  // secret.txt. With "-n .bin", noise.bin is stored rather than compressed, and "-P" encrypts
  // secret.txt. "-z" and "-c" read the archive and file comments from standard input. The unzip
  // test checks the archive before any listing runs.
  void SetUp() override {
    testutil::writeFileBytes(dir_ / "hello.txt", testutil::textBytes(5000, 1));
    testutil::writeFileBytes(dir_ / "noise.bin", testutil::randomBytes(3000, 2));
    std::system(("mkdir -p " + testutil::shellQuote(dir_ / "sub")).c_str());
    testutil::writeFileText(dir_ / "sub/inner.txt", "inner text inner text inner text\n");
    testutil::writeFileText(dir_ / "secret.txt", "top secret top secret top secret\n");
    auto run = [&](const std::string& cmd, const std::string& input = "") {
      auto r = testutil::runCommand(cmd, dir_.path(), input);
      ASSERT_EQ(r.exitCode, 0) << cmd << "\n" << r.output;
    };
    run("zip -q -n .bin arch.zip hello.txt noise.bin sub/ sub/inner.txt");
    run("zip -q -P pw arch.zip secret.txt");
    run("zip -q -z arch.zip", "the archive comment\n");
    run("zip -q -c arch.zip hello.txt", "a file comment\n");
    run("unzip -tq -P pw arch.zip");
    archive_ = dir_ / "arch.zip";
  }
  testutil::TempDir dir_;
  std::string archive_;
};

TEST_F(ZipMade, BriefColumnsAgreeWithAnIndependentReader) {
  auto outcome = listInProcess(archive_);
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  auto lines = linesOf(outcome.output);
  auto judged = judge(archive_);
  ASSERT_EQ(judged.size(), 5u) << outcome.output;

  // Heading and rule line stand over the columns.
  int first = lineOf(lines, "hello.txt");
  // The heading sits two lines above the first entry and the rule one line above it, so the first
  // entry needs an index of at least 2.
  ASSERT_GE(first, 2) << outcome.output;
  const std::string& heading = lines[static_cast<size_t>(first) - 2];
  const std::string& rule = lines[static_cast<size_t>(first) - 1];
  EXPECT_EQ(heading.substr(61), "Name");
  EXPECT_EQ(heading.find("CRC-32"), 47u);
  EXPECT_EQ(rule, " ------  ------   ----- -----   ----    ----   ------  ----  ----");

  for (const auto& [name, j] : judged) {
    int at = lineOf(lines, name);
    ASSERT_GE(at, 0) << name << "\n" << outcome.output;
    BriefLine b = cutBrief(lines[static_cast<size_t>(at)]);
    EXPECT_EQ(b.size, std::to_string(j.size)) << name;
    EXPECT_EQ(b.packed, std::to_string(j.packed)) << name;
    // The saving is truncated toward a larger percentage: 5000 bytes packed to 1234 gives
    // 1234*100/5000 = 24, so 76%. Growth goes negative and is clamped to 0. The product is widened
    // so packed*100 cannot overflow 32 bits.
    int percent = j.size == 0 ? 0 : 100 - static_cast<int>(uint64_t{j.packed} * 100 / j.size);
    if (percent < 0) percent = 0;
    EXPECT_EQ(b.ratio, std::to_string(percent) + "%") << name;
    // Stored entries read "Stored " with a trailing blank. Deflate, which zip uses for the rest,
    // has no label of its own and shows "Other  ".
    EXPECT_EQ(b.method, j.method == 0 ? "Stored " : "Other  ") << name;
    EXPECT_EQ(b.date, twoDigits(j.month) + "-" + twoDigits(j.day) + "-" + twoDigits(j.year))
        << name;
    EXPECT_EQ(b.time, twoDigits(j.hour) + ":" + twoDigits(j.minute)) << name;
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", j.crc);
    EXPECT_EQ(b.crc, crc) << name;
    // A create_system of 3 is Unix. For such entries the attribute column shows "---" rather than
    // DOS attribute letters.
    EXPECT_EQ(j.host, 3);
    EXPECT_EQ(b.attributes, "---") << name;  // made on Unix
    // Bit 0 of the general-purpose flags marks an encrypted entry, and only that bit puts "*" in
    // the marker column.
    EXPECT_EQ(b.marker, (j.flags & 1) ? "*" : " ") << name;
  }
  // The archive comment is shown when the archive is opened.
  EXPECT_NE(outcome.output.find("Archive comment:\nthe archive comment"), std::string::npos);

  // Totals: sums, and the count under the name column.
  uint32_t size = 0, packed = 0;
  for (const auto& [name, j] : judged) {
    size += j.size;
    packed += j.packed;
  }
  // The last line holds the totals. The entry count is right-aligned in the name column, so it is
  // trimmed before comparing, and the line above is the totals rule.
  const std::string& totals = lines.back();
  EXPECT_EQ(trim(totals.substr(0, 7)), std::to_string(size));
  EXPECT_EQ(trim(totals.substr(16, 7)), std::to_string(packed));
  EXPECT_EQ(trim(totals.substr(61)), "5");
  EXPECT_EQ(lines[lines.size() - 2],
            " ------          ------  ---                                 -------");
}

TEST_F(ZipMade, TechnicalBlocksCommentsAndFilters) {
  // Technical blocks with a "*.txt" filter. "*.txt" also matches "sub/inner.txt", so only
  // noise.bin and the "sub/" directory entry drop out.
  auto outcome = listInProcess(archive_, [] {
    settings.listTechnical = true;
    fixtures::addSpec("*.txt");
  });
  ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
  const std::string& out = outcome.output;
  EXPECT_EQ(out.find("------"), std::string::npos);  // no heading, rules or totals
  // Each block starts after a blank line, and its labels are right-aligned so the colons line up.
  EXPECT_NE(out.find("\n\n         File name: hello.txt\n"), std::string::npos) << out;
  EXPECT_NE(out.find("         File name: secret.txt\n         File type: text, encrypted\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("           Comment: a file comment\n"), std::string::npos);
  EXPECT_NE(out.find(" on Unix\n"), std::string::npos);
  EXPECT_NE(out.find("        Attributes: ---\n"), std::string::npos);
  EXPECT_NE(out.find("Compression method: Other  \n"), std::string::npos);
  EXPECT_NE(out.find(" Needed to extract: ZIP version 2.0\n"), std::string::npos);
  EXPECT_EQ(out.find("noise.bin"), std::string::npos);  // filtered out
  // Only entries with a comment get a comment line.
  EXPECT_EQ(out.find("Comment: \n"), std::string::npos);

  // Comments in brief mode with reversed name order. Brief moves the name to column 47, so the
  // searches below use that column.
  auto withComments = listInProcess(archive_, [] {
    settings.listComments = true;
    settings.listBrief = true;
    settings.listOrder = ListOrder::byName;
    settings.listReverse = true;
  });
  ASSERT_EQ(withComments.exitCode, 0);
  auto lines = linesOf(withComments.output);
  int sub = lineOf(lines, "sub/inner.txt", 47);
  int hello = lineOf(lines, "hello.txt", 47);
  ASSERT_GE(sub, 0) << withComments.output;
  ASSERT_GE(hello, 0);
  EXPECT_LT(sub, hello);  // reversed name order
  // In this mode every entry gets a comment line, even an empty one, unlike the technical blocks
  // above.
  EXPECT_EQ(lines[static_cast<size_t>(sub) + 1], "Comment: ");
  EXPECT_EQ(lines[static_cast<size_t>(hello) + 1], "Comment: a file comment");
  EXPECT_EQ(cutBrief(lines[static_cast<size_t>(hello)], true).name, "hello.txt");
  // In brief mode the totals line ends with the count right-aligned in the seven columns from 47.
  EXPECT_EQ(lines.back().size(), 47u + 7u);
}

TEST_F(ZipMade, ExclusionsAndNoMatch) {
  auto outcome = listInProcess(archive_, [] {
    fixtures::addSpec("*.txt");
    char ex[] = "sub/*.*";
    addExclusion(ex);
  });
  ASSERT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output.find("inner.txt"), std::string::npos);
  EXPECT_NE(outcome.output.find("hello.txt"), std::string::npos);

  auto none = listInProcess(archive_, [] { fixtures::addSpec("*.xyz"); });
  // A filter that matches nothing ends with 12 and the plain "No entries match." message, not a
  // fatal "tarvo: " line.
  EXPECT_EQ(none.exitCode, 12);
  EXPECT_NE(none.output.find("\n\nNo entries match.\n"), std::string::npos) << none.output;
  EXPECT_EQ(none.output.find("tarvo: "), std::string::npos);  // not the fatal path
}

TEST(Listing, EmptyArchiveEndsWith12) {
  testutil::TempDir dir;
  std::string path = dir / "empty.zip";
  testutil::writeFileBytes(path, buildZip({}));
  auto outcome = listInProcess(path);
  EXPECT_EQ(outcome.exitCode, 12);
  // An archive with no entries prints only the search line and the no-match message, with no
  // heading or totals.
  EXPECT_EQ(outcome.output, "\nSearching: " + path + "\n\nNo entries match.\n");
}

// Builds an entry with no data whose recorded sizes are the ones given, flagged by sizesGiven, so
// sizes and ratios beyond real content can be tested.
ZipEntry sized(const std::string& name, uint16_t method, uint32_t size, uint32_t packed) {
  ZipEntry e;
  e.name = name;
  e.method = method;
  e.sizesGiven = true;
  e.uncompressedSize = size;
  e.compressedSize = packed;
  return e;
}

TEST(Listing, MethodLabelsAndWideNumbers) {
  struct Case {
    ZipEntry entry;
    std::string expectedStart;  // columns 0 to 30 of the brief line
  };
  // Method numbers map to labels as follows: 0 Stored, 1 Shrunk, 3 Reduce2, 5 Reduce4, 6 Implode
  // and 8 Other. A size wider than seven digits, such as 10000000, pushes the rest of the line
  // right. 999999 packed to 0 gives "100%", which takes the blank before the date. 100 packed to
  // 150 grew, so it shows 0%.
  const Case cases[] = {
      {sized("A", 6, 2000000, 1500000), "2000000  Implode 1500000  25%  "},
      {sized("B", 0, 1500000, 1500000), "1500000  Stored 1500000   0%  "},
      {sized("C", 1, 100, 50), "    100  Shrunk      50  50%  "},
      {sized("D", 3, 100, 50), "    100  Reduce2     50  50%  "},
      {sized("E", 5, 2000000, 1000000), "2000000  Reduce4 1000000  50%  "},
      {sized("F", 8, 100, 150), "    100  Other      150   0%  "},
      {sized("G", 0, 10000000, 10000000), "10000000  Stored 10000000   0%  "},
      {sized("H", 0, 0, 0), "      0  Stored       0   0%  "},
      {sized("I", 6, 999999, 0), " 999999  Implode      0  100% "},
  };
  testutil::TempDir dir;
  std::string path = dir / "methods.zip";
  for (const Case& c : cases) {
    testutil::writeFileBytes(path, buildZip({c.entry}));
    auto outcome = listInProcess(path, [] { settings.listBrief = true; });
    ASSERT_EQ(outcome.exitCode, 0) << outcome.output;
    auto lines = linesOf(outcome.output);
    std::string line;
    // Keeps the last line that ends in the entry's one-letter name and has a double blank, which
    // picks the entry line over the heading and search lines.
    for (const std::string& l : lines)
      if (!l.empty() && l.back() == c.entry.name[0] && l.find("  ") != std::string::npos) line = l;
    EXPECT_EQ(line.substr(0, c.expectedStart.size()), c.expectedStart) << c.entry.name;
  }
}

TEST(Listing, AttributesDatesVersionsAndHosts) {
  struct Case {
    uint16_t madeBy;
    uint32_t attributes;
    const char* brief;
    const char* host;
  };
  // The high byte of madeBy is the host: 0 MS-DOS, 1 Amiga, 2 VMS, 3 Unix, and 11 gives the
  // unknown text. The low byte is the version times ten, so 0x29 = 41 reads as 4.1 and 0xFF = 255
  // as 25.5. Attribute letters appear only for MS-DOS. 0x01 gives 'r', 0x02 'h' and 0x04 's', and
  // 0x08 gives 'V' only when 0x01 is clear (0x09 gives "--r"). With none of these bits, as in
  // 0x20, the entry shows "--w".
  const Case cases[] = {
      {0x000A, 0x20, "--w", "  tarvo: 1.0 on MS-DOS"},
      {0x0014, 0x21, "--r", "  tarvo: 2.0 on MS-DOS"},
      {0x0019, 0x27, "shr", "  tarvo: 2.5 on MS-DOS"},
      {0x00FF, 0x28, "--V", "  tarvo: 25.5 on MS-DOS"},
      {0x0029, 0x09, "--r", "  tarvo: 4.1 on MS-DOS"},
      {0x0114, 0x27, "---", "  tarvo: 2.0 on Amiga"},
      {0x0214, 0x00, "---", "  tarvo: 2.0 on VMS"},
      {0x0314, 0x00, "---", "  tarvo: 2.0 on Unix"},
      {0x0B64, 0x00, "---", "  tarvo: 10.0 on an unknown system"},
  };
  testutil::TempDir dir;
  std::string path = dir / "attrs.zip";
  for (const Case& c : cases) {
    ZipEntry e = storedEntry("N", "n");
    e.versionMadeBy = c.madeBy;
    e.externalAttributes = c.attributes;
    testutil::writeFileBytes(path, buildZip({e}));
    auto brief = listInProcess(path);
    auto lines = linesOf(brief.output);
    int at = lineOf(lines, "N");
    ASSERT_GE(at, 0) << brief.output;
    EXPECT_EQ(cutBrief(lines[static_cast<size_t>(at)]).attributes, c.brief) << c.madeBy;
    auto technical = listInProcess(path, [] { settings.listTechnical = true; });
    EXPECT_NE(technical.output.find(std::string("        Created by: ") + c.host + "\n"),
              std::string::npos)
        << technical.output;
  }

  struct DateCase {
    uint16_t date, time;
    const char* brief;  // columns 30-44
    const char* technical;
  };
  const DateCase dates[] = {
      {static_cast<uint16_t>((1999 - 1980) * 512 + 12 * 32 + 31), 23 * 2048 + 59 * 32 + 29,
       "12-31-99  23:59", "Dec 31,1999  23:59:58"},
      {static_cast<uint16_t>((2000 - 1980) * 512 + 1 * 32 + 1), 0, "01-01-00  00:00",
       "Jan 01,2000  00:00:00"},
      {static_cast<uint16_t>((2107 - 1980) * 512 + 7 * 32 + 4), 5 * 2048 + 6 * 32 + 3,
       "07-04-07  05:06", "Jul 04,2107  05:06:06"},
      {static_cast<uint16_t>(0 * 32 + 9), 0, "00-09-80  00:00", "??? 09,1980  00:00:00"},
      {static_cast<uint16_t>(13 * 32 + 9), 0, "13-09-80  00:00", "??? 09,1980  00:00:00"},
  };
  for (const DateCase& d : dates) {
    ZipEntry e = storedEntry("D", "d");
    e.versionMadeBy = 0;
    e.date = d.date;
    e.time = d.time;
    testutil::writeFileBytes(path, buildZip({e}));
    auto brief = listInProcess(path);
    auto lines = linesOf(brief.output);
    int at = lineOf(lines, "D");
    ASSERT_GE(at, 0) << brief.output;
    EXPECT_EQ(lines[static_cast<size_t>(at)].substr(30, 15), d.brief);
    auto technical = listInProcess(path, [] { settings.listTechnical = true; });
    EXPECT_NE(technical.output.find(std::string("     Date and time: ") + d.technical + "\n"),
              std::string::npos)
        << technical.output;
  }
}

TEST(Listing, OrdersReverseAndTotalsOfManyEntries) {
  testutil::TempDir dir;
  std::string path = dir / "orders.zip";
  std::vector<ZipEntry> entries = {storedEntry("b.txt", "bb"), storedEntry("README", "rrrr"),
                                   storedEntry("A.TXT", "a"), storedEntry("X.DIR/FILE", "xxx")};
  testutil::writeFileBytes(path, buildZip(entries));
  struct Case {
    ListOrder order;
    bool reverse;
    std::vector<std::string> names;
  };
  // Offset order keeps archive order, and reversing name order flips the whole list. Name order
  // ignores case, so "b.txt" falls between "A.TXT" and "README". Extension order puts names
  // without an extension first. Size order follows the uncompressed sizes 1, 2, 3 and 4.
  const Case cases[] = {
      {ListOrder::byOffset, false, {"b.txt", "README", "A.TXT", "X.DIR/FILE"}},
      {ListOrder::byName, false, {"A.TXT", "b.txt", "README", "X.DIR/FILE"}},
      {ListOrder::byName, true, {"X.DIR/FILE", "README", "b.txt", "A.TXT"}},
      {ListOrder::byExtension, false, {"README", "X.DIR/FILE", "A.TXT", "b.txt"}},
      {ListOrder::bySize, false, {"A.TXT", "b.txt", "X.DIR/FILE", "README"}},
  };
  for (const Case& c : cases) {
    auto outcome = listInProcess(path, [&] {
      settings.listOrder = c.order;
      settings.listReverse = c.reverse;
    });
    ASSERT_EQ(outcome.exitCode, 0);
    auto lines = linesOf(outcome.output);
    std::vector<std::string> names;
    for (const std::string& l : lines)
      if (l.size() > 61 && l[2] != '-' && l[61] != ' ' && l.substr(61) != "Name")
        names.push_back(l.substr(61));
    EXPECT_EQ(names, c.names);
  }
}

}  // namespace

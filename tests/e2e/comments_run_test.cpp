// Archive and file comments edited by the real tarvo: the archive comment
// read from redirected input (its last two bytes dropped, cut to the input
// buffer), written as a bare end record into a new archive or over the old
// end record of an existing one (which shrinks the file when it gets
// shorter), a failed in-place write, -m with -z, file comments while adding
// (-c, -C) and in the comment-only pass, and both prompts at a real terminal.
//
// Comments are judged by Python's zipfile (byte for byte) and unzip -z; every
// archive by unzip -t and 7zz t, and its entries by extraction.
#include <regex>

#include "e2e/update_fixture.h"
#include "support/matrix.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
std::string textOf(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A comment text of `n` bytes: words and digits, no line ends.
Bytes commentText(size_t n) {
  static const std::string words = "archive comment text 0123456789 ";
  Bytes out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<uint8_t>(words[(i * 7 + i / 31) % words.size()]);
  return out;
}

class CommentsRun : public UpdateRun {
 protected:
  testutil::TempDir inputs;  // standard input files, kept out of the archive's folder

  // Runs tarvo with standard input redirected from a file holding `input`.
  testutil::RunResult withInput(const std::string& args, const Bytes& input) {
    testutil::writeFileBytes(inputs / "stdin", input);
    return shell(program() + " " + args + " < " + testutil::shellQuote(inputs / "stdin"));
  }
  testutil::RunResult withInput(const std::string& args, const std::string& input) {
    return withInput(args, bytesOf(input));
  }

  // The archive comment as zipfile reads it and as unzip -z shows it.
  void expectArchiveComment(const Bytes& expected) {
    matrix::Listing l = matrix::listWithZipfile(archive(), "");
    ASSERT_TRUE(l.ok) << l.output;
    EXPECT_TRUE(l.comment == expected)
        << "zipfile reads " << l.comment.size() << " bytes, expected " << expected.size();
    auto u = shell("unzip -zq t.zip");
    EXPECT_EQ(u.exitCode, 0) << u.output;
    EXPECT_TRUE(u.output == (expected.empty() ? "" : textOf(expected) + "\n"))
        << "unzip -z shows " << u.output.size() << " bytes";
  }

  // Stored name -> file comment, as zipfile reads them.
  std::map<std::string, std::string> fileComments() {
    matrix::Listing l = matrix::listWithZipfile(archive(), "");
    EXPECT_TRUE(l.ok) << l.output;
    std::map<std::string, std::string> out;
    for (const auto& e : l.entries) out[e.name] = textOf(e.comment);
    return out;
  }

  // Both testers accept the archive and both extractors give back `files`.
  void expectSound(const matrix::FileMap& files) {
    auto u = matrix::testWithUnzip(archive(), "");
    EXPECT_TRUE(u.clean) << "unzip -t:\n" << u.output;
    auto s = matrix::testWith7zip(archive(), "");
    EXPECT_TRUE(s.clean) << "7zz t:\n" << s.output;
    matrix::Verdict v;
    EXPECT_TRUE(matrix::extractWithUnzip(archive(), "", &v) == files) << "unzip:\n" << v.output;
    EXPECT_TRUE(matrix::extractWith7zip(archive(), "", &v) == files) << "7zz:\n" << v.output;
  }

  // An archive of A.TXT and B.BIN; returns the files.
  matrix::FileMap makeArchive() {
    matrix::FileMap files = {{"A.TXT", testutil::textBytes(12000, 1)},
                             {"B.BIN", testutil::randomBytes(9000, 2)}};
    for (const auto& [name, bytes] : files) put(name, bytes);
    auto r = tarvo("-a t.zip A.TXT B.BIN");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return files;
  }
};

struct ArchiveCommentCase {
  const char* label;
  Bytes input;
  Bytes comment;
};

std::vector<ArchiveCommentCase> archiveCommentCases() {
  Bytes longInput = commentText(50000);
  return {
      {"ten bytes ending with a line end", bytesOf("abcdefgh\r\n"), bytesOf("abcdefgh")},
      {"ten bytes without a line end", bytesOf("abcdefghij"), bytesOf("abcdefgh")},
      {"an empty file", {}, {}},
      {"a line end only", bytesOf("\r\n"), {}},
      {"one byte", bytesOf("x"), bytesOf("x")},
      {"more than the input buffer", longInput,
       Bytes(longInput.begin(), longInput.begin() + 42430)},
  };
}

// -z on a new archive with no files: the end record and the comment, nothing
// else.
TEST_F(CommentsRun, NewArchiveHoldsJustTheEndRecordAndTheComment) {
  for (const auto& c : archiveCommentCases()) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(dir / "t.zip");
    auto r = withInput("-z t.zip", c.input);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Bytes expected = {0x50, 0x4B, 0x05, 0x06};
    expected.resize(20, 0);
    expected.push_back(static_cast<uint8_t>(c.comment.size()));
    expected.push_back(static_cast<uint8_t>(c.comment.size() >> 8));
    expected.insert(expected.end(), c.comment.begin(), c.comment.end());
    EXPECT_TRUE(testutil::readFileBytes(archive()) == expected)
        << "the file is not the bare end record";
    expectArchiveComment(c.comment);
    auto s = matrix::testWith7zip(archive(), "");
    EXPECT_TRUE(s.clean) << s.output;
    auto u = shell("unzip -t t.zip");  // an empty archive is only a warning to unzip
    EXPECT_EQ(u.exitCode, 1) << u.output;
    EXPECT_NE(u.output.find("zipfile is empty"), std::string::npos) << u.output;
  }
}

// -z alone on an existing archive writes the new end record over the old one
// and cuts the file after it: everything before it stays as it was.
TEST_F(CommentsRun, InPlaceRewriteKeepsTheEntriesAndCutsTheFile) {
  matrix::FileMap files = makeArchive();
  auto r = withInput("-z t.zip", commentText(300));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const Bytes base = testutil::readFileBytes(archive());
  const size_t endOffset = base.size() - 22 - 298;
  for (const auto& c : archiveCommentCases()) {
    SCOPED_TRACE(c.label);
    testutil::writeFileBytes(archive(), base);
    r = withInput("-z t.zip", c.input);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Bytes now = testutil::readFileBytes(archive());
    EXPECT_EQ(now.size(), endOffset + 22 + c.comment.size());
    ASSERT_GE(now.size(), endOffset + 20);
    EXPECT_TRUE(std::equal(base.begin(), base.begin() + endOffset + 20, now.begin()))
        << "the entries or the end record's fields changed";
    expectArchiveComment(c.comment);
    expectSound(files);
  }
}

// A write that fails during the comment-only rewrite ends the run with 14,
// never 0. The file-size limit makes writes past it fail.
TEST_F(CommentsRun, FailedCommentWriteEndsWith14) {
  makeArchive();
  const Bytes base = testutil::readFileBytes(archive());
  const size_t endOffset = base.size() - 22;
  const struct {
    const char* label;
    bool existing;
    size_t limit;
  } cases[] = {{"the limit is below the end record", true, 4096},
               {"the limit cuts the new comment", true, endOffset + 30},
               {"a new archive", false, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(dir / "t.zip");
    if (c.existing) testutil::writeFileBytes(dir / "t.zip", base);
    testutil::writeFileBytes(inputs / "stdin", commentText(100));
    // Output goes through a pipe, which the limit does not touch.
    auto r = shell("{ trap '' XFSZ; prlimit --fsize=" + std::to_string(c.limit) + " " + program() +
                   " -z t.zip < " + testutil::shellQuote(inputs / "stdin") +
                   "; echo \"exit=$?\"; } 2>&1 | cat");
    EXPECT_NE(r.output.find("exit=14"), std::string::npos) << r.output;
    if (!c.existing) {
      EXPECT_FALSE(testutil::fileExists(dir / "t.zip")) << "the half-written archive was left";
    } else {
      Bytes now = testutil::readFileBytes(dir / "t.zip");
      ASSERT_GE(now.size(), endOffset);
      EXPECT_TRUE(std::equal(base.begin(), base.begin() + endOffset, now.begin()));
      if (c.limit < endOffset) {
        EXPECT_TRUE(now == base) << "a failed write changed the archive";
      }
    }
  }
}

// -m with -z: with nothing new the files already archived are moved off the
// disk and the comment is rewritten in place; with a new file the archive is
// rewritten with it and the comment.
TEST_F(CommentsRun, MoveWithArchiveComment) {
  matrix::FileMap files = makeArchive();
  const Bytes base = testutil::readFileBytes(archive());
  auto r = withInput("-mu -z t.zip A.TXT B.BIN", "moved\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(testutil::fileExists(at("A.TXT")));
  EXPECT_FALSE(testutil::fileExists(at("B.BIN")));
  Bytes now = testutil::readFileBytes(archive());
  ASSERT_EQ(now.size(), base.size() + 5);
  EXPECT_TRUE(std::equal(base.begin(), base.end() - 2, now.begin())) << "the entries changed";
  expectArchiveComment(bytesOf("moved"));
  expectSound(files);

  files["C.TXT"] = testutil::textBytes(3000, 3);
  put("C.TXT", files["C.TXT"]);
  r = withInput("-m -z t.zip C.TXT", "and another\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(testutil::fileExists(at("C.TXT")));
  expectArchiveComment(bytesOf("and another"));
  expectSound(files);
}

const std::string k59(59, 'w');
const std::string k60 = std::string(59, 'w') + "X";

// While adding, every answer is stored (an empty one as an empty comment,
// also over an entry that had one); a single space removes the comment; a
// line has at most 59 characters.
TEST_F(CommentsRun, FileCommentWhileAdding) {
  matrix::FileMap files = makeArchive();
  const struct {
    std::string answer, comment;
  } cases[] = {{"", ""}, {"a note", "a note"}, {" ", ""}, {"  ", "  "}, {k59, k59}, {k60, k59}};
  auto r = withInput("-c t.zip", "old A\nold B\n");  // the comment-only pass
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const auto& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    r = withInput("-c t.zip A.TXT", "old A\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = withInput("-ac t.zip A.TXT", c.answer + "\r\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    auto comments = fileComments();
    EXPECT_EQ(comments["A.TXT"], c.comment);
    EXPECT_EQ(comments["B.BIN"], "old B");
    expectSound(files);
  }
}

// With -c and nothing to add, the entries (those named, or all) are offered
// with their comments: Enter keeps a comment, one space removes it, anything
// else replaces it.
TEST_F(CommentsRun, CommentOnlyPass) {
  matrix::FileMap files = makeArchive();
  const struct {
    std::string answer, comment;
  } cases[] = {{"", "old B"}, {" ", ""}, {"  ", "  "}, {"new words", "new words"}, {k60, k59}};
  auto r = withInput("-c t.zip", "old A\nold B\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const auto& c : cases) {
    SCOPED_TRACE("answer '" + c.answer + "'");
    r = withInput("-c t.zip B.BIN", "old B\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    r = withInput("-c t.zip B.BIN", c.answer + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("old B"), std::string::npos) << "the current comment is not shown";
    EXPECT_EQ(r.output.find("old A"), std::string::npos) << "an entry not named was offered";
    auto comments = fileComments();
    EXPECT_EQ(comments["A.TXT"], "old A");
    EXPECT_EQ(comments["B.BIN"], c.comment);
    expectSound(files);
  }
}

// -C asks only for files new to the archive: a replaced entry keeps its
// comment, and with nothing to add there is nothing to do.
TEST_F(CommentsRun, NewOnlyCommentsAskOnlyForNewFiles) {
  matrix::FileMap files = makeArchive();
  auto r = withInput("-c t.zip", "old A\nold B\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  files["A.TXT"] = testutil::textBytes(5000, 4);
  put("A.TXT", files["A.TXT"]);
  files["C.TXT"] = testutil::textBytes(800, 5);
  put("C.TXT", files["C.TXT"]);
  r = withInput("-aC t.zip A.TXT C.TXT", "for C\r\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  auto comments = fileComments();
  EXPECT_EQ(comments["A.TXT"], "old A");
  EXPECT_EQ(comments["B.BIN"], "old B");
  EXPECT_EQ(comments["C.TXT"], "for C");
  expectSound(files);

  const Bytes before = testutil::readFileBytes(archive());
  r = withInput("-C t.zip", "unused\r\n");
  EXPECT_EQ(r.exitCode, 12) << r.output;
  EXPECT_TRUE(testutil::readFileBytes(archive()) == before);
}

// Both prompts through a real terminal: the typed line reaches the archive
// whole, and the file-comment prompt is erased after the answer (a carriage
// return, spaces over the prompt, "? ", the answer and two more, and a
// carriage return).
TEST_F(CommentsRun, PromptsAtATerminal) {
  if (shell("command -v script").exitCode != 0) GTEST_SKIP() << "script(1) is not installed";
  matrix::FileMap files = makeArchive();
  auto atTerminal = [&](const std::string& args, const std::string& typed) {
    testutil::writeFileBytes(inputs / "typed", bytesOf(typed));
    auto r = shell("script -qec " + testutil::shellQuote(program() + " " + args) + " /dev/null < " +
                   testutil::shellQuote(inputs / "typed"));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The terminal turns line ends into carriage return and line feed.
    EXPECT_NE(r.output.find("\r\n"), std::string::npos) << "no terminal in between";
    return r.output;
  };

  for (const auto& [typed, comment] :
       {std::pair{"typed at the keyboard\n", "typed at the keyboard"}, std::pair{"\n", ""}}) {
    SCOPED_TRACE(std::string("archive comment '") + comment + "'");
    atTerminal("-z t.zip", typed);
    expectArchiveComment(bytesOf(comment));
  }

  files["C.TXT"] = testutil::textBytes(500, 6);
  put("C.TXT", files["C.TXT"]);
  std::string out = atTerminal("-ac t.zip C.TXT", "typed note\n");
  std::smatch m;
  // The terminal echoes the answer's line end (wherever the typed-ahead
  // answer shows), so the erase first moves the cursor back up to the
  // prompt line.
  ASSERT_TRUE(std::regex_search(
      out, m, std::regex("\r\n([^\r\n]+)\\? (typed note\r\n)?\x1b\\[A\r( +)\r")))
      << out;
  EXPECT_EQ(m[3].length(), m[1].length() + std::string("typed note").size() + 2) << out;
  EXPECT_EQ(fileComments()["C.TXT"], "typed note");
  expectSound(files);
}

}  // namespace

// The interoperability matrix: every compression method tarvo writes (stored,
// shrunk, imploded with the 4K non-text, 4K text and 8K configurations),
// plain and encrypted, through every way an archive comes about (created,
// entries replaced, entries deleted, comments edited, rebuilt by tarvofix).
//
// Each {encryption x operation} pair is one archive holding one or two files
// per method; every file is a cell of the matrix and every check names its
// cell. The central directory, as Python's zipfile lists it, must show the
// method and flag bits the cell stands for (so the table really covers each
// cell), the sizes, CRC and comments; zipfile reads the stored entries; the
// reference decoders give back the shrunk and imploded data; 7-Zip and
// Info-ZIP unzip test the archive and extract it to the original bytes.
//
// Info-ZIP UnZip 6.00 frees, in Shrink's partial clear, the prefix of a
// surviving entry whose own child has a lower code (possible only once codes
// are reused after a partial clear), so it rejects some valid streams. The
// shrunk texts here are a few KB, too short for any partial clear; the shrunk
// binary file compresses so poorly that Shrink clears early and reuses codes.
// unzip must pass every stream without a partial clear; a stream with one it
// alone may refuse, as long as 7-Zip and the reference decoder give back the
// input (the extracted file is then not compared).
#include "support/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>

#include "support/implode_decoder.h"
#include "support/judges.h"
#include "support/shrink_decoder.h"
#include "support/testutil.h"

using matrix::Bytes;
using matrix::FileMap;

namespace {

const std::string kPassword = "Tarvo-Pass7";  // case kept, as typed

enum class Operation { kNew, kReplaced, kDeleted, kCommented, kRepaired };

const char* operationName(Operation op) {
  switch (op) {
    case Operation::kNew:
      return "NewArchive";
    case Operation::kReplaced:
      return "EntriesReplaced";
    case Operation::kDeleted:
      return "EntriesDeleted";
    case Operation::kCommented:
      return "CommentsEdited";
    case Operation::kRepaired:
      return "RepairedByTarvofix";
  }
  return "?";
}

constexpr uint16_t kEncryptedBit = 0x0001;

// One file of the matrix: the method cell it lands on and what its central
// header must say. `version` 0 is the content judged; 1 is an earlier content
// that the "replaced" archive held first.
struct FileCase {
  const char* cell;
  const char* name;
  uint16_t method;
  uint16_t flagBits;  // without the encryption bit
  int internalAttr;   // the text flag; -1 where the method does not depend on it
  bool shrinkAll;     // added by a run of its own with -es
  Bytes (*content)(int version);
};

const std::vector<FileCase>& fileCases() {
  using testutil::randomBytes;
  using testutil::textBytes;
  static const std::vector<FileCase> cases = {
      {"stored", "STORED.BIN", 0, 0, 0, false,
       [](int v) { return randomBytes(3000 - 500 * v, 10 + v); }},
      {"stored", "EMPTY.DAT", 0, 0, -1, false,
       [](int v) { return v ? textBytes(200, 20) : Bytes{}; }},
      // Files up to 320 bytes are shrunk by default; larger ones with -es.
      {"shrunk", "SMALL.TXT", 1, 0, 1, false,
       [](int v) { return textBytes(v ? 100 : 320, 30 + v); }},
      {"shrunk", "SHRUNK.TXT", 1, 0, 1, true,
       [](int v) { return textBytes(v ? 4000 : 3000, 40 + v); }},
      // Binary input that compresses poorly: Shrink clears its dictionary
      // early and reuses codes.
      {"shrunk", "SHRUNKB.DAT", 1, 0, 0, true,
       [](int v) { return matrix::narrowNoise(v ? 2000 : 3000, 45 + v); }},
      {"imploded 4K non-text", "BIN4K.DAT", 6, 0, 0, false,
       [](int v) { return matrix::structuredBinary(v ? 3000 : 4000, 50 + v); }},
      // Text below 5632 bytes: the 4K configuration with text trees.
      {"imploded 4K text", "TEXT4K.TXT", 6, 0, 1, false,
       [](int v) { return textBytes(v ? 1000 : 5631, 60 + v); }},
      {"imploded 8K", "TEXT8K.TXT", 6, 6, 1, false,
       [](int v) { return textBytes(v ? 5632 : 20000, 70 + v); }},
  };
  return cases;
}

// What one entry of the judged archive must hold.
struct Expected {
  const FileCase* file;
  Bytes data;
  Bytes comment;
  std::string cellName;  // for failure messages
  int internalAttr;      // the text flag expected; -1 for any
};

std::string bytesText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes textOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

class Matrix : public ::testing::TestWithParam<std::tuple<bool, Operation>> {
 protected:
  testutil::TempDir dir;
  bool encrypted = std::get<0>(GetParam());
  Operation operation = std::get<1>(GetParam());
  judges::Archive beforeRepair;  // the archive tarvofix rebuilt, before the damage

  std::string password() const { return encrypted ? kPassword : ""; }
  std::string encryption() const {
    return encrypted ? " -s" + testutil::shellQuote(kPassword) : "";
  }

  testutil::RunResult tarvo(const std::string& args, const std::string& input = "") {
    return testutil::runCommand(
        "set -f; " + testutil::shellQuote(testutil::tarvoPath()) + " " + args, dir.path(), input);
  }

  void put(const std::string& name, const Bytes& data) {
    testutil::writeFileBytes(dir / name, data);
  }

  std::string archive() const { return judges::findFile(dir.path(), "t.zip"); }

  // Writes every matrix file at `version` and adds them all in two runs: the
  // default method choice, then -es for the files meant to be shrunk whatever
  // their size.
  void addMatrixFiles(int version) {
    std::string chosen, shrunk;
    for (const FileCase& f : fileCases()) {
      put(f.name, f.content(version));
      (f.shrinkAll ? shrunk : chosen) += std::string(" ") + f.name;
    }
    for (const auto& [options, names] :
         {std::pair{std::string("-a"), chosen}, std::pair{std::string("-a -es"), shrunk}}) {
      auto r = tarvo(options + encryption() + " t.zip" + names);
      ASSERT_EQ(r.exitCode, 0) << options << names << "\n" << r.output;
    }
  }

  std::string cellName(const FileCase& f) const {
    return std::string(f.cell) + " / " + (encrypted ? "encrypted" : "plain") + " / " +
           operationName(operation) + " (" + f.name + ")";
  }

  // Runs the operation of this test; returns the archive to judge and fills
  // the expected entries and archive comment.
  std::string build(std::vector<Expected>* expected, Bytes* archiveComment) {
    std::vector<Bytes> comments(fileCases().size());
    switch (operation) {
      case Operation::kNew:
        addMatrixFiles(0);
        break;
      case Operation::kReplaced:
        addMatrixFiles(1);
        addMatrixFiles(0);
        break;
      case Operation::kDeleted: {
        // Victims before and after the matrix files, so that every kept
        // entry moves.
        put("VICTIM1.TXT", testutil::textBytes(6000, 91));
        put("VICTIM2.BIN", testutil::randomBytes(1500, 92));
        auto r = tarvo("-a" + encryption() + " t.zip VICTIM1.TXT");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        addMatrixFiles(0);
        r = tarvo("-a" + encryption() + " t.zip VICTIM2.BIN");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        r = tarvo("-d t.zip VICTIM1.TXT VICTIM2.BIN");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        break;
      }
      case Operation::kCommented: {
        addMatrixFiles(0);
        // The archive comment comes from redirected input; its last two
        // bytes (the line end) are dropped.
        auto r = tarvo("-z t.zip", "Matrix archive comment\r\nsecond line\r\n");
        EXPECT_EQ(r.exitCode, 0) << r.output;
        *archiveComment = textOf("Matrix archive comment\r\nsecond line");
        // -c with nothing to add offers every entry in archive order, one
        // answer line each.
        judges::Archive a = judges::readArchive(archive());
        std::vector<judges::Entry> byOffset = a.entries;
        std::sort(byOffset.begin(), byOffset.end(),
                  [](auto& x, auto& y) { return x.localOffset < y.localOffset; });
        std::string answers;
        for (const auto& e : byOffset) answers += "Comment on " + e.name + "\n";
        r = tarvo("-c t.zip", answers);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        for (size_t i = 0; i < fileCases().size(); ++i)
          comments[i] = textOf(std::string("Comment on ") + fileCases()[i].name);
        break;
      }
      case Operation::kRepaired: {
        addMatrixFiles(0);
        // Cut off the central directory and the end record.
        Bytes whole = testutil::readFileBytes(archive());
        judges::Archive a = judges::readArchive(archive());
        EXPECT_TRUE(a.ok);
        EXPECT_LT(a.directoryOffset, whole.size());
        whole.resize(std::min<size_t>(a.directoryOffset, whole.size()));
        put("broken.zip", whole);
        auto r = testutil::runCommand(
            testutil::shellQuote(testutil::tarvofixPath()) + " broken.zip", dir.path(), "", true);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(testutil::readFileBytes(dir / "broken.zip"), whole) << "the input was changed";
        // Entries rebuilt from local headers carry no text flag (it lives
        // only in the central directory); their streams are compared with
        // the ones in `beforeRepair`, whose headers show the cell.
        beforeRepair = a;
        for (const FileCase& f : fileCases())
          expected->push_back({&f, f.content(0), {}, cellName(f), f.internalAttr < 0 ? -1 : 0});
        return judges::findFile(dir.path(), "repaired.zip");
      }
    }
    for (size_t i = 0; i < fileCases().size(); ++i)
      expected->push_back({&fileCases()[i], fileCases()[i].content(0), comments[i],
                           cellName(fileCases()[i]), fileCases()[i].internalAttr});
    return archive();
  }
};

// A legend for archive-wide verdicts: which file stands for which cell.
std::string legend(const std::vector<Expected>& expected) {
  std::ostringstream out;
  out << "cells in this archive:\n";
  for (const auto& e : expected) out << "  " << e.cellName << "\n";
  return out.str();
}

// Every expected file extracted by `tool` with its bytes (bar the `excused`
// ones), and nothing else.
void expectExtracted(const char* tool, const FileMap& got, const std::vector<Expected>& expected,
                     const std::set<std::string>& excused = {}) {
  std::set<std::string> names;
  for (const auto& e : expected) {
    SCOPED_TRACE(e.cellName);
    names.insert(e.file->name);
    if (excused.count(e.file->name)) continue;
    auto it = got.find(e.file->name);
    if (it == got.end()) {
      ADD_FAILURE() << tool << " did not extract " << e.file->name;
      continue;
    }
    EXPECT_TRUE(it->second == e.data)
        << tool << " extracted " << it->second.size() << " bytes that differ from the "
        << e.data.size() << " original ones";
  }
  for (const auto& [name, bytes] : got)
    EXPECT_TRUE(names.count(name)) << tool << " extracted an unexpected file " << name;
}

TEST_P(Matrix, EveryCellIsReadBackByEveryJudge) {
  std::vector<Expected> expected;
  Bytes archiveComment;
  std::string zip = build(&expected, &archiveComment);
  ASSERT_FALSE(HasFailure()) << "building the archive failed";
  ASSERT_FALSE(zip.empty()) << "no archive was written";
  const uint16_t encryptionBit = encrypted ? kEncryptedBit : 0;

  // The central directory as zipfile sees it.
  matrix::Listing listing = matrix::listWithZipfile(zip, password());
  ASSERT_TRUE(listing.ok) << "zipfile could not list the archive:\n"
                          << listing.output << legend(expected);
  EXPECT_EQ(bytesText(listing.comment), bytesText(archiveComment)) << "archive comment";
  EXPECT_EQ(listing.entries.size(), expected.size()) << legend(expected);
  for (const auto& l : listing.entries) {
    bool known = std::any_of(expected.begin(), expected.end(),
                             [&](const Expected& e) { return l.name == e.file->name; });
    EXPECT_TRUE(known) << "unexpected entry " << l.name;
  }
  for (const auto& e : expected) {
    SCOPED_TRACE(e.cellName);
    auto it = std::find_if(listing.entries.begin(), listing.entries.end(),
                           [&](const matrix::ListedEntry& l) { return l.name == e.file->name; });
    if (it == listing.entries.end()) {
      ADD_FAILURE() << "zipfile does not list the entry";
      continue;
    }
    EXPECT_EQ(it->compressType, e.file->method) << "method";
    EXPECT_EQ(it->flagBits, e.file->flagBits | encryptionBit) << "flag bits";
    if (e.internalAttr >= 0) {
      EXPECT_EQ(it->internalAttr, e.internalAttr) << "text flag";
    }
    EXPECT_EQ(it->fileSize, e.data.size()) << "uncompressed size";
    EXPECT_EQ(it->crc, matrix::crc32(e.data)) << "CRC";
    EXPECT_EQ(bytesText(it->comment), bytesText(e.comment)) << "file comment";
    if (e.file->method == 0) {
      EXPECT_EQ(it->compressSize, e.data.size() + (encrypted ? 12 : 0)) << "stored size";
      EXPECT_TRUE(it->read) << "zipfile could not read the stored entry: " << it->readError;
      EXPECT_TRUE(it->data == e.data) << "zipfile read other bytes";
    } else {
      EXPECT_LT(it->compressSize, e.data.size() + (encrypted ? 12 : 0)) << "compressed size";
    }
  }

  // The reference decoders on the entries' data, decrypted first.
  judges::Archive raw = judges::readArchive(zip);
  EXPECT_TRUE(raw.ok) << "the records do not hang together";
  std::set<std::string> cleared;  // shrunk entries with a partial clear
  for (const auto& e : expected) {
    SCOPED_TRACE(e.cellName);
    auto it = std::find_if(raw.entries.begin(), raw.entries.end(),
                           [&](const judges::Entry& r) { return r.name == e.file->name; });
    if (it == raw.entries.end()) continue;
    if (operation == Operation::kRepaired) {
      // The rebuilt entry holds the very stream the cell was written as.
      auto was = std::find_if(beforeRepair.entries.begin(), beforeRepair.entries.end(),
                              [&](const judges::Entry& r) { return r.name == e.file->name; });
      if (was == beforeRepair.entries.end()) {
        ADD_FAILURE() << "the entry was missing before the damage";
      } else {
        EXPECT_TRUE(was->data == it->data) << "the repair changed the entry's data";
        EXPECT_EQ(was->method, e.file->method) << "method before the damage";
        EXPECT_EQ(was->flags, e.file->flagBits | encryptionBit) << "flags before the damage";
        if (e.file->internalAttr >= 0) {
          EXPECT_EQ(was->internalAttributes, e.file->internalAttr) << "text flag before the damage";
        }
      }
    }
    if (e.file->method == 0 || it->method != e.file->method) continue;
    Bytes stream = it->data;
    if (encrypted) {
      bool ok = false;
      stream = matrix::decrypt(it->data, kPassword, static_cast<uint8_t>(it->crc >> 24), &ok);
      EXPECT_TRUE(ok) << "the encryption header's check byte does not match";
    }
    if (e.file->method == 1) {
      shrinktest::ShrinkDecoded d = shrinktest::unshrink(stream);
      EXPECT_TRUE(d.ok) << d.error;
      EXPECT_TRUE(d.bytes == e.data) << "the Shrink decoder gave back other bytes";
      if (d.clears > 0) cleared.insert(e.file->name);
      // Text never clears early, and a few KB never fill the dictionary.
      if (e.file->internalAttr == 1) {
        EXPECT_EQ(d.clears, 0u) << "a partial clear in a short text";
      } else {
        EXPECT_GT(d.clears, 0u) << "the input no longer makes Shrink clear early";
      }
    } else {
      implode_decoder::Result d =
          implode_decoder::explode(stream.data(), stream.size(), it->flags, e.data.size());
      EXPECT_TRUE(d.ok) << d.error;
      EXPECT_TRUE(d.data == e.data) << "the Implode decoder gave back other bytes";
    }
  }

  matrix::Verdict seven = matrix::testWith7zip(zip, password());
  EXPECT_TRUE(seven.clean) << "7zz t:\n" << seven.output << legend(expected);
  // See the file comment: only a Shrink stream with a partial clear may be
  // refused by unzip alone, and then 7-Zip and the decoder vouch for it. When
  // unzip refuses the archive, each entry is tested on its own.
  std::set<std::string> excused;
  matrix::Verdict unzip = matrix::testWithUnzip(zip, password());
  if (!unzip.clean) {
    bool entryRefused = false;
    for (const auto& e : expected) {
      SCOPED_TRACE(e.cellName);
      matrix::Verdict one = matrix::testWithUnzip(zip, password(), e.file->name);
      if (one.clean) continue;
      entryRefused = true;
      if (cleared.count(e.file->name)) {
        excused.insert(e.file->name);
      } else {
        ADD_FAILURE() << "unzip -t:\n" << one.output;
      }
    }
    EXPECT_TRUE(entryRefused) << "unzip -t refused the archive as a whole:\n" << unzip.output;
  }

  matrix::Verdict extracted;
  FileMap files = matrix::extractWith7zip(zip, password(), &extracted);
  EXPECT_TRUE(extracted.clean) << "7zz x:\n" << extracted.output;
  expectExtracted("7zz x", files, expected);
  files = matrix::extractWithUnzip(zip, password(), &extracted);
  if (excused.empty()) {
    EXPECT_TRUE(extracted.clean) << "unzip:\n" << extracted.output;
  }
  expectExtracted("unzip", files, expected, excused);
}

INSTANTIATE_TEST_SUITE_P(
    AllCells, Matrix,
    ::testing::Combine(::testing::Bool(),
                       ::testing::Values(Operation::kNew, Operation::kReplaced, Operation::kDeleted,
                                         Operation::kCommented, Operation::kRepaired)),
    [](const ::testing::TestParamInfo<std::tuple<bool, Operation>>& info) {
      return std::string(std::get<0>(info.param) ? "Encrypted_" : "Plain_") +
             operationName(std::get<1>(info.param));
    });

}  // namespace

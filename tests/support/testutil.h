// Helpers shared by the test programs: temporary directories, file contents,
// running the real binaries, and the independent archive judges.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

// A fresh directory under the system temporary directory, removed (with all
// it holds) when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& data);
void writeFileText(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

struct RunResult {
  int exitCode = -1;  // 128 + signal when killed by a signal
  std::string output;  // standard output and standard error together
};

// Runs a command line through /bin/sh in `dir`, standard input from
// `stdinText` (or /dev/null when empty and `closeStdin` is false; closed when
// `closeStdin` is true).
RunResult runCommand(const std::string& commandLine, const std::string& dir = ".",
                     const std::string& stdinText = "", bool closeStdin = false);

// Quotes a text for /bin/sh.
std::string shellQuote(const std::string& text);

// Paths of the programs under test.
std::string tarvoPath();
std::string tarvofixPath();

// Deterministic pseudo-random bytes.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);
// Text-like bytes: words and line ends.
std::vector<uint8_t> textBytes(size_t n, uint32_t seed);

}  // namespace testutil

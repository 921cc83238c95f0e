/*
 * Shared test helpers: TempDir makes and removes scratch directories, the file helpers read and
 * write whole files, runCommand runs a shell line with redirected input and captured output, and
 * two seeded generators produce repeatable binary or word-like data. runCommand builds on TempDir,
 * writeFileText, shellQuote and readFileBytes, keeping its stdin and output files in a scratch
 * directory that is deleted when it returns.
 */
#include "testutil.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testutil {

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, so the template is copied into a writable,
  // NUL-terminated buffer, and the directory's final name is read back from that buffer.
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarvo-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; if removal fails, the directory is
  // left behind.
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // If the file cannot be opened, the stream is already failed and the result is an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void writeFileText(const std::string& path, const std::string& text) {
  writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Each single quote closes the quoted run, adds an escaped quote and reopens it, so "it's" becomes
// 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

RunResult runCommand(const std::string& commandLine, const std::string& dir,
                     const std::string& stdinText, bool closeStdin) {
  TempDir scratch;
  std::string inPath = scratch / "stdin";
  std::string outPath = scratch / "out";
  writeFileText(inPath, stdinText);
  // With closeStdin the command gets a closed stdin; otherwise it reads the file holding
  // stdinText, which is simply empty when no text is given.
  std::string redirect = closeStdin ? " <&-" : " <" + shellQuote(inPath);
  std::string full = "cd " + shellQuote(dir) + " && ( " + commandLine + " )" + redirect + " >" +
                     shellQuote(outPath) + " 2>&1";
  // Standard error is merged into the same file as standard output, so RunResult::output keeps
  // both streams interleaved in write order.
  int status = std::system(full.c_str());
  RunResult r;
  // If the status shows neither a normal exit nor a signal, exitCode keeps its default of -1.
  if (WIFEXITED(status))
    r.exitCode = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.exitCode = 128 + WTERMSIG(status);
  auto bytes = readFileBytes(outPath);
  r.output.assign(bytes.begin(), bytes.end());
  return r;
}

std::string tarvoPath() { return TARVO_BINARY; }
std::string tarvofixPath() { return TARVOFIX_BINARY; }

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  // The state is a 32-bit xorshift with shifts 13, 17 and 5, so the same n and seed always give
  // the same bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Each output byte is the top 8 bits of the state after one step.
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

std::vector<uint8_t> textBytes(size_t n, uint32_t seed) {
  static const char* words[] = {"the",   "archive", "of",     "files", "and",    "entry",
                                "zip",   "compress", "data",  "to",    "header", "name",
                                "value", "int",     "return", "if",    "while",  "static"};
  std::vector<uint8_t> v;
  v.reserve(n);
  uint32_t x = seed * 2246822519u + 7;
  while (v.size() < n) {
    x = x * 1103515245u + 12345u;
    // Bits 16 and up of the state pick the word, and bits 8 and up decide whether a newline or a
    // space follows it.
    const char* w = words[(x >> 16) % (sizeof words / sizeof *words)];
    for (const char* p = w; *p && v.size() < n; ++p) v.push_back(static_cast<uint8_t>(*p));
    // The final word is cut off at exactly n bytes, and no separator is added once the size is
    // reached.
    if (v.size() < n) v.push_back(((x >> 8) % 9 == 0) ? '\n' : ' ');
  }
  return v;
}

}  // namespace testutil

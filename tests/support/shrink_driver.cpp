/*
 * Runs the program's own Shrink compressor in-process on a test input and gathers everything it
 * produced. One Environment, built on first use and kept for the process, makes a temporary
 * directory, points the work-file directory there, allows Shrink, allocates the update buffers and
 * sends console output into a nonblocking pipe. runShrink writes the input to a file, feeds it
 * through the input layer into shrink, then collects the stream (the spilled work file first, then
 * the in-memory buffer), the result fields and the console text. startCompressedOutput resets
 * output and result state, which runShrink itself does not do.
 */
#include "support/shrink_driver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "archive/writer.h"
#include "compress/input.h"
#include "compress/result.h"
#include "compress/shrink.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/settings.h"
#include "front/texts.h"

namespace shrinktest {

namespace {

struct Environment {
  std::string dir;
  int consoleRead = -1;

  Environment() {
    char tmpl[] = "/tmp/tarvo-shrink-XXXXXX";
    // mkdtemp replaces the X characters in place, so tmpl holds the new directory's name
    // afterwards.
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    connectTexts();
    std::string work = dir + "/";
    // Copied with one byte to spare; a longer path is cut.
    std::strncpy(settings.workFileDir, work.c_str(), sizeof settings.workFileDir - 1);
    settings.shrinkAllowed = true;
    settings.deleteEntries = false;
    allocateUpdateBuffers();
    if (!shrinkTable) throw std::runtime_error("no Shrink table");
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // Nonblocking, so drainConsole's read returns once the pipe is empty instead of waiting; the
    // write end becomes the program's output handle.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    consoleRead = fds[0];
    outputHandle = fds[1];
  }
  // Only the input file and the directory are removed; rmdir fails quietly if anything else is
  // left.
  ~Environment() {
    std::string input = dir + "/input";
    ::unlink(input.c_str());
    ::rmdir(dir.c_str());
  }
};

Environment& environment() {
  static Environment env;
  return env;
}

std::string drainConsole(int fd) {
  // Console text is flushed first so buffered output reaches the pipe; reading stops at 0 or -1
  // (empty pipe).
  flushConsole();
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

void startCompressedOutput() {
  environment();
  resetCompressedOutput();
  compressResult = CompressResult{};
}

std::vector<uint8_t> takeCompressedOutput() {
  std::vector<uint8_t> out;
  // Both kNoHandle and 0 mean no work file was opened.
  if (workFile.handle != kNoHandle && workFile.handle != 0) {
    // Read the spilled part back through its own handle, as the update
    // engine does.
    seekFile(workFile.handle, 0, kSeekStart);
    uint8_t buf[32768];
    while (uint16_t n = readFile(workFile.handle, buf, sizeof buf)) out.insert(out.end(), buf, buf + n);
    dropWorkFile();
  }
  // Spilled bytes come first, followed by what is still in the memory buffer.
  out.insert(out.end(), buffers.compressed, buffers.compressed + buffers.compressedUsed);
  return out;
}

ShrinkRun runShrink(const std::vector<uint8_t>& input, bool text, uint32_t sizeArg) {
  Environment& env = environment();
  std::string path = env.dir + "/input";
  FILE* f = std::fopen(path.c_str(), "wb");
  // An empty input skips the write but still leaves an empty file.
  if (!f || (!input.empty() && std::fwrite(input.data(), 1, input.size(), f) != input.size()))
    throw std::runtime_error("cannot write the input file");
  std::fclose(f);

  int handle = openFile(path.c_str(), kOpenRead);
  if (handle == kNoHandle) throw std::runtime_error("cannot open the input file");
  startFileInput(handle);
  refillInput();
  // The text flag goes in as internal attribute 1 or 0 on the shared result before shrink runs.
  compressResult.internalAttributes = text ? 1 : 0;
  shrink(sizeArg);
  closeFile(handle);

  ShrinkRun run;
  // Recorded before takeCompressedOutput drops the work file.
  run.spilled = workFile.handle != kNoHandle && workFile.handle != 0;
  run.stream = takeCompressedOutput();
  run.compressedSize = compressResult.compressedSize;
  // Reported as the complement of the value the result holds.
  run.crc = ~compressResult.crc;
  run.versionNeeded = compressResult.versionNeeded;
  run.flagBits = compressResult.flagBits;
  run.method = compressResult.method;
  run.console = drainConsole(env.consoleRead);
  return run;
}

}  // namespace shrinktest


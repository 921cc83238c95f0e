// Implodes every regular file under the directories given on the command
// line through the real engine, the way the update engine drives it: open,
// first chunk and CRC, text test, implode. The text test and the size choose
// the configuration. Prints the file count, the bytes read, the compressed
// bytes (a file that does not shrink counts as stored) and the time taken.
//
//   implode_bench DIR...
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/writer.h"
#include "compress/implode.h"
#include "compress/input.h"
#include "compress/result.h"
#include "front/console.h"
#include "front/settings.h"
#include "front/texts.h"


int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: implode_bench DIR...\n");
    return 2;
  }
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i)
    for (const auto& e : std::filesystem::recursive_directory_iterator(argv[i]))
      if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path().string());

  unscrambleShortTexts();
  unscrambleMessageTexts();
  connectTexts();
  outputHandle = ::open("/dev/null", O_WRONLY);
  const char* tmp = std::getenv("TMPDIR");
  std::snprintf(settings.workFileDir, sizeof settings.workFileDir, "%s/", tmp ? tmp : "/tmp");
  allocateUpdateBuffers();
  prepareLiteralTree();

  uint64_t in = 0, out = 0;
  unsigned counts[3] = {0, 0, 0};
  auto t0 = std::chrono::steady_clock::now();
  for (const auto& path : files) {
    int handle = openFile(path.c_str(), kOpenRead);
    if (handle == kNoHandle) continue;
    uint32_t size = static_cast<uint32_t>(std::filesystem::file_size(path));
    startFileInput(handle);
    uint32_t first = refillInput();
    compressResult.internalAttributes = static_cast<uint16_t>(textTest(buffers.input, first));
    if (size != 0) {
      implode(size);
      ++counts[(compressResult.flagBits & 2) ? 2 : compressResult.internalAttributes];
    }
    closeFile(handle);
    dropWorkFile();
    in += size;
    out += compressResult.compressedSize < size ? compressResult.compressedSize : size;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf(
      "files %zu (4K non-text %u, 4K text %u, 8K %u)  bytes %llu  compressed %llu  %.3f s\n",
      files.size(), counts[0], counts[1], counts[2], static_cast<unsigned long long>(in),
      static_cast<unsigned long long>(out), seconds);
  return 0;
}

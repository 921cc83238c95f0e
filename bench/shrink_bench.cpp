// Shrink throughput: compresses every file named on standard input (one path
// a line) through the engine, driven the way the update engine drives it
// (open, first refill with the CRC started, text flag, shrink), and prints
// the totals: files, bytes in, bytes out, bytes as "-es" would store them
// (stored when shrinking does not pay) and seconds of wall time.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "archive/writer.h"
#include "compress/input.h"
#include "compress/result.h"
#include "compress/shrink.h"
#include "dos/dos.h"
#include "front/console.h"
#include "front/settings.h"
#include "front/texts.h"


namespace {

// A plain stand-in for the update engine's text test: text unless the first
// chunk holds control bytes other than tab, line feed, form feed, carriage
// return and end-of-file.
bool looksLikeText(const uint8_t* p, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i)
    if (p[i] < 32 && p[i] != 9 && p[i] != 10 && p[i] != 12 && p[i] != 13 && p[i] != 26)
      return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  connectTexts();
  outputHandle = -1;
  std::strcpy(settings.workFileDir, argc > 1 ? argv[1] : "/tmp/");
  allocateUpdateBuffers();
  uint64_t files = 0, in = 0, out = 0, esOut = 0;
  double seconds = 0;
  std::string path;
  while (std::getline(std::cin, path)) {
    int h = openFile(path.c_str(), kOpenRead);
    if (h == kNoHandle) continue;
    uint32_t size = seekFile(h, 0, kSeekEnd);
    seekFile(h, 0, kSeekStart);
    if (size == 0) {
      closeFile(h);
      continue;
    }
    auto start = std::chrono::steady_clock::now();
    startFileInput(h);
    uint32_t first = refillInput();
    compressResult.internalAttributes = looksLikeText(buffers.input, first) ? 1 : 0;
    shrink(size);
    dropWorkFile();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    closeFile(h);
    ++files;
    in += size;
    out += compressResult.compressedSize;
    esOut += compressResult.compressedSize < size ? compressResult.compressedSize : size;
  }
  std::printf("files %llu in %llu out %llu es %llu seconds %.3f\n", (unsigned long long)files,
              (unsigned long long)in, (unsigned long long)out, (unsigned long long)esOut, seconds);
  return 0;
}

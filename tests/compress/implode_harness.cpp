// In-process driver of the Implode engine for the tests (see the header).
#include "compress/implode_harness.h"

#include <fcntl.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "archive/writer.h"
#include "compress/implode.h"
#include "compress/input.h"
#include "front/console.h"
#include "front/settings.h"
#include "front/texts.h"
#include "support/testutil.h"


namespace {

// One scratch directory, held in a function-local static, serves every run in the process.
testutil::TempDir& scratchDir() {
  static testutil::TempDir dir;
  return dir;
}

// One-time setup shared by all runs. It connects the texts, sends console output to /dev/null,
// points work files at the scratch directory, allocates the update buffers and prepares the
// literal tree.
void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  unscrambleShortTexts();
  unscrambleMessageTexts();
  connectTexts();
  outputHandle = ::open("/dev/null", O_WRONLY);
  std::string dir = scratchDir().path() + "/";
  // The path must leave at least 12 bytes of settings.workFileDir spare, or setup throws before
  // the strcpy.
  if (dir.size() >= sizeof settings.workFileDir - 12)
    throw std::runtime_error("temp path too long");
  std::strcpy(settings.workFileDir, dir.c_str());
  allocateUpdateBuffers();
  prepareLiteralTree();
}

}  // namespace

ImplodeOutput runImplode(const std::vector<uint8_t>& data, ImplodeMode mode) {
  setUpOnce();
  std::string path = scratchDir() / "input";
  testutil::writeFileBytes(path, data);
  int handle = openFile(path.c_str(), kOpenRead);
  if (handle == kNoHandle) throw std::runtime_error("cannot open " + path);

  startFileInput(handle);
  // The first refill gives the chunk that the text test judges before implode is called.
  uint32_t first = refillInput();
  ImplodeOutput out;
  out.textFlag = textTest(buffers.input, first);
  uint32_t size = static_cast<uint32_t>(data.size());
  // internalAttributes carries the text flag, and size is the figure implode compares with 5632.
  // text4k claims size 1 to stay below it, while eightK raises any smaller size to 5632.
  switch (mode) {
    case ImplodeMode::automatic:
      compressResult.internalAttributes = static_cast<uint16_t>(out.textFlag);
      break;
    case ImplodeMode::binary4k:
      compressResult.internalAttributes = 0;
      break;
    case ImplodeMode::text4k:
      compressResult.internalAttributes = 1;
      size = 1;
      break;
    case ImplodeMode::eightK:
      compressResult.internalAttributes = 1;
      if (size < 5632) size = 5632;
      break;
  }
  implode(size);
  closeFile(handle);

  // A handle other than kNoHandle or 0 means the stream spilled. The file is rewound and read to
  // its end, then dropped.
  if (workFile.handle != kNoHandle && workFile.handle != 0) {
    seekFile(workFile.handle, 0, kSeekStart);
    uint8_t chunk[32768];
    uint16_t n;
    while ((n = readFile(workFile.handle, chunk, sizeof chunk)) != 0)
      out.stream.insert(out.stream.end(), chunk, chunk + n);
    dropWorkFile();
  }
  // Bytes still in the compressed buffer follow the spilled ones, completing the stream in order.
  out.stream.insert(out.stream.end(), buffers.compressed,
                    buffers.compressed + buffers.compressedUsed);
  out.result = compressResult;
  return out;
}

std::vector<uint8_t> sourceLikeBytes(size_t n, uint32_t seed) {
  static const char* const kWords[] = {
      "int",    "return", "if",     "else",     "for",     "while",  "static", "const",
      "struct", "void",   "char",   "uint32_t", "size_t",  "buffer", "count",  "index",
      "value",  "result", "length", "#include", "#define", "NULL",   "sizeof", "break"};
  static const char* const kPunct[] = {" ",  " ",  " ", "(", ")",   "; ", " = ",
                                       ", ", "->", "[", "]", " + ", "{",  "}"};
  std::vector<uint8_t> out;
  // Xorshift generator whose state is derived from the seed, so each seed gives the same text
  // every time.
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  while (out.size() < n) {
    uint32_t r = next();
    // About one word in nine starts a new line, indented by 0 to 3 pairs of spaces.
    if (r % 9 == 0) {
      out.push_back('\n');
      for (uint32_t k = 0; k < (r >> 8) % 4; ++k) out.insert(out.end(), {' ', ' '});
    }
    const char* w = kWords[(r >> 4) % (sizeof kWords / sizeof *kWords)];
    out.insert(out.end(), w, w + std::strlen(w));
    if (r % 5 == 0) {
      std::string num = std::to_string((r >> 12) % 1000);
      out.insert(out.end(), num.begin(), num.end());
    }
    const char* p = kPunct[(r >> 20) % (sizeof kPunct / sizeof *kPunct)];
    out.insert(out.end(), p, p + std::strlen(p));
  }
  // The last word or punctuation can overshoot n, so the output is trimmed to exactly n bytes.
  out.resize(n);
  return out;
}

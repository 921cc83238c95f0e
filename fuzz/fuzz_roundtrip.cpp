// Fuzz target: arbitrary bytes through both compression engines and back.
//
// Each input is written to a file of the scratch directory and compressed as
// the update engine does it (compressed output reset, CRC register started,
// first chunk read, text flag set, engine called), once per configuration:
//
//   Shrink   binary, text, and binary told a large file size (which changes
//            when the ratio is first measured)
//   Implode  4K binary, 4K text (told a small size) and 8K (told a size of
//            5632 bytes or more)
//
// The stream (compressed-output buffer plus the work file it spilled into) is
// decoded by the independent test decoders and must give back the input.
// The CRC-32 must be that of the input, the compressed size that of the
// stream. Two sets of update buffers take turns: the largest the program
// takes, and the smallest (2 KiB each), with which the compressed output
// spills into a work file after 2 KiB and the input is refilled often.
//
// TARVO_FUZZ_ENGINES in the environment ("shrink" or "implode") limits the
// runs to one engine, to fuzz it alone.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/writer.h"
#include "compress/implode.h"
#include "compress/input.h"
#include "compress/result.h"
#include "compress/shrink.h"
#include "dos/dos.h"
#include "harness.h"
#include "support/implode_decoder.h"
#include "support/shrink_decoder.h"

namespace {

enum class Engine { shrinkBinary, shrinkText, shrinkLarge, implodeBinary, implodeText, implode8k };
constexpr Engine kEngines[] = {Engine::shrinkBinary,  Engine::shrinkText,  Engine::shrinkLarge,
                               Engine::implodeBinary, Engine::implodeText, Engine::implode8k};
constexpr const char* kEngineNames[] = {"Shrink binary",     "Shrink text",     "Shrink large",
                                        "Implode 4K binary", "Implode 4K text", "Implode 8K"};

UpdateBuffers bufferSets[2];

uint32_t crc32Of(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Allocates both buffer sets once: the smallest under a memory cap that
// leaves room for nothing more, then the largest.
void allocateBufferSets() {
  static bool done = false;
  if (done) return;
  done = true;
  prepareLiteralTree();
  setMemoryLimit(memoryInUse() + 16 * (kShrinkTableParagraphs + 0x180));
  allocateUpdateBuffers();
  setMemoryLimit(0);
  if (!shrinkTable || buffers.compressedSize != 2048)
    fuzzing::fail("fuzz harness: the small buffer set was not made");
  bufferSets[0] = buffers;
  buffers = UpdateBuffers{};
  allocateUpdateBuffers();
  bufferSets[1] = buffers;
  fuzzing::markMemoryBaseline();
}

[[noreturn]] void fail(Engine engine, const char* what, const std::string& detail = "") {
  fuzzing::fail(std::string(kEngineNames[static_cast<int>(engine)]) + ": " + what + " " + detail);
}

std::vector<uint8_t> takeStream() {
  std::vector<uint8_t> out;
  if (workFile.handle != kNoHandle && workFile.handle != 0) {
    seekFile(workFile.handle, 0, kSeekStart);
    uint8_t chunk[32768];
    while (uint16_t n = readFile(workFile.handle, chunk, sizeof chunk))
      out.insert(out.end(), chunk, chunk + n);
    dropWorkFile();
  }
  out.insert(out.end(), buffers.compressed, buffers.compressed + buffers.compressedUsed);
  return out;
}

bool isShrink(Engine engine) {
  return engine == Engine::shrinkBinary || engine == Engine::shrinkText ||
         engine == Engine::shrinkLarge;
}

bool selected(Engine engine) {
  static const char* only = std::getenv("TARVO_FUZZ_ENGINES");
  if (!only || !*only) return true;
  return std::strstr(only, isShrink(engine) ? "shrink" : "implode") != nullptr;
}

void roundTrip(Engine engine, const uint8_t* data, size_t size, const UpdateBuffers& set) {
  fuzzing::resetState();
  buffers = set;
  int handle = openFile("INPUT.BIN", kOpenRead);
  if (handle == kNoHandle) fail(engine, "cannot open the input file");
  startFileInput(handle);
  uint32_t first = refillInput();
  (void)textTest(buffers.input, first);

  const uint32_t fileSize = static_cast<uint32_t>(size);
  bool text =
      engine == Engine::shrinkText || engine == Engine::implodeText || engine == Engine::implode8k;
  compressResult.internalAttributes = text ? 1 : 0;
  int code = fuzzing::runProgram([&] {
    switch (engine) {
      case Engine::shrinkBinary:
      case Engine::shrinkText:
        shrink(fileSize);
        break;
      case Engine::shrinkLarge:
        shrink(fileSize < (1u << 24) ? 1u << 24 : fileSize);
        break;
      case Engine::implodeBinary:
        implode(fileSize);
        break;
      case Engine::implodeText:
        implode(1);
        break;
      case Engine::implode8k:
        implode(fileSize < 5632 ? 5632 : fileSize);
        break;
    }
  });
  closeFile(handle);
  if (code != -1) fail(engine, "ended the run with", std::to_string(code));

  std::vector<uint8_t> stream = takeStream();
  if (compressResult.compressedSize != stream.size())
    fail(engine, "compressed size differs from the stream's",
         std::to_string(compressResult.compressedSize) + " != " + std::to_string(stream.size()));
  if (~compressResult.crc != crc32Of(data, size)) fail(engine, "wrong CRC-32");

  std::vector<uint8_t> decoded;
  std::string error;
  bool ok;
  if (isShrink(engine)) {
    if (compressResult.method != 1) fail(engine, "method is not 1");
    shrinktest::ShrinkDecoded d = shrinktest::unshrink(stream);
    ok = d.ok;
    error = d.error;
    decoded = std::move(d.bytes);
  } else {
    if (compressResult.method != 6) fail(engine, "method is not 6");
    implode_decoder::Result r =
        implode_decoder::explode(stream.data(), stream.size(), compressResult.flagBits, size);
    ok = r.ok;
    error = r.error;
    decoded = std::move(r.data);
    if (ok && r.bytesUsed != stream.size())
      fail(engine, "stream longer than its tokens",
           std::to_string(r.bytesUsed) + " of " + std::to_string(stream.size()));
  }
  bool same =
      ok && decoded.size() == size && (size == 0 || std::memcmp(decoded.data(), data, size) == 0);
  if (same) return;
  // The stream is kept for a closer look when the environment names a file.
  if (const char* dump = std::getenv("TARVO_FUZZ_STREAM")) {
    if (FILE* f = std::fopen(dump, "wb")) {
      std::fwrite(stream.data(), 1, stream.size(), f);
      std::fclose(f);
    }
  }
  if (!ok) fail(engine, "decoder refused the stream:", error);
  size_t at = 0;
  while (at < size && at < decoded.size() && decoded[at] == data[at]) ++at;
  fail(engine, "decoded bytes differ from the input",
       std::to_string(decoded.size()) + " bytes for " + std::to_string(size) +
           ", first difference at " + std::to_string(at) + "; buffers of " +
           std::to_string(set.compressedSize) + " bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::setUp();
  fuzzing::resetState();
  allocateBufferSets();
  fuzzing::putHostFile("input.bin", data, size);
  int turn = static_cast<int>(size & 1);
  for (Engine engine : kEngines) {
    if (selected(engine)) roundTrip(engine, data, size, bufferSets[turn]);
    turn ^= 1;
  }
  fuzzing::resetState();
  fuzzing::finishInput();
  return 0;
}

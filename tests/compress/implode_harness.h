// Drives the Implode engine the way the update engine does, in-process: the
// data goes into a temporary file, which is opened and read through the
// engine's input reader (first chunk, CRC, text test), and the whole
// compressed stream is collected from the compressed-output buffer and, when
// it spilled, the work file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/result.h"

enum class ImplodeMode {
  automatic,  // the text test and the size decide, as in the program
  binary4k,   // text flag clear
  text4k,     // text flag set, told a size below 5632
  eightK,     // text flag set, told a size of 5632 or more
};

struct ImplodeOutput {
  std::vector<uint8_t> stream;
  CompressResult result;
  int textFlag = 0;  // what the text test said of the first chunk
};

ImplodeOutput runImplode(const std::vector<uint8_t>& data,
                         ImplodeMode mode = ImplodeMode::automatic);

// Text-like bytes of the shape of C source: identifiers, keywords, operators,
// indentation and line ends.
std::vector<uint8_t> sourceLikeBytes(size_t n, uint32_t seed);

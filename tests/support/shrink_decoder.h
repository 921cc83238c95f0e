// An independent Shrink (ZIP method 1) decoder for the tests.
//
// Written from the published description of the format, not from any
// encoder: LZW codes packed least significant bit first, starting 9 bits
// wide; code 256 is followed by a control code, 1 (the width grows by one,
// up to 13) or 2 (partial clear: every entry that is not the prefix of
// another entry is freed). Each code after the first adds the entry
// (previous code, first byte of this code's string) at the lowest free code
// from 257 up, if there is one; a code that is not yet defined may only be
// the one about to be added. The stream ends when fewer bits than the
// current width remain.
//
// Besides the bytes it can record what it read, so that tests can check the
// code stream itself: every code with its width and the entry it created,
// every widening and every partial clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace shrinktest {

struct ShrinkEvent {
  enum Kind : uint8_t { kCode, kWiden, kClear };
  Kind kind;
  uint16_t code;      // kCode: the code read
  uint8_t width;      // width the code (or the 256 of a control pair) was read in
  int32_t assigned;   // kCode: the entry it created, -1 for none
  uint32_t outputAt;  // bytes given back before this event
};

struct ShrinkDecoded {
  bool ok = false;
  std::string error;  // empty when ok
  std::vector<uint8_t> bytes;
  std::vector<ShrinkEvent> events;  // only when asked for
  uint32_t clears = 0;
  uint32_t finalWidth = 9;
  uint32_t unusedBits = 0;  // bits after the last code (must be fewer than 8)
};

ShrinkDecoded unshrink(const uint8_t* data, size_t size, bool recordEvents = false);
inline ShrinkDecoded unshrink(const std::vector<uint8_t>& data, bool recordEvents = false) {
  return unshrink(data.data(), data.size(), recordEvents);
}

}  // namespace shrinktest

#include "support/shrink_decoder.h"

#include <memory>

namespace shrinktest {

namespace {

constexpr uint32_t kCodes = 8192;
constexpr uint32_t kFirstEntry = 257;

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), bits_(size * 8) {}
  uint64_t left() const { return bits_ - at_; }
  uint32_t read(uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++at_) v |= ((data_[at_ >> 3] >> (at_ & 7)) & 1u) << i;
    return v;
  }

 private:
  const uint8_t* data_;
  uint64_t bits_;
  uint64_t at_ = 0;
};

struct Dictionary {
  uint16_t parent[kCodes];
  uint8_t suffix[kCodes];
  bool inUse[kCodes];
  uint32_t lowestFree = kFirstEntry;

  Dictionary() {
    for (uint32_t i = 0; i < kCodes; ++i) inUse[i] = i < 256;
  }
  bool defined(uint32_t code) const { return code < 256 || inUse[code]; }
  void findFree() {
    while (lowestFree < kCodes && inUse[lowestFree]) ++lowestFree;
  }
  // Appends the string of `code` to out; false on a loop or a broken chain.
  bool expand(uint32_t code, std::vector<uint8_t>& out, uint8_t* first) const {
    uint8_t stack[kCodes];
    uint32_t n = 0;
    while (code >= 256) {
      if (n == kCodes - 1 || code == 256) return false;
      stack[n++] = suffix[code];
      code = parent[code];
    }
    stack[n++] = static_cast<uint8_t>(code);
    *first = static_cast<uint8_t>(code);
    while (n > 0) out.push_back(stack[--n]);
    return true;
  }
  bool firstByte(uint32_t code, uint8_t* first) const {
    for (uint32_t steps = 0; code >= 256; ++steps) {
      if (steps == kCodes || code == 256) return false;
      code = parent[code];
    }
    *first = static_cast<uint8_t>(code);
    return true;
  }
  void partialClear() {
    bool hasChild[kCodes] = {};
    for (uint32_t x = kFirstEntry; x < kCodes; ++x)
      if (inUse[x]) hasChild[parent[x]] = true;
    for (uint32_t x = kFirstEntry; x < kCodes; ++x)
      if (inUse[x] && !hasChild[x]) inUse[x] = false;
    lowestFree = kFirstEntry;
    findFree();
  }
};

}  // namespace

ShrinkDecoded unshrink(const uint8_t* data, size_t size, bool recordEvents) {
  ShrinkDecoded r;
  auto fail = [&r](const std::string& why) {
    r.ok = false;
    r.error = why + " after " + std::to_string(r.bytes.size()) + " bytes";
    return r;
  };
  auto d = std::make_unique<Dictionary>();
  BitReader in(data, size);
  uint32_t width = 9;
  int32_t previous = -1;
  while (in.left() >= width) {
    uint32_t code = in.read(width);
    uint32_t at = static_cast<uint32_t>(r.bytes.size());
    if (code == 256) {
      if (in.left() < width) return fail("control code cut off");
      uint32_t control = in.read(width);
      if (control == 1) {
        if (width == 13) return fail("widening past 13 bits");
        if (recordEvents) r.events.push_back({ShrinkEvent::kWiden, 1, uint8_t(width), -1, at});
        ++width;
      } else if (control == 2) {
        if (recordEvents) r.events.push_back({ShrinkEvent::kClear, 2, uint8_t(width), -1, at});
        d->partialClear();
        ++r.clears;
      } else {
        return fail("control code " + std::to_string(control));
      }
      continue;
    }
    if (previous < 0) {
      if (code >= 256) return fail("first code " + std::to_string(code));
      r.bytes.push_back(static_cast<uint8_t>(code));
      if (recordEvents)
        r.events.push_back({ShrinkEvent::kCode, uint16_t(code), uint8_t(width), -1, at});
      previous = static_cast<int32_t>(code);
      continue;
    }
    // The encoder hands out the next code to (previous, first byte of this
    // code's string) before it starts the string it sends as this code, so
    // the string is read from the dictionary with that entry in it. Its first
    // byte comes from the chain in which the entry being made stands for
    // `previous` (this covers the code that names that very entry, and chains
    // through a freed code that the entry takes over).
    uint32_t made = d->lowestFree;
    uint8_t first = 0;
    {
      uint32_t c = code;
      uint32_t steps = 0;
      while (c >= 256) {
        if (c == 256 || ++steps > kCodes) return fail("looping code " + std::to_string(code));
        if (c == made)
          c = static_cast<uint32_t>(previous);
        else if (c < kCodes && d->inUse[c])
          c = d->parent[c];
        else
          return fail("undefined code " + std::to_string(code));
      }
      first = static_cast<uint8_t>(c);
    }
    int32_t assigned = -1;
    if (d->lowestFree < kCodes) {
      assigned = static_cast<int32_t>(d->lowestFree);
      d->parent[assigned] = static_cast<uint16_t>(previous);
      d->suffix[assigned] = first;
      d->inUse[assigned] = true;
      d->findFree();
    }
    uint8_t ignored;
    if (!d->expand(code, r.bytes, &ignored)) return fail("looping code " + std::to_string(code));
    if (recordEvents)
      r.events.push_back({ShrinkEvent::kCode, uint16_t(code), uint8_t(width), assigned, at});
    previous = static_cast<int32_t>(code);
  }
  r.unusedBits = static_cast<uint32_t>(in.left());
  r.finalWidth = width;
  r.ok = true;
  return r;
}

}  // namespace shrinktest

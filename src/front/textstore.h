// The scrambled text store.
//
// Every human-readable text of a program (messages, help and licence
// screens, banner, configuration keywords, default names) is kept scrambled in
// the program image and unscrambled at run time. Texts come in blocks:
//
//   - NUL-terminated blocks: the texts stand one after another, each ended by
//     a NUL, and are referred to by position. A block of n bytes is scrambled
//     by combining byte i with the low 8 bits of (n - i): the first byte with
//     n & 0xFF, the last with 1. Unscrambling is the same operation.
//   - Counted long texts (banner, help, licence, closing): each is stored
//     shifted by its own number of bits s (1 to 7): the n characters occupy
//     n + 1 bytes b[0..n], and character i is the low 8 bits of
//     (b[i] << s) | (b[i + 1] >> (8 - s)). The first n stored bytes are
//     scrambled as above.
//
// Both forms are produced at compile time by the consteval functions below,
// so the plain texts never appear in the binary.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Scrambles (or unscrambles) a block of n bytes in place.
void unscrambleText(uint8_t* block, size_t length);

// Prints a stored shifted text of `length` characters, one one-byte write per
// character, to the console's output handle.
void printShifted(const uint8_t* stored, size_t length, int shift);

// A NUL-terminated block, scrambled at compile time. The literal's final NUL
// is the last text's terminator, so the block keeps all N bytes.
template <size_t N>
consteval std::array<uint8_t, N> scrambleBlock(const char (&plain)[N]) {
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i < N; ++i)
    out[i] = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) ^ ((N - i) & 0xFF));
  return out;
}

// A counted text of N - 1 characters stored shifted by `Shift` bits and
// scrambled over its first N - 1 stored bytes (N bytes stored in all).
template <int Shift, size_t N>
consteval std::array<uint8_t, N> scrambleShifted(const char (&plain)[N]) {
  static_assert(Shift >= 1 && Shift <= 7);
  constexpr size_t n = N - 1;
  std::array<uint8_t, N> out{};
  for (size_t i = 0; i <= n; ++i) {
    unsigned prev = i > 0 ? static_cast<uint8_t>(plain[i - 1]) : 0u;
    unsigned cur = i < n ? static_cast<uint8_t>(plain[i]) : 0u;
    out[i] = static_cast<uint8_t>(((prev << (8 - Shift)) | (cur >> Shift)) & 0xFF);
  }
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(out[i] ^ ((n - i) & 0xFF));
  return out;
}

// Counts the texts (NULs) of a block at compile time.
template <size_t N>
consteval size_t countTexts(const char (&plain)[N]) {
  size_t count = 0;
  for (size_t i = 0; i < N; ++i) count += plain[i] == '\0';
  return count;
}

// Splits an unscrambled block into its texts: table[k] points at text k.
void indexTexts(const uint8_t* block, size_t length, const char** table, size_t count);

// The text-store mechanism shared by both programs: unscrambling blocks,
// splitting them into texts, and printing shifted long texts.
#include "front/textstore.h"

#include "front/console.h"

void unscrambleText(uint8_t* block, size_t length) {
  for (size_t i = 0; i < length; ++i)
    block[i] = static_cast<uint8_t>(block[i] ^ ((length - i) & 0xFF));
}

void printShifted(const uint8_t* stored, size_t length, int shift) {
  for (size_t i = 0; i < length; ++i) {
    char c = static_cast<char>(((stored[i] << shift) | (stored[i + 1] >> (8 - shift))) & 0xFF);
    printChar(c);
  }
  flushConsole();
}

void indexTexts(const uint8_t* block, size_t length, const char** table, size_t count) {
  size_t k = 0;
  size_t start = 0;
  for (size_t i = 0; i < length && k < count; ++i) {
    if (block[i] == 0) {
      table[k++] = reinterpret_cast<const char*>(block + start);
      start = i + 1;
    }
  }
}

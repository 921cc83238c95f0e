// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320).
//
// The table is part of the program's data (built at compile time) and is held
// in one of two forms: split into 256 low halves and 256 high halves for the
// portable path, or as 256 whole 32-bit entries for the fast path, which
// prepareCrcTable converts to once at start-up when `is386` is set. The fast
// path also processes eight bytes per step with eight derived tables. Both
// paths give the same register for the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Updates the register over `count` bytes; no initial or final inversion.
uint32_t crc32Update(const uint8_t* data, size_t count, uint32_t crc);

// One byte step on a register held in memory (the encryption keys use it).
void crc32Step(uint32_t* reg, uint8_t byte);

// Selects the fast path (called once at start-up when `is386` is set).
void prepareCrcTable();
// Back to the portable path (tests and the processor override).
void resetCrcTable();

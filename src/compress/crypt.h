// Traditional ZIP encryption.
//
// The stream cipher published with the ZIP format: three 32-bit keys start at
// fixed values and are stirred with each password byte; every plain byte is
// combined with a key-stream byte and then stirred into the keys. An
// encrypted entry starts with a 12-byte header encrypted under the fresh keys:
// ten random bytes (here from the system's secure random source) and the high
// 16 bits of the entry's CRC-32, which lets a reader check the password. The
// keys run on from the header through all of the entry's data. Encryption is
// applied while an entry's data are copied into the archive, never inside the
// compressors.
#pragma once

#include <cstddef>
#include <cstdint>

struct EntryRecord;

struct CipherKeys {
  uint32_t key0;
  uint32_t key1;
  uint32_t key2;
};

extern CipherKeys cipherKeys;

// Initial keys, then updateKeys with each byte of `password` (NUL-terminated).
void initKeys(const char* password);
void updateKeys(uint8_t plain);
uint8_t keyStreamByte();
uint8_t encryptByte(uint8_t plain);
// Encrypts `count` bytes in place, in ascending order.
void encryptBuffer(uint8_t* data, size_t count);
// Plain form of the 12-byte header for an entry: random bytes 0..9, then the
// high 16 bits of the entry's (final) CRC-32.
void makeEncryptionHeader(const EntryRecord* e, uint8_t header[12]);
// initKeys with the run's password, then the header encrypted byte by byte
// into the archive's output buffer.
void writeEncryptionHeader(const EntryRecord* e);

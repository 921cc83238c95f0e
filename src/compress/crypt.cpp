/*
 * Holds the cipher's three keys in the shared cipherKeys, so an entry's stream depends on the
 * order of calls: writeEncryptionHeader resets the keys with the password and encrypts the header,
 * and every later encryptByte or encryptBuffer call continues from the keys the previous byte
 * left.
 */
#include "compress/crypt.h"

#include "archive/records.h"
#include "archive/writer.h"
#include "compress/crc32.h"
#include "dos/dos.h"
#include "front/settings.h"

CipherKeys cipherKeys;

namespace {

// key1 = (key1 + low byte of key0) * 134775813 + 1 with 16-bit pieces: the
// product modulo 2^32 of (hi:lo) and (0x0808:0x8405).
uint32_t stirKey1Portable(uint32_t key1, uint8_t low) {
  uint32_t sum = key1 + low;
  uint16_t lo = static_cast<uint16_t>(sum);
  uint16_t hi = static_cast<uint16_t>(sum >> 16);
  constexpr uint16_t kMulLo = 0x8405;
  constexpr uint16_t kMulHi = 0x0808;
  uint32_t lowProduct = static_cast<uint32_t>(lo) * kMulLo;
  // The sum wraps modulo 2^32 like the 386 path; the hi times 0x0808 term drops because it lands
  // at bit 32 or above, so only the low 16 bits of the cross terms are kept.
  uint16_t cross = static_cast<uint16_t>(static_cast<uint32_t>(lo) * kMulHi +
                                         static_cast<uint32_t>(hi) * kMulLo);
  uint32_t product = lowProduct + (static_cast<uint32_t>(cross) << 16);
  return product + 1;
}

}  // namespace

void updateKeys(uint8_t plain) {
  // Each key is stirred from the key updated just before it, so the three steps must keep this
  // order.
  crc32Step(&cipherKeys.key0, plain);
  uint8_t low = static_cast<uint8_t>(cipherKeys.key0);
  if (is386)
    cipherKeys.key1 = (cipherKeys.key1 + low) * 134775813u + 1;
  else
    cipherKeys.key1 = stirKey1Portable(cipherKeys.key1, low);
  crc32Step(&cipherKeys.key2, static_cast<uint8_t>(cipherKeys.key1 >> 24));
}

void initKeys(const char* password) {
  cipherKeys = {0x12345678u, 0x23456789u, 0x34567890u};
  for (const char* p = password; *p; ++p) updateKeys(static_cast<uint8_t>(*p));
}

uint8_t keyStreamByte() {
  // Setting bit 1 keeps t nonzero, and t below 65536 keeps the product within 32 bits.
  uint16_t t = static_cast<uint16_t>((cipherKeys.key2 & 0xFFFF) | 2);
  return static_cast<uint8_t>((static_cast<uint32_t>(t) * (t ^ 1u)) >> 8);
}

uint8_t encryptByte(uint8_t plain) {
  uint8_t cipher = static_cast<uint8_t>(plain ^ keyStreamByte());
  updateKeys(plain);
  return cipher;
}

void encryptBuffer(uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) data[i] = encryptByte(data[i]);
}

void makeEncryptionHeader(const EntryRecord* e, uint8_t header[12]) {
  secureRandom(header, 10);
  uint32_t crc = e->crc();
  header[10] = static_cast<uint8_t>(crc >> 16);
  header[11] = static_cast<uint8_t>(crc >> 24);
}

void writeEncryptionHeader(const EntryRecord* e) {
  uint8_t header[12];
  makeEncryptionHeader(e, header);
  initKeys(settings.password);
  for (uint8_t b : header) {
    uint8_t c = encryptByte(b);
    writeOutput(&c, 1);
  }
}

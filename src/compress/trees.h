// Shannon-Fano trees of the Implode stream.
//
// Implode codes match lengths and distances, and in its 8K configuration also
// literals, with Shannon-Fano codes, and the ZIP format carries each tree at
// the head of the stream as a compressed list of bit lengths: one byte per run
// of symbols that share a bit length, high nibble + 1 symbols of bit length
// low nibble + 1, runs covering the symbols from 0 upward, the whole list
// preceded by a byte holding its byte count minus 1.
//
// Trees are never derived from the data: seven fixed descriptions cover the
// three Implode configurations, and the literal tree's bit lengths double as
// the measure of the text test. From a description the codes are built as the
// ZIP format defines them: symbols ordered by bit length (stable), codes
// handed out from the longest to the shortest, left-aligned in 16 bits. A code
// table keeps each code bit-reversed, so that it can be appended least
// significant bit first like every other field of the stream.
#pragma once

#include <cstdint>

// One symbol of a code table: its code, bit-reversed (bit 0 is the code's
// first bit in the stream), and its bit length (1 to 16).
struct TreeCode {
  uint16_t code;
  uint8_t length;
};

// The code tables: the literal tree is built once per run, the length and
// distance trees each time Implode starts on a file.
extern TreeCode literalTree[256];
extern TreeCode lengthTree[64];
extern TreeCode distanceTree[64];

// The fixed descriptions, in stream order.
extern const uint8_t kDistanceBinary4k[7];
extern const uint8_t kLengthBinary4k[16];
extern const uint8_t kDistanceText4k[7];
extern const uint8_t kLengthText4k[14];
extern const uint8_t kDistance8k[7];
extern const uint8_t kLength8k[13];
extern const uint8_t kLiteralDescription[98];

// Size of the scratch area buildShannonFanoCodes needs.
constexpr unsigned kTreeScratchSize = 784;

// Expands the runs of `description` into `n` bit lengths. Reads bytes until n
// symbols are covered: returns 0 when the runs end exactly at symbol n, -1
// when a run would pass it (that run is not stored; the ones before it are).
int expandTreeLengths(const uint8_t* description, unsigned n, uint8_t* lengths);

// Builds the code table of n <= 256 symbols from their bit lengths (1 to 16).
// `scratch` holds at least kTreeScratchSize bytes and is overwritten.
void buildShannonFanoCodes(const uint8_t* lengths, unsigned n, uint8_t* scratch, TreeCode* codes);

// Writes m - 1 and the m description bytes at the head of the stream (bit
// offset 0, no flush test).
void putTreeDescription(const uint8_t* description, unsigned m);

// Builds the literal code table from the fixed literal description. Called
// once when the update pass begins; the text test reads its bit lengths.
void prepareLiteralTree();

// Builds the length and distance code tables (64 symbols each) from the given
// descriptions, then writes the length description and after it the distance
// description into the stream.
void prepareImplodeTrees(const uint8_t* lengthDescription, unsigned lengthBytes,
                         const uint8_t* distanceDescription, unsigned distanceBytes);

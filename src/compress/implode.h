// Implode (ZIP method 6) and the text test.
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when the sampled bytes average a literal code of 7 bits or less (text).
int textTest(const uint8_t* data, size_t count);

// Builds the literal code table (once per run, before the first text test).
void prepareLiteralTree();

// Compresses the open file of fileInput to its end; fills compressResult.
void implode(uint32_t fileSize);

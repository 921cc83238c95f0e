// Shrink (ZIP method 1): LZW with codes growing from 9 to 13 bits.
#pragma once

#include <cstdint>

// Compresses the open file of fileInput to its end (the update engine has read
// the first chunk); fills compressResult.
void shrink(uint32_t fileSize);

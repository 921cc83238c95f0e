// The name collation shared by the catalogue lookup, the listing's name and
// extension orders and the repair tool's duplicate test.
//
// Names are compared byte by byte over the shorter length; bytes that differ
// are compared after folding 'a'..'z' to 'A'..'Z' (only those 26 letters), as
// unsigned bytes. When one name is a prefix of the other, the shorter sorts
// first. So "abc" equals "ABC", "AB" sorts before "ABC", and "A_" after "AZ".
#pragma once

#include <cstddef>
#include <cstdint>

// -1, 0 or +1.
int compareNames(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

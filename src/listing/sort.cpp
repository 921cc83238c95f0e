// The entry sort and the six entry orders.
//
// sortEntries is a quicksort over slots of entry pointers. For each range of
// three or more slots the entry of the second slot becomes the pivot (it is
// swapped into the first slot), i runs forward over entries that sort before
// the pivot and j backward over entries that sort after it, out-of-place pairs
// are swapped, and the pivot is finally swapped into slot j. The smaller part
// is sorted by a recursive call and the larger one by the loop, so the depth
// of recursion stays near log2 of the count. A range of exactly two slots is
// ordered by one comparison. The sort is not stable, but it is deterministic:
// the same table always comes out in the same order.
//
// The slot just after a range always holds an entry that sorts at or after
// every entry of the range (the sentinel, or a pivot already placed), so i
// stops there; the bound test on i only guards against names that hold bytes
// which sort after the sentinel's.
#include "listing/sort.h"

#include <cstring>

#include "archive/collation.h"

namespace {

inline int compare32(uint32_t a, uint32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The part of a name after its first '.', or null when it has none.
inline const uint8_t* extensionOf(const EntryRecord* e, size_t* length) {
  const uint8_t* name = e->name();
  size_t n = e->nameLength();
  const void* dot = std::memchr(name, '.', n);
  if (!dot) return nullptr;
  const uint8_t* ext = static_cast<const uint8_t*>(dot) + 1;
  *length = n - static_cast<size_t>(ext - name);
  return ext;
}

inline void swapSlots(EntryRecord** t, size_t a, size_t b) {
  EntryRecord* x = t[a];
  t[a] = t[b];
  t[b] = x;
}

void sortRange(EntryRecord** t, size_t lo, size_t hi, EntryOrder ord) {
  while (hi - lo >= 2) {
    if (hi - lo == 2) {
      if (ord(t[lo], t[lo + 1]) > 0) swapSlots(t, lo, lo + 1);
      return;
    }
    swapSlots(t, lo, lo + 1);
    const EntryRecord* pivot = t[lo];
    size_t i = lo;
    size_t j = hi;
    for (;;) {
      ++i;
      while (i < hi && ord(t[i], pivot) < 0) ++i;
      --j;
      while (ord(t[j], pivot) > 0) --j;  // stops at the pivot in slot lo
      if (i >= j) break;
      swapSlots(t, i, j);
    }
    if (j != lo) swapSlots(t, lo, j);
    // Left part lo..j, right part i..hi (j holds the pivot).
    if (hi - i < j - lo) {
      sortRange(t, i, hi, ord);
      hi = j;
    } else {
      sortRange(t, lo, j, ord);
      lo = i;
    }
  }
}

}  // namespace

unsigned savingsFactor(const EntryRecord* e) {
  uint32_t c = e->compressedSize();
  uint32_t u = e->uncompressedSize();
  if (c >= u) return 0;
  // C x 256 is formed in 32 bits: the top byte of C is lost.
  return 256u - static_cast<uint32_t>(c << 8) / u;
}

int byOffset(const EntryRecord* a, const EntryRecord* b) {
  return compare32(a->localOffset(), b->localOffset());
}

int bySize(const EntryRecord* a, const EntryRecord* b) {
  return compare32(a->uncompressedSize(), b->uncompressedSize());
}

int byDateTime(const EntryRecord* a, const EntryRecord* b) {
  uint32_t x = (static_cast<uint32_t>(a->date()) << 16) | a->time();
  uint32_t y = (static_cast<uint32_t>(b->date()) << 16) | b->time();
  return compare32(x, y);
}

int byRatio(const EntryRecord* a, const EntryRecord* b) {
  return compare32(savingsFactor(a), savingsFactor(b));
}

int byName(const EntryRecord* a, const EntryRecord* b) {
  return compareNames(a->name(), a->nameLength(), b->name(), b->nameLength());
}

int byExtension(const EntryRecord* a, const EntryRecord* b) {
  size_t aLength = 0;
  size_t bLength = 0;
  const uint8_t* x = extensionOf(a, &aLength);
  const uint8_t* y = extensionOf(b, &bLength);
  if (x && !y) return 1;
  if (!x && y) return -1;
  if (x) {
    int c = compareNames(x, aLength, y, bLength);
    if (c != 0) return c;
  }
  return byName(a, b);
}

EntryOrder entryOrderFor(ListOrder order) {
  switch (order) {
    case ListOrder::bySize:
      return bySize;
    case ListOrder::byDateTime:
      return byDateTime;
    case ListOrder::byRatio:
      return byRatio;
    case ListOrder::byName:
      return byName;
    case ListOrder::byExtension:
      return byExtension;
    case ListOrder::byOffset:
      break;
  }
  return byOffset;
}

void sortEntries(EntryRecord** table, size_t count, EntryOrder order) {
  if (count >= 2) sortRange(table, 0, count, order);
}

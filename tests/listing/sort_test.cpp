// The entry sort and the six entry orders.
#include "listing/sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/catalogue.h"

namespace {

// The fields are in brace-initialisation order, so {"A", 300, 10} sets name, offset and size and
// leaves the rest at zero.
struct Fields {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t packed = 0;
  uint16_t date = 0;
  uint16_t time = 0;
};

// Owns every record it makes and frees them on destruction. slots_ keeps insertion order, so each
// sort starts from the same input.
class Table {
 public:
  EntryRecord* add(const Fields& f) {
    // The record is sized by the name length and filled through its central-header field
    // accessors, so the comparators read the fields the catalogue would give them.
    EntryRecord* e = newEntryRecord(f.name.size());
    e->setField16(kChNameLength, static_cast<uint16_t>(f.name.size()));
    std::memcpy(e->name(), f.name.data(), f.name.size());
    e->setField32(kChLocalOffset, f.offset);
    e->setField32(kChUncompressedSize, f.size);
    e->setField32(kChCompressedSize, f.packed);
    e->setField16(kChDate, f.date);
    e->setField16(kChTime, f.time);
    slots_.push_back(e);
    return e;
  }
  // Sorts with the sentinel after the entries, as the catalogue holds them.
  std::vector<std::string> sorted(EntryOrder order) {
    // The copy keeps slots_ unsorted between calls. The sentinel sits at index n, where the sort
    // must leave it.
    std::vector<EntryRecord*> t = slots_;
    t.push_back(sentinelEntry);
    sortEntries(t.data(), slots_.size(), order);
    EXPECT_EQ(t.back(), sentinelEntry);
    std::vector<std::string> names;
    for (size_t i = 0; i < slots_.size(); ++i)
      names.emplace_back(reinterpret_cast<const char*>(t[i]->name()), t[i]->nameLength());
    return names;
  }
  ~Table() {
    for (EntryRecord* e : slots_) freeEntryRecord(e);
  }
  std::vector<EntryRecord*> slots_;
};

using Names = std::vector<std::string>;

TEST(Sort, EqualEntriesComeOutInTheOrderThePivotStepsLeave) {
  // Equal under the date order: the result follows from the pivot taken from
  // the second slot and the swaps, and is the same on every run.
  struct Case {
    Names in;
    Names out;
  };
  const Case cases[] = {
      {{"A", "B"}, {"A", "B"}},
      {{"A", "B", "C"}, {"C", "B", "A"}},
      {{"A", "B", "C", "D"}, {"C", "D", "B", "A"}},
  };
  for (const Case& c : cases) {
    Table t;
    for (const std::string& n : c.in) t.add({n});
    EXPECT_EQ(t.sorted(byDateTime), c.out);
    // A second sort from the same input must give the same order.
    EXPECT_EQ(t.sorted(byDateTime), c.out);
  }
}

TEST(Sort, EveryOrderSortsLargeRandomTables) {
  // A fixed seed with few distinct values (four letters, lengths 1-3, small numbers) gives many
  // ties and repeated keys under every order. Sizes start at 1, so no ratio divides by zero.
  std::mt19937 rng(12345);
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{17}, size_t{1000}}) {
    Table t;
    for (size_t i = 0; i < n; ++i) {
      Fields f;
      f.name = std::string(1 + rng() % 3, static_cast<char>('A' + rng() % 4));
      if (rng() % 2) f.name += "." + std::string(1, static_cast<char>('a' + rng() % 3));
      f.offset = rng() % 50;
      f.size = rng() % 50 + 1;
      f.packed = rng() % 60;
      f.date = static_cast<uint16_t>(rng() % 4);
      f.time = static_cast<uint16_t>(rng() % 4);
      t.add(f);
    }
    for (EntryOrder order : {byOffset, bySize, byDateTime, byRatio, byName, byExtension}) {
      std::vector<EntryRecord*> s = t.slots_;
      s.push_back(sentinelEntry);
      sortEntries(s.data(), n, order);
      ASSERT_EQ(s[n], sentinelEntry);
      // The orders are three-way comparators, so the result is sorted when no neighbour compares
      // greater than the next.
      for (size_t i = 0; i + 1 < n; ++i) ASSERT_LE(order(s[i], s[i + 1]), 0) << "n " << n;
      std::vector<EntryRecord*> a(s.begin(), s.begin() + static_cast<long>(n));
      std::vector<EntryRecord*> b = t.slots_;
      // Comparing the sorted pointer sets checks that each record appears exactly once after the
      // sort.
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      ASSERT_EQ(a, b) << "not a permutation";
    }
  }
}

TEST(Sort, AlreadySortedAndReversedInputs) {
  for (bool descending : {false, true}) {
    Table t;
    // Runs of 2000 already-ascending or fully descending distinct offsets; the check is strict
    // because no two offsets are equal.
    for (uint32_t i = 0; i < 2000; ++i) t.add({"N", descending ? 2000 - i : i});
    std::vector<EntryRecord*> s = t.slots_;
    s.push_back(sentinelEntry);
    sortEntries(s.data(), t.slots_.size(), byOffset);
    for (size_t i = 0; i + 1 < t.slots_.size(); ++i)
      ASSERT_LT(s[i]->localOffset(), s[i + 1]->localOffset());
  }
}

TEST(Sort, NamesWithBytesAboveTheSentinelsDoNotRunPastTheRange) {
  Table t;
  // Names made of 0xFF bytes compare above "A", so the sort must end at the entry count rather
  // than rely on the sentinel to stop a scan.
  t.add({"\xFF\xFF"});
  t.add({"A"});
  t.add({"\xFF\xFF\xFF"});
  EXPECT_EQ(t.sorted(byName), (Names{"A", "\xFF\xFF", "\xFF\xFF\xFF"}));
}

TEST(Sort, NameAndExtensionOrders) {
  Table t;
  for (const char* n :
       {"b.txt", "README", "A.TXT", "X.DIR/FILE", "abc", "ABD", "AB", "Z", "\x80X", "A.", "C.TXT"})
    t.add({n});
  // Names compare without regard to case, a shorter prefix comes first ("A." before "A.TXT", "AB"
  // before "abc"), and bytes compare unsigned, so 0x80 sorts after 'Z'.
  EXPECT_EQ(t.sorted(byName), (Names{"A.", "A.TXT", "AB", "abc", "ABD", "b.txt", "C.TXT", "README",
                                     "X.DIR/FILE", "Z", "\x80X"}));
  // No extension first (whole names decide among them); then by extension,
  // an empty one first; equal extensions by whole name.
  EXPECT_EQ(t.sorted(byExtension), (Names{"AB", "abc", "ABD", "README", "Z", "\x80X", "A.",
                                          "X.DIR/FILE", "A.TXT", "b.txt", "C.TXT"}));
}

TEST(Sort, SizeOffsetAndDateOrders) {
  Table t;
  // The date decides before the time: B's date 0x1FFF is below 0x2000 despite its time of 0xFFFF,
  // and C's time 0x0001 beats A's 0x0100. D holds every maximum and sorts last.
  t.add({"A", 300, 10, 0, 0x2000, 0x0100});
  t.add({"B", 100, 30, 0, 0x1FFF, 0xFFFF});
  t.add({"C", 200, 20, 0, 0x2000, 0x0001});
  t.add({"D", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFF, 0xFFFF});
  EXPECT_EQ(t.sorted(byOffset), (Names{"B", "C", "A", "D"}));
  EXPECT_EQ(t.sorted(bySize), (Names{"A", "C", "B", "D"}));
  EXPECT_EQ(t.sorted(byDateTime), (Names{"B", "C", "A", "D"}));
}

TEST(Sort, SavingsFactor) {
  struct Case {
    uint32_t packed;
    uint32_t size;
    unsigned expected;
  };
  // The factor is 256 - packed*256/size, in 32-bit arithmetic, and 0 when the entry did not shrink
  // or is empty. For example, 50/100 gives 256 - 128 = 128. 0x00FFFFFF*256 = 0xFFFFFF00, and
  // divided by 0x01000000 that is 255, giving 1.
  const Case cases[] = {
      {100, 100, 0},  // no saving
      {150, 100, 0},  // grew
      {0, 0, 0},
      {0, 100, 256},
      {50, 100, 128},
      {1, 3, 171},                    // 256 - floor(256 / 3)
      {0x01000001, 0x02000000, 256},  // C x 256 loses its top byte: 0x100 / U = 0
      {0x00FFFFFF, 0x01000000, 1},
  };
  Table t;
  for (const Case& c : cases) {
    EntryRecord* e = t.add({"X", 0, c.size, c.packed});
    EXPECT_EQ(savingsFactor(e), c.expected) << c.packed << "/" << c.size;
  }
  Table r;
  // Factors are 256 - 230 = 26 for LEAST and 256 - 25 = 231 for MOST, and NONE grew so it gives 0.
  // Ratio order is therefore ascending by saving.
  r.add({"LEAST", 0, 100, 90});
  r.add({"MOST", 0, 100, 10});
  r.add({"NONE", 0, 100, 200});
  EXPECT_EQ(r.sorted(byRatio), (Names{"NONE", "LEAST", "MOST"}));
}

TEST(Sort, SentinelSortsAtOrAfterOrdinaryEntriesUnderEveryOrder) {
  Table t;
  // A record with every field at its maximum must still not compare above the sentinel under any
  // order.
  EntryRecord* e = t.add({"ZZZ.ZZZ", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFF, 0xFFFF});
  for (EntryOrder order : {byOffset, bySize, byDateTime, byRatio, byName, byExtension})
    EXPECT_LE(order(e, sentinelEntry), 0);
  // entryOrderFor maps each listing order to the comparator with the same name.
  EXPECT_EQ(entryOrderFor(ListOrder::byName), byName);
  EXPECT_EQ(entryOrderFor(ListOrder::byOffset), byOffset);
  EXPECT_EQ(entryOrderFor(ListOrder::byExtension), byExtension);
}

}  // namespace

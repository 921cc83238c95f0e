// The entry sort and the six entry orders.
//
// sortEntries is a quicksort over table slots that never moves the records.
// Its pivot is the entry of the second slot of each range; the recursion goes
// into the smaller part. The slot after the sorted range must hold an entry
// that compares greater than or equal to all of them (the sentinel, or an
// earlier pivot), so the forward scan needs no bound test for ordinary
// entries.
#pragma once

#include <cstddef>

#include "archive/records.h"
#include "front/settings.h"

using EntryOrder = int (*)(const EntryRecord* a, const EntryRecord* b);

int byOffset(const EntryRecord* a, const EntryRecord* b);
int bySize(const EntryRecord* a, const EntryRecord* b);
int byDateTime(const EntryRecord* a, const EntryRecord* b);
int byRatio(const EntryRecord* a, const EntryRecord* b);
int byName(const EntryRecord* a, const EntryRecord* b);
int byExtension(const EntryRecord* a, const EntryRecord* b);

EntryOrder entryOrderFor(ListOrder order);

// 0..256: how much an entry saves, in 256ths.
unsigned savingsFactor(const EntryRecord* e);

void sortEntries(EntryRecord** table, size_t count, EntryOrder order);

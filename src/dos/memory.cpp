// Near, far and paragraph memory from the C++ heap, under one budget.
//
// Every block carries a 16-byte header with its size, so the three
// allocators can share one count of bytes handed out and freeFar can give any
// of them back; the header keeps the block 16-byte aligned, as a paragraph
// would be. The budget (setMemoryLimit, or TARVO_MEMORY_LIMIT read by
// initDos) lets tests drive the allocation step-downs and every out-of-memory
// exit on purpose. Blocks are zero-filled so that no output can ever depend
// on what the heap held before.
#include <unistd.h>

#include <cstdlib>

#include "dos/dos.h"
#include "dos/hostio.h"

namespace {

struct alignas(16) BlockHeader {
  size_t size;
};
static_assert(sizeof(BlockHeader) == 16);

size_t limit = 0;
size_t inUse = 0;

void* take(size_t size) {
#ifdef TARVO_FAULT_INJECTION
  if (dosio::injectedAllocFault(size)) return nullptr;
#endif
  if (size > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  if (limit != 0 && (size > limit || inUse > limit - size)) return nullptr;
  auto* header = static_cast<BlockHeader*>(std::calloc(1, sizeof(BlockHeader) + size));
  if (header == nullptr) return nullptr;
  header->size = size;
  inUse += size;
  return header + 1;
}

void defaultOutOfMemory(int exitCode) {
  static const char kText[] = "out of memory\n";
  writeHandle(2, kText, sizeof kText - 1);
  endProcess(exitCode);
}

}  // namespace

void (*outOfMemoryHandler)(int exitCode) = defaultOutOfMemory;

void* allocParagraphs(uint32_t count) {
  return take(static_cast<size_t>(count) * 16);
}

void* allocFar(uint32_t size) {
  return take(size);
}

void freeFar(void* block) {
  if (block == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
  inUse -= header->size;
  std::free(header);
}

void* allocOrFail(size_t size, int exitCode) {
  void* block = take(size);
  if (block == nullptr) {
    outOfMemoryHandler(exitCode);
    endProcess(exitCode);
  }
  return block;
}

size_t memoryInUse() {
  return inUse;
}

void setMemoryLimit(size_t bytes) {
  limit = bytes;
}

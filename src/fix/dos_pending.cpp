// Fallbacks for DOS services that the build's DOS layer may not supply yet:
// the break handler and the directory search. Each is a weak definition, so
// the layer's own operation takes its place wherever the layer has one.
//
// Without the layer's versions: a break ends the run by the host's default
// (a partly written repaired file stays), and directory searches find
// nothing, so an existing file of the repaired file's name cannot be told
// apart from the damaged archive and the run refuses to overwrite it.
#include "dos/dos.h"

__attribute__((weak)) void installBreak(int (*)()) {}
__attribute__((weak)) void setFindBuffer(FindData*) {}
__attribute__((weak)) int findFirst(const char*, uint16_t) {
  return -1;
}
__attribute__((weak)) int findNext() {
  return -1;
}
__attribute__((weak)) FindData::~FindData() {}

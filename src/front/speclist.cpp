/*
 * Keeps file specifications and exclusions as singly linked lists of nodes with inline text, each
 * new node pushed at the head. The specification list therefore stands in reverse order until
 * reverseFileSpecs restores command-line order. List files are read line by line into the same
 * specification list.
 */
#include "front/speclist.h"

#include <cstring>

#include "dos/dos.h"
#include "front/fatal.h"
#include "front/texts.h"

namespace {

SpecNode* makeNode(const char* text) {
  size_t n = std::strlen(text);
  // sizeof(SpecNode) already counts text[1], so adding n leaves room for n characters and the NUL;
  // "A.TXT" needs five more bytes.
  auto* node = static_cast<SpecNode*>(allocOrFail(sizeof(SpecNode) + n, 11));
  node->next = nullptr;
  std::memcpy(node->text, text, n + 1);
  return node;
}

}  // namespace

void addFileSpec(char* text) {
  upperCase(text);
  SpecNode* node = makeNode(text);
  node->next = settings.fileSpecs;
  settings.fileSpecs = node;
}

void addExclusion(char* text) {
  forwardSlashes(text);
  upperCase(text);
  SpecNode* node = makeNode(text);
  node->next = settings.exclusions;
  settings.exclusions = node;
}

// Relinks the existing nodes in place, with no allocation.
void reverseFileSpecs() {
  SpecNode* reversed = nullptr;
  while (settings.fileSpecs) {
    SpecNode* node = settings.fileSpecs;
    settings.fileSpecs = node->next;
    node->next = reversed;
    reversed = node;
  }
  settings.fileSpecs = reversed;
}

int readListLine(int handle, char* line) {
  int c;
  do {
    c = readByte(handle);
  } while (c == ' ' || c == '\t' || c == '\r' || c == '\n');
  if (c < 0 || c == 26) return 0;
  size_t n = 0;
  for (;;) {
    line[n++] = static_cast<char>(c);
    c = readByte(handle);
    if (n == kLineSize - 1) break;  // the byte after the 79th is lost
    if (c < 0 || c == '\r' || c == '\n' || c == 26) break;
  }
  while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  line[n] = '\0';
  return 1;
}

int readListFile(const char* name) {
  int handle = openFile(name, settings.openShareMode);
  if (handle == kNoHandle) fatalError(text(kCannotOpen), name, 13);
  char line[kLineSize];
  int count = 0;
  // Each line is pushed at the head like a command-line specification, so list-file lines share
  // the later reversal.
  while (readListLine(handle, line)) {
    forwardSlashes(line);
    addFileSpec(line);
    ++count;
  }
  closeFile(handle);
  return count;
}

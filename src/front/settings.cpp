// The one Settings record of the run and its reset to the defaults.
#include "front/settings.h"

#include <cstring>

#include "dos/dos.h"

Settings settings;

namespace {

void freeList(SpecNode* node) {
  while (node) {
    SpecNode* next = node->next;
    freeFar(node);
    node = next;
  }
}

}  // namespace

void resetSettings() {
  if (settings.password) {
    fillBytes(settings.password, 0, std::strlen(settings.password));
    freeFar(settings.password);
  }
  freeList(settings.fileSpecs);
  freeList(settings.exclusions);
  settings = Settings();
}

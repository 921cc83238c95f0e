// Placeholder until the update pass is built.
#include "archive/update.h"

#include "front/fatal.h"
#include "front/texts.h"

EntryRecord* newFileList = nullptr;

uint32_t updatePass() { fatalError(text(kNotAvailable), 98); }
void afterPass(uint32_t) {}

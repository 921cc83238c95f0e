// Placeholder until the argument pass is built.
#include "front/arguments.h"

#include "front/fatal.h"
#include "front/texts.h"

void processArguments(char**) { fatalError(text(kNotAvailable), 98); }
size_t fileNamePart(char*) { return 0; }
void setPathCutFull(const char*) {}

// Placeholder until the disk-scan dispatch is built.
#include "front/arguments.h"

#include "front/fatal.h"
#include "front/texts.h"

void dispatchUpdateRun() { fatalError(text(kNotAvailable), 98); }

// Placeholder until the configuration file is read.
#include "front/config.h"

void readConfiguration() {}
void applyConfigLine(char*) {}

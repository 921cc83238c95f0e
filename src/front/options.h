// The option pass: option letters into Settings.
#pragma once

#include <cstdint>

// Reads every option argument of the null-terminated vector `args` (an
// argument beginning with '-' or the switch character); other arguments are
// skipped. With `viewAllowed` false (configuration file), v sets the listing
// sub-options but never starts a listing. Usage errors end the run through
// the help screen (16); -h and -l end it at once.
void parseOptions(char** args, bool viewAllowed);

// Reads the view sub-letters after the v at `v`; returns the position of the
// argument's last character.
const char* parseViewLetters(const char* v);

// Ends the run through the help screen when two commands that cannot be run
// together are both in `commands`.
void checkConflicts(uint16_t commands);

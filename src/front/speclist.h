// File specifications, exclusions and list files.
#pragma once

#include <cstddef>

#include "front/settings.h"

constexpr size_t kLineSize = 80;  // 79 characters and NUL

// Upper-cases `text` in place and pushes a copy on the file specifications
// (ends with 11 when memory is short).
void addFileSpec(char* text);
// Converts backslashes, upper-cases and pushes a copy on the exclusions.
void addExclusion(char* text);
// Restores command-line order of the file specifications.
void reverseFileSpecs();

// Reads the next line of a list or configuration file into `line`
// (kLineSize bytes): leading blanks and empty lines skipped, at most 79
// characters (the byte after the 79th is lost and the rest of the line is the
// next line), trailing blanks removed. Returns 1, or 0 at the end of the list
// (end of file or Ctrl-Z before a line).
int readListLine(int handle, char* line);

// Reads a list file and adds each line as a specification; returns the count.
// Ends with 13 when the file cannot be opened.
int readListFile(const char* name);

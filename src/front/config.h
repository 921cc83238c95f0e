// The configuration file: keyword lines turned into option strings.
#pragma once

// Finds the configuration file (current directory, else the directory named
// by the variable of the same name) and applies each line. Never fails.
void readConfiguration();

// Applies the option strings of every keyword entry that matches `line`
// (upper-cased in place).
void applyConfigLine(char* line);

// The main sequence of tarvo, the help and licence screens, the clean-up of
// temporary files and the Ctrl-Break handler.
#pragma once

// Runs one tarvo command; returns the exit code of a normal end.
int tarvoMain(int argc, char** argv);

// Closes and deletes the open temporary files (the partly written new archive
// when it is being created, else the temporary archive; and the work file).
// Returns 1 and does nothing while tempFilesProtected is set. Async-signal
// safe.
int cleanupTempFiles();

[[noreturn]] void showHelp();
[[noreturn]] void showLicence();
void setupWorkFileDir();
void installBreakHandler();

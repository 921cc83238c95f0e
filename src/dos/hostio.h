// Pieces shared inside the DOS layer: the error numbers, the attribute byte
// and packed times of a host file, and the table of open files that lets the
// break handler delete temporary files without resolving names. Internal to
// src/dos/.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace dosio {

// The error number for a host errno: 13 for the access-denied family, other
// nonzero numbers for the rest.
int dosErrorOf(int hostErrno);

// The DOS attribute byte of a file whose (followed) status is `st`, whose host
// path is `hostPath` and whose host name is `name`.
uint8_t attributeByte(const std::string& hostPath, const char* name, const struct stat& st);

// Forgets that clearing an archive bit failed for lack of support.
void resetArchiveBitState();

// Packed DOS date and time of a host time.
void packTime(int64_t unixSeconds, uint16_t* date, uint16_t* time);

// Nonzero while the break handler runs: operations called from it then touch
// nothing but fixed buffers and system calls.
extern volatile sig_atomic_t inBreakHandler;

// Open files with the host paths they were opened under, so closeAndDelete
// can unlink without resolving a name (async-signal-safe). A file whose path
// does not fit, or that finds the table full, is simply not listed.
void rememberOpen(int handle, const std::string& hostPath);
void forgetOpen(int handle);
// The host path `handle` was opened under, or null.
const char* openPathOf(int handle);
// A file was renamed: files open under `from` are now under `to`.
void renameOpen(const std::string& from, const std::string& to);
void resetOpenTable();

#ifdef TARVO_FAULT_INJECTION
// Test build only (faults.cpp): whether this write to `handle` is the one the
// environment asks to fail (writes to anything but a regular file are not
// counted), and whether this allocation of `size` bytes is.
bool injectedWriteFault(int handle);
bool injectedAllocFault(size_t size);
#endif

}  // namespace dosio

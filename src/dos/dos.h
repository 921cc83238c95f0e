// DOS services over POSIX.
//
// Everything above this layer is written as if it ran on a DOS drive: names
// are upper-case texts with '/' separators (a drive prefix "X:" is dropped),
// files are 16-bit handles, attributes are DOS attribute bytes and file times
// are packed DOS date and time words. This layer is the only code that calls
// the host. It keeps the DOS return conventions that every caller tests:
//
//   - a handle of -1 (kNoHandle) for a failed open; 0 and -1 both mean "not
//     open" to closeFile and closeAndDelete;
//   - byte counts instead of error codes for reads and writes (a short read is
//     the end of the file, a short write a full disk);
//   - 0 / -1 for directory searches;
//   - one cached file position for the archive being read (seekArchive,
//     readArchive).
//
// Names on the host: every component of a path is looked up
// case-insensitively (the exact spelling first, otherwise the first host entry
// in byte order whose upper-cased name is equal). A component that does not
// exist is created in lower case. Within one run a resolved name keeps its host
// spelling, even after the file was deleted and is created again. Directories
// are read once per run and kept current by this layer's own creates, deletes
// and renames, so that a walk of a large tree costs one read per directory;
// what other programs change in a directory already read is not seen during
// the run. Of host names that differ only in case, only the one the DOS name
// resolves to can be found or opened.
//
// Attributes: 0x10 directory; 0x01 read-only when the owner may not write;
// 0x02 hidden when the name begins with '.'; 0x04 system never; 0x20 archive
// unless the file carries the extended attribute user.tarvo.archived holding
// its current modification time and size (set by clearing the archive bit).
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Handles and files ---------------------------------------------------

constexpr int kNoHandle = -1;

// Open modes: access bits OR sharing bits. Sharing has no host meaning.
constexpr uint16_t kOpenRead = 0;
constexpr uint16_t kOpenWrite = 1;
constexpr uint16_t kOpenReadWrite = 2;
constexpr uint16_t kDenyWrite = 0x20;

// DOS attribute bits.
constexpr uint16_t kAttrReadOnly = 0x01;
constexpr uint16_t kAttrHidden = 0x02;
constexpr uint16_t kAttrSystem = 0x04;
constexpr uint16_t kAttrVolume = 0x08;
constexpr uint16_t kAttrDirectory = 0x10;
constexpr uint16_t kAttrArchive = 0x20;

// The one error number callers test: access denied (host EACCES, EPERM,
// EROFS, EBUSY and their like).
constexpr int kErrAccessDenied = 13;

constexpr size_t kPathSize = 80;  // 79 characters and the NUL

// A file known by handle and path, so that the fatal path and the break
// handler can close and delete it. Handle 0 or -1 means not open. `path` is
// the DOS text; the host path the file was opened or created under is kept by
// this layer beside the handle (in a fixed table), so closeAndDelete deletes
// the right file without resolving names and is safe in a signal handler.
struct FileRecord {
  int handle = kNoHandle;
  char path[kPathSize] = {};
};

// The error number left by the last failing file operation.
extern int lastError;

// Opens an existing file; returns its handle or -1 (lastError set).
// Directories, sockets and block devices are refused as access denied (13);
// a FIFO may be opened for reading or for writing, not both. The open never
// blocks.
int openFile(const char* path, uint16_t mode);

// Creates (or truncates) a file for reading and writing, never following a
// symbolic link planted at the name. Returns 0 and stores the handle, or a
// nonzero error code.
int createFile(const char* path, uint16_t attributes, int* handle);

// Creates a new file with a unique name in the directory that `dirPath` names
// (empty, or ending in '/'). The buffer must hold kPathSize bytes; the name
// made (eight characters of A-Z and 0-9; lower case on the host) is appended
// to it, after a '/' if the text lacked one. Returns the handle or -1 (also
// when the name would not fit in kPathSize bytes).
int createUniqueFile(char* dirPath, uint16_t attributes);

// Closes a handle; does nothing for 0 and -1; errors are ignored.
void closeFile(int handle);

// Closes the record's file and deletes it when its handle is open (neither 0
// nor -1), then sets the handle to -1. Async-signal-safe: the break handler
// calls it.
void closeAndDelete(FileRecord* file);

// Reads up to `count` bytes; returns the bytes read, 0 on failure.
uint16_t readFile(int handle, void* buffer, uint16_t count);

// One byte as 0..255, or -1 when not exactly one byte could be read.
int readByte(int handle);

// Writes `count` bytes; returns the bytes written, 0 on failure. A count of 0
// makes no host call and returns 0.
uint16_t writeFile(int handle, const void* buffer, uint16_t count);

// Seek origins.
constexpr int kSeekStart = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;

// Moves the file position; returns the new position (failures unreported).
uint32_t seekFile(int handle, int32_t offset, int origin);

// Cuts the file at its current position (the DOS write of 0 bytes).
// Returns 0, or -1 on failure.
int truncateFile(int handle);

// The archive being read and its cached position. seekArchive to the cached
// position from the start makes no host call.
extern FileRecord archiveFile;
extern uint32_t archivePosition;
uint32_t seekArchive(int32_t offset, int origin);
uint16_t readArchive(void* buffer, uint16_t count);
// Host seeks seekArchive has made (tests prove the cache with it).
extern uint32_t archiveHostSeeks;

int deleteFile(const char* path);  // 0 or -1
// 0 or -1. As on DOS, fails when the new name already exists (it is never
// replaced).
int renameFile(const char* oldPath, const char* newPath);
int getAttributes(const char* path, uint16_t* attributes);  // 0 or error
// 0 or error. Read-only clears every write permission; without it the owner
// gets write permission back. Hidden and system are ignored; nothing of a
// directory is changed. The archive bit is the extended attribute described
// above; where the file system has no user extended attributes, clearing it
// still returns 0 and archiveBitUnsupported() becomes true.
int setAttributes(const char* path, uint16_t attributes);
// True once a clearing of the archive bit in this run found no user extended
// attributes; the caller warns (once) that the bits stay set.
bool archiveBitUnsupported();
int getFileTime(int handle, uint16_t* date, uint16_t* time);  // 0 or error
int setFileTime(int handle, uint16_t date, uint16_t time);    // 0 or error

// Free space of the file system holding `path`, as DOS counts: the 32-bit
// product of free clusters, sectors per cluster and bytes per sector never
// wraps (at most 4 GiB - 64 KiB).
struct DiskSpace {
  uint16_t totalClusters;
  uint16_t freeClusters;
  uint16_t sectorsPerCluster;
  uint16_t bytesPerSector;
};
int getDiskSpace(const char* path, DiskSpace* space);  // 0 or nonzero
uint32_t freeBytes(const DiskSpace& space);

// Packed DOS date and time (local time, seconds rounded down to even) of a
// host time, clamped to 1980-01-01 00:00:00 .. 2107-12-31 23:59:58.
void dosDateTime(int64_t unixSeconds, uint16_t* date, uint16_t* time);

// ---- Directory search ----------------------------------------------------

// DOS's find buffer with host-wide fields: drive and dirIndex identify the
// file (device and inode), name is the host name folded to upper case.
struct FindState;
struct FindData {
  uint64_t drive = 0;
  uint64_t dirIndex = 0;
  uint8_t attributes = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
  bool tooLarge = false;  // 4 GiB or more: cannot be stored in a ZIP entry
  char name[256] = {};
  FindState* state = nullptr;  // host search state, owned by the layer
  FindData() = default;
  // Copies the entry found, not the search in progress.
  FindData(const FindData& other);
  FindData& operator=(const FindData& other);
  ~FindData();
};

// Makes `data` the buffer that findFirst and findNext fill.
void setFindBuffer(FindData* data);

// Starts a search: the last component of `spec` is a DOS wildcard pattern, the
// rest names the directory. Normal files are always found; hidden, system and
// directory entries only when their bits are in `attrMask`; a mask with 0x08
// finds only the volume label (from the environment). Only regular files and
// directories are found, in byte order of their upper-cased names; "." and
// ".." never. Returns 0 with the entry in the buffer, or -1. A symbolic link
// to a file is found as that file; one to a directory is never found. The
// volume label comes from the environment variable TARVO_VOLUME_LABEL
// (at most 11 characters). The buffer must be a constructed FindData; its
// search state is freed when the search ends or the buffer is destroyed.
// Files of 0xFFFFFFFF bytes or more are found with `tooLarge` set.
int findFirst(const char* spec, uint16_t attrMask);
int findNext();

// ---- Memory --------------------------------------------------------------

// All three allocators draw on one budget that the environment variable
// TARVO_MEMORY_LIMIT (bytes, decimal; read by initDos) can limit, so that every
// out-of-memory path can be exercised. Blocks are zero-filled. freeFar
// releases a block of any of the three.
void* allocParagraphs(uint32_t count);  // count × 16 bytes, or null
void* allocFar(uint32_t size);          // or null
void freeFar(void* block);
// Never returns null: on failure ends the run through the fatal path with the
// out-of-memory message and `exitCode`.
void* allocOrFail(size_t size, int exitCode);
// Bytes currently allocated through the three allocators.
size_t memoryInUse();
// Called by allocOrFail on failure; the front end points it at the fatal path
// (fatalError with the out-of-memory text and the exit code). It must not
// return; the default writes "out of memory" to handle 2 and ends the process
// with the exit code.
extern void (*outOfMemoryHandler)(int exitCode);
// Replaces the cap (0 = none); tests use it instead of the environment.
void setMemoryLimit(size_t bytes);

// ---- Bytes and texts -----------------------------------------------------

extern bool is386;  // selects the 32-bit variants of the inner loops

void* fillBytes(void* dest, uint8_t value, size_t count);
void* copyBytes(void* dest, const void* src, size_t count);  // ascending
// Position just past the first occurrence of the pattern, or null.
const uint8_t* findBytes(const void* pattern, size_t patternLength, const void* buffer,
                         size_t bufferLength);
char* forwardSlashes(char* text);
char* upperCase(char* text);
int sameText(const char* a, const char* b);
// Replaces the extension of the last component (or appends `extension`).
// `pathSize` bounds the result; returns false, leaving the path unchanged,
// when the result would not fit.
bool replaceExtension(char* path, size_t pathSize, const char* extension);

// ---- Process ---------------------------------------------------------------

// Called once at start-up: makes sure handles 0, 1 and 2 are open (so that no
// file ever gets handle 0), ignores SIGPIPE (a closed output pipe then fails
// the write instead of killing the run with temporary files on disk), reads
// the memory cap from the environment.
void initDos();

// Forgets the directory cache, remembered spellings, the open-file table and
// the archive's position (tests and the fuzz build, between runs).
void resetDosState();

// Reads an environment variable; null when absent.
const char* getEnvironment(const char* name);

// Installs `onBreak` for SIGINT, SIGTERM and SIGHUP (Ctrl-Break). The handler
// must be async-signal-safe; when it returns nonzero the break is ignored,
// otherwise the process ends with status 128 + the signal number.
void installBreak(int (*onBreak)());

// Ends the process with `code`. The fuzz build replaces the end with a hook
// that returns to the harness.
[[noreturn]] void endProcess(int code);
using ProcessEndHook = void (*)(int code);  // must not return
void setProcessEndHook(ProcessEndHook hook);

// Raw console I/O on host handles (used by the console primitives only).
long writeHandle(int handle, const void* data, size_t count);
long readHandle(int handle, void* data, size_t count);
bool isTerminal(int handle);
// One key without echo from the terminal, or one byte of the handle; -1 at the
// end of input.
int readRawKey(int handle);

// Fills `data` from the system's cryptographically secure random source.
void secureRandom(void* data, size_t count);

// Host names for DOS texts: case-insensitive path resolution over a per-run
// cache of directory listings.
//
// The program speaks in DOS texts (upper case, '/' separators, perhaps a
// drive prefix); the host's names keep their own case. Each component of a
// DOS text is looked up in the listing of the directory resolved so far: the
// exact spelling if the directory holds it, otherwise the first host name (in
// byte order) that folds to the same upper-case text. "." and ".." and a
// leading "/" keep their host meaning. A component that names nothing is
// given the spelling it had when this run last deleted or renamed a file of
// that name (so a replaced archive keeps its name's case), or else lower case.
//
// Listings are read once per run, keyed by the directory's device and inode
// (so "DIR" and "/HOME/U/DIR" share one listing), and kept current by the
// layer's own creates, deletes and renames through the note* calls. An entry
// another program creates during the run is found by its exact spelling only.
// Internal to src/dos/.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dosnames {

// The host path for a DOS text; "" stands for the current directory.
std::string resolvePath(std::string_view dosText);

// A DOS text without its drive prefix ("X:").
std::string_view withoutDrive(std::string_view dosText);

// One directory entry as a search sees it: the upper-cased name and the host
// name.
using NamePair = std::pair<std::string, std::string>;

// Collects the entries of the directory `hostDir` whose upper-cased names
// match the DOS wildcard `pattern`, in byte order of the upper-cased names.
// Of several host names that fold to one upper-cased name only the one that
// name resolves to is given, so a found entry is always the file that its
// name opens. Returns false when `hostDir` is not a directory.
bool matchNames(const std::string& hostDir, const char* pattern, std::vector<NamePair>* out);

// True when some entry of `hostDir` folds to `upper` (or the directory cannot
// be read and the name exists).
bool upperNameTaken(const std::string& hostDir, const std::string& upper);

// Keep the cache current after this layer created, deleted or renamed a file.
void noteAdded(const std::string& hostPath);
void noteRemoved(const std::string& hostPath);
// A directory was renamed: forget which path strings named which directory.
void forgetDirectoryPaths();

// Forgets every listing and remembered spelling (tests, fuzzing).
void resetNames();

std::string upperOf(std::string_view text);
std::string lowerOf(std::string_view text);

// A host path ready for a system call ("" becomes ".").
inline const char* hostOrDot(const std::string& path) {
  return path.empty() ? "." : path.c_str();
}

// Splits a host path into its directory part and last component.
void splitHostPath(const std::string& path, std::string* dir, std::string* name);

}  // namespace dosnames

// Case-insensitive path resolution and the directory cache (see names.h).
//
// A listing maps each upper-cased name to the host names that fold to it,
// kept in byte order, so the exact spelling, the first case-insensitive match
// and the names of a wildcard search all come from one hash lookup or one
// pass. Two maps find a listing: host path text → listing (filled on first
// use of that text, one stat) and (device, inode) → listing, so that two
// texts naming one directory share its listing and its updates.
#include "dos/names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "archive/wildcard.h"

namespace dosnames {
namespace {

struct Listing {
  bool readable = true;  // false: the directory could not be listed
  // Upper-cased name → host names folding to it, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> byUpper;
  // Upper-cased name → spelling of a file of that name this run removed.
  std::unordered_map<std::string, std::string> remembered;
};

std::map<std::pair<dev_t, ino_t>, std::unique_ptr<Listing>> listings;
std::unordered_map<std::string, Listing*> listingOfPath;

char upperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
char lowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

void insertName(Listing* l, const std::string& name) {
  std::vector<std::string>& names = l->byUpper[upperOf(name)];
  auto at = std::lower_bound(names.begin(), names.end(), name);
  if (at == names.end() || *at != name) names.insert(at, name);
}

void readListing(Listing* l, const std::string& hostDir) {
  DIR* d = opendir(hostOrDot(hostDir));
  if (d == nullptr) {
    l->readable = false;
    return;
  }
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    l->byUpper[upperOf(n)].emplace_back(n);
  }
  closedir(d);
  for (auto& [upper, names] : l->byUpper) std::sort(names.begin(), names.end());
}

// The listing of a host directory, read on first use; null when the path
// names no directory (nothing is cached then, so a directory made later is
// found).
Listing* listingOf(const std::string& hostDir) {
  auto known = listingOfPath.find(hostDir);
  if (known != listingOfPath.end()) return known->second;
  struct stat st;
  if (stat(hostOrDot(hostDir), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  std::unique_ptr<Listing>& slot = listings[{st.st_dev, st.st_ino}];
  if (!slot) {
    slot = std::make_unique<Listing>();
    readListing(slot.get(), hostDir);
  }
  listingOfPath.emplace(hostDir, slot.get());
  return slot.get();
}

std::string lookUp(Listing* l, const std::string& hostDir, std::string_view component) {
  if (l == nullptr) return lowerOf(component);
  std::string upper = upperOf(component);
  auto found = l->byUpper.find(upper);
  if (found != l->byUpper.end() && !found->second.empty()) {
    for (const std::string& name : found->second)
      if (name == component) return name;
    return found->second.front();
  }
  // Not in the listing: the exact spelling may still name an entry made by
  // another program after the listing was read; one lstat finds it, and the
  // listing learns it.
  std::string exact(component);
  std::string full = hostDir.empty() ? exact : hostDir + "/" + exact;
  struct stat st;
  if (lstat(full.c_str(), &st) == 0) {
    if (l->readable) insertName(l, exact);
    return exact;
  }
  auto kept = l->remembered.find(upper);
  if (kept != l->remembered.end()) return kept->second;
  return lowerOf(component);
}

void append(std::string* path, std::string_view name) {
  if (!path->empty() && path->back() != '/') path->push_back('/');
  path->append(name);
}

}  // namespace

std::string upperOf(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperChar(c);
  return out;
}

std::string lowerOf(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerChar(c);
  return out;
}

std::string_view withoutDrive(std::string_view dosText) {
  if (dosText.size() >= 2 && dosText[1] == ':') {
    char c = upperChar(dosText[0]);
    if (c >= 'A' && c <= 'Z') dosText.remove_prefix(2);
  }
  return dosText;
}

std::string resolvePath(std::string_view dosText) {
  std::string_view rest = withoutDrive(dosText);
  std::string host;
  if (!rest.empty() && rest.front() == '/') host.push_back('/');
  size_t at = 0;
  while (at < rest.size()) {
    if (rest[at] == '/') {
      ++at;
      continue;
    }
    size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view component = rest.substr(at, end - at);
    if (component == "." || component == "..") {
      append(&host, component);
    } else {
      append(&host, lookUp(listingOf(host), host, component));
    }
    at = end;
  }
  return host;
}

void splitHostPath(const std::string& path, std::string* dir, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool matchNames(const std::string& hostDir, const char* pattern, std::vector<NamePair>* out) {
  Listing* l = listingOf(hostDir);
  if (l == nullptr) return false;
  for (const auto& [upper, names] : l->byUpper) {
    if (names.empty() || !wildcardMatch(pattern, upper.c_str())) continue;
    // Of host names differing only in case, the one the DOS text resolves to.
    auto exact = std::find(names.begin(), names.end(), upper);
    out->emplace_back(upper, exact != names.end() ? *exact : names.front());
  }
  std::sort(out->begin(), out->end());
  return true;
}

bool upperNameTaken(const std::string& hostDir, const std::string& upper) {
  Listing* l = listingOf(hostDir);
  if (l == nullptr) return false;
  auto found = l->byUpper.find(upper);
  if (found != l->byUpper.end() && !found->second.empty()) return true;
  if (l->readable) return false;
  struct stat st;
  std::string full = hostDir.empty() ? upper : hostDir + "/" + upper;
  return lstat(full.c_str(), &st) == 0;
}

void noteAdded(const std::string& hostPath) {
  std::string dir, name;
  splitHostPath(hostPath, &dir, &name);
  if (name.empty() || name == "." || name == "..") return;
  if (Listing* l = listingOf(dir)) insertName(l, name);
}

void noteRemoved(const std::string& hostPath) {
  std::string dir, name;
  splitHostPath(hostPath, &dir, &name);
  if (name.empty() || name == "." || name == "..") return;
  Listing* l = listingOf(dir);
  if (l == nullptr) return;
  std::string upper = upperOf(name);
  auto found = l->byUpper.find(upper);
  if (found != l->byUpper.end()) {
    std::vector<std::string>& names = found->second;
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
    if (names.empty()) l->byUpper.erase(found);
  }
  l->remembered[upper] = name;
}

void forgetDirectoryPaths() {
  listingOfPath.clear();
}

void resetNames() {
  listingOfPath.clear();
  listings.clear();
}

}  // namespace dosnames

// Directory searches with DOS semantics over the directory cache.
//
// findFirst splits the specification into a directory text and a pattern,
// resolves the directory, and takes from its cached listing every name whose
// upper-cased form matches the pattern, sorted by that form so that runs are
// reproducible. Each call of findNext then looks at the next name on disk:
// only regular files and directories qualify (a symbolic link counts when it
// leads to a regular file; a link to a directory is never returned, so a
// recursive walk never follows one), and an entry whose hidden or directory
// bit is not in the search mask is passed over, as DOS does. The stat of an
// entry happens only when the search reaches it.
//
// A mask holding the volume bit finds the volume label alone. The host has
// none, so it is taken from the environment variable TARVO_VOLUME_LABEL
// (upper-cased; at most 11 characters, no '/'), and nothing is found when the
// variable is unset or empty.
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/wildcard.h"
#include "dos/dos.h"
#include "dos/hostio.h"
#include "dos/names.h"

struct FindState {
  std::string hostDir;
  std::vector<dosnames::NamePair> names;
  size_t next = 0;
  uint16_t mask = 0;
};

namespace {

FindData* current = nullptr;

constexpr size_t kVolumeLabelLength = 11;

void copyName(FindData* data, const std::string& name) {
  std::memcpy(data->name, name.c_str(), name.size() + 1);
}

int findVolume(FindData* data, const std::string& hostDir, const std::string& pattern) {
  const char* label = std::getenv("TARVO_VOLUME_LABEL");
  if (label == nullptr || label[0] == 0) return -1;
  std::string upper = dosnames::upperOf(label);
  if (upper.size() > kVolumeLabelLength || upper.find('/') != std::string::npos) return -1;
  if (!wildcardMatch(pattern.c_str(), upper.c_str())) return -1;
  // The label's date is that of the directory searched.
  struct stat st;
  int64_t when = stat(dosnames::hostOrDot(hostDir), &st) == 0 ? st.st_mtim.tv_sec : ::time(nullptr);
  data->drive = 0;
  data->dirIndex = 0;
  data->attributes = kAttrVolume;
  dosio::packTime(when, &data->date, &data->time);
  data->size = 0;
  data->tooLarge = false;
  copyName(data, upper);
  return 0;
}

}  // namespace

FindData::FindData(const FindData& other) {
  *this = other;
}

FindData& FindData::operator=(const FindData& other) {
  if (this == &other) return *this;
  drive = other.drive;
  dirIndex = other.dirIndex;
  attributes = other.attributes;
  time = other.time;
  date = other.date;
  size = other.size;
  tooLarge = other.tooLarge;
  std::memcpy(name, other.name, sizeof name);
  return *this;
}

FindData::~FindData() {
  delete state;
  if (current == this) current = nullptr;
}

void setFindBuffer(FindData* data) {
  current = data;
}

int findFirst(const char* spec, uint16_t attrMask) {
  FindData* data = current;
  if (data == nullptr) return -1;
  delete data->state;
  data->state = nullptr;

  std::string_view text = dosnames::withoutDrive(spec);
  size_t slash = text.rfind('/');
  std::string_view dirText = slash == std::string_view::npos ? "" : text.substr(0, slash + 1);
  std::string pattern =
      dosnames::upperOf(slash == std::string_view::npos ? text : text.substr(slash + 1));
  std::string hostDir = dosnames::resolvePath(dirText);

  if (attrMask & kAttrVolume) return findVolume(data, hostDir, pattern);
  if (pattern.empty()) return -1;

  auto* state = new FindState;
  if (!dosnames::matchNames(hostDir, pattern.c_str(), &state->names)) {
    delete state;
    return -1;
  }
  state->hostDir = std::move(hostDir);
  state->mask = attrMask;
  data->state = state;
  return findNext();
}

int findNext() {
  FindData* data = current;
  if (data == nullptr || data->state == nullptr) return -1;
  FindState* state = data->state;
  const uint8_t refused = static_cast<uint8_t>(~state->mask & (kAttrHidden | kAttrDirectory));
  std::string full;
  while (state->next < state->names.size()) {
    const auto& [upper, name] = state->names[state->next++];
    if (upper.size() >= sizeof data->name) continue;
    if ((refused & kAttrHidden) && name[0] == '.') continue;
    full = state->hostDir;
    if (!full.empty() && full.back() != '/') full.push_back('/');
    full += name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      continue;
    }
    if ((refused & kAttrDirectory) && S_ISDIR(st.st_mode)) continue;

    data->drive = static_cast<uint64_t>(st.st_dev);
    data->dirIndex = static_cast<uint64_t>(st.st_ino);
    data->attributes = dosio::attributeByte(full, name.c_str(), st);
    dosio::packTime(st.st_mtim.tv_sec, &data->date, &data->time);
    data->tooLarge = S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFu;
    data->size = S_ISDIR(st.st_mode) ? 0
                 : data->tooLarge    ? 0xFFFFFFFFu
                                     : static_cast<uint32_t>(st.st_size);
    copyName(data, upper);
    return 0;
  }
  delete state;
  data->state = nullptr;
  return -1;
}

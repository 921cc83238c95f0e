/*
 * Helpers behind the DOS fixture: listing the host directory as the host spells it, building the
 * upper-cased text the layer receives, reading a whole file through the layer, and collecting
 * every search match. findAll points the layer's find buffer at a local FindData before findFirst,
 * then reads each result from it after every successful call.
 */
#include "dostest.h"

#include <dirent.h>

#include <algorithm>

std::vector<std::string> DosTest::hostNames(const std::string& sub) const {
  std::vector<std::string> names;
  DIR* d = opendir((sub.empty() ? dir_.path() : dir_ / sub).c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

std::string DosTest::dos(const std::string& name) const {
  std::string text = dir_ / name;
  upperCase(text.data());
  return text;
}

std::string DosTest::readThroughLayer(const std::string& dosPath) const {
  int h = openFile(dosPath.c_str(), kOpenRead);
  if (h == kNoHandle) return "<none>";
  std::string text;
  char buffer[256];
  while (uint16_t n = readFile(h, buffer, sizeof buffer)) text.append(buffer, n);
  closeFile(h);
  return text;
}

std::vector<Found> findAll(const std::string& spec, uint16_t mask) {
  std::vector<Found> found;
  FindData data;
  setFindBuffer(&data);
  for (int r = findFirst(spec.c_str(), mask); r == 0; r = findNext())
    found.push_back({data.name, data.attributes});
  return found;
}

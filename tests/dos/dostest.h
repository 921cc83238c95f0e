// A fixture for the DOS layer's tests: a fresh temporary directory and a
// layer whose caches start empty, since all tests share one process.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "support/testutil.h"

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { resetDosState(); }
  void TearDown() override { resetDosState(); }

  // The host path of a name in the temporary directory.
  std::string host(const std::string& name) const { return dir_ / name; }
  // The text the program would hand the layer for a name in the directory:
  // all upper case, so the directory's own path is resolved case-insensitively
  // too.
  std::string dos(const std::string& name) const;

  // The directory's entries, as the host spells them, in byte order.
  std::vector<std::string> hostNames(const std::string& sub = "") const;

  // Reads a whole file through the layer; "<none>" when it cannot be opened.
  std::string readThroughLayer(const std::string& dosPath) const;

  testutil::TempDir dir_;
};

// All names a search finds, with the attribute bytes.
struct Found {
  std::string name;
  uint8_t attributes;
  bool operator==(const Found&) const = default;
};
std::vector<Found> findAll(const std::string& spec, uint16_t mask);

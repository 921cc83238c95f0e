// A fresh directory per test, files written into it, and the real tarvo run
// there with standard input from /dev/null.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/judges.h"
#include "support/testutil.h"

class UpdateRun : public ::testing::Test {
 protected:
  testutil::TempDir dir;

  std::string at(const std::string& name) const { return dir / name; }

  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
    testutil::writeFileBytes(at(name), bytes);
  }
  void put(const std::string& name, const std::string& text) {
    put(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Sets a file's modification time (seconds since the epoch; even, so that
  // the DOS time holds it exactly).
  void stamp(const std::string& name, time_t when) {
    struct utimbuf t = {when, when};
    ASSERT_EQ(utime(at(name).c_str(), &t), 0);
  }

  // Runs tarvo with `args` as words of the shell, without file name
  // expansion: wildcards reach the program as they are written.
  testutil::RunResult tarvo(const std::string& args) { return shell(program() + " " + args); }

  testutil::RunResult shell(const std::string& commandLine) {
    return testutil::runCommand("set -f; " + commandLine, dir.path());
  }

  static std::string program() { return testutil::shellQuote(testutil::tarvoPath()); }

  // The archive file as created (new names are made in lower case).
  std::string archive(const std::string& name = "t.zip") const {
    return judges::findFile(dir.path(), name);
  }

  // Every path under the directory, to show that a run left nothing behind.
  std::set<std::string> listing() const {
    std::set<std::string> out;
    for (auto& p : std::filesystem::recursive_directory_iterator(dir.path()))
      out.insert(std::filesystem::relative(p.path(), dir.path()).generic_string());
    return out;
  }
};

// 2020-01-01 12:00:00 UTC and later, in even seconds.
constexpr time_t kSomeTime = 1577880000;

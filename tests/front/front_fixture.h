// Test fixture for the front end: the texts unscrambled, the settings at
// their defaults, console output captured in a temporary file, standard input
// taken from a file the test chooses (empty by default, so that the help
// screen's key wait ends at once), and the process end turned into an
// exception that carries the exit code.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "front/console.h"
#include "front/settings.h"
#include "front/texts.h"

namespace fronttest {

struct ProcessEnded {
  int code;
};

inline void throwOnEnd(int code) {
  throw ProcessEnded{code};
}

class FrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connectTexts();
    resetSettings();
    char name[] = "/tmp/tarvo-front-XXXXXX";
    captureFd_ = mkstemp(name);
    ASSERT_GE(captureFd_, 0);
    unlink(name);
    savedOutput_ = outputHandle;
    outputHandle = captureFd_;
    savedStdin_ = dup(0);
    setInput("");
    setProcessEndHook(throwOnEnd);
  }

  void TearDown() override {
    flushConsole();
    setProcessEndHook(nullptr);
    outputHandle = savedOutput_;
    dup2(savedStdin_, 0);
    close(savedStdin_);
    close(captureFd_);
    resetSettings();
  }

  // Makes `text` the whole of standard input.
  void setInput(const std::string& text) {
    char name[] = "/tmp/tarvo-front-in-XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    unlink(name);
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    lseek(fd, 0, SEEK_SET);
    dup2(fd, 0);
    close(fd);
  }

  // Everything printed since the last call.
  std::string output() {
    flushConsole();
    std::string out;
    off_t end = lseek(captureFd_, 0, SEEK_END);
    out.resize(static_cast<size_t>(end - readFrom_));
    if (!out.empty()) {
      EXPECT_EQ(pread(captureFd_, out.data(), out.size(), readFrom_),
                static_cast<ssize_t>(out.size()));
    }
    readFrom_ = end;
    return out;
  }

  // Runs `body`; returns the exit code if it ended the process, else nothing.
  template <typename F>
  std::optional<int> ends(F body) {
    try {
      body();
    } catch (const ProcessEnded& e) {
      return e.code;
    }
    return std::nullopt;
  }

 private:
  int captureFd_ = -1;
  int savedOutput_ = 1;
  int savedStdin_ = -1;
  off_t readFrom_ = 0;
};

// A mutable argument vector, ended by a null entry, as the option pass and
// the argument pass expect (both change arguments in place).
class Args {
 public:
  Args(std::initializer_list<std::string> list) {
    for (const auto& s : list) {
      storage_.emplace_back(s.begin(), s.end());
      storage_.back().push_back('\0');
    }
    for (auto& s : storage_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  Args(const Args&) = delete;
  Args& operator=(const Args&) = delete;
  char** data() { return pointers_.data(); }
  std::string at(size_t i) const { return std::string(storage_[i].data()); }

 private:
  std::vector<std::vector<char>> storage_;
  std::vector<char*> pointers_;
};

}  // namespace fronttest

// The process around the programs: Ctrl-Break removing temporary files,
// start-up handles, the end hook, and key reads without a terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dostest.h"

namespace {

// Shared between the test body and the break callback, which both run in the forked child.
FileRecord breakTemp;
int breakAnswer = 0;
// Answer 0 closes and deletes the temporary file. The tests then see the process end with 128 plus
// the signal. Answer 1 leaves the file open and the run continuing.
int removeTempOnBreak() {
  if (breakAnswer == 0) closeAndDelete(&breakTemp);
  return breakAnswer;
}

// Runs `child` in a forked process and returns its wait status.
template <typename Child>
int inChild(Child child) {
  // The child calls _exit(0) after child(), so it never returns into the test framework. The
  // parent waits for it and gets its status.
  pid_t pid = fork();
  if (pid == 0) {
    child();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

using ProcessTest = DosTest;

TEST_F(ProcessTest, BreakRemovesTheTemporaryFileAndEndsWith128PlusSignal) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const std::string tempName = dos("TEMP.$$$");
    int status = inChild([&] {
      // closeAndDelete takes the name from breakTemp.path, so it is set before the file is
      // created.
      std::strcpy(breakTemp.path, "TEMP.$$$");
      if (createFile(tempName.c_str(), 0, &breakTemp.handle) != 0) _exit(99);
      breakAnswer = 0;
      installBreak(removeTempOnBreak);
      raise(signalNumber);
      _exit(98);  // not reached
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
    // The removed temporary file leaves the directory empty.
    EXPECT_TRUE(hostNames().empty());
  }
}

TEST_F(ProcessTest, ProtectedRunIgnoresTheBreak) {
  const std::string tempName = dos("KEEP.$$$");
  int status = inChild([&] {
    if (createFile(tempName.c_str(), 0, &breakTemp.handle) != 0) _exit(99);
    breakAnswer = 1;
    installBreak(removeTempOnBreak);
    raise(SIGINT);
    // Exit code 7 shows that the break was ignored and that the handle could still be written.
    _exit(writeFile(breakTemp.handle, "x", 1) == 1 ? 7 : 8);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // The file survives under its lower-case host name.
  EXPECT_EQ(hostNames(), std::vector<std::string>{"keep.$$$"});
}

TEST_F(ProcessTest, NoFileEverGetsHandleZero) {
  const std::string name = dos("FIRST");
  int status = inChild([&] {
    // Closing descriptor 0 makes it the lowest free one. The created file must still get a handle
    // above 2.
    close(0);
    initDos();
    int h = kNoHandle;
    if (createFile(name.c_str(), 0, &h) != 0) _exit(99);
    _exit(h > 2 ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct Ended {
  int code;
};
void throwingEnd(int code) {
  throw Ended{code};
}

TEST_F(ProcessTest, EndHookReplacesTheProcessEnd) {
  setProcessEndHook(throwingEnd);
  try {
    // With the hook set, endProcess hands the code to the hook instead of returning.
    endProcess(5);
    ADD_FAILURE() << "endProcess returned";
  } catch (const Ended& e) {
    EXPECT_EQ(e.code, 5);
  }
  // The hook is reset to nullptr so later tests are unaffected.
  setProcessEndHook(nullptr);
}

TEST_F(ProcessTest, KeysFromAPipeAreBytesAndEndOfInputIsMinusOne) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // 0xFF must come back as 255, so that it cannot be confused with the -1 that marks the end of
  // input.
  ASSERT_EQ(writeHandle(fds[1], "y\xFF", 2), 2);
  close(fds[1]);
  EXPECT_FALSE(isTerminal(fds[0]));
  EXPECT_EQ(readRawKey(fds[0]), 'y');
  EXPECT_EQ(readRawKey(fds[0]), 0xFF);
  EXPECT_EQ(readRawKey(fds[0]), -1);
  close(fds[0]);
}

}  // namespace

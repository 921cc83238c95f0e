// Fuzz target: the DOS wildcard matcher on an arbitrary pattern and name.
//
// The input is cut at its first NUL: the pattern before, the name after (the
// name ends at the next NUL, if any). Both are passed as they are and also
// upper-cased, as callers pass them. Besides running clean under the
// sanitizers, two properties hold for every name without '*' or '?': a name
// matches itself, and "*.*" matches it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/wildcard.h"
#include "dos/dos.h"
#include "harness.h"

namespace {

void check(const char* pattern, const char* name) {
  // Heap copies of exactly the text's length, so that a read past the NUL
  // is caught.
  std::string p(pattern), n(name);
  char* pc = static_cast<char*>(std::malloc(p.size() + 1));
  char* nc = static_cast<char*>(std::malloc(n.size() + 1));
  std::memcpy(pc, p.c_str(), p.size() + 1);
  std::memcpy(nc, n.c_str(), n.size() + 1);
  (void)wildcardMatch(pc, nc);
  if (!std::strpbrk(nc, "*?")) {
    if (!wildcardMatch(nc, nc)) fuzzing::fail("\"" + n + "\" does not match itself");
    if (!wildcardMatch("*.*", nc)) fuzzing::fail("\"*.*\" does not match \"" + n + "\"");
  }
  std::free(pc);
  std::free(nc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\0');
  std::string pattern = input.substr(0, cut);
  std::string name = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  name = name.substr(0, name.find('\0'));

  check(pattern.c_str(), name.c_str());
  upperCase(pattern.data());
  upperCase(name.data());
  check(pattern.c_str(), name.c_str());
  return 0;
}

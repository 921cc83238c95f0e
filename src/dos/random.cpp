// The host's secure random source (for the encryption header).
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "dos/dos.h"

void secureRandom(void* data, size_t count) {
  auto* p = static_cast<unsigned char*>(data);
  while (count > 0) {
    ssize_t n = getrandom(p, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no random source at all: never write a predictable header
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
}

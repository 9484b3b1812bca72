/*
 * Calls getrandom in a loop, moving past each partial fill and retrying EINTR; any other failure
 * returns its errno at once.
 */
#include "platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

namespace kv {

int fillRandom(uint8_t* data, size_t size) {
  while (size != 0) {
    const ssize_t got = ::getrandom(data, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  return 0;
}

}  // namespace kv

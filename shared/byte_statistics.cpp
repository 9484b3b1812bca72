#include "shared/byte_statistics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace kv {

namespace {

// Large reads: with 8 KiB ones the system calls cost more than the counting.
constexpr size_t kBlockSize = 64 * 1024;
constexpr uint64_t kProgressEvery = 1 << 20;

// Four count tables taken in turn: a run of equal bytes then increments
// four different counters instead of waiting on the store of the previous
// increment to the same one.
struct CountTables {
  uint64_t table[4][256] = {};

  void add(const uint8_t* bytes, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, 8);
      ++table[0][word & 0xFF];
      ++table[1][(word >> 8) & 0xFF];
      ++table[2][(word >> 16) & 0xFF];
      ++table[3][(word >> 24) & 0xFF];
      ++table[0][(word >> 32) & 0xFF];
      ++table[1][(word >> 40) & 0xFF];
      ++table[2][(word >> 48) & 0xFF];
      ++table[3][word >> 56];
    }
    for (; i < size; ++i) ++table[0][bytes[i]];
  }
};

// Fills `record` from the tables: value counts, then the bit counts that
// follow from them (a byte of value v adds 1 to every bit position set in v).
void finish(const CountTables& tables, uint64_t length, ByteStatistics& record) {
  record.length = length;
  for (int v = 0; v < 256; ++v) {
    record.counts[v] = tables.table[0][v] + tables.table[1][v] + tables.table[2][v] + tables.table[3][v];
  }
  for (int k = 0; k < 8; ++k) {
    uint64_t sum = 0;
    for (int v = 0; v < 256; ++v) {
      if ((v >> k) & 1) sum += record.counts[v];
    }
    record.bitCounts[k] = sum;
  }
}

}  // namespace

void countByteStatistics(const uint8_t* bytes, uint64_t size, ByteStatistics& record) {
  auto tables = std::make_unique<CountTables>();
  tables->add(bytes, static_cast<size_t>(size));
  finish(*tables, size, record);
}

int gatherByteStatistics(const std::string& path, ByteStatistics& record, int* error,
                         const StatisticsProgress& progress) {
  int unused = 0;
  int& why = error != nullptr ? *error : unused;
  why = 0;
  // Opened without blocking, so a FIFO or a device never holds the caller;
  // only a regular file is read.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    why = errno;
    return 1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    why = errno;
    ::close(fd);
    return 1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return 2;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    why = errno;
    ::close(fd);
    return 1;
  }

  const off_t end = ::lseek(fd, 0, SEEK_END);
  const uint64_t length = end < 0 ? 0 : static_cast<uint64_t>(end);
  ::lseek(fd, 0, SEEK_SET);

  CountTables tables;
  std::vector<uint8_t> block(kBlockSize);
  uint64_t counted = 0;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of file, or a read error ends the counting
    tables.add(block.data(), static_cast<size_t>(got));
    counted += static_cast<uint64_t>(got);
    if (progress && counted % kProgressEvery < static_cast<uint64_t>(got) && !progress(counted, length)) {
      ::close(fd);
      return 3;
    }
  }
  ::close(fd);
  finish(tables, length, record);
  return 0;
}

}  // namespace kv

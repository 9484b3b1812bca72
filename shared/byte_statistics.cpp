#include "shared/byte_statistics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kv {

namespace {

// Reads of 1 MiB: with small ones the system calls and the hand-over
// between the two threads cost more than the counting.
constexpr size_t kBlockSize = 1 << 20;
constexpr uint64_t kProgressEvery = 1 << 20;
// Below this a second thread costs more than it saves.
constexpr uint64_t kSplitAbove = 4 << 20;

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

  void merge(const CountTables& other) {
    for (int t = 0; t < 4; ++t) {
      for (int v = 0; v < 256; ++v) table[t][v] += other.table[t][v];
    }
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

// Starts `work` on a thread of its own; when no thread can be made, the
// returned thread is not joinable and the caller does the work itself.
template <typename Work>
std::thread startHelper(Work&& work) {
  try {
    return std::thread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    return std::thread();
  }
}

// Reads until `size` bytes are in `buffer`, the data ends or a read fails.
// Returns the bytes read; `error` receives the errno of the failed read
// (EINTR: a signal came before any more data, and reading may go on).
size_t readBlock(int fd, uint8_t* buffer, size_t size, int& error) {
  error = 0;
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Reads a descriptor block by block and counts it. The reads are made one
// after another under a lock, so the blocks are the stream's in order and
// none is read after the one that ended it; the counting of one block runs
// while the other thread reads the next. Each thread counts into its own
// tables, merged at the end.
class StreamCounter {
 public:
  StreamCounter(int fd, const StatisticsProgress& progress, uint64_t length)
      : fd_(fd), progress_(progress), length_(length) {}

  StreamCount run(CountTables& tables, bool twoThreads) {
    auto helperTables = std::make_unique<CountTables>();
    std::thread helper;
    if (twoThreads) {
      helper = startHelper([this, &helperTables] {
        const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
        bool interruptedRead = false;
        while (countNextBlock(*helperTables, buffer.get(), interruptedRead)) {
        }
      });
    }
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    for (;;) {
      bool interruptedRead = false;
      const bool more = countNextBlock(tables, buffer.get(), interruptedRead);
      if (!tellProgress(interruptedRead)) {
        stopped_.store(true);
        break;
      }
      if (!more) break;
    }
    if (helper.joinable()) helper.join();
    // The boundaries the helper's last blocks crossed.
    if (!stopped_.load() && !tellProgress(false)) stopped_.store(true);
    tables.merge(*helperTables);
    StreamCount result;
    result.counted = counted_.load();
    result.readError = readError_;
    result.stopped = stopped_.load();
    return result;
  }

 private:
  // Reads and counts the next block. Returns false once the data has ended,
  // a read failed or the count was stopped; `interruptedRead` tells a read
  // cut short by a signal (the stream goes on).
  bool countNextBlock(CountTables& tables, uint8_t* buffer, bool& interruptedRead) {
    size_t got = 0;
    bool last = false;
    {
      std::lock_guard<std::mutex> guard(readLock_);
      if (ended_ || stopped_.load()) return false;
      int error = 0;
      got = readBlock(fd_, buffer, kBlockSize, error);
      interruptedRead = error == EINTR;
      if (got < kBlockSize && !interruptedRead) {
        ended_ = true;
        readError_ = error;
        last = true;
      }
    }
    tables.add(buffer, got);
    counted_.fetch_add(got);
    return !last;
  }

  // Tells `progress` each 1 MiB boundary counted since the last call, and
  // the count so far after an interrupted read. False when it says stop.
  bool tellProgress(bool interruptedRead) {
    if (!progress_) return true;
    const uint64_t boundaries = counted_.load() / kProgressEvery;
    while (told_ < boundaries) {
      ++told_;
      if (!progress_(told_ * kProgressEvery, length_)) return false;
    }
    return !interruptedRead || progress_(counted_.load(), length_);
  }

  const int fd_;
  const StatisticsProgress& progress_;
  const uint64_t length_;
  std::mutex readLock_;
  bool ended_ = false;  // under readLock_
  int readError_ = 0;   // under readLock_
  std::atomic<bool> stopped_{false};
  std::atomic<uint64_t> counted_{0};
  uint64_t told_ = 0;  // boundaries told; the calling thread's alone
};

// Reading ahead of the counting; the kernel may ignore it.
void adviseSequential(int fd) { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL); }

}  // namespace

void countByteStatistics(const uint8_t* bytes, uint64_t size, ByteStatistics& record) {
  auto tables = std::make_unique<CountTables>();
  if (size <= kSplitAbove) {
    tables->add(bytes, static_cast<size_t>(size));
  } else {
    // Two halves on two threads.
    const uint64_t half = size / 2;
    auto helperTables = std::make_unique<CountTables>();
    std::thread helper =
        startHelper([&] { helperTables->add(bytes + half, static_cast<size_t>(size - half)); });
    if (helper.joinable()) {
      tables->add(bytes, static_cast<size_t>(half));
      helper.join();
      tables->merge(*helperTables);
    } else {
      tables->add(bytes, static_cast<size_t>(size));
    }
  }
  finish(*tables, size, record);
}

StreamCount countStream(int fd, ByteStatistics& record, const StatisticsProgress& progress, uint64_t length) {
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular) adviseSequential(fd);
  auto tables = std::make_unique<CountTables>();
  StreamCounter counter(fd, progress, length);
  const StreamCount result = counter.run(*tables, regular && static_cast<uint64_t>(st.st_size) > kSplitAbove);
  if (!result.stopped) finish(*tables, result.counted, record);
  return result;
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
  adviseSequential(fd);

  // A read error ends the counting; what was read before it is counted.
  auto tables = std::make_unique<CountTables>();
  StreamCounter counter(fd, progress, length);
  const StreamCount result = counter.run(*tables, length > kSplitAbove);
  ::close(fd);
  if (result.stopped) return 3;
  finish(*tables, length, record);
  return 0;
}

}  // namespace kv

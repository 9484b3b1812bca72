#include "shared/byte_statistics.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace kv {
namespace {

using test::Bytes;

// Per-byte, per-bit count, independent of how the routine gets there.
ByteStatistics naiveStatistics(const Bytes& bytes) {
  ByteStatistics s;
  s.length = bytes.size();
  for (uint8_t b : bytes) {
    ++s.counts[b];
    for (int k = 0; k < 8; ++k) {
      if (b & (1u << k)) ++s.bitCounts[k];
    }
  }
  return s;
}

void expectEqual(const ByteStatistics& actual, const ByteStatistics& expected) {
  EXPECT_EQ(actual.length, expected.length);
  EXPECT_TRUE(std::equal(std::begin(actual.counts), std::end(actual.counts), std::begin(expected.counts)));
  EXPECT_TRUE(
      std::equal(std::begin(actual.bitCounts), std::end(actual.bitCounts), std::begin(expected.bitCounts)));
}

constexpr size_t kMiB = 1 << 20;

// Counts what a pipe gives: `bytes` are written into it from another thread.
ByteStatistics countThroughPipe(const Bytes& bytes, StreamCount& result) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&bytes, in = ends[1]] {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(in, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(in);
  });
  ByteStatistics s;
  result = countStream(ends[0], s);
  writer.join();
  ::close(ends[0]);
  return s;
}

// The same bytes counted from a file, from memory and through a pipe.
// Sizes around the 1 MiB read block, the 8-byte inner step, and the size
// above which two threads share the work (4 MiB).
TEST(ByteStatistics, CountsEveryByteOnceAcrossBlocksAndThreads) {
  test::TempDir dir;
  const size_t sizes[] = {0, 1, 7, 8191, kMiB - 1, kMiB, kMiB + 1, 4 * kMiB, 4 * kMiB + 1, 7 * kMiB + 13};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("f" + std::to_string(size));

    const Bytes ones(size, 0xFF);
    test::writeFile(path, ones);
    ByteStatistics s;
    ASSERT_EQ(gatherByteStatistics(path, s), 0);
    ByteStatistics expected;
    expected.length = size;
    expected.counts[255] = size;
    std::fill(std::begin(expected.bitCounts), std::end(expected.bitCounts), size);
    expectEqual(s, expected);

    const Bytes random = test::randomBytes(size, static_cast<uint32_t>(size));
    const ByteStatistics naive = naiveStatistics(random);
    test::writeFile(path, random);
    ByteStatistics r;
    ASSERT_EQ(gatherByteStatistics(path, r), 0);
    expectEqual(r, naive);

    ByteStatistics inMemory;
    countByteStatistics(random.data(), random.size(), inMemory);
    expectEqual(inMemory, naive);

    StreamCount piped;
    expectEqual(countThroughPipe(random, piped), naive);
    EXPECT_EQ(piped.counted, size);
    EXPECT_EQ(piped.readError, 0);
    EXPECT_FALSE(piped.stopped);
  }
}

// Progress comes at every MiB, in order, whether one thread reads or two;
// a stop leaves the record as it was.
TEST(ByteStatistics, ProgressIsToldEachMebibyteAndCanStopTheCount) {
  test::TempDir dir;
  for (const uint64_t size : {(3u << 20) + 5, (9u << 20) + 5}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("big");
    test::writeFile(path, Bytes(size, 0x41));
    std::vector<uint64_t> told;
    ByteStatistics s;
    ASSERT_EQ(gatherByteStatistics(path, s, nullptr,
                                   [&told, size](uint64_t counted, uint64_t length) {
                                     EXPECT_EQ(length, size);
                                     told.push_back(counted);
                                     return true;
                                   }),
              0);
    std::vector<uint64_t> everyMebibyte;
    for (uint64_t at = kMiB; at <= size; at += kMiB) everyMebibyte.push_back(at);
    EXPECT_EQ(told, everyMebibyte);
    EXPECT_EQ(s.counts[0x41], size);

    ByteStatistics stopped;
    stopped.length = 9;
    int calls = 0;
    EXPECT_EQ(
        gatherByteStatistics(path, stopped, nullptr, [&calls](uint64_t, uint64_t) { return ++calls < 2; }),
        3);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(stopped.length, 9u);  // untouched
    EXPECT_EQ(stopped.counts[0x41], 0u);
  }
}

// A read that fails in the middle ends the count: the bytes before it are
// counted, none after. Our own memory, read through /proc/self/mem up to a
// page that is not mapped, gives such a read.
TEST(ByteStatistics, AFailedReadEndsTheCountWithWhatCameBefore) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  auto* memory = static_cast<uint8_t*>(
      ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  const Bytes readable = test::randomBytes(3 * page, 11);
  std::copy(readable.begin(), readable.end(), memory);
  ASSERT_EQ(::munmap(memory + 3 * page, page), 0);

  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ::munmap(memory, 3 * page);
    GTEST_SKIP() << "no /proc/self/mem here";
  }
  ASSERT_EQ(::lseek(fd, static_cast<off_t>(reinterpret_cast<uintptr_t>(memory)), SEEK_SET),
            static_cast<off_t>(reinterpret_cast<uintptr_t>(memory)));
  ByteStatistics s;
  const StreamCount result = countStream(fd, s);
  ::close(fd);
  ::munmap(memory, 3 * page);

  EXPECT_NE(result.readError, 0);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(result.counted, 3 * page);
  expectEqual(s, naiveStatistics(readable));
}

TEST(ByteStatistics, RecordFilledOnlyOnSuccess) {
  test::TempDir dir;
  ByteStatistics s;
  s.length = 5;
  s.counts[3] = 2;
  s.counts[200] = 3;
  s.bitCounts[0] = 2;
  ByteStatistics before;
  std::memcpy(&before, &s, sizeof s);

  EXPECT_EQ(gatherByteStatistics(dir.file("missing"), s), 1);
  EXPECT_EQ(std::memcmp(&before, &s, sizeof s), 0);

  // A filled record is replaced, not added to.
  test::writeFile(dir.file("one"), {0x01});
  ASSERT_EQ(gatherByteStatistics(dir.file("one"), s), 0);
  expectEqual(s, naiveStatistics({0x01}));
}

// Only regular files are counted; anything else is refused at once (a FIFO
// without a writer would otherwise block for ever) and leaves the record
// as it was.
TEST(ByteStatistics, RefusesWhatIsNotARegularFile) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string path;
    int result;
    int error;
  };
  const Case cases[] = {
      {dir.file("fifo"), 2, 0},
      {dir.file("folder"), 2, 0},
      {"/dev/null", 2, 0},
      {dir.file("missing"), 1, ENOENT},
      {dir.file("missing/below"), 1, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ByteStatistics s;
    s.length = 9;
    s.counts[7] = 9;
    int error = -1;
    EXPECT_EQ(gatherByteStatistics(c.path, s, &error), c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.length, 9u);
    EXPECT_EQ(s.counts[7], 9u);
  }
}

}  // namespace
}  // namespace kv

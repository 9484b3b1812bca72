#include "shared/byte_statistics.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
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

TEST(ByteStatistics, CountsEveryByteOnceAcrossBlocks) {
  test::TempDir dir;
  // Sizes around the 64 KiB read block and the 8-byte inner step.
  const size_t sizes[] = {0, 1, 7, 8191, 8192, 8193, 65535, 65536, 65537, 3 * 65536 + 13, 200003};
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
    test::writeFile(path, random);
    ByteStatistics r;
    ASSERT_EQ(gatherByteStatistics(path, r), 0);
    expectEqual(r, naiveStatistics(random));
  }
}

TEST(ByteStatistics, ProgressIsToldEachMebibyteAndCanStopTheCount) {
  test::TempDir dir;
  const std::string path = dir.file("big");
  const uint64_t size = (3u << 20) + 5;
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
  EXPECT_EQ(told, (std::vector<uint64_t>{1u << 20, 2u << 20, 3u << 20}));
  EXPECT_EQ(s.counts[0x41], size);

  ByteStatistics stopped;
  stopped.length = 9;
  int calls = 0;
  EXPECT_EQ(
      gatherByteStatistics(path, stopped, nullptr, [&calls](uint64_t, uint64_t) { return ++calls < 2; }), 3);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(stopped.length, 9u);  // untouched
  EXPECT_EQ(stopped.counts[0x41], 0u);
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

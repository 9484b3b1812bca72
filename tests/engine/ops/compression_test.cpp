#include "engine/ops/compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_buffer.h"
#include "support/hex.h"
#include "support/one_shot_zlib.h"

namespace kv {
namespace {

using test::Bytes;

// A record whose length is the sum of the given value counts.
ByteStatistics statisticsOf(const std::vector<std::pair<int, uint64_t>>& counts) {
  ByteStatistics s;
  for (const auto& [value, count] : counts) {
    s.counts[value] += count;
    s.length += count;
  }
  return s;
}

ByteStatistics statisticsOfBytes(const Bytes& bytes) {
  ByteStatistics s;
  for (uint8_t b : bytes) ++s.counts[b];
  s.length = bytes.size();
  return s;
}

// n = 256e bytes: value 0 twice its even share, value 1 absent, and the
// other 254 values 255 off their share in turn. The 254 small squares
// (65025) each fall below half a unit in the last place of the running
// single-precision sum and are lost: the measure is 89.99983 as summed,
// 90.00017 in exact arithmetic.
ByteStatistics smallTermsLostInTheSum() {
  const uint64_t e = 1036796;
  ByteStatistics s;
  s.length = 256 * e;
  s.counts[0] = 2 * e;
  s.counts[1] = 0;
  for (int v = 2; v < 256; ++v) s.counts[v] = v % 2 != 0 ? e + 255 : e - 255;
  return s;
}

TEST(IsCompressible, ThresholdsAndArithmetic) {
  const struct {
    const char* name;
    ByteStatistics statistics;
    bool compressible;
  } cases[] = {
      {"empty", {}, false},
      {"8131 identical bytes (89.996)", statisticsOf({{0x41, 8131}}), false},
      {"8132 identical bytes (90.001)", statisticsOf({{0x41, 8132}}), true},
      {"two values, 16300 bytes", statisticsOf({{0x00, 8150}, {0xFF, 8150}}), false},
      {"two values, 16400 bytes", statisticsOf({{0x00, 8200}, {0xFF, 8200}}), true},
      // Every partial sum is exact here and the measure is exactly 90.
      {"measure exactly 90", statisticsOf({{0, 8640}, {1, 576}}), false},
      {"one byte more", statisticsOf({{0, 8641}, {1, 576}}), true},
      {"random data", statisticsOfBytes(test::randomBytes(1 << 20, 7)), false},
      {"single-precision sum", smallTermsLostInTheSum(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCompressible(&c.statistics), c.compressible) << c.name;
  }
}

TEST(IsCompressible, UsesTheRecordedLengthNotTheSumOfCounts) {
  // A read error leaves fewer counts than the length says.
  ByteStatistics s = statisticsOf({{0x41, 8132}});
  s.length = 16384;
  EXPECT_FALSE(IsCompressible(&s));
  s.length = 0;
  EXPECT_FALSE(IsCompressible(&s));
}

TEST(CompressionCapacity, DoesNotWrapNearFourGiB) {
  EXPECT_EQ(compressionCapacity(0), 13u);
  EXPECT_GT(compressionCapacity(UINT32_MAX), uint64_t{UINT32_MAX} + 13);
}

Bytes compressedBytes(const Bytes& input) {
  ByteBuffer out;
  uint32_t length = 0;
  EXPECT_EQ(test::compressData(input.data(), static_cast<uint32_t>(input.size()), out, length), 0);
  EXPECT_EQ(out.length(), length);
  return Bytes(out.data(), out.data() + out.length());
}

TEST(CompressData, EmptyInputGivesTheEightByteStreamOfNoData) {
  EXPECT_EQ(test::toHex(compressedBytes({})), "789C030000000001");
  ByteBuffer out;
  uint32_t length = 99;
  ASSERT_EQ(test::compressData(nullptr, 0, out, length), 0);
  EXPECT_EQ(length, 8u);
}

TEST(CompressData, RoundTrips) {
  Bytes text;
  for (int i = 0; i < 5000; ++i) {
    for (char ch : std::string("line ") + std::to_string(i) + "\n") text.push_back(static_cast<uint8_t>(ch));
  }
  const struct {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {0x5A}},
      {"repetitive text", text},
      {"random, 1 byte short of a stored block", test::randomBytes(65534, 1)},
      {"random, 1 MiB", test::randomBytes(1 << 20, 2)},
      {"random, 100 bytes", test::randomBytes(100, 3)},
  };
  // One output buffer for all cases: a longer earlier result must not
  // linger at the end of a shorter one.
  ByteBuffer compressed;
  ByteBuffer restored;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t size = static_cast<uint32_t>(c.input.size());
    uint32_t compressedLength = 0;
    ASSERT_EQ(test::compressData(c.input.data(), size, compressed, compressedLength), 0);
    ASSERT_EQ(compressed.length(), compressedLength);
    ASSERT_LE(compressedLength, compressionCapacity(size));
    // zlib stream header of the default level.
    EXPECT_EQ(compressed[0], 0x78);
    EXPECT_EQ(compressed[1], 0x9C);

    ASSERT_EQ(test::decompressData(compressed.data(), compressedLength, restored, size), 0);
    EXPECT_EQ(Bytes(restored.data(), restored.data() + restored.length()), c.input);
  }
}

TEST(Compression, DecompressRejectsBadStreamsAndWrongLengths) {
  const Bytes input = test::randomBytes(3000, 4);
  const Bytes good = compressedBytes(input);
  const Bytes empty = compressedBytes({});
  const uint32_t size = static_cast<uint32_t>(input.size());

  const auto flipped = [&good](size_t i) {
    Bytes b = good;
    b.at(i) ^= 1;
    return b;
  };
  const struct {
    const char* name;
    Bytes stream;
    uint32_t originalLength;
  } cases[] = {
      {"no input", {}, size},
      {"truncated by one byte", Bytes(good.begin(), good.end() - 1), size},
      {"truncated to half", Bytes(good.begin(), good.begin() + good.size() / 2), size},
      {"garbage", test::randomBytes(200, 5), size},
      {"bad checksum", flipped(good.size() - 1), size},
      {"bad header", flipped(1), size},
      {"decodes to more than stated", good, size - 1},
      {"decodes to less than stated", good, size + 1},
      {"data where none is stated", good, 0},
      {"stated data from the empty stream", empty, 1},
      {"empty stream cut short", Bytes(empty.begin(), empty.end() - 1), 0},
  };
  for (const auto& c : cases) {
    ByteBuffer out;
    EXPECT_EQ(
        test::decompressData(c.stream.data(), static_cast<uint32_t>(c.stream.size()), out, c.originalLength),
        1)
        << c.name;
  }

  ByteBuffer out;
  EXPECT_EQ(test::decompressData(empty.data(), static_cast<uint32_t>(empty.size()), out, 0), 0);
  EXPECT_EQ(out.length(), 0u);
}

}  // namespace
}  // namespace kv

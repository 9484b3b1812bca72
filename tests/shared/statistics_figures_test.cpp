// The statistics window's figures: chi-square, probability, verdict, and
// the byte and bit figures of the window's edge cases.

#include "shared/statistics_figures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kv {
namespace {

// Builds the record gatherByteStatistics would fill: length, a count for each byte value, and for
// each bit position the number of bytes with it set.
ByteStatistics statisticsOf(const std::vector<uint8_t>& bytes) {
  ByteStatistics s;
  s.length = bytes.size();
  for (const uint8_t b : bytes) {
    ++s.counts[b];
    for (int k = 0; k < 8; ++k) s.bitCounts[k] += (b >> k) & 1;
  }
  return s;
}

// The chi-square whose u = sqrt(2X) - sqrt(509) is `u`.
double chiSquareFor(double u) {
  // Solves u = sqrt(2X) - sqrt(509) for X; for example, u = 0 gives X = 509 / 2 = 254.5. 509 is
  // 2·255 - 1, with 255 degrees of freedom for 256 byte values.
  const double root = u + std::sqrt(509.0);
  return root * root / 2;
}

TEST(StatisticsFigures, ProbabilityAndVerdictFollowTheQuantileTable) {
  struct Case {
    double u;
    double probability;
    const char* verdict;
  };
  const char* kRandom = "The file content is almost certainly random.";
  const char* kAlmostSuspect = "The file content is almost suspect.";
  const char* kSuspect = "The file content is suspect.";
  const char* kNotRandom = "The file content is almost certainly not random.";
  // The probability is a step taken from a table of quantiles, not a continuous value. u = 0 and u
  // = 0.5 both give 0.5, and a negative u gives 1 minus the matching tail.
  const Case cases[] = {
      {0.0, 0.5, kRandom},          {0.5, 0.5, kRandom},
      {-0.7, 1 - 0.25, kRandom},    {1.2, 0.25, kRandom},
      {1.3, 0.1, kAlmostSuspect},   {-1.3, 1 - 0.1, kAlmostSuspect},
      {1.7, 0.05, kSuspect},        {-1.7, 1 - 0.05, kSuspect},
      {2.0, 0.025, kSuspect},       {2.4, 0.01, kNotRandom},
      {-2.4, 1 - 0.01, kNotRandom}, {3.5, 0.0005, kNotRandom},
      {5.0, 0.0001, kNotRandom},    {-20.0, 1 - 0.0001, kNotRandom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.u);
    const double p = chiSquareProbability(chiSquareFor(c.u));
    // Exact equality holds because the probabilities are table entries, not computed.
    EXPECT_EQ(p, c.probability);
    EXPECT_STREQ(randomnessVerdict(p), c.verdict);
  }
}

TEST(StatisticsFigures, EveryValueOnceIsTooEvenToBeRandom) {
  std::vector<uint8_t> bytes(256);
  for (int v = 0; v < 256; ++v) bytes[v] = static_cast<uint8_t>(v);
  // 256 bytes, one of each value: every count equals the expectation of 1, so chi-square is 0,
  // which gets the top probability and a "not random" verdict.
  const ByteFigures f = byteFigures(statisticsOf(bytes));
  EXPECT_EQ(f.encountered, 256u);
  EXPECT_EQ(f.largest, 1u);
  EXPECT_EQ(f.average, 1.0f);
  EXPECT_EQ(f.encounteredAverage, 1.0);
  EXPECT_EQ(f.deviation, 0.0f);
  EXPECT_EQ(*f.chiSquare, 0.0);
  EXPECT_EQ(*f.probability, 1 - 0.0001);
}

TEST(StatisticsFigures, OneRepeatedByte) {
  const ByteFigures f = byteFigures(statisticsOf(std::vector<uint8_t>(1000, 7)));
  EXPECT_EQ(f.encountered, 1u);
  EXPECT_EQ(f.largest, 1000u);
  // The expected count per value is 1000 / 256 = 3.90625.
  EXPECT_EQ(f.average, 3.90625f);
  EXPECT_EQ(f.encounteredAverage, 1000.0);
  // (1000 - E)^2 / E for the one value, E for each of the 255 others.
  const double e = 3.90625;
  EXPECT_NEAR(*f.chiSquare, (1000 - e) * (1000 - e) / e + 255 * e, 1e-6);
  EXPECT_NEAR(f.deviation, std::sqrt(((1000 - e) * (1000 - e) + 255 * e * e) / 1000), 1e-3);
  // The lowest table probability: one value holding every byte is as uneven as counts can be.
  EXPECT_EQ(*f.probability, 0.0001);
}

TEST(StatisticsFigures, AnEmptyFileHasNoChiSquare) {
  // With no bytes there is no expected count, so chi-square and probability are absent rather than
  // numbers.
  const ByteFigures f = byteFigures(statisticsOf({}));
  EXPECT_EQ(f.encountered, 0u);
  EXPECT_EQ(f.deviation, 0.0f);
  EXPECT_FALSE(f.chiSquare.has_value());
  EXPECT_FALSE(f.probability.has_value());
  const BitFigures bits = bitFigures(statisticsOf({}));
  EXPECT_EQ(bits.zeros, 0u);
  EXPECT_EQ(bits.zeroPercent, 0.0);
}

TEST(StatisticsFigures, BitsOfMixedBytes) {
  // 0xFF twice, 0x01 once, 0x00 once: bit 0 set in three of four bytes.
  const BitFigures f = bitFigures(statisticsOf({0xFF, 0xFF, 0x01, 0x00}));
  EXPECT_EQ(f.bitPercent[0], 75.0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(f.bitPercent[k], 50.0) << k;
  // 0xFF twice gives 16 ones and 0x01 one more, 17 of the 32 bits.
  EXPECT_EQ(f.ones, 17u);
  EXPECT_EQ(f.zeros, 15u);
  EXPECT_EQ(f.onePercent, 17 * 100.0 / 32);
  EXPECT_EQ(f.zeroPercent, 15 * 100.0 / 32);
}

TEST(StatisticsFigures, CountsBeyondThirtyTwoBitsStayExact) {
  ByteStatistics s;
  // 2^33 zero bytes give 2^36 zero bits, past what 32 bits can count.
  s.length = 1ull << 33;
  s.counts[0] = s.length;
  const BitFigures bits = bitFigures(s);
  EXPECT_EQ(bits.zeros, 8 * s.length);
  const ByteFigures bytes = byteFigures(s);
  EXPECT_EQ(bytes.largest, s.length);
  EXPECT_EQ(*bytes.probability, 0.0001);
}

}  // namespace
}  // namespace kv

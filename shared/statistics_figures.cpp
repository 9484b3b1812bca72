/*
 * Turns a ByteStatistics record into the window's figures. byteFigures derives the expected count
 * per value, the deviation and the chi-square, and maps the chi-square to a probability through a
 * ten-row normal-quantile table; randomnessVerdict turns that probability into a sentence.
 * bitFigures sums the per-bit counts into one and zero totals and percentages. Each function works
 * only on the record or value it is given.
 */
#include "shared/statistics_figures.h"

#include <cmath>

namespace kv {

namespace {

struct QuantileRow {
  double z;
  double p;
};
// The rows rise in z, and chiSquareProbability scans them from the last row down, so this order
// must hold.
constexpr QuantileRow kQuantiles[] = {
    {0.0, 0.5},     {0.6745, 0.25},  {1.2816, 0.1},   {1.6449, 0.05},   {1.96, 0.025},
    {2.3263, 0.01}, {2.5758, 0.005}, {3.0902, 0.001}, {3.2905, 0.0005}, {3.719, 0.0001},
};

}  // namespace

ByteFigures byteFigures(const ByteStatistics& statistics) {
  ByteFigures figures;
  figures.length = statistics.length;
  // Single precision on purpose; a 1024-byte file gives E = 4.
  const float e = static_cast<float>(statistics.length) * (1.0f / 256.0f);
  figures.average = e;
  // The deviation's sum is rounded to single precision after every
  // addition, as the compressibility test does with the same figure;
  // `volatile` keeps it out of a wider register.
  volatile float sum = 0.0f;
  double chiSquare = 0.0;
  for (const uint64_t count : statistics.counts) {
    if (count != 0) ++figures.encountered;
    if (count >= figures.largest) figures.largest = count;
    const long double d = static_cast<long double>(count) - e;
    sum = static_cast<float>(d * d + sum);
    // For an empty file E is 0, so the term is skipped and chiSquare stays 0; the early return
    // below then leaves it unset.
    if (e != 0.0f) chiSquare = static_cast<double>(chiSquare + d * d / e);
  }
  if (statistics.length == 0) return figures;  // every quotient below would divide by zero
  // encountered is at least 1 here, because a nonzero length means some count is nonzero.
  figures.encounteredAverage =
      static_cast<double>(statistics.length) / static_cast<double>(figures.encountered);
  figures.deviation = std::sqrt(sum / static_cast<float>(statistics.length));
  figures.chiSquare = chiSquare;
  figures.probability = chiSquareProbability(chiSquare);
  return figures;
}

double chiSquareProbability(double chiSquare) {
  // Fisher's approximation: sqrt(2X) - sqrt(2*255 - 1) is roughly standard normal. X = 255 gives u
  // = 22.583 - 22.561, about 0.02, so j ends at 0 and P = 0.5.
  const double u = std::sqrt(2.0 * chiSquare) - std::sqrt(509.0);
  int j = 9;
  while (j > 0 && !(std::fabs(u) > kQuantiles[j].z)) --j;
  return u >= 0 ? kQuantiles[j].p : 1.0 - kQuantiles[j].p;
}

const char* randomnessVerdict(double probability) {
  const double p = probability;
  // Both tails are suspicious, and the checks run from the narrowest band outward.
  if (p <= 0.01 || p >= 0.99) return "The file content is almost certainly not random.";
  if (p <= 0.05 || p >= 0.95) return "The file content is suspect.";
  if (p <= 0.1 || p >= 0.9) return "The file content is almost suspect.";
  return "The file content is almost certainly random.";
}

BitFigures bitFigures(const ByteStatistics& statistics) {
  BitFigures figures;
  for (const uint64_t count : statistics.bitCounts) figures.ones += count;
  // The file's total bit count; every bit that is not counted as a one is a zero.
  const uint64_t bits = 8 * statistics.length;
  figures.zeros = bits - figures.ones;
  if (statistics.length == 0) return figures;
  for (int k = 0; k < 8; ++k) {
    figures.bitPercent[k] =
        static_cast<double>(statistics.bitCounts[k]) * 100.0 / static_cast<double>(statistics.length);
  }
  figures.zeroPercent = static_cast<double>(figures.zeros) * 100.0 / static_cast<double>(bits);
  figures.onePercent = static_cast<double>(figures.ones) * 100.0 / static_cast<double>(bits);
  return figures;
}

}  // namespace kv

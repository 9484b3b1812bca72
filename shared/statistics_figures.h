#pragma once

#include <cstdint>
#include <optional>

#include "shared/byte_statistics.h"

namespace kv {

// The figures of the statistics window, computed from a file's counts in
// the window's own arithmetic.

// The Bytes page. For an empty file the averages and the deviation are 0
// and there is no chi-square, probability or verdict.
struct ByteFigures {
  uint64_t length = 0;
  uint64_t encountered = 0;           // byte values that occur at least once
  uint64_t largest = 0;               // the largest count of one value
  float average = 0;                  // E = length / 256, single precision
  double encounteredAverage = 0;      // length / encountered
  float deviation = 0;                // D = sqrt(S / length), single precision
  std::optional<double> chiSquare;    // X, the sum of (count - E)^2 / E
  std::optional<double> probability;  // P, looked up from X
};
ByteFigures byteFigures(const ByteStatistics& statistics);

// P for a chi-square X with 255 degrees of freedom, from the table of ten
// normal quantiles on u = sqrt(2X) - sqrt(509): p[j] for u >= 0, else
// 1 - p[j], j the largest index with |u| > z[j] (0 when there is none).
double chiSquareProbability(double chiSquare);

// The verdict line for P: "The file content is almost certainly not
// random.", "... is suspect.", "... is almost suspect." or "... is almost
// certainly random.".
const char* randomnessVerdict(double probability);

// The Bits page: the eight bit counts as percentages of the bytes, and the
// zero and one bits of the whole file. Percentages are 0 for an empty file.
struct BitFigures {
  double bitPercent[8] = {};  // bitCounts[k] * 100 / length
  uint64_t zeros = 0;         // 8 * length - ones
  uint64_t ones = 0;          // sum of the bit counts
  double zeroPercent = 0;
  double onePercent = 0;
};
BitFigures bitFigures(const ByteStatistics& statistics);

}  // namespace kv

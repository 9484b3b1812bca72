/*
 * Checks formatFiveDigits and formatPercent. formatFiveDigits rounds to five significant digits,
 * shows fixed notation from 0.1 up to below 100000 after rounding with a trailing point on whole
 * numbers, and uses a signed three-digit exponent outside that range. formatPercent shows two
 * decimals.
 */
#include "shared/five_digit_format.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(FiveDigitFormat, FixedBetweenATenthAndAHundredThousand) {
  // 3.90625 is exact in binary and ends in 5; it rounds to 3.9062.
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5"},      {33.3333, "33.333"}, {50, "50."},       {100, "100."},
      {0.1, "0.1"},        {0.25, "0.25"},      {99999, "99999."}, {1.23456, "1.2346"},
      {3.90625, "3.9062"}, {-12.5, "-12.5"},    {0, "0."},         {99.999, "99.999"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatFiveDigits(value), text) << value;
}

TEST(FiveDigitFormat, ExponentOutsideThatRangeAfterRounding) {
  // Rounding decides the notation: 99999.5 becomes 100000 and takes an exponent, while 0.0999995
  // becomes 0.1 and stays fixed.
  const std::pair<double, const char*> cases[] = {
      {0.012345, "1.2345e-002"}, {0.05, "5.e-002"},   {123456, "1.2346e+005"}, {99999.5, "1.e+005"},
      {0.099999, "9.9999e-002"}, {1e-300, "1.e-300"}, {0.0999995, "0.1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatFiveDigits(value), text) << value;
}

TEST(FiveDigitFormat, ProbabilityAsAPercentage) {
  EXPECT_EQ(formatPercent(0.5), "50.00%");
  EXPECT_EQ(formatPercent(0.9999), "99.99%");
  EXPECT_EQ(formatPercent(0.0001), "0.01%");
}

}  // namespace
}  // namespace kv

/*
 * Formats numbers by rendering them first with "%.4e", whose exponent already reflects rounding to
 * five significant digits. For exponents -1 to 4 it prints fixed notation with 4 - exponent
 * decimals; otherwise it rebuilds the scientific form with a signed three-digit exponent. Both
 * paths drop the zeros that end the fraction. A second helper prints percentages with two
 * decimals.
 */
#include "shared/five_digit_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

// Drops the zeros that end the digits after the point (the point stays).
void trimFraction(std::string& digits) {
  // A string with no point keeps all its zeros, since they would be integer digits.
  if (digits.find('.') == std::string::npos) return;
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::string formatFiveDigits(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  // The exponent after rounding to five significant digits.
  char scientific[64];
  // Rounding happens here, so 99999.5 prints as 1.0000e+05 and its exponent of 5 picks scientific
  // form, even though the unrounded value is below 100000.
  std::snprintf(scientific, sizeof scientific, "%.4e", value);
  const char* e = std::strchr(scientific, 'e');
  const int exponent = e != nullptr ? std::atoi(e + 1) : 0;

  char text[400];
  if (exponent >= -1 && exponent <= 4) {
    // The # flag keeps the point when there are no decimals. 50 has exponent 1, so "%.3f" gives
    // "50.000", which trims to "50.". 12345 has exponent 4 and gives "12345.".
    std::snprintf(text, sizeof text, "%#.*f", 4 - exponent, value);
    std::string fixed = text;
    trimFraction(fixed);
    return fixed;
  }
  std::string mantissa(scientific,
                       e != nullptr ? static_cast<size_t>(e - scientific) : std::strlen(scientific));
  trimFraction(mantissa);
  // 0.012345 gives the mantissa "1.2345" and the exponent "-002".
  std::snprintf(text, sizeof text, "%se%c%03d", mantissa.c_str(), exponent < 0 ? '-' : '+',
                std::abs(exponent));
  return text;
}

std::string formatPercent(double probability) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f%%", probability * 100.0);
  return text;
}

}  // namespace kv

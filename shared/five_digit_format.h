#pragma once

#include <string>

namespace kv {

// The statistics window's number format: at most five significant digits;
// fixed notation when 0.1 <= |value| < 100000 after rounding, otherwise one
// digit, the point, four digits and an exponent of a sign and three digits;
// then the zeros that end the digits after the point are dropped, the point
// itself stays. 12.5 -> "12.5", 50 -> "50.", 0.012345 -> "1.2345e-002".
std::string formatFiveDigits(double value);

// A probability as the window shows it: P * 100 with two decimals and a
// percent sign (0.5 -> "50.00%").
std::string formatPercent(double probability);

}  // namespace kv

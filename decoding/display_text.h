#pragma once

// The texts that a channel value becomes: in the value boxes, in the CSV export (always
// "0.00") and in the telemetry report.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "decoding/channel_table.h"

namespace tarn {

// The longest text formatTwoDecimals can write: sign, 309 integer digits, separator, 2 digits.
inline constexpr std::size_t kMaxTwoDecimalsChars = 320;

// Writes `value` with the pattern "0.00" into `out` (room for kMaxTwoDecimalsChars) and
// returns the number of characters: the stored double rounded correctly to two decimals
// (an exact half goes to the even neighbour, as printf's "%.2f" does: 0.375 gives 0.38,
// 1.125 gives 1.12), at least one digit before the separator, "-" before a negative value,
// no digit grouping.
std::size_t formatTwoDecimals(double value, char decimalSeparator, char* out);
std::string twoDecimals(double value, char decimalSeparator);

// The value rounded to the nearest whole number, halves to the even neighbour.
std::string wholeNumber(double value);

// "Mode 1 CW Beacon transmit per 6 minutes" … "Mode 7 Testmode" for the values 1 to 7;
// any other value gives "Mode N undefined".
std::string modeText(double value);

// 0 gives "ON", 1 gives "OFF"; any other value gives the number itself.
std::string switchText(double value);

// The text of a value box for a value under the given rule.
std::string displayText(DisplayRule rule, double value, char decimalSeparator);

}  // namespace tarn

/*
 * Turns channel values into text, with displayText choosing the form by the channel's rule.
 * Numbers go through std::to_chars, which ignores the locale, so the separator is a point until
 * formatTwoDecimals replaces it. Mode and switch values without a name fall back to the number's
 * shortest text.
 */
#include "decoding/display_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tarn {

namespace {

// The empty entry makes the mode number the index; modeText starts at 1 and does not return it.
constexpr std::array<std::string_view, 8> kModeTexts{
    "",
    "Mode 1 CW Beacon transmit per 6 minutes",
    "Mode 2 CW Beacon continously",
    "Mode 3 CW Beacon and Linear Transponder",
    "Mode 4 CW Beacon and Telemetry",
    "Mode 5 CW Beacon and Telemetry and Linear Transponder",
    "Mode 6 Reserved",
    "Mode 7 Testmode",
};

// The shortest text that reads back as the same double ("3", "0.5", "-12").
std::string shortestText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buffer, result.ptr);
}

}  // namespace

std::size_t formatTwoDecimals(double value, char decimalSeparator, char* out) {
    // std::to_chars rounds the exact binary value, ties to even, like printf in the C locale.
    const auto result =
        std::to_chars(out, out + kMaxTwoDecimalsChars, value, std::chars_format::fixed, 2);
    const auto size = static_cast<std::size_t>(result.ptr - out);
    // With two decimals the point is third from the end: "15.53" becomes "15,53". Testing for it
    // leaves "inf" and "nan" unchanged.
    if (decimalSeparator != '.' && size >= 3 && out[size - 3] == '.') {
        out[size - 3] = decimalSeparator;
    }
    return size;
}

std::string twoDecimals(double value, char decimalSeparator) {
    char buffer[kMaxTwoDecimalsChars];
    return std::string(buffer, formatTwoDecimals(value, decimalSeparator, buffer));
}

std::string wholeNumber(double value) {
    char buffer[kMaxTwoDecimalsChars];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0);
    return std::string(buffer, result.ptr);
}

std::string modeText(double value) {
    for (int mode = 1; mode <= 7; ++mode) {
        // The comparison is exact, so 3.5 gives "Mode 3.5 undefined"; a four-bit mode field can
        // also bring 0 or 8 to 15 there.
        if (value == mode) {
            return std::string(kModeTexts[static_cast<std::size_t>(mode)]);
        }
    }
    return "Mode " + shortestText(value) + " undefined";
}

std::string switchText(double value) {
    if (value == 0) {
        return "ON";
    }
    if (value == 1) {
        return "OFF";
    }
    return shortestText(value);
}

std::string displayText(DisplayRule rule, double value, char decimalSeparator) {
    switch (rule) {
    case DisplayRule::TwoDecimals:
        return twoDecimals(value, decimalSeparator);
    case DisplayRule::ModeText:
        return modeText(value);
    case DisplayRule::SwitchText:
        return switchText(value);
    case DisplayRule::WholeNumber:
        // Leaves the switch for the common return, so a value outside the enumeration also gets a
        // text.
        break;
    }
    return wholeNumber(value);
}

}  // namespace tarn

#include "decoding/time_stamp.h"

namespace tarn {

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isDateSeparator(std::uint8_t c) {
    return c == '-' || c == '.' || c == '/';
}

bool digitsAt(std::span<const std::uint8_t> t, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (!isDigit(t[i])) {
            return false;
        }
    }
    return true;
}

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// Writes "YYYY-MM-DD hh:mm:ss.mmm" (23 characters) into `out`.
void writeUtcMillis(std::uint64_t millis, char* out) {
    const auto days = static_cast<std::int64_t>(millis / 86400000ULL);
    const auto msOfDay = static_cast<unsigned>(millis % 86400000ULL);
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    auto put = [&out](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    // Years stay within 1970..9999: larger counts are no time stamp.
    put(static_cast<unsigned>(year), 4);
    *out++ = '-';
    put(month, 2);
    *out++ = '-';
    put(day, 2);
    *out++ = ' ';
    put(msOfDay / 3600000, 2);
    *out++ = ':';
    put(msOfDay / 60000 % 60, 2);
    *out++ = ':';
    put(msOfDay / 1000 % 60, 2);
    *out++ = '.';
    put(msOfDay % 1000, 3);
}

constexpr std::size_t kUtcMillisChars = 23;

}  // namespace

bool beginsWithDateTime(std::span<const std::uint8_t> t) {
    if (t.size() < 19) {
        return false;
    }
    const bool yearFirst = digitsAt(t, 0, 4) && isDateSeparator(t[4]) && digitsAt(t, 5, 2) &&
                           t[7] == t[4] && digitsAt(t, 8, 2);
    const bool dayFirst = digitsAt(t, 0, 2) && isDateSeparator(t[2]) && digitsAt(t, 3, 2) &&
                          t[5] == t[2] && digitsAt(t, 6, 4);
    if (!yearFirst && !dayFirst) {
        return false;
    }
    if (t[10] != ' ' && t[10] != 'T') {
        return false;
    }
    return digitsAt(t, 11, 2) && t[13] == ':' && digitsAt(t, 14, 2) && t[16] == ':' &&
           digitsAt(t, 17, 2);
}

std::string formatUtcMillis(std::uint64_t millis) {
    char text[kUtcMillisChars];
    writeUtcMillis(millis, text);
    return std::string(text, kUtcMillisChars);
}

void RxTimeText::setText(std::span<const std::uint8_t> bytes) {
    text_.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    pending_ = false;
}

void RxTimeText::setMillis(std::uint64_t millis) {
    pendingMillis_ = millis;
    pending_ = true;
}

const std::string& RxTimeText::text() const {
    if (pending_) {
        char stamp[kUtcMillisChars];
        writeUtcMillis(pendingMillis_, stamp);
        text_.assign(stamp, kUtcMillisChars);
        pending_ = false;
    }
    return text_;
}

bool readTimeStamp(std::span<const std::uint8_t> frame, std::uint64_t frameLength,
                   RxTimeText& rxTime) {
    if (frame.empty()) {
        return false;
    }
    const auto afterCommand = frame.subspan(1);
    if (frame[0] == 0x09 && frameLength == 9) {
        std::uint64_t millis = 0;
        for (const std::uint8_t byte : afterCommand) {
            millis = (millis << 8) | byte;
        }
        if (millis > kLastBinaryStampMillis) {
            return false;
        }
        rxTime.setMillis(millis);
        return true;
    }
    if (!beginsWithDateTime(afterCommand)) {
        return false;
    }
    rxTime.setText(afterCommand);
    return true;
}

}  // namespace tarn

/*
 * Recognises a date and time at the start of a frame and converts between millisecond counts and
 * UTC text. The shape test comes first: the parser reads digits at fixed positions only after it
 * has passed, then checks the calendar and clock ranges itself. In the other direction, a binary
 * stamp's count is stored and becomes text only when that text is asked for, with the last written
 * date kept for reuse.
 */
#include "decoding/time_stamp.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace tarn {

namespace {

bool isDigit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isDateSeparator(std::uint8_t c) {
    return c == '-' || c == '.' || c == '/';
}

// Does no bounds check: the caller must make sure that `from + count` is within `t`.
bool digitsAt(std::span<const std::uint8_t> t, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (!isDigit(t[i])) {
            return false;
        }
    }
    return true;
}

constexpr std::size_t kUtcMillisChars = 23;

constexpr std::int64_t kMillisPerDay = 86400000;

void putDigits(unsigned value, int width, char* out) {
    // Filled from the last digit back, so short values get leading zeros (7 in width 3 gives 007)
    // and digits beyond the width are dropped.
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Writes "YYYY-MM-DD" (10 characters) for a day counted from 1970-01-01 into `out`.
void writeDate(std::int64_t daysSinceEpoch, char* out) {
    using namespace std::chrono;
    const year_month_day date{sys_days{days{daysSinceEpoch}}};
    // Years stay within 1970..9999: larger counts are no time stamp.
    putDigits(static_cast<unsigned>(static_cast<int>(date.year())), 4, out);
    out[4] = '-';
    putDigits(static_cast<unsigned>(date.month()), 2, out + 5);
    out[7] = '-';
    putDigits(static_cast<unsigned>(date.day()), 2, out + 8);
}

// Writes " hh:mm:ss.mmm" (13 characters) for the milliseconds into a day into `out`.
void writeTimeOfDay(unsigned ms, char* out) {
    out[0] = ' ';
    putDigits(ms / 3600000, 2, out + 1);
    out[3] = ':';
    putDigits(ms / 60000 % 60, 2, out + 4);
    out[6] = ':';
    putDigits(ms / 1000 % 60, 2, out + 7);
    out[9] = '.';
    putDigits(ms % 1000, 3, out + 10);
}

}  // namespace

bool beginsWithDateTime(std::span<const std::uint8_t> t) {
    if (t.size() < kRecordTimeLength) {
        return false;
    }
    // At most one order can match, because t[4] must be a separator in the first and a digit in
    // the second.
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
    // Goes through a temporary RxTimeText, so the text is the same as that of a binary stamp.
    RxTimeText text;
    text.setMillis(millis);
    return std::string(text.text());
}

void RxTimeText::writeMillis() {
    static_assert(kUtcMillisChars == kRxTimeTextKept);
    const auto day = static_cast<std::int64_t>(millis_) / kMillisPerDay;
    // `day_` starts at -1, which no accepted count gives, so the first stamp always fills `date_`.
    if (day != day_) {
        writeDate(day, date_);
        day_ = day;
    }
    // Copied even when the day is unchanged, since a text stamp may have overwritten `chars_` in
    // between.
    std::copy_n(date_, sizeof date_, chars_.begin());
    // For 90123004 the day is 1 and the rest 3723004, written as 01:02:03.004.
    writeTimeOfDay(static_cast<unsigned>(static_cast<std::int64_t>(millis_) % kMillisPerDay),
                   chars_.data() + sizeof date_);
    size_ = kUtcMillisChars;
    pendingMillis_ = false;
}

std::optional<std::int64_t> rxTimeMillis(std::string_view text) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!beginsWithDateTime(bytes)) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // With the day first, this position holds the second digit of the month.
    const bool yearFirst = isDateSeparator(bytes[4]);
    const int year = yearFirst ? number(0, 4) : number(6, 4);
    const int month = yearFirst ? number(5, 2) : number(3, 2);
    const int day = yearFirst ? number(8, 2) : number(0, 2);
    const int hours = number(11, 2);
    const int minutes = number(14, 2);
    const int seconds = number(17, 2);
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // The shape test lets 2026-02-30 or 24:00:00 through; they are refused here.
    if (!date.ok() || hours > 23 || minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    int millis = 0;
    if (text.size() > kRecordTimeLength + 1 && text[kRecordTimeLength] == '.' &&
        isDigit(static_cast<std::uint8_t>(text[kRecordTimeLength + 1]))) {
        // The scale runs 100, 10, 1 and then 0, which ends the loop: .5 gives 500 and .1239 gives
        // 123.
        int scale = 100;
        for (std::size_t i = kRecordTimeLength + 1;
             i < text.size() && scale > 0 && isDigit(static_cast<std::uint8_t>(text[i]));
             ++i, scale /= 10) {
            millis += (text[i] - '0') * scale;
        }
    }
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    // `days` is 64 bits wide, which keeps the products from overflowing. 1970-01-02 01:02:03.004
    // gives 1502 minutes, so 90120000 + 3000 + 4 = 90123004; 1969-12-31 23:59:59.999 gives -60000
    // + 59000 + 999 = -1.
    return ((days * 24 + hours) * 60 + minutes) * std::int64_t{60000} + seconds * 1000 + millis;
}

bool isTimeStamp(std::span<const std::uint8_t> head, std::uint64_t frameLength) {
    // The text convention needs at least 20 bytes, so at this length the binary test alone
    // decides.
    if (frameLength == kBinaryStampLength) {
        return binaryStampMillis(head, frameLength).has_value();
    }
    return frameLength > kRecordTimeLength && head.size() > kRecordTimeLength &&
           mayBeginWithDateTime(head.subspan(1)) && beginsWithDateTime(head.subspan(1));
}

}  // namespace tarn

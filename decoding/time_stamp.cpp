#include "decoding/time_stamp.h"

#include <algorithm>
#include <chrono>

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

constexpr std::size_t kUtcMillisChars = 23;

// Writes "YYYY-MM-DD hh:mm:ss.mmm" (23 characters) into `out`.
void writeUtcMillis(std::uint64_t millis, char* out) {
    using namespace std::chrono;
    const sys_time<milliseconds> moment{milliseconds{static_cast<std::int64_t>(millis)}};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const auto msOfDay = static_cast<unsigned>((moment - day).count());
    auto put = [&out](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    // Years stay within 1970..9999: larger counts are no time stamp.
    put(static_cast<unsigned>(static_cast<int>(date.year())), 4);
    *out++ = '-';
    put(static_cast<unsigned>(date.month()), 2);
    *out++ = '-';
    put(static_cast<unsigned>(date.day()), 2);
    *out++ = ' ';
    put(msOfDay / 3600000, 2);
    *out++ = ':';
    put(msOfDay / 60000 % 60, 2);
    *out++ = ':';
    put(msOfDay / 1000 % 60, 2);
    *out++ = '.';
    put(msOfDay % 1000, 3);
}

}  // namespace

bool beginsWithDateTime(std::span<const std::uint8_t> t) {
    if (t.size() < kRecordTimeLength) {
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

std::optional<std::uint64_t> binaryStampMillis(std::span<const std::uint8_t> frame,
                                               std::uint64_t frameLength) {
    if (frameLength != kBinaryStampLength || frame.size() < kBinaryStampLength ||
        frame[0] != kBinaryStampCommand) {
        return std::nullopt;
    }
    std::uint64_t millis = 0;
    for (const std::uint8_t byte : frame.subspan(1, kBinaryStampLength - 1)) {
        millis = (millis << 8) | byte;
    }
    if (millis > kLastBinaryStampMillis) {
        return std::nullopt;
    }
    return millis;
}

std::string formatUtcMillis(std::uint64_t millis) {
    char text[kUtcMillisChars];
    writeUtcMillis(millis, text);
    return std::string(text, kUtcMillisChars);
}

void RxTimeText::setText(std::span<const std::uint8_t> bytes) {
    const std::size_t kept = std::min(bytes.size(), kRxTimeTextKept);
    text_.assign(reinterpret_cast<const char*>(bytes.data()), kept);
}

void RxTimeText::setMillis(std::uint64_t millis) {
    char stamp[kUtcMillisChars];
    writeUtcMillis(millis, stamp);
    text_.assign(stamp, kUtcMillisChars);
}

bool readTimeStamp(std::span<const std::uint8_t> frame, std::uint64_t frameLength,
                   RxTimeText& rxTime) {
    if (frame.empty()) {
        return false;
    }
    if (const auto millis = binaryStampMillis(frame, frameLength)) {
        rxTime.setMillis(*millis);
        return true;
    }
    const auto afterCommand = frame.subspan(1);
    if (!beginsWithDateTime(afterCommand)) {
        return false;
    }
    rxTime.setText(afterCommand);
    return true;
}

}  // namespace tarn

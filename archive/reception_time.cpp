/*
 * Converts reception time text to UTC milliseconds and a small layout code, and writes such a pair
 * back as text. parseReceptionTime leaves all checking to rxTimeMillis and then only works out the
 * layout bits, which receptionTimeText reads to place the fields. Fractions of a second stay in
 * the milliseconds but are not written.
 */
#include "archive/reception_time.h"

#include <algorithm>

#include "decoding/time_stamp.h"

namespace tarn::archive {

namespace {

constexpr std::size_t kTextLength = 19;
// A separator's index here is part of the layout code, so a new order would change the text of
// times already coded.
constexpr char kSeparators[3] = {'-', '.', '/'};
constexpr std::int64_t kMillisPerDay = 86'400'000;

int separatorIndex(char c) {
    for (int i = 0; i < 3; ++i) {
        if (kSeparators[i] == c) {
            return i;
        }
    }
    return -1;
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (H. Hinnant's method).
std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last. For 1970-01-01 y is 1969, era 4,
    // yearOfEra 369, dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 gives 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<int>(days - era * 146097);
    // Takes the leap days out first, so that dividing by 365 gives the right year up to its last
    // day.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months from March as 0: dayOfYear 306 gives 10, which is January, and day 1.
    const int mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2 ? 1 : 0);
}

// Fills from the right with leading zeros; digits beyond the count are dropped.
void put(std::string& out, std::size_t at, std::size_t count, int value) {
    for (std::size_t i = at + count; i > at; --i) {
        out[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

std::int64_t utcMillis(int year, int month, int day, int hour, int minute, int second) {
    return daysFromCivil(year, month, day) * kMillisPerDay +
           ((hour * 60 + minute) * 60 + second) * std::int64_t{1000};
}

std::optional<ReceptionTime> parseReceptionTime(std::string_view text) {
    const std::optional<std::int64_t> millis = rxTimeMillis(text);
    if (!millis) {
        return std::nullopt;
    }
    // The text is of one of the layouts: only which one is left to tell.
    const bool dayFirst = separatorIndex(text[4]) < 0;
    // Bit 0 is day first, bits 1 and 2 the separator's index, bit 3 the T: a text starting
    // "31.12.2024T" gives 1 + 2 + 8 = 11.
    TimeLayout layout = dayFirst ? 1 : 0;
    layout |= static_cast<TimeLayout>(separatorIndex(text[dayFirst ? 2 : 4]) << 1);
    if (text[10] == 'T') {
        layout |= 8;
    }
    return ReceptionTime{*millis, layout};
}

std::string receptionTimeText(const ReceptionTime& time) {
    std::int64_t days = time.millis / kMillisPerDay;
    std::int64_t inDay = time.millis % kMillisPerDay;
    // Division rounds towards zero, so times before 1970 need a step back: -1 ms becomes day -1
    // with 86399999 ms, shown as 23:59:59 on 1969-12-31.
    if (inDay < 0) {
        inDay += kMillisPerDay;
        --days;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    civilFromDays(days, year, month, day);
    const auto seconds = static_cast<int>(inDay / 1000);
    // Two bits can hold 3, one more than the last index, so the value is capped to stay inside the
    // table.
    const char separator = kSeparators[std::min((time.layout >> 1) & 3, 2)];
    std::string text(kTextLength, ' ');
    if ((time.layout & 1) != 0) {
        put(text, 0, 2, day);
        text[2] = separator;
        put(text, 3, 2, month);
        text[5] = separator;
        put(text, 6, 4, year);
    } else {
        put(text, 0, 4, year);
        text[4] = separator;
        put(text, 5, 2, month);
        text[7] = separator;
        put(text, 8, 2, day);
    }
    text[10] = (time.layout & 8) != 0 ? 'T' : ' ';
    put(text, 11, 2, seconds / 3600);
    text[13] = ':';
    put(text, 14, 2, seconds / 60 % 60);
    text[16] = ':';
    put(text, 17, 2, seconds % 60);
    return text;
}

}  // namespace tarn::archive

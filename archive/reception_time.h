#pragma once

// A record's reception time as the archive keeps it: the moment in milliseconds since
// 1970-01-01 00:00:00 UTC, and the layout of the text it was read from, so that the record's
// 19-character time text is rebuilt exactly as the decoder gave it.
//
// The texts are those of the time-stamp frames (decoding/time_stamp.h): the date as
// YYYY?MM?DD or DD?MM?YYYY (both separators the same, each "-", "." or "/"), a space or "T",
// then hh:mm:ss. Where the text goes on with "." and three digits (every binary stamp's text,
// and text stamps that give them) those are the milliseconds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn::archive {

// How a time text was written: bit 0 set for day first, bits 1..2 the date separator
// (0 "-", 1 ".", 2 "/"), bit 3 set for "T" between date and time. 0 is "YYYY-MM-DD hh:mm:ss".
using TimeLayout = std::uint8_t;

struct ReceptionTime {
    std::int64_t millis = 0;
    TimeLayout layout = 0;

    bool operator==(const ReceptionTime&) const = default;
};

// The reception time of `text`, the reception-time text in force (its first 19 characters are
// the record's; the milliseconds are read from the characters after them). Nothing when the
// text is shorter than 19 characters, not of a layout above, or no date and time of the
// calendar (month 13, 31 April, 24:00:00, a leap second): such a record has no reception time.
std::optional<ReceptionTime> parseReceptionTime(std::string_view text);

// The record's 19-character time text of `time`: the text it was read from, without the
// milliseconds.
std::string receptionTimeText(const ReceptionTime& time);

// The moment of a date and time of day in UTC, in milliseconds since 1970; the fields are not
// checked.
std::int64_t utcMillis(int year, int month, int day, int hour, int minute, int second);

}  // namespace tarn::archive

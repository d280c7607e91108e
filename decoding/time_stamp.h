#pragma once

// Time-stamp frames: frames that carry the reception time of the frames after them.
//
// Two conventions are recognised:
// - text: the bytes after the command byte begin with a date and time in 19 characters,
//   YYYY?MM?DD or DD?MM?YYYY (two equal separators, each "-", "." or "/"), a space or "T",
//   then hh:mm:ss. The reception-time text is every byte after the command byte.
// - binary: command byte 0x09 followed by exactly eight bytes, the big-endian count of
//   milliseconds since 1970-01-01 00:00:00 UTC (as written by gr-satellites and similar
//   decoders). The reception-time text is that moment as "YYYY-MM-DD hh:mm:ss.mmm" in UTC.

#include <cstdint>
#include <span>
#include <string>

namespace tarn {

// True when `text` begins with a 19-character date and time of the text convention.
bool beginsWithDateTime(std::span<const std::uint8_t> text);

// The largest millisecond count of the binary convention: 9999-12-31 23:59:59.999 UTC.
inline constexpr std::uint64_t kLastBinaryStampMillis = 253402300799999ULL;

// "YYYY-MM-DD hh:mm:ss.mmm" for a millisecond count up to kLastBinaryStampMillis.
std::string formatUtcMillis(std::uint64_t millisSinceEpoch);

// The reception-time text in force: the text of the last time-stamp frame after its command
// byte. A binary stamp is kept as its count and written out as text only when it is read,
// since most stamps are replaced, unread, by the stamp before the next frame.
class RxTimeText {
public:
    void setText(std::span<const std::uint8_t> bytes);
    void setMillis(std::uint64_t millisSinceEpoch);
    // Empty until the first time stamp.
    const std::string& text() const;

private:
    mutable std::string text_;
    mutable std::uint64_t pendingMillis_ = 0;
    mutable bool pending_ = false;
};

// When `frame` (command byte first) is a time-stamp frame, makes its reception time the one in
// force and returns true; otherwise returns false and leaves `rxTime` alone. `frame` may be
// only the head of a longer frame: `frameLength` is its full length, and the text reaches at
// most to the end of the head.
bool readTimeStamp(std::span<const std::uint8_t> frame, std::uint64_t frameLength,
                   RxTimeText& rxTime);

}  // namespace tarn

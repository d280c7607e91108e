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

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarn {

// The characters of a reception-time text that a record keeps: the date and the time of day.
inline constexpr std::size_t kRecordTimeLength = 19;

// The length of a binary time-stamp frame, the command byte included, and its command byte.
inline constexpr std::uint64_t kBinaryStampLength = 9;
inline constexpr std::uint8_t kBinaryStampCommand = 0x09;

// True when `text` begins with a 19-character date and time of the text convention.
bool beginsWithDateTime(std::span<const std::uint8_t> text);

// False when `text` cannot begin with a date and time: its first character is no digit. The
// quick test before beginsWithDateTime for frames that are rarely time stamps.
inline bool mayBeginWithDateTime(std::span<const std::uint8_t> text) {
    return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

// The largest millisecond count of the binary convention: 9999-12-31 23:59:59.999 UTC.
inline constexpr std::uint64_t kLastBinaryStampMillis = 253402300799999ULL;

// The millisecond count of a binary time-stamp frame: `frame` holds the frame's first bytes
// (command byte first), `frameLength` is its length. Nothing when the frame is no binary
// time stamp (another length or command byte, or a count beyond kLastBinaryStampMillis).
inline std::optional<std::uint64_t> binaryStampMillis(std::span<const std::uint8_t> frame,
                                                      std::uint64_t frameLength) {
    if (frameLength != kBinaryStampLength || frame.size() < kBinaryStampLength ||
        frame[0] != kBinaryStampCommand) {
        return std::nullopt;
    }
    // The eight bytes of the count in one load, most significant first.
    std::uint64_t word = 0;
    std::memcpy(&word, frame.data() + 1, sizeof word);
    std::uint64_t millis = word;
    if constexpr (std::endian::native == std::endian::little) {  // reverse the bytes
        millis = (millis << 32) | (millis >> 32);
        millis =
            ((millis & 0x0000FFFF0000FFFFULL) << 16) | ((millis >> 16) & 0x0000FFFF0000FFFFULL);
        millis = ((millis & 0x00FF00FF00FF00FFULL) << 8) | ((millis >> 8) & 0x00FF00FF00FF00FFULL);
    }
    if (millis > kLastBinaryStampMillis) {
        return std::nullopt;
    }
    return millis;
}

// "YYYY-MM-DD hh:mm:ss.mmm" for a millisecond count up to kLastBinaryStampMillis.
std::string formatUtcMillis(std::uint64_t millisSinceEpoch);

// The moment a reception-time text names, in milliseconds since 1970-01-01 00:00:00 UTC: its
// 19 characters of date and time (either date order), and the milliseconds when a "." and
// digits follow them (the first three digits; fewer are tenths or hundredths). Nothing when
// the text does not begin with a date and time, or names no real day or time of day
// (2026-02-30, 24:00:00, a leap second); a moment before 1970 is negative.
std::optional<std::int64_t> rxTimeMillis(std::string_view text);

// The reception time in force: the text of the last time-stamp frame after its command byte,
// of which the first kRxTimeTextKept characters are kept: the date, the time of day and, where
// the stamp has them, the milliseconds. A binary stamp's text is made only when it is read,
// so that a run of stamps between records costs one text.
class RxTimeText {
public:
    // "YYYY-MM-DD hh:mm:ss.mmm"
    static constexpr std::size_t kRxTimeTextKept = 23;

    // A text stamp: `bytes` is the frame after its command byte.
    void setText(std::span<const std::uint8_t> bytes) {
        size_ = bytes.size() < kRxTimeTextKept ? bytes.size() : kRxTimeTextKept;
        std::memcpy(chars_.data(), bytes.data(), size_);
        pendingMillis_ = false;
    }
    // A binary stamp: its moment becomes the text.
    void setMillis(std::uint64_t millisSinceEpoch) {
        millis_ = millisSinceEpoch;
        pendingMillis_ = true;
    }

    // Empty until the first time stamp.
    std::string_view text() {
        settle();
        return std::string_view(chars_.data(), size_);
    }
    // What a record keeps: the first kRecordTimeLength characters (all when shorter).
    std::string_view recordText() { return text().substr(0, kRecordTimeLength); }

private:
    void settle() {
        if (pendingMillis_) {
            writeMillis();
        }
    }
    void writeMillis();

    std::array<char, kRxTimeTextKept> chars_{};
    std::size_t size_ = 0;
    bool pendingMillis_ = false;
    std::uint64_t millis_ = 0;
    // The date of the last binary stamp written, which the next one most often shares.
    std::int64_t day_ = -1;
    char date_[10] = {};
};

// True when a frame of `frameLength` bytes whose first bytes (command byte first) are `head`
// is a time-stamp frame of either convention. `head` needs the frame's first
// kRecordTimeLength + 1 bytes (all of it when shorter).
bool isTimeStamp(std::span<const std::uint8_t> head, std::uint64_t frameLength);

// When `frame` (command byte first) is a time-stamp frame, makes its reception time the one in
// force and returns true; otherwise returns false and leaves `rxTime` alone. `frame` may be
// only the head of a longer frame, of at least kRxTimeTextKept + 1 bytes: `frameLength` is
// its full length.
// (In the header: it runs for most frames of a capture.)
inline bool readTimeStamp(std::span<const std::uint8_t> frame, std::uint64_t frameLength,
                          RxTimeText& rxTime) {
    if (frame.empty()) {
        return false;
    }
    if (const auto millis = binaryStampMillis(frame, frameLength)) {
        rxTime.setMillis(*millis);
        return true;
    }
    const auto afterCommand = frame.subspan(1);
    if (!mayBeginWithDateTime(afterCommand) || !beginsWithDateTime(afterCommand)) {
        return false;
    }
    rxTime.setText(afterCommand);
    return true;
}

}  // namespace tarn

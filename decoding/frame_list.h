#pragma once

// Frame lists: the frames of a satellite as the SatNOGS network's database exports them, and
// as Glouton and other download tools write them, one frame a line:
//
//   2026-11-30 21:04:07|86A240404040E0A2B46EA4...
//
// the reception time (UTC), "|", and the AX.25 frame in hexadecimal, without KISS command byte.
// A line is decoded as if a capture held, in this order, a time-stamp frame (command byte 0x00,
// then the line's time text) and a frame of command byte 0x00 followed by the line's bytes; both
// go to the one decoder of the run, so a cycle may begin in a KISS capture and end in a list.
//
// The lines:
// - A line ends at LF, CR LF or CR. A UTF-8 byte order mark at the very start is skipped. A
//   blank line (empty, or spaces and tabs only) is skipped and not counted.
// - The time text is everything before the first "|": a date and time of the text time-stamp
//   shape (decoding/time_stamp.h: 2026-11-30 21:04:07, a "T" in place of the space, the other
//   date orders), then optionally a fraction ("." and digits), then optionally "Z" or
//   "+00:00". Other offsets are refused: the record keeps the first 19 characters, which must
//   be the UTC time. At most kLongestListTime characters. It is kept whole, as the text of a
//   time-stamp frame is.
// - After the "|": an even number of hexadecimal digits (upper or lower case), at least two,
//   at most two for each byte of a frame of kLongestListFrame bytes; nothing else, no spaces.
// - Every other line (a header such as "timestamp|frame", an odd number of digits, other
//   characters, no time) is not understood: it is skipped and counted. So is a line longer than
//   any line of the shape; it is never held whole, so memory stays bounded whatever its length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"

namespace tarn {

// The longest time text of a line: the 19 characters of date and time and room for a fraction
// and its zone.
inline constexpr std::size_t kLongestListTime = 64;
// The longest frame of a line, the command byte included: the largest frame length that the
// frame length of a KISS capture was ever meant to hold (a 16-bit signed count).
inline constexpr std::size_t kLongestListFrame = 32767;
// The longest line of the shape, without its line end.
inline constexpr std::size_t kLongestListLine = kLongestListTime + 1 + 2 * (kLongestListFrame - 1);

// How much of the start of a file tells whether it is a frame list.
inline constexpr std::size_t kFrameListProbeBytes = 4096;
// Among how many of the first non-blank lines one of the shape must be.
inline constexpr int kFrameListProbeLines = 5;

// The two parts of a line of the shape.
struct FrameListLine {
    std::string_view timeText;   // before the "|"
    std::string_view hexDigits;  // after it: an even number of digits, at least two
};

// The parts of `line` (without its line end) when it has the shape; nothing otherwise.
std::optional<FrameListLine> parseFrameListLine(std::string_view line);

// True when `text` is a time text of a line: the date-and-time shape, an optional fraction,
// an optional "Z" or "+00:00", at most kLongestListTime characters.
bool isFrameListTime(std::string_view text);

// True for an empty line and for one of spaces and tabs only.
bool isBlankLine(std::string_view line);

// Appends the bytes that `hexDigits` (an even number of hexadecimal digits) stand for.
void appendHexBytes(std::string_view hexDigits, std::vector<std::uint8_t>& out);

// True when `start`, the first bytes of a file (at most kFrameListProbeBytes), make it a frame
// list: no FEND byte (0xC0) among them, and one of the shape among their first
// kFrameListProbeLines non-blank lines. `wholeFile` says that the file ends with `start`;
// otherwise a line cut off at the end of `start` counts when what there is of it begins a line
// of the shape (time, "|", hexadecimal digits only).
bool looksLikeFrameList(std::span<const std::uint8_t> start, bool wholeFile);

// What the lines of one list held.
struct FrameListCounters {
    // Lines decoded: each gave a time-stamp frame and a frame.
    std::uint64_t lines = 0;
    // Lines skipped because they did not have the shape (blank lines are not counted).
    std::uint64_t notUnderstood = 0;

    FrameListCounters& operator+=(const FrameListCounters& other);
    bool operator==(const FrameListCounters&) const = default;
};

// Byte-fed reader of one frame list: feed it the file's bytes in chunks of any size, in file
// order, then call end(). Each line of the shape is decoded by `decoder` as it ends; line ends,
// the byte order mark and long lines may fall on any chunk edge. One reader reads one file.
class FrameListReader {
public:
    void feed(std::span<const std::uint8_t> bytes, CaptureDecoder& decoder, RecordSink& sink);
    // The end of the file ends a last line that has no line end.
    void end(CaptureDecoder& decoder, RecordSink& sink);

    const FrameListCounters& counters() const { return counters_; }

private:
    void append(const std::uint8_t* begin, const std::uint8_t* end);
    void endLine(CaptureDecoder& decoder, RecordSink& sink);

    std::string line_;
    // The line is longer than any line of the shape: the bytes after the first
    // kLongestListLine are not kept.
    bool overlong_ = false;
    // Every byte of the line so far, kept or not, was a space or a tab.
    bool blank_ = true;
    // Bytes of the byte order mark matched at the start of the file; -1 once past it.
    int bomMatched_ = 0;
    std::vector<std::uint8_t> frame_;
    FrameListCounters counters_;
};

}  // namespace tarn

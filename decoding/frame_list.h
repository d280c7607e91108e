#pragma once

// Frame lists: the frames of a satellite as the SatNOGS network's database exports them, and
// as Glouton and other download tools write them, one frame a line:
//
//   2026-11-30 21:04:07|86A240404040E0A2B46EA4...
//   2026-11-30 21:00:05.123+00:00,86A240404040E0A2B46EA4...     (the older comma export)
//
// the reception time (UTC), "|" or ",", and the AX.25 frame in hexadecimal, without KISS
// command byte. A line is decoded as if a capture held, in this order, a time-stamp frame
// (command byte 0x00, then the line's time text) and a frame of command byte 0x00 followed by
// the line's bytes; both go to the one decoder of the run, so a cycle may begin in a KISS
// capture and end in a list.
//
// The lines:
// - A line ends at LF, CR LF or CR. A UTF-8 byte order mark at the very start is skipped. A
//   blank line (empty, or spaces and tabs only) is skipped and not counted.
// - The separator is the first "|" of the line; in a line without "|", the first ",". Spaces
//   and tabs on either side of it are not part of the time or of the digits.
// - The time text is everything before the separator: a date and time of the text time-stamp
//   shape (decoding/time_stamp.h: 2026-11-30 21:04:07, a "T" in place of the space, the other
//   date orders), then optionally a fraction ("." and digits), then optionally "Z" or
//   "+00:00". Other offsets are refused: the record keeps the first 19 characters, which must
//   be the UTC time. At most kLongestListTime characters. It is kept whole, as the text of a
//   time-stamp frame is.
// - After the separator: an even number of hexadecimal digits (upper or lower case), at least
//   two, at most two for each byte of a frame of kLongestListFrame bytes; nothing else.
// - Every other line (a header such as "timestamp|frame", an odd number of digits, other
//   characters, no time) is not understood: it is skipped and counted. So is a line longer than
//   any line of the shape; it is never held whole, so memory stays bounded whatever its length.
//
// The order: the lines are decoded in the order of their reception times, whatever their order
// in the file (the database lists the newest frame first, which would give every cycle as
// sub-frames 3, 2, 1, 0 and no record); lines of equal times keep their file order. Times are
// compared to the millisecond: digits of a fraction after the third are not compared.
//
// The KISS command byte: a frame of a telemetry frame's length (145 bytes) whose first byte is
// 00 carries the command byte by mistake (an AX.25 frame never begins with 00: its first byte
// is a call sign's letter or digit shifted left), so it is decoded without that byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "platform/large_buffer.h"

namespace tarn {

// The longest time text of a line: the 19 characters of date and time and room for a fraction
// and its zone.
inline constexpr std::size_t kLongestListTime = 64;
// The longest frame of a line, the command byte included: the largest frame length that the
// frame length of a KISS capture was ever meant to hold (a 16-bit signed count).
inline constexpr std::size_t kLongestListFrame = 32767;
// Spaces and tabs allowed around the separator, in all.
inline constexpr std::size_t kLongestListPadding = 16;
// The longest line of the shape, without its line end.
inline constexpr std::size_t kLongestListLine =
    kLongestListTime + kLongestListPadding + 1 + 2 * (kLongestListFrame - 1);

// How much of the start of a file tells whether it is a frame list.
inline constexpr std::size_t kFrameListProbeBytes = 4096;
// Among how many of the first non-blank lines one of the shape must be: a header of up to 20
// lines may come before it.
inline constexpr int kFrameListProbeLines = 21;

// How much memory the lines of a list read from a stream may take while they wait to be put
// in time order: their frames and their times. A list read from a regular file is put in order
// from an index instead (capture/frame_list_order.h).
inline constexpr std::size_t kHeldListBytes = std::size_t{256} << 20;

// The byte order mark of UTF-8, which a list may begin with.
inline constexpr std::uint8_t kUtf8ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The length of the UTF-8 byte order mark where `bytes` begin with it, else 0.
inline std::size_t utf8ByteOrderMarkAt(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kUtf8ByteOrderMark &&
                   std::memcmp(bytes.data(), kUtf8ByteOrderMark, sizeof kUtf8ByteOrderMark) == 0
               ? sizeof kUtf8ByteOrderMark
               : 0;
}

// True when a list's frame of `frameBytes` bytes, whose first byte is `first`, carries the
// KISS command byte by mistake: a telemetry frame's length and a first byte of 00.
inline bool carriesCommandByte(std::size_t frameBytes, std::uint8_t first) {
    return frameBytes == beacon::kFrameLength && first == 0x00;
}

// The hint for a list whose every frame carried a KISS command byte.
inline constexpr const char* kCommandByteHint = "the frames seem to carry a KISS command byte";

// The two parts of a line of the shape.
struct FrameListLine {
    std::string_view timeText;   // before the separator
    std::string_view hexDigits;  // after it: an even number of digits, at least two
};

// The parts of `line` (without its line end) when it has the shape; nothing otherwise.
std::optional<FrameListLine> parseFrameListLine(std::string_view line);

// The parts of `line` when its time text has the shape and its digits are of an even count
// within the bounds, without looking at each digit (decodeHexDigits does); nothing otherwise.
std::optional<FrameListLine> splitFrameListLine(std::string_view line);

// True when `text` is a time text of a line: the date-and-time shape, an optional fraction,
// an optional "Z" or "+00:00", at most kLongestListTime characters.
bool isFrameListTime(std::string_view text);

// The moment of a time text of a line (isFrameListTime), as a number that orders moments as
// time does: the digits of year, month, day, hour, minute and second, then the milliseconds.
std::uint64_t listTimeKey(std::string_view timeText);

// True for an empty line and for one of spaces and tabs only.
bool isBlankLine(std::string_view line);

// True when every character of `text` is a hexadecimal digit (true for an empty text).
bool allHexDigits(std::string_view text);

// Writes the hexDigits.size() / 2 bytes that `hexDigits` (an even number of characters) stand
// for to `out`. Returns false, with `out` written in part, when a character is no
// hexadecimal digit.
bool decodeHexDigits(std::string_view hexDigits, std::uint8_t* out);

// The number of hexadecimal digits (upper or lower case) at the start of `text`: the count up
// to its first other character, or its size. The bytes that the first count / 2 pairs of them
// stand for are written to `out`, which has room for text.size() / 2 bytes; the rest of that
// room may be written over too, nothing beyond it. A vector at a time where the build has
// Google Highway.
std::size_t decodeHexRun(std::string_view text, std::uint8_t* out);
// The same a word at a time, on every processor.
std::size_t decodeHexRunPortable(std::string_view text, std::uint8_t* out);

// Appends the bytes that `hexDigits` (an even number of hexadecimal digits) stand for.
void appendHexBytes(std::string_view hexDigits, std::vector<std::uint8_t>& out);

// A line of the common shape at the start of `text`, read without knowing where it ends:
// "YYYY-MM-DD hh:mm:ss" (or "T" for the space), an optional fraction, an optional "Z" or
// "+00:00", "|" or "," with no blanks beside it, and hexadecimal digits up to the first CR or
// LF, or up to the end of `text`. Such a line has the shape, with the same time text, digits
// and key as the general rules give it.
struct QuickListLine {
    std::size_t timeBytes;   // the time text: the first timeBytes characters
    std::size_t length;      // the line without its line end
    std::size_t frameBytes;  // the bytes its digits stand for
    std::uint64_t key;       // listTimeKey of its time text
};

// The line at the start of `text` when it is of the common shape, its frame's bytes written to
// `out`, which has room for kLongestListFrame bytes (more of it than the frame may be written);
// nothing for any other line, which the general rules then read.
std::optional<QuickListLine> quickFrameListLine(std::string_view text, std::uint8_t* out);

// True when `start`, the first bytes of a file (at most kFrameListProbeBytes), make it a frame
// list: no FEND byte (0xC0) among them, and one of the shape among their first
// kFrameListProbeLines non-blank lines. `wholeFile` says that the file ends with `start`;
// otherwise a line cut off at the end of `start` counts when what there is of it begins a line
// of the shape (time, separator, hexadecimal digits only).
bool looksLikeFrameList(std::span<const std::uint8_t> start, bool wholeFile);

// What the lines of one list held.
struct FrameListCounters {
    // Lines decoded: each gave a time-stamp frame and a frame.
    std::uint64_t lines = 0;
    // Lines skipped because they did not have the shape (blank lines are not counted).
    std::uint64_t notUnderstood = 0;
    // Lines decoded before a line that comes before them in the file: those whose time is
    // earlier than that of a line before them.
    std::uint64_t reordered = 0;
    // Lines whose frame carried a KISS command byte, decoded without it.
    std::uint64_t commandBytes = 0;

    FrameListCounters& operator+=(const FrameListCounters& other);
    bool operator==(const FrameListCounters&) const = default;
};

// The hint a list's counters call for: kCommandByteHint when every line decoded carried a
// KISS command byte; empty otherwise.
std::string frameListHint(const FrameListCounters& counters);

// Decodes one line (without its line end) as the two frames the rules give, reusing `frame` for
// their bytes. Returns false, decoding nothing, when the line has not the shape; `hadCommand`
// is set when the frame carried a KISS command byte.
bool decodeFrameListLine(std::string_view line, std::vector<std::uint8_t>& frame,
                         CaptureDecoder& decoder, RecordSink& sink, bool& hadCommand);
// The same for the parts of a line that splitFrameListLine gave: false when a digit is none.
bool decodeFrameListParts(const FrameListLine& parts, std::vector<std::uint8_t>& frame,
                          CaptureDecoder& decoder, RecordSink& sink, bool& hadCommand);

// Cuts a list's bytes, fed in chunks of any size, into lines as the rules above say: skips the
// byte order mark, finds the line ends, and hands every non-blank line to `onLine(line,
// offset, overlong)`: the line without its line end, the offset of its first byte in the
// bytes fed, and whether it was longer than kLongestListLine (its bytes are then not given).
// A line inside a chunk is given where it lies; only a line cut by a chunk edge is copied.
class FrameListLineCutter {
public:
    template <typename OnLine>
    void feed(std::span<const std::uint8_t> bytes, OnLine&& onLine);
    // The end of the bytes ends a last line that has no line end.
    template <typename OnLine>
    void end(OnLine&& onLine);

private:
    void skipByteOrderMark(const std::uint8_t*& next, const std::uint8_t* last);
    void append(const std::uint8_t* begin, const std::uint8_t* end);
    template <typename OnLine>
    void give(std::string_view line, std::uint64_t offset, bool overlong, OnLine& onLine);

    std::string line_;
    std::uint64_t lineOffset_ = 0;
    bool lineStarted_ = false;
    bool overlong_ = false;
    // Every byte of the cut line so far, kept or not, was a space or a tab.
    bool blank_ = true;
    // Bytes of the byte order mark matched at the start; -1 once past it.
    int bomMatched_ = 0;
    std::uint64_t fed_ = 0;
};

// Puts `items`, which come in file order and each have a `key` (listTimeKey), in time order;
// items of equal keys keep their file order. A list in order costs one look at each item, and
// so does one in reverse order, newest first, as the database exports it.
template <typename Item>
void putInTimeOrder(std::vector<Item>& items);

// Byte-fed reader of one frame list: feed it the file's bytes in chunks of any size, in file
// order, then call end(). With ListOrder::Time (the rule) the lines are held, their frames in
// bytes, and decoded in time order by end(); with ListOrder::File each is decoded as it ends
// (for a list known to be in order). Held lines take at most `heldLimit` bytes: when the limit
// is reached and the lines so far are in order, they are decoded and the rest of the list is
// decoded as it comes, as long as it stays in order; otherwise the rest of the list is refused
// (refusal() says so), and lines not yet decoded are dropped. With ListOrder::TimeOrNothing
// the lines are held likewise, but at the limit the reader gives up (gaveUp()): it drops them
// and decodes nothing of the list, for a caller that can read the list again another way. One
// reader reads one file.
enum class ListOrder { Time, File, TimeOrNothing };

class FrameListReader {
public:
    explicit FrameListReader(ListOrder order = ListOrder::Time,
                             std::size_t heldLimit = kHeldListBytes)
        : order_(order), heldLimit_(heldLimit) {}

    // Makes room at once for the held lines of a list of `bytes` bytes, as far as the limit
    // allows, so that they are not copied as they grow.
    void expect(std::uint64_t bytes);
    void feed(std::span<const std::uint8_t> bytes, CaptureDecoder& decoder, RecordSink& sink);
    // One frame of a list of another shape (decoding/satnogs_json.h), its time text and its
    // digits, taken as the line of the two would be.
    void takeItem(std::string_view timeText, std::string_view hexDigits, CaptureDecoder& decoder,
                  RecordSink& sink);
    // One item that cannot be a line at all: counted as not understood.
    void skipItem() {
        if (refusal_.empty()) {
            ++counters_.notUnderstood;
        }
    }
    // The end of the file ends a last line that has no line end; the held lines are decoded.
    void end(CaptureDecoder& decoder, RecordSink& sink);

    const FrameListCounters& counters() const { return counters_; }
    // Why the list, or the rest of it, was refused; empty when it was not.
    const std::string& refusal() const { return refusal_; }
    // ListOrder::TimeOrNothing reached the limit: nothing of the list was or will be decoded.
    bool gaveUp() const { return gaveUp_; }

private:
    struct HeldLine {
        std::uint64_t key;  // listTimeKey of the line
        std::uint64_t at;   // where its time and frame begin in held_
    };

    void onLine(std::string_view line, bool overlong, CaptureDecoder& decoder, RecordSink& sink);
    void onParts(const std::optional<FrameListLine>& parts, CaptureDecoder& decoder,
                 RecordSink& sink);
    // False, holding nothing, when a digit is none.
    bool hold(std::uint64_t key, const FrameListLine& parts);
    // Room for `count` more held bytes; returns where they begin.
    std::uint8_t* heldRoom(std::size_t count);
    void dropHeld();
    void decodeHeld(CaptureDecoder& decoder, RecordSink& sink);

    ListOrder order_;
    std::size_t heldLimit_;
    FrameListLineCutter cutter_;
    // Each held line: its time text's length (one byte), 0x00 and the text (the time-stamp
    // frame), its frame's length (two bytes, little-endian), 0x00 and the frame without command
    // byte (the frame as the decoder takes it). Not a vector, whose growth would write every
    // byte once more before the digits are decoded into it.
    platform::LargeBuffer held_;
    std::size_t heldSize_ = 0;
    std::vector<HeldLine> heldLines_;
    // The latest time of the lines so far; lines of an earlier time are reordered.
    std::uint64_t latest_ = 0;
    // The held lines were decoded at the limit: the rest is decoded as it comes.
    bool streaming_ = false;
    bool gaveUp_ = false;
    std::vector<std::uint8_t> frame_;
    FrameListCounters counters_;
    std::string refusal_;
};

template <typename Item>
void putInTimeOrder(std::vector<Item>& items) {
    const auto byKey = [](const Item& a, const Item& b) { return a.key < b.key; };
    if (std::is_sorted(items.begin(), items.end(), byKey)) {
        return;
    }
    const auto newestFirst = [](const Item& a, const Item& b) { return a.key > b.key; };
    if (std::is_sorted(items.begin(), items.end(), newestFirst)) {
        // Reversed, each run of equal keys is in reverse file order: turn those back.
        std::reverse(items.begin(), items.end());
        for (auto run = items.begin(); run != items.end();) {
            const auto next = std::find_if(run, items.end(),
                                           [&](const Item& item) { return item.key != run->key; });
            std::reverse(run, next);
            run = next;
        }
        return;
    }
    std::stable_sort(items.begin(), items.end(), byKey);
}

template <typename OnLine>
void FrameListLineCutter::give(std::string_view line, std::uint64_t offset, bool overlong,
                               OnLine& onLine) {
    if (overlong) {
        if (!blank_) {
            onLine(std::string_view{}, offset, true);
        }
        return;
    }
    if (!isBlankLine(line)) {
        onLine(line, offset, false);
    }
}

template <typename OnLine>
void FrameListLineCutter::feed(std::span<const std::uint8_t> bytes, OnLine&& onLine) {
    const std::uint8_t* const first = bytes.data();
    const std::uint8_t* next = first;
    const std::uint8_t* const last = next + bytes.size();
    skipByteOrderMark(next, last);
    // The next LF and CR at or after `next`, each searched for once a chunk whatever the
    // line ends are; `last` when there is none.
    const std::uint8_t* lf = next;
    const std::uint8_t* cr = next;
    const auto find = [last](const std::uint8_t* from, std::uint8_t c) {
        const void* at = std::memchr(from, c, static_cast<std::size_t>(last - from));
        return at == nullptr ? last : static_cast<const std::uint8_t*>(at);
    };
    if (next < last) {
        lf = find(next, '\n');
        cr = find(next, '\r');
    }
    while (next < last) {
        if (lf < next) {
            lf = find(next, '\n');
        }
        if (cr < next) {
            cr = find(next, '\r');
        }
        const std::uint8_t* const stop = lf < cr ? lf : cr;
        if (stop == last) {
            if (!lineStarted_) {
                lineStarted_ = true;
                lineOffset_ = fed_ + static_cast<std::uint64_t>(next - first);
            }
            append(next, last);
            break;
        }
        if (lineStarted_) {
            append(next, stop);
            give(line_, lineOffset_, overlong_, onLine);
            line_.clear();
            lineStarted_ = false;
            overlong_ = false;
            blank_ = true;
        } else {
            const auto length = static_cast<std::size_t>(stop - next);
            const std::string_view line(reinterpret_cast<const char*>(next), length);
            blank_ = length > kLongestListLine ? isBlankLine(line) : true;
            give(line, fed_ + static_cast<std::uint64_t>(next - first), length > kLongestListLine,
                 onLine);
            blank_ = true;
        }
        next = stop + 1;
    }
    fed_ += bytes.size();
}

template <typename OnLine>
void FrameListLineCutter::end(OnLine&& onLine) {
    if (bomMatched_ > 0) {
        // Bytes taken for the start of a byte order mark that did not come whole.
        lineStarted_ = true;
        lineOffset_ = 0;
        append(kUtf8ByteOrderMark, kUtf8ByteOrderMark + bomMatched_);
    }
    bomMatched_ = -1;
    if (lineStarted_) {
        give(line_, lineOffset_, overlong_, onLine);
    }
    line_.clear();
    lineStarted_ = false;
    overlong_ = false;
    blank_ = true;
}

}  // namespace tarn

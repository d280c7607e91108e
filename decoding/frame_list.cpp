#include "decoding/frame_list.h"

#include <algorithm>
#include <bit>

#include "decoding/beacon_frame.h"
#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1.
int hexValue(char c) {
    if (isDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

constexpr std::uint64_t kEach(std::uint8_t byte) {
    return 0x0101010101010101ULL * byte;
}

std::uint64_t loadLittleEndian(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = (word << 32) | (word >> 32);
        word = ((word & 0x0000FFFF0000FFFFULL) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFULL);
        word = ((word & 0x00FF00FF00FF00FFULL) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFULL);
    }
    return word;
}

// Eight digits at a time, first digit in the lowest byte. For each byte below 0x80, adding
// 0x80 - k sets its top bit exactly when the byte is at least k, and never carries into the
// next byte; so the top bit of each byte of `digit` and `letter` says whether it is one.
struct HexWord {
    std::uint64_t letterBits;  // 0x80 in each byte that is a-f or A-F
    bool valid;
};

HexWord classify(std::uint64_t x) {
    const std::uint64_t high = kEach(0x80);
    const std::uint64_t lower = x | kEach(0x20);  // A-F to a-f; digits stay as they are
    const std::uint64_t digit = (x + kEach(0x80 - '0')) & ~(x + kEach(0x80 - '9' - 1));
    const std::uint64_t letter = (lower + kEach(0x80 - 'a')) & ~(lower + kEach(0x80 - 'f' - 1));
    return {letter & high, (x & high) == 0 && ((digit | letter) & high) == high};
}

// The four bytes that eight valid digits stand for, first byte in the lowest byte.
std::uint32_t hexWordValue(std::uint64_t x, std::uint64_t letterBits) {
    // Each byte's value: its low four bits, and 9 more for a letter.
    const std::uint64_t nibbles = (x & kEach(0x0F)) + (letterBits >> 7) * 9;
    // Byte pairs: the first digit is the high half.
    std::uint64_t pairs =
        ((nibbles & 0x00FF00FF00FF00FFULL) << 4) | (nibbles >> 8 & 0x00FF00FF00FF00FFULL);
    pairs = (pairs | pairs >> 8) & 0x0000FFFF0000FFFFULL;
    return static_cast<std::uint32_t>(pairs | pairs >> 16);
}

void storeLittleEndian(std::uint32_t value, std::uint8_t* out) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Where a line's separator is: its first "|", or in a line without one its first ",".
std::size_t separatorOf(std::string_view line) {
    const auto bar = line.find('|');
    return bar != std::string_view::npos ? bar : line.find(',');
}

// The parts around the separator, without the blanks beside it; false when the line has no
// separator or more blanks around it than the rules allow.
bool cutAtSeparator(std::string_view line, FrameListLine& parts) {
    const auto at = separatorOf(line);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::string_view before = line.substr(0, at);
    const std::string_view after = line.substr(at + 1);
    std::size_t padBefore = 0;
    while (padBefore < before.size() && isBlank(before[before.size() - 1 - padBefore])) {
        ++padBefore;
    }
    std::size_t padAfter = 0;
    while (padAfter < after.size() && isBlank(after[padAfter])) {
        ++padAfter;
    }
    if (padBefore + padAfter > kLongestListPadding) {
        return false;
    }
    parts = {before.substr(0, before.size() - padBefore), after.substr(padAfter)};
    return true;
}

// What there is of a line cut off by the end of the bytes looked at: the time, the separator
// and hexadecimal digits so far.
bool beginsFrameListLine(std::string_view start) {
    FrameListLine parts;
    return cutAtSeparator(start, parts) && isFrameListTime(parts.timeText) &&
           allHexDigits(parts.hexDigits);
}

// "256 MiB", or "4000 bytes" below a mebibyte.
std::string sizeText(std::size_t bytes) {
    return bytes >= (std::size_t{1} << 20) ? std::to_string(bytes >> 20) + " MiB"
                                           : std::to_string(bytes) + " bytes";
}

// A test of eight characters at once against a pattern of eight: 'D' stands for a digit, any
// other character for itself.
struct EightCharacters {
    std::uint64_t digits = 0;  // 0xFF where a digit must be
    std::uint64_t exact = 0;   // 0xFF where the character itself must be
    std::uint64_t value = 0;   // those characters

    constexpr explicit EightCharacters(const char (&pattern)[9]) {
        for (int i = 0; i < 8; ++i) {
            const std::uint64_t lane = std::uint64_t{0xFF} << (8 * i);
            if (pattern[i] == 'D') {
                digits |= lane;
            } else {
                exact |= lane;
                value |= static_cast<std::uint64_t>(static_cast<unsigned char>(pattern[i]))
                         << (8 * i);
            }
        }
    }

    bool matches(std::uint64_t x) const {
        // A digit is 0x30 to 0x39: high half 3, and a low half that 6 more does not carry out of.
        const bool highs = (x & digits & kEach(0xF0)) == (kEach(0x30) & digits);
        const bool lows = (((x & kEach(0x0F)) + kEach(0x06)) & kEach(0x10) & digits) == 0;
        return highs && lows && (x & exact) == value;
    }
};

constexpr EightCharacters kDateStart("DDDD-DD-");  // characters 0 to 7
constexpr EightCharacters kDayAndHour("DD DD:DD");  // 8 to 15, a space at 10
constexpr EightCharacters kDayAndHourT("DDTDD:DD");
constexpr EightCharacters kClock("DD:DD:DD");  // 11 to 18

// The date and time at the start of `t` (YYYY?MM?DD, or DD?MM?YYYY where not `yearFirst`, then
// a space or "T" and hh:mm:ss) as the digits of year, month, day, hour, minute and second in
// one number; each number on its own, so that they are worked out side by side.
inline std::uint64_t dateTimeNumber(std::string_view t, bool yearFirst) {
    const auto pair = [&](std::size_t i) {
        return static_cast<std::uint64_t>(t[i] - '0') * 10 + static_cast<std::uint64_t>(t[i + 1] - '0');
    };
    const std::uint64_t year = yearFirst ? pair(0) * 100 + pair(2) : pair(6) * 100 + pair(8);
    const std::uint64_t month = pair(yearFirst ? 5 : 3);
    const std::uint64_t day = yearFirst ? pair(8) : pair(0);
    return year * 10'000'000'000 + month * 100'000'000 + day * 1'000'000 + pair(11) * 10'000 +
           pair(14) * 100 + pair(17);
}

// The date and time of the common shape, "YYYY-MM-DD hh:mm:ss" or with a "T", at the start of
// `t` (of 19 characters at least), tested eight characters at a time.
inline bool beginsWithCommonDateTime(std::string_view t) {
    const std::uint64_t middle = loadLittleEndian(t.data() + 8);
    return kDateStart.matches(loadLittleEndian(t.data())) &&
           kClock.matches(loadLittleEndian(t.data() + 11)) &&
           (kDayAndHour.matches(middle) || kDayAndHourT.matches(middle));
}

}  // namespace

bool isFrameListTime(std::string_view text) {
    constexpr std::size_t kDateTime = 19;
    if (text.size() < kDateTime || text.size() > kLongestListTime ||
        (!beginsWithCommonDateTime(text) && !beginsWithDateTime(bytesOf(text)))) {
        return false;
    }
    std::string_view rest = text.substr(kDateTime);
    if (rest.starts_with('.')) {
        std::size_t digits = 1;
        while (digits < rest.size() && isDigit(rest[digits])) {
            ++digits;
        }
        if (digits == 1) {
            return false;
        }
        rest.remove_prefix(digits);
    }
    return rest.empty() || rest == "Z" || rest == "+00:00";
}

std::uint64_t listTimeKey(std::string_view t) {
    const std::uint64_t key = dateTimeNumber(t, !isDigit(t[4]));
    unsigned millis = 0;
    int places = 0;
    if (t.size() > 19 && t[19] == '.') {
        for (std::size_t i = 20; i < t.size() && places < 3 && isDigit(t[i]); ++i, ++places) {
            millis = millis * 10 + static_cast<unsigned>(t[i] - '0');
        }
    }
    for (; places < 3; ++places) {
        millis *= 10;
    }
    return key * 1000 + millis;
}

std::optional<QuickListLine> quickFrameListLine(std::string_view t, std::uint8_t* out) {
    constexpr std::size_t kDateTime = 19;
    // The date and time, the separator and a pair of digits at least.
    if (t.size() < kDateTime + 3 || !beginsWithCommonDateTime(t)) {
        return std::nullopt;
    }
    // The key as listTimeKey makes it, its fraction read here with the rest of the time.
    const std::uint64_t seconds = dateTimeNumber(t, true);
    std::size_t at = kDateTime;
    unsigned millis = 0;
    if (t[at] == '.') {
        const std::size_t first = ++at;
        while (at < t.size() && isDigit(t[at])) {
            if (at - first < 3) {
                millis = millis * 10 + static_cast<unsigned>(t[at] - '0');
            }
            ++at;
        }
        if (at == first) {
            return std::nullopt;
        }
        for (std::size_t places = at - first; places < 3; ++places) {
            millis *= 10;
        }
    }
    if (at < t.size() && t[at] == 'Z') {
        ++at;
    } else if (at < t.size() && t[at] == '+' && t.substr(at).starts_with("+00:00")) {
        at += 6;
    }
    if (at > kLongestListTime || at >= t.size() || (t[at] != '|' && t[at] != ',')) {
        return std::nullopt;
    }
    const std::size_t timeBytes = at++;
    // One digit more than a frame may have, so that a longer run is seen to be one.
    constexpr std::size_t kMostDigits = 2 * (kLongestListFrame - 1);
    const std::size_t digits =
        decodeHexRun(t.substr(at, std::min(t.size() - at, kMostDigits + 1)), out);
    const std::size_t end = at + digits;
    if (digits == 0 || digits % 2 != 0 || digits > kMostDigits ||
        (end < t.size() && t[end] != '\n' && t[end] != '\r')) {
        return std::nullopt;
    }
    return QuickListLine{timeBytes, end, digits / 2, seconds * 1000 + millis};
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isBlank);
}

bool allHexDigits(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        if (!classify(loadLittleEndian(text.data() + i)).valid) {
            return false;
        }
    }
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                       [](char c) { return hexValue(c) >= 0; });
}

std::size_t decodeHexRunPortable(std::string_view text, std::uint8_t* out) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8, out += 4) {
        const std::uint64_t x = loadLittleEndian(text.data() + i);
        const HexWord word = classify(x);
        if (!word.valid) {
            break;
        }
        storeLittleEndian(hexWordValue(x, word.letterBits), out);
    }
    for (; i + 1 < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return high < 0 ? i : i + 1;
        }
        *out++ = static_cast<std::uint8_t>(high * 16 + low);
    }
    return i < text.size() && hexValue(text[i]) >= 0 ? i + 1 : i;
}

bool decodeHexDigits(std::string_view hexDigits, std::uint8_t* out) {
    return decodeHexRun(hexDigits, out) == hexDigits.size();
}

std::optional<FrameListLine> splitFrameListLine(std::string_view line) {
    FrameListLine parts;
    if (!cutAtSeparator(line, parts) || !isFrameListTime(parts.timeText) ||
        parts.hexDigits.empty() || parts.hexDigits.size() % 2 != 0 ||
        parts.hexDigits.size() > 2 * (kLongestListFrame - 1)) {
        return std::nullopt;
    }
    return parts;
}

std::optional<FrameListLine> parseFrameListLine(std::string_view line) {
    auto parts = splitFrameListLine(line);
    if (parts && !allHexDigits(parts->hexDigits)) {
        return std::nullopt;
    }
    return parts;
}

void appendHexBytes(std::string_view hexDigits, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.resize(at + hexDigits.size() / 2);
    decodeHexDigits(hexDigits, out.data() + at);
}

bool looksLikeFrameList(std::span<const std::uint8_t> start, bool wholeFile) {
    if (std::find(start.begin(), start.end(), kFend) != start.end()) {
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    text.remove_prefix(utf8ByteOrderMarkAt(start));
    int nonBlank = 0;
    std::size_t from = 0;
    while (from < text.size() && nonBlank < kFrameListProbeLines) {
        const auto stop = text.find_first_of("\r\n", from);
        const bool cut = stop == std::string_view::npos;
        const std::string_view line = text.substr(from, cut ? std::string_view::npos : stop - from);
        // The LF of a CR LF gives an empty line here, which is blank and skipped.
        if (!isBlankLine(line)) {
            ++nonBlank;
            if (cut && !wholeFile) {
                return beginsFrameListLine(line);
            }
            if (parseFrameListLine(line)) {
                return true;
            }
        }
        if (cut) {
            break;
        }
        from = stop + 1;
    }
    return false;
}

FrameListCounters& FrameListCounters::operator+=(const FrameListCounters& other) {
    lines += other.lines;
    notUnderstood += other.notUnderstood;
    reordered += other.reordered;
    commandBytes += other.commandBytes;
    return *this;
}

std::string frameListHint(const FrameListCounters& counters) {
    return counters.lines > 0 && counters.commandBytes == counters.lines ? kCommandByteHint
                                                                         : std::string();
}

namespace {

// The two frames of a line: its time stamp and its frame; `frame` holds 0x00 and the bytes.
void decodeLineFrames(std::string_view timeText, std::vector<std::uint8_t>& frame,
                      CaptureDecoder& decoder, RecordSink& sink) {
    std::uint8_t stamp[1 + kLongestListTime];
    stamp[0] = 0x00;
    std::memcpy(stamp + 1, timeText.data(), timeText.size());
    decoder.decodeTextTimeStamp(std::span<const std::uint8_t>(stamp, 1 + timeText.size()), sink);
    decoder.decodeFrame(frame, sink);
}

}  // namespace

bool decodeFrameListParts(const FrameListLine& parts, std::vector<std::uint8_t>& frame,
                          CaptureDecoder& decoder, RecordSink& sink, bool& hadCommand) {
    frame.resize(1 + parts.hexDigits.size() / 2);
    if (!decodeHexDigits(parts.hexDigits, frame.data() + 1)) {
        return false;
    }
    hadCommand = carriesCommandByte(frame.size() - 1, frame[1]);
    if (hadCommand) {
        frame.erase(frame.begin());
    }
    frame[0] = 0x00;
    decodeLineFrames(parts.timeText, frame, decoder, sink);
    return true;
}

bool decodeFrameListLine(std::string_view line, std::vector<std::uint8_t>& frame,
                         CaptureDecoder& decoder, RecordSink& sink, bool& hadCommand) {
    const auto parts = splitFrameListLine(line);
    return parts && decodeFrameListParts(*parts, frame, decoder, sink, hadCommand);
}

void FrameListLineCutter::skipByteOrderMark(const std::uint8_t*& next, const std::uint8_t* last) {
    while (bomMatched_ >= 0 && next < last) {
        if (*next == kUtf8ByteOrderMark[bomMatched_]) {
            ++next;
            if (++bomMatched_ == static_cast<int>(sizeof kUtf8ByteOrderMark)) {
                bomMatched_ = -1;
            }
        } else {
            // No byte order mark: the bytes taken for one begin the first line.
            const int matched = bomMatched_;
            bomMatched_ = -1;
            if (matched > 0) {
                lineStarted_ = true;
                lineOffset_ = 0;
                append(kUtf8ByteOrderMark, kUtf8ByteOrderMark + matched);
            }
        }
    }
}

void FrameListLineCutter::append(const std::uint8_t* begin, const std::uint8_t* end) {
    if (blank_) {
        blank_ =
            std::all_of(begin, end, [](std::uint8_t b) { return isBlank(static_cast<char>(b)); });
    }
    if (overlong_) {
        return;
    }
    const auto count = static_cast<std::size_t>(end - begin);
    const std::size_t room = kLongestListLine - line_.size();
    if (count > room) {
        // Such a line cannot have the shape; its bytes are not kept.
        overlong_ = true;
        line_.clear();
        return;
    }
    line_.append(reinterpret_cast<const char*>(begin), count);
}

void FrameListReader::expect(std::uint64_t bytes) {
    if (order_ == ListOrder::File || held_.size() > 0) {
        return;
    }
    // A frame's digits are twice its bytes, and the rest of a line is about its held rest.
    const std::uint64_t likely = bytes / 2 + bytes / 16;
    held_ = platform::LargeBuffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(likely, heldLimit_)));
}

void FrameListReader::feed(std::span<const std::uint8_t> bytes, CaptureDecoder& decoder,
                           RecordSink& sink) {
    cutter_.feed(bytes, [&](std::string_view line, std::uint64_t, bool overlong) {
        onLine(line, overlong, decoder, sink);
    });
}

void FrameListReader::takeItem(std::string_view timeText, std::string_view hexDigits,
                               CaptureDecoder& decoder, RecordSink& sink) {
    const bool shape = isFrameListTime(timeText) && !hexDigits.empty() &&
                       hexDigits.size() % 2 == 0 && hexDigits.size() <= 2 * (kLongestListFrame - 1);
    onParts(shape ? std::optional(FrameListLine{timeText, hexDigits}) : std::nullopt, decoder,
            sink);
}

void FrameListReader::end(CaptureDecoder& decoder, RecordSink& sink) {
    cutter_.end([&](std::string_view line, std::uint64_t, bool overlong) {
        onLine(line, overlong, decoder, sink);
    });
    if (!gaveUp_) {
        decodeHeld(decoder, sink);
    }
}

void FrameListReader::onLine(std::string_view line, bool overlong, CaptureDecoder& decoder,
                             RecordSink& sink) {
    onParts(overlong ? std::nullopt : splitFrameListLine(line), decoder, sink);
}

void FrameListReader::onParts(const std::optional<FrameListLine>& parts, CaptureDecoder& decoder,
                              RecordSink& sink) {
    if (!refusal_.empty() || gaveUp_) {
        return;
    }
    if (!parts) {
        ++counters_.notUnderstood;
        return;
    }
    const std::uint64_t key = listTimeKey(parts->timeText);
    const bool late = counters_.lines > 0 && key < latest_;
    if (order_ != ListOrder::File && !streaming_) {
        if (!hold(key, *parts)) {
            ++counters_.notUnderstood;
            return;
        }
        // The limit counts the lines' times, frames and lengths, and their places; the two
        // command bytes of each are not counted.
        if (heldSize_ + heldLines_.size() * (sizeof(HeldLine) - 2) > heldLimit_) {
            if (order_ == ListOrder::TimeOrNothing) {
                gaveUp_ = true;
                dropHeld();
                return;
            }
            if (counters_.reordered > 0 || late) {
                refusal_ = "the list's lines are not in time order and more than " +
                           sizeText(heldLimit_) +
                           " of them would have to wait to be put in order: sort the list by "
                           "time first";
                // Nothing of the list was decoded.
                dropHeld();
                counters_.lines = 0;
                counters_.reordered = 0;
                return;
            }
            decodeHeld(decoder, sink);
            streaming_ = true;
        }
    } else {
        if (late && order_ == ListOrder::Time) {
            refusal_ = "the list's lines are not in time order after the first " +
                       sizeText(heldLimit_) +
                       " of them, which were decoded: sort the list by time first";
            return;
        }
        bool hadCommand = false;
        if (!decodeFrameListParts(*parts, frame_, decoder, sink, hadCommand)) {
            ++counters_.notUnderstood;
            return;
        }
        counters_.commandBytes += hadCommand ? 1 : 0;
    }
    counters_.reordered += late ? 1 : 0;
    latest_ = std::max(latest_, key);
    ++counters_.lines;
}

std::uint8_t* FrameListReader::heldRoom(std::size_t count) {
    if (heldSize_ + count > held_.size()) {
        platform::LargeBuffer bigger(std::max(heldSize_ + count, 2 * held_.size() + 4096));
        if (heldSize_ > 0) {
            std::memcpy(bigger.data(), held_.data(), heldSize_);
        }
        held_ = std::move(bigger);
    }
    return held_.data() + heldSize_;
}

bool FrameListReader::hold(std::uint64_t key, const FrameListLine& parts) {
    const std::size_t timeBytes = parts.timeText.size();
    const std::size_t frameBytes = parts.hexDigits.size() / 2;
    const std::size_t count = 1 + 1 + timeBytes + 2 + 1 + frameBytes;
    std::uint8_t* out = heldRoom(count);
    *out++ = static_cast<std::uint8_t>(timeBytes);
    *out++ = 0x00;
    std::memcpy(out, parts.timeText.data(), timeBytes);
    out += timeBytes;
    *out++ = static_cast<std::uint8_t>(frameBytes);
    *out++ = static_cast<std::uint8_t>(frameBytes >> 8);
    *out++ = 0x00;
    if (!decodeHexDigits(parts.hexDigits, out)) {
        return false;
    }
    heldLines_.push_back({key, heldSize_});
    heldSize_ += count;
    return true;
}

void FrameListReader::dropHeld() {
    held_ = {};
    heldSize_ = 0;
    heldLines_ = {};
}

void FrameListReader::decodeHeld(CaptureDecoder& decoder, RecordSink& sink) {
    putInTimeOrder(heldLines_);
    for (const HeldLine& line : heldLines_) {
        const std::uint8_t* in = held_.data() + line.at;
        const std::size_t timeBytes = *in++;
        decoder.decodeTextTimeStamp(std::span(in, 1 + timeBytes), sink);
        in += 1 + timeBytes;
        const std::size_t frameBytes = in[0] | static_cast<std::size_t>(in[1]) << 8;
        in += 2;
        // A telemetry frame's line that carried the KISS command byte: its own 0x00 is the
        // frame's command byte.
        const bool hadCommand = carriesCommandByte(frameBytes, in[1]);
        counters_.commandBytes += hadCommand ? 1 : 0;
        decoder.decodeFrame(hadCommand ? std::span(in + 1, frameBytes) : std::span(in, 1 + frameBytes),
                            sink);
    }
    dropHeld();
}

}  // namespace tarn

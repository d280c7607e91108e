#include "decoding/frame_list.h"

#include <algorithm>

#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

constexpr std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
constexpr int kByteOrderMarkBytes = 3;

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

bool allHexDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return hexValue(c) >= 0; });
}

std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What there is of a line cut off by the end of the bytes looked at: the time, "|" and
// hexadecimal digits so far.
bool beginsFrameListLine(std::string_view start) {
    const auto bar = start.find('|');
    return bar != std::string_view::npos && isFrameListTime(start.substr(0, bar)) &&
           allHexDigits(start.substr(bar + 1));
}

}  // namespace

bool isFrameListTime(std::string_view text) {
    constexpr std::size_t kDateTime = 19;
    if (text.size() < kDateTime || text.size() > kLongestListTime ||
        !beginsWithDateTime(bytesOf(text))) {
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

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isBlank);
}

std::optional<FrameListLine> parseFrameListLine(std::string_view line) {
    const auto bar = line.find('|');
    if (bar == std::string_view::npos) {
        return std::nullopt;
    }
    const FrameListLine parts{line.substr(0, bar), line.substr(bar + 1)};
    if (!isFrameListTime(parts.timeText) || parts.hexDigits.empty() ||
        parts.hexDigits.size() % 2 != 0 || parts.hexDigits.size() > 2 * (kLongestListFrame - 1) ||
        !allHexDigits(parts.hexDigits)) {
        return std::nullopt;
    }
    return parts;
}

void appendHexBytes(std::string_view hexDigits, std::vector<std::uint8_t>& out) {
    for (std::size_t i = 0; i + 1 < hexDigits.size(); i += 2) {
        out.push_back(
            static_cast<std::uint8_t>(hexValue(hexDigits[i]) * 16 + hexValue(hexDigits[i + 1])));
    }
}

bool looksLikeFrameList(std::span<const std::uint8_t> start, bool wholeFile) {
    if (std::find(start.begin(), start.end(), kFend) != start.end()) {
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(start.data()), start.size());
    if (start.size() >= kByteOrderMarkBytes &&
        std::equal(kByteOrderMark, kByteOrderMark + kByteOrderMarkBytes, start.begin())) {
        text.remove_prefix(kByteOrderMarkBytes);
    }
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
    return *this;
}

void FrameListReader::feed(std::span<const std::uint8_t> bytes, CaptureDecoder& decoder,
                           RecordSink& sink) {
    const std::uint8_t* next = bytes.data();
    const std::uint8_t* const last = next + bytes.size();
    while (bomMatched_ >= 0 && next < last) {
        if (*next == kByteOrderMark[bomMatched_]) {
            ++next;
            if (++bomMatched_ == kByteOrderMarkBytes) {
                bomMatched_ = -1;
            }
        } else {
            // No byte order mark: the bytes taken for one begin the first line.
            const int matched = bomMatched_;
            bomMatched_ = -1;
            append(kByteOrderMark, kByteOrderMark + matched);
        }
    }
    // CR and LF each end a line: the empty line between the two of a CR LF is blank, and
    // blank lines are skipped anyway.
    while (next < last) {
        const std::uint8_t* const stop =
            std::find_if(next, last, [](std::uint8_t b) { return b == '\r' || b == '\n'; });
        append(next, stop);
        if (stop == last) {
            break;
        }
        endLine(decoder, sink);
        next = stop + 1;
    }
}

void FrameListReader::end(CaptureDecoder& decoder, RecordSink& sink) {
    if (bomMatched_ > 0) {
        append(kByteOrderMark, kByteOrderMark + bomMatched_);
    }
    bomMatched_ = -1;
    if (!line_.empty() || overlong_) {
        endLine(decoder, sink);
    }
}

void FrameListReader::append(const std::uint8_t* begin, const std::uint8_t* end) {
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

void FrameListReader::endLine(CaptureDecoder& decoder, RecordSink& sink) {
    if (!blank_) {
        const auto parts = overlong_ ? std::nullopt : parseFrameListLine(line_);
        if (parts) {
            frame_.assign(1, 0x00);
            frame_.insert(frame_.end(), parts->timeText.begin(), parts->timeText.end());
            decoder.decodeFrame(frame_, sink);
            frame_.assign(1, 0x00);
            appendHexBytes(parts->hexDigits, frame_);
            decoder.decodeFrame(frame_, sink);
            ++counters_.lines;
        } else {
            ++counters_.notUnderstood;
        }
    }
    line_.clear();
    overlong_ = false;
    blank_ = true;
}

}  // namespace tarn

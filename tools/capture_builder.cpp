/*
 * Builds frames byte by byte and collects them either as a KISS capture or as a hexadecimal frame
 * list. In both builders `cycle` hands its four payloads to `subframe`, which works out the
 * counter and has `telemetryFrame` make the frame. `CaptureBuilder` then escapes and delimits that
 * frame in `frame`, while `FrameListBuilder` writes it as text in `line`. Each builder appends to
 * its own buffer and returns itself, so calls can be chained and their order is the order of the
 * output.
 */
#include "tools/capture_builder.h"

#include <algorithm>

#include "decoding/beacon_frame.h"
#include "decoding/kiss_frame.h"

namespace tarn::capture {

namespace {

// The layout above puts each field where the frame's layout says.
static_assert(1 + 2 * (beacon::kCallSignLength + 1) == beacon::kControlElement);
static_assert(beacon::kProtocolElement + 1 == beacon::kSyncElement);
static_assert(beacon::kSyncElement + beacon::kSyncBytes.size() == beacon::kPayloadElement);

// AX.25 keeps address characters shifted left by one bit, which leaves the low bit free as the
// end-of-address mark. 'Q' (0x51) becomes 0xA2 and a padding space (0x20) becomes 0x40. Characters
// beyond the call sign length are dropped without an error.
void appendAddress(Bytes& out, std::string_view callSign, std::uint8_t ssidByte) {
    for (std::size_t i = 0; i < beacon::kCallSignLength; ++i) {
        const char c = i < callSign.size() ? callSign[i] : ' ';
        out.push_back(static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) << 1));
    }
    out.push_back(ssidByte);
}

}  // namespace

Bytes telemetryFrame(std::string_view source, std::string_view destination, std::uint8_t counter,
                     const std::array<std::uint8_t, 4>& payload) {
    // The fields are appended without indexes, so the order of the statements is the layout. The
    // assertions above tie it to the offsets in beacon_frame.h.
    Bytes frame;
    frame.reserve(beacon::kFrameLength);
    frame.push_back(0x00);                    // KISS data frame on port 0
    appendAddress(frame, destination, 0xE0);  // command bit, SSID 0
    appendAddress(frame, source, 0x61);       // last address: extension bit set
    frame.push_back(0x03);                    // UI frame
    frame.push_back(0xF0);                    // no layer 3
    frame.insert(frame.end(), beacon::kSyncBytes.begin(), beacon::kSyncBytes.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    // The filler makes the counter land exactly at `kCounterElement`, whatever distance lies
    // between it and the payload.
    while (frame.size() < beacon::kCounterElement) {
        frame.push_back(0x55);
    }
    frame.push_back(counter);
    // Each byte of the tail holds its own index, cut to 8 bits, so a shifted or lost byte shows
    // up: the one at index 144 is 0x90.
    while (frame.size() < beacon::kFrameLength) {
        frame.push_back(static_cast<std::uint8_t>(frame.size()));
    }
    return frame;
}

Bytes textTimeStampFrame(std::string_view text) {
    Bytes frame(1 + text.size());
    frame[0] = 0x00;
    std::copy(text.begin(), text.end(), frame.begin() + 1);
    return frame;
}

Bytes binaryTimeStampFrame(std::uint64_t millis) {
    Bytes frame{0x09};
    // The cast keeps the low 8 bits after each shift, so the highest byte goes first: a count of
    // 258 ends in 01 02.
    for (int shift = 56; shift >= 0; shift -= 8) {
        frame.push_back(static_cast<std::uint8_t>(millis >> shift));
    }
    return frame;
}

Bytes plainFrame(std::string_view text) {
    // Both kinds of frame have the same shape, so only the text itself tells a time stamp from
    // other content.
    return textTimeStampFrame(text);
}

CaptureBuilder& CaptureBuilder::frame(std::span<const std::uint8_t> unescaped) {
    bytes_.push_back(kFend);
    // Escaping comes before the delimiters are added, so a FEND value inside the frame cannot be
    // taken for its end.
    const Bytes escaped = kissEscape(unescaped);
    bytes_.insert(bytes_.end(), escaped.begin(), escaped.end());
    bytes_.push_back(kFend);
    return *this;
}

CaptureBuilder& CaptureBuilder::raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

CaptureBuilder& CaptureBuilder::cycle(std::string_view source, std::string_view destination,
                                      const SubframeGroups& groups, std::uint8_t firstCounter) {
    for (int s = 0; s < 4; ++s) {
        subframe(source, destination, s, groups[static_cast<std::size_t>(s)], firstCounter);
    }
    return *this;
}

CaptureBuilder& CaptureBuilder::subframe(std::string_view source, std::string_view destination,
                                         int s, const std::array<std::uint8_t, 4>& payload,
                                         std::uint8_t counterBase) {
    // With a base that is a multiple of 4, the counter's low two bits equal `s`: base 8 and
    // sub-frame 2 give 10. The sum is cut to 8 bits.
    const auto counter = static_cast<std::uint8_t>(counterBase + s);
    return frame(telemetryFrame(source, destination, counter, payload));
}

std::string frameListLine(std::string_view timeText, std::span<const std::uint8_t> frame) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line(timeText);
    line.push_back('|');
    // Starts at 1 because the list leaves out the KISS command byte. An empty frame, or one with
    // that byte alone, gives just the time text and the bar.
    for (std::size_t i = 1; i < frame.size(); ++i) {
        line.push_back(kDigits[frame[i] >> 4]);
        line.push_back(kDigits[frame[i] & 0x0F]);
    }
    return line;
}

FrameListBuilder& FrameListBuilder::line(std::string_view timeText,
                                         std::span<const std::uint8_t> frame) {
    return text(frameListLine(timeText, frame));
}

FrameListBuilder& FrameListBuilder::text(std::string_view text) {
    text_.append(text).append(lineEnd_);
    return *this;
}

FrameListBuilder& FrameListBuilder::cycle(std::string_view timeText, std::string_view source,
                                          std::string_view destination,
                                          const SubframeGroups& groups, std::uint8_t firstCounter) {
    for (int s = 0; s < 4; ++s) {
        subframe(timeText, source, destination, s, groups[static_cast<std::size_t>(s)],
                 firstCounter);
    }
    return *this;
}

FrameListBuilder& FrameListBuilder::subframe(std::string_view timeText, std::string_view source,
                                             std::string_view destination, int s,
                                             const std::array<std::uint8_t, 4>& payload,
                                             std::uint8_t counterBase) {
    // The same numbering as in `CaptureBuilder::subframe`; keep the two alike, so that a capture
    // and a frame list made from the same groups carry the same frames.
    const auto counter = static_cast<std::uint8_t>(counterBase + s);
    return line(timeText, telemetryFrame(source, destination, counter, payload));
}

}  // namespace tarn::capture

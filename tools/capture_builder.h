#pragma once

// Writes KISS captures from chosen payloads, the way a ground station records them: every
// frame escaped and framed as FEND frame FEND; and frame lists, the way the SatNOGS database
// exports them. Used to make the bundled samples, the test fixtures and the benchmark captures.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/channel_table.h"

namespace tarn::capture {

using Bytes = std::vector<std::uint8_t>;

// A telemetry frame of 145 bytes (command byte 0 first): AX.25 UI frame from `source` to
// `destination` (call signs of up to 6 characters, padded with spaces), sync bytes EB 90,
// the four payload bytes, and the sub-frame counter, where decoding/beacon_frame.h puts them.
Bytes telemetryFrame(std::string_view source, std::string_view destination, std::uint8_t counter,
                     const std::array<std::uint8_t, 4>& payload);

// A time-stamp frame of the text convention: command byte 0, then `text`.
Bytes textTimeStampFrame(std::string_view text);

// A time-stamp frame of the binary convention: command byte 0x09, then the millisecond count
// since 1970 as 8 big-endian bytes.
Bytes binaryTimeStampFrame(std::uint64_t millisSinceEpoch);

// Any frame: command byte 0, then `text` (an AX.25 UI frame needs no more for the decoder).
Bytes plainFrame(std::string_view text);

class CaptureBuilder {
public:
    // Appends FEND, the escaped frame, FEND.
    CaptureBuilder& frame(std::span<const std::uint8_t> unescaped);
    // Appends bytes exactly as given, for captures that break the framing on purpose.
    CaptureBuilder& raw(std::span<const std::uint8_t> bytes);
    // Appends the four sub-frames 0..3 of one cycle (counter values firstCounter + 0..3;
    // firstCounter is a multiple of 4).
    CaptureBuilder& cycle(std::string_view source, std::string_view destination,
                          const SubframeGroups& groups, std::uint8_t firstCounter = 0);
    // Appends one sub-frame s (0..3) of a cycle.
    CaptureBuilder& subframe(std::string_view source, std::string_view destination, int s,
                             const std::array<std::uint8_t, 4>& payload,
                             std::uint8_t counterBase = 0);

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

// The frame-list line of `frame` (command byte first, as the functions above make them): the
// time text, "|", and the frame's bytes after the command byte as upper-case hexadecimal. No
// line end.
std::string frameListLine(std::string_view timeText, std::span<const std::uint8_t> frame);

// A frame list, one line a frame, each line followed by the line end given.
class FrameListBuilder {
public:
    explicit FrameListBuilder(std::string lineEnd = "\n") : lineEnd_(std::move(lineEnd)) {}

    // Appends the line of `frame` (command byte first) received at `timeText`.
    FrameListBuilder& line(std::string_view timeText, std::span<const std::uint8_t> frame);
    // Appends `text` and the line end, for lines that break the shape on purpose.
    FrameListBuilder& text(std::string_view text);
    // Appends the four sub-frames of one cycle, all received at `timeText`, as CaptureBuilder
    // does.
    FrameListBuilder& cycle(std::string_view timeText, std::string_view source,
                            std::string_view destination, const SubframeGroups& groups,
                            std::uint8_t firstCounter = 0);
    FrameListBuilder& subframe(std::string_view timeText, std::string_view source,
                               std::string_view destination, int s,
                               const std::array<std::uint8_t, 4>& payload,
                               std::uint8_t counterBase = 0);

    const std::string& list() const { return text_; }
    Bytes bytes() const { return Bytes(text_.begin(), text_.end()); }

private:
    std::string lineEnd_;
    std::string text_;
};

}  // namespace tarn::capture

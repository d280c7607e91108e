#pragma once

// Captures for the benchmarks, each a pattern repeated to the size asked for:
// - syntheticCapture: ordinary traffic of a station that writes binary stamps: telemetry cycles
//   of both satellites, each frame after a binary time stamp, with varying payload bytes
//   (FENDs and FESCs among them, so the escapes are exercised);
// - noisyTextCapture: a station that writes text stamps and receives other traffic too: a text
//   time stamp before every sub-frame, frames that are no telemetry (of 20 to 120 bytes) and
//   line noise between the frames, which the framing rules skip up to its FEND;
// - syntheticList: the frames of the synthetic capture as a frame list or as the database's
//   JSON, for the same frames in each format; in time order, or newest first as the database
//   gives them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"
#include "tools/capture_builder.h"

namespace tarn::bench {

inline SubframeGroups varyingGroups(int n) {
    SubframeGroups groups{};
    for (int s = 0; s < 4; ++s) {
        for (int k = 0; k < 4; ++k) {
            groups[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(n * 37 + s * 11 + k * 101);
        }
    }
    return groups;
}

inline std::vector<std::uint8_t> repeatTo(const capture::Bytes& pattern, std::size_t minimumBytes) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(minimumBytes + pattern.size());
    while (bytes.size() < minimumBytes) {
        bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    }
    return bytes;
}

inline std::vector<std::uint8_t> syntheticCapture(std::size_t minimumBytes) {
    capture::CaptureBuilder pattern;
    std::uint64_t millis = 1773479525000ULL;
    for (int n = 0; n < 64; ++n) {
        const SubframeGroups groups = varyingGroups(n);
        for (int s = 0; s < 4; ++s) {
            pattern.frame(capture::binaryTimeStampFrame(millis));
            millis += 1500;
            pattern.subframe(n % 2 ? "QZ7RB" : "QZ7RA", "CQ", s,
                             groups[static_cast<std::size_t>(s)], static_cast<std::uint8_t>(4 * n));
        }
    }
    return repeatTo(pattern.bytes(), minimumBytes);
}

// The frames of syntheticCapture's pattern, each with its reception time.
struct HeardFrame {
    std::uint64_t millis;
    capture::Bytes frame;  // command byte first
};

inline std::vector<HeardFrame> syntheticFrames() {
    std::vector<HeardFrame> frames;
    std::uint64_t millis = 1773479525000ULL;
    for (int n = 0; n < 64; ++n) {
        const SubframeGroups groups = varyingGroups(n);
        for (int s = 0; s < 4; ++s) {
            frames.push_back(
                {millis, capture::telemetryFrame(n % 2 ? "QZ7RB" : "QZ7RA", "CQ",
                                                 static_cast<std::uint8_t>(4 * n + s),
                                                 groups[static_cast<std::size_t>(s)])});
            millis += 1500;
        }
    }
    return frames;
}

// The frames of syntheticCapture as a frame list ("YYYY-MM-DD hh:mm:ss.mmm|HEX" lines, in time
// order, as a station's own list is) and as the database's JSON (an array of its objects), each
// a pattern repeated to the size asked for; the times go on from one pattern to the next.
inline std::vector<std::uint8_t> syntheticList(std::size_t minimumBytes, bool json,
                                               bool newestFirst = false) {
    const std::vector<HeardFrame> frames = syntheticFrames();
    std::vector<std::string> entries;
    std::size_t bytes = 0;
    std::uint64_t offset = 0;
    while (bytes < minimumBytes) {
        for (const HeardFrame& f : frames) {
            std::string time = formatUtcMillis(f.millis + offset);
            if (json) {
                time[10] = 'T';
                entries.push_back(
                    R"({"sat_id": "ABCD-1234", "norad_cat_id": 99999, "observer": "QZ7XX-KN", )"
                    R"("timestamp": ")" +
                    time + R"(Z", "frame": ")" + capture::frameListLine("", f.frame).substr(1) +
                    R"(", "version": "1.0"})");
            } else {
                entries.push_back(capture::frameListLine(time, f.frame) + "\n");
            }
            bytes += entries.back().size() + 2;
        }
        offset += 64 * 4 * 1500;
    }
    if (newestFirst) {
        std::reverse(entries.begin(), entries.end());
    }
    std::string text = json ? "[\n" : "";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += json && i > 0 ? ",\n" + entries[i] : entries[i];
    }
    if (json) {
        text += "\n]\n";
    }
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The lines of a list in reverse order, newest first, as the database exports them.
inline std::vector<std::uint8_t> reversedLines(const std::vector<std::uint8_t>& list) {
    std::vector<std::uint8_t> reversed;
    reversed.reserve(list.size());
    std::size_t end = list.size();
    while (end > 0) {
        std::size_t begin = end - 1;  // the line's LF
        while (begin > 0 && list[begin - 1] != '\n') {
            --begin;
        }
        reversed.insert(reversed.end(), list.begin() + static_cast<std::ptrdiff_t>(begin),
                        list.begin() + static_cast<std::ptrdiff_t>(end));
        end = begin;
    }
    return reversed;
}

inline std::vector<std::uint8_t> noisyTextCapture(std::size_t minimumBytes) {
    capture::CaptureBuilder pattern;
    unsigned seconds = 9 * 3600 + 12 * 60;
    std::uint32_t noise = 1;
    const auto nextNoise = [&noise] {
        noise = noise * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(noise >> 16);
    };
    for (int n = 0; n < 64; ++n) {
        const SubframeGroups groups = varyingGroups(n);
        for (int s = 0; s < 4; ++s) {
            char stamp[64];
            std::snprintf(stamp, sizeof stamp, "2026-03-14 %02u:%02u:%02u UTC 145.825 MHz",
                          seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
            seconds += 2;
            pattern.frame(capture::textTimeStampFrame(stamp));
            pattern.subframe(n % 2 ? "QZ7RB" : "QZ7RA", "CQ", s,
                             groups[static_cast<std::size_t>(s)], static_cast<std::uint8_t>(4 * n));
            capture::Bytes other(20 + static_cast<std::size_t>(n * 7 + s * 13) % 100);
            for (auto& b : other) {
                b = nextNoise();
            }
            pattern.frame(other);
            capture::Bytes lineNoise(1 + static_cast<std::size_t>(n + s) % 12);
            for (auto& b : lineNoise) {
                b = nextNoise() | 0x01;  // never a FEND, which would end the noise early
            }
            lineNoise.push_back(kFend);
            pattern.raw(lineNoise);
        }
    }
    return repeatTo(pattern.bytes(), minimumBytes);
}

}  // namespace tarn::bench

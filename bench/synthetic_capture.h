#pragma once

// A synthetic capture of ordinary traffic for the benchmarks: telemetry cycles of both
// satellites, each frame after a binary time stamp, with varying payload bytes (FENDs and
// FESCs among them, so the escapes are exercised).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/capture_builder.h"

namespace tarn::bench {

inline std::vector<std::uint8_t> syntheticCapture(std::size_t minimumBytes) {
    capture::CaptureBuilder pattern;
    std::uint64_t millis = 1773479525000ULL;
    for (int n = 0; n < 64; ++n) {
        SubframeGroups groups{};
        for (int s = 0; s < 4; ++s) {
            for (int k = 0; k < 4; ++k) {
                groups[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(n * 37 + s * 11 + k * 101);
            }
        }
        for (int s = 0; s < 4; ++s) {
            pattern.frame(capture::binaryTimeStampFrame(millis));
            millis += 1500;
            pattern.subframe(n % 2 ? "QZ7RB" : "QZ7RA", "CQ", s,
                             groups[static_cast<std::size_t>(s)], static_cast<std::uint8_t>(4 * n));
        }
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(minimumBytes + pattern.bytes().size());
    while (bytes.size() < minimumBytes) {
        bytes.insert(bytes.end(), pattern.bytes().begin(), pattern.bytes().end());
    }
    return bytes;
}

}  // namespace tarn::bench

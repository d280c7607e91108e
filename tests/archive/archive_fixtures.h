#pragma once

// Captures and archives for the archive's tests, built in the test.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_commands.h"
#include "decoding/capture_decoder.h"
#include "tools/capture_builder.h"

namespace tarn::archive::testing {

// The payload bytes of cycle `n`: each byte differs from cycle to cycle.
inline SubframeGroups groupsOf(int n) {
    SubframeGroups groups{};
    for (std::size_t s = 0; s < 4; ++s) {
        for (std::size_t k = 0; k < 4; ++k) {
            groups[s][k] = static_cast<std::uint8_t>(n * 29 + static_cast<int>(s * 7 + k * 61));
        }
    }
    return groups;
}

// Cycles `first` .. `first + count - 1` of satellite `call` ("QZ7RA", "QZ7RB"), cycle n after
// a binary stamp of `startMillis + n * stepMillis`.
inline capture::Bytes stampedCycles(const char* call, std::int64_t startMillis,
                                    std::int64_t stepMillis, int first, int count) {
    capture::CaptureBuilder builder;
    for (int n = first; n < first + count; ++n) {
        builder.frame(capture::binaryTimeStampFrame(
            static_cast<std::uint64_t>(startMillis + n * stepMillis)));
        builder.cycle(call, "CQ", groupsOf(n), static_cast<std::uint8_t>(4 * n));
    }
    return builder.bytes();
}

inline capture::Bytes joined(std::initializer_list<capture::Bytes> parts) {
    capture::Bytes bytes;
    for (const capture::Bytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// `tarn-tlm archive add PATHS...` with a decoder of its own; the result, the messages in `err`.
inline AddResult addFiles(Archive& archive, const std::vector<std::string>& paths,
                          std::string* err = nullptr) {
    CaptureDecoder decoder;
    std::ostringstream out;
    std::ostringstream messages;
    const AddResult result = addCaptures(archive, paths, decoder, out, messages);
    if (err != nullptr) {
        *err = messages.str();
    }
    return result;
}

inline std::string exported(Archive& archive, const TimeRange& range = {},
                            std::optional<Satellite> satellite = std::nullopt,
                            char separator = '.') {
    std::ostringstream out;
    CsvStreamWriter writer(out, separator);
    exportRecords(archive, range, satellite, writer);
    return out.str();
}

}  // namespace tarn::archive::testing

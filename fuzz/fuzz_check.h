#pragma once

// What the fuzz targets share: a check that aborts with its reason, so that libFuzzer keeps
// the input, the checks that hold for every record and every set of counters, and the
// feeding of bytes in pieces of sizes the input chooses.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "tests/support/decoder_state.h"

namespace tarn::fuzz {

inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

inline void checkRecord(const TlmRecord& record) {
    check(record.path.size() == 16, "a record's path has 16 characters");
    check(record.rxTime.size() <= 19, "a record's reception time has at most 19 characters");
    check(record.value[0] == 0.0, "value 0 stays 0");
    for (const double v : record.value) {
        check(std::isfinite(v), "every value is finite");
    }
}

// `bytes` is the number of bytes fed so far, `records` the number of records handed out.
inline void checkCounters(const DecodeCounters& c, std::uint64_t bytes, std::uint64_t records) {
    check(c.bytes == bytes, "every byte fed is counted");
    check(c.frames <= c.bytes, "each frame takes at least its opening FEND");
    // Empty, telemetry (145 bytes, ':' never at element 17) and time-stamp frames (9 bytes,
    // or a date at elements 1..19) are three kinds that never overlap; nor are empty,
    // telemetry and long frames.
    check(c.emptyFrames + c.telemetryFrames + c.timeStampFrames <= c.frames,
          "empty, telemetry and time-stamp frames are distinct frames");
    check(c.emptyFrames + c.telemetryFrames + c.longFrames <= c.frames,
          "empty, telemetry and long frames are distinct frames");
    // A record takes four sub-frames, a dropped cycle at least one, and no sub-frame serves two.
    check(4 * c.records + c.droppedCycles <= c.telemetryFrames,
          "records and dropped cycles are made of distinct sub-frames");
    check(c.records == records, "every record counted is handed out");
}

// Keeps every record it is given, each checked first.
class RecordLog final : public RecordSink {
public:
    void addCycle(const BeaconCycle& cycle) override {
        TlmRecord& record = records.emplace_back();
        fillRecord(cycle, record);
        checkRecord(record);
    }
    std::vector<TlmRecord> records;
};

using testing_support::DecoderState;
using testing_support::stateOf;

// Feeds `bytes` through `feed` in pieces of the planned sizes, taken in turn; a round of
// empty pieces only is followed by one byte.
template <typename Feed>
void feedInChunks(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& plan,
                  Feed feed) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t fed = 0;
        for (const std::size_t size : plan) {
            const std::size_t n = std::min(size, bytes.size() - at);
            feed(bytes.subspan(at, n));
            at += n;
            fed += n;
        }
        if (fed == 0) {
            feed(bytes.subspan(at, 1));
            ++at;
        }
    }
}

}  // namespace tarn::fuzz

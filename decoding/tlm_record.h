#pragma once

#include <array>
#include <string>

namespace tarn {

// Number of telemetry channels; channel indexes run from 1 to kChannelCount, index 0 is no channel.
inline constexpr int kChannelCount = 25;

// One decoded telemetry cycle.
struct TlmRecord {
    // value[1..25] are the channel values; value[0] is never set and stays 0.
    std::array<double, kChannelCount + 1> value{};
    // Source call-sign field (6 characters), " -> ", destination call-sign field (6 characters).
    std::string path;
    // The first 19 characters of the reception-time text in force when the cycle completed;
    // characters 12 to 19 are the time of day. Empty before any time-stamp frame was read.
    std::string rxTime;

    bool operator==(const TlmRecord&) const = default;
};

// Where completed records go: the window's record table, or a stream that writes CSV lines.
class RecordSink {
public:
    virtual void addRecord(const TlmRecord& record) = 0;

protected:
    ~RecordSink() = default;
};

}  // namespace tarn

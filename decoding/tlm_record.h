#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "decoding/beacon_frame.h"

namespace tarn {

// Number of telemetry channels; channel indexes run from 1 to kChannelCount, index 0 is no channel.
inline constexpr int kChannelCount = 25;

// The payload bytes of one telemetry cycle: groups[s][k] is byte k of sub-frame s.
using SubframeGroups = std::array<std::array<std::uint8_t, 4>, 4>;

// The bytes of a sub-frame that the decoder reads, elements 0..32 (beacon_frame.h).
using SubframeHead = std::array<std::uint8_t, beacon::kBytesRead>;

// One decoded telemetry cycle.
struct TlmRecord {
    // value[1..25] are the channel values; value[0] is never set and stays 0.
    std::array<double, kChannelCount + 1> value{};
    // Source call-sign field (6 characters), " -> ", destination call-sign field (6 characters).
    std::string path;
    // The first 19 characters of the reception-time text in force when the cycle completed;
    // characters 12 to 19 are the time of day. Empty before any time-stamp frame was read.
    std::string rxTime;
    // The payload bytes the values were converted from.
    SubframeGroups groups{};

    bool operator==(const TlmRecord&) const = default;
};

// A completed telemetry cycle as the decoder hands it on: the bytes a record is made of.
struct BeaconCycle {
    const SubframeGroups& groups;
    // The address fields of the frame that completed the cycle, each character shifted left
    // by one bit.
    std::span<const std::uint8_t, beacon::kCallSignLength> source;
    std::span<const std::uint8_t, beacon::kCallSignLength> destination;
    // The first 19 characters of the reception-time text in force (fewer, or none, before a
    // long enough one was read).
    std::string_view rxTime;
    // The whole reception-time text in force, which also has the milliseconds where the stamp
    // had them (RxTimeText).
    std::string_view rxTimeText;
    // The read bytes of the four sub-frames, slot by slot, for a sink that keeps the frames
    // (the archive); empty where a cycle is made without frames.
    std::span<const SubframeHead> frames{};
};

// The character of an AX.25 address byte: the byte divided by 2, halves to the even
// neighbour (0x83 gives code 66, 0x81 code 64).
char addressCharacter(std::uint8_t byte);

// Fills `record` from `cycle`: the path from the address fields, the reception time, the
// payload bytes and the 25 channel values by the conversions of the channel table. Reuses the
// record's storage.
void fillRecord(const BeaconCycle& cycle, TlmRecord& record);

// Where completed cycles go: the window's record table, a stream that writes CSV lines, a live
// session that counts them on their way. A completed cycle reaches a sink by addCycle and no
// other way; a sink that keeps records makes them with fillRecord.
class RecordSink {
public:
    virtual void addCycle(const BeaconCycle& cycle) = 0;

protected:
    ~RecordSink() = default;
};

}  // namespace tarn

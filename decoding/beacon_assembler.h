#pragma once

// Beacon frame assembly (the frame layout is in beacon_frame.h). Sub-frame 0 starts a fresh
// cycle, 1 and 2 fill their own slot (the later copy counts), and 3 closes the cycle: a record
// is made only when 0, 1 and 2 arrived since the previous 3; the slots are emptied after
// every sub-frame 3.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "decoding/beacon_frame.h"
#include "decoding/tlm_record.h"

namespace tarn {

struct AssemblyCounters {
    std::uint64_t telemetryFrames = 0;
    std::uint64_t records = 0;
    // Cycles that ended without a record: a sub-frame 0 that replaced a cycle in progress, or
    // a sub-frame 3 that arrived without sub-frames 0, 1 and 2 before it.
    std::uint64_t droppedCycles = 0;
};

class BeaconAssembler {
public:
    // True when a frame of `frameLength` bytes whose first bytes (command byte first) are
    // `head` is a telemetry frame: 145 bytes with the sync bytes. `head` needs the first
    // beacon::kBytesRead bytes; a shorter head makes it no telemetry frame.
    static bool isTelemetry(std::uint64_t frameLength, std::span<const std::uint8_t> head);

    // The telemetry test for the frame just read, as for isTelemetry: files its payload.
    // Returns true when the frame completed a cycle; addRecord must then be called for it
    // before the next frame.
    bool onFrame(std::uint64_t frameLength, std::span<const std::uint8_t> head);

    // Hands the cycle just completed to `sink`, with the address fields of `head` (the frame
    // that completed it) and the reception-time text in force `rxTime`.
    void addRecord(std::span<const std::uint8_t> head, std::string_view rxTime, RecordSink& sink);

    // Empties the four slots and their flags.
    void resetGroups();

    const SubframeGroups& groups() const { return groups_; }
    const std::array<bool, 4>& haveGroup() const { return haveGroup_; }
    const AssemblyCounters& counters() const { return counters_; }

private:
    SubframeGroups groups_{};
    std::array<bool, 4> haveGroup_{};
    SubframeGroups completed_{};  // the cycle that the last sub-frame 3 completed
    // The read bytes of each slot's frame; those of a completed cycle until the next frame.
    std::array<SubframeHead, 4> heads_{};
    AssemblyCounters counters_;
};

}  // namespace tarn

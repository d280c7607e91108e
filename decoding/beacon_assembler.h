#pragma once

// Beacon frame assembly. The satellites send their telemetry in cycles of four sub-frames,
// each an AX.25 frame of 145 bytes with the KISS command byte. Frame byte n is frame-buffer
// element n - 1:
//
//   elements  1..6    destination call sign, each character shifted left by one bit
//   element   7       destination SSID
//   elements  8..13   source call sign, shifted likewise
//   elements 14..16   source SSID, control, protocol identifier
//   elements 17..18   sync bytes 0xEB 0x90
//   elements 19..22   the sub-frame's four payload bytes
//   element  32       sub-frame counter; its value modulo 4 selects the slot
//
// Sub-frame 0 starts a fresh cycle, 1 and 2 fill their own slot (the later copy counts), and
// 3 closes the cycle: a record is made only when 0, 1 and 2 arrived since the previous 3.

#include <array>
#include <cstdint>
#include <string_view>

#include "decoding/channel_table.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn {

// The current frame without its command byte: element k (counted from 1) is at index k - 1.
// It is never cleared, so elements a short frame does not reach keep earlier frames' bytes.
using FrameBuffer = std::array<std::uint8_t, 512>;

inline constexpr std::uint64_t kTelemetryFrameLength = 145;

struct AssemblyCounters {
    std::uint64_t telemetryFrames = 0;
    std::uint64_t records = 0;
    // Cycles that ended without a record: a sub-frame 0 that replaced a cycle in progress, or
    // a sub-frame 3 that arrived without sub-frames 0, 1 and 2 before it.
    std::uint64_t droppedCycles = 0;
};

class BeaconAssembler {
public:
    // The telemetry test for the frame just read; a completed cycle goes to `sink`.
    void onFrame(std::uint64_t frameLength, const FrameBuffer& frame, const RxTimeText& rxTimeText,
                 RecordSink& sink);

    // Empties the four slots and their flags.
    void resetGroups();

    const SubframeGroups& groups() const { return groups_; }
    const std::array<bool, 4>& haveGroup() const { return haveGroup_; }
    const AssemblyCounters& counters() const { return counters_; }

private:
    void addRecord(const FrameBuffer& frame, const RxTimeText& rxTimeText, RecordSink& sink);

    SubframeGroups groups_{};
    std::array<bool, 4> haveGroup_{};
    AssemblyCounters counters_;
    TlmRecord record_;  // reused, so that completing a cycle allocates nothing
};

// The character of an AX.25 address byte: the byte divided by 2, halves to the even
// neighbour (0x83 gives code 66, 0x81 code 64).
char addressCharacter(std::uint8_t byte);

}  // namespace tarn

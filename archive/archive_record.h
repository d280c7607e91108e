#pragma once

// The records the archive takes and gives back.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reception_time.h"
#include "decoding/beacon_frame.h"
#include "decoding/satellite.h"
#include "decoding/tlm_record.h"

namespace tarn::archive {

using tarn::Satellite;
using tarn::satelliteOfPath;

// A record as the archive takes it: the four sub-frames of a cycle, slot by slot.
struct ArchiveRecord {
    Satellite satellite = Satellite::Other;
    // Nothing before the first time stamp: such a record is counted, not stored.
    std::optional<ReceptionTime> time;
    // Each sub-frame's bytes from its command byte on; at least elements 0..32
    // (beacon::kBytesRead bytes), at most 65535 bytes.
    std::array<std::span<const std::uint8_t>, 4> frames;
};

// A record as the archive gives it back.
struct StoredRecord {
    Satellite satellite = Satellite::Other;
    ReceptionTime time;
    // The payload bytes of the four sub-frames.
    SubframeGroups groups{};
    // The four sub-frames, as they were added.
    std::array<std::vector<std::uint8_t>, 4> frames;

    // The 19-character time text of the record, as the decoder gave it.
    std::string timeText() const { return receptionTimeText(time); }
    // The call-sign path of the record, as TlmRecord has it, from the frame of sub-frame 3.
    std::string path() const;
};

// The call-sign path of a frame (command byte first, at least elements 0..13): source call
// sign, " -> ", destination call sign, as decoding/tlm_record.h builds it.
std::string pathOfFrame(std::span<const std::uint8_t> frame);

}  // namespace tarn::archive

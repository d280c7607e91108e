/*
 * Gathers telemetry frames into cycles of four sub-frames and passes completed cycles to a sink.
 * onFrame files payload and head by slot; slot 3 copies the groups to completed_ before emptying
 * them. addRecord then reads that copy and heads_, which the next telemetry frame overwrites.
 */
#include "decoding/beacon_assembler.h"

#include <algorithm>
#include <cstring>

#include "decoding/time_stamp.h"

namespace tarn {

bool BeaconAssembler::isTelemetry(std::uint64_t frameLength, std::span<const std::uint8_t> head) {
    // The size test comes before the indexing, so the sync bytes, and the counter at 32 that
    // onFrame reads, lie inside `head`.
    return frameLength == beacon::kFrameLength && head.size() >= beacon::kBytesRead &&
           head[beacon::kSyncElement] == beacon::kSyncBytes[0] &&
           head[beacon::kSyncElement + 1] == beacon::kSyncBytes[1];
}

bool BeaconAssembler::onFrame(std::uint64_t frameLength, std::span<const std::uint8_t> head) {
    if (!isTelemetry(frameLength, head)) {
        return false;
    }
    ++counters_.telemetryFrames;
    // A counter of 7 gives slot 3, and 8 gives slot 0.
    const std::size_t slot = head[beacon::kCounterElement] % 4;
    if (slot == 0) {
        // One filled slot is enough: a repeated sub-frame 0 counts as a dropped cycle too.
        if (std::find(haveGroup_.begin(), haveGroup_.end(), true) != haveGroup_.end()) {
            ++counters_.droppedCycles;
        }
        resetGroups();
    }
    std::memcpy(groups_[slot].data(), head.data() + beacon::kPayloadElement,
                beacon::kPayloadLength);
    std::memcpy(heads_[slot].data(), head.data(), beacon::kBytesRead);
    haveGroup_[slot] = true;
    if (slot != 3) {
        return false;
    }
    const bool complete = haveGroup_[0] && haveGroup_[1] && haveGroup_[2];
    if (complete) {
        completed_ = groups_;  // the slots' frames stay as they are until the next frame
    } else {
        ++counters_.droppedCycles;
    }
    resetGroups();
    return complete;
}

void BeaconAssembler::addRecord(std::span<const std::uint8_t> head, std::string_view rxTime,
                                RecordSink& sink) {
    ++counters_.records;
    sink.addCycle(BeaconCycle{
        completed_,
        head.subspan(beacon::kSourceElement).first<beacon::kCallSignLength>(),
        head.subspan(beacon::kDestinationElement).first<beacon::kCallSignLength>(),
        rxTime.substr(0, kRecordTimeLength),
        rxTime,
        heads_,
    });
}

void BeaconAssembler::resetGroups() {
    // heads_ is kept, because addRecord reads it after onFrame has emptied the groups.
    groups_ = {};
    haveGroup_ = {};
}

}  // namespace tarn

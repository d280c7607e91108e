#include "decoding/beacon_assembler.h"

#include <algorithm>
#include <cstring>

namespace tarn {

namespace {

// Frame-buffer elements, counted from 1 as in the frame layout above.
constexpr std::size_t kSyncElement = 17;
constexpr std::size_t kPayloadElement = 19;
constexpr std::size_t kCounterElement = 32;
constexpr std::size_t kDestinationElement = 1;
constexpr std::size_t kSourceElement = 8;
constexpr std::size_t kCallSignLength = 6;
constexpr std::size_t kRxTimeLength = 19;

std::uint8_t element(const FrameBuffer& frame, std::size_t k) {
    return frame[k - 1];
}

}  // namespace

char addressCharacter(std::uint8_t byte) {
    unsigned half = byte >> 1;
    if ((byte & 1) != 0 && (half & 1) != 0) {
        ++half;  // an exact half goes to the even neighbour
    }
    return static_cast<char>(half);
}

void BeaconAssembler::onFrame(std::uint64_t frameLength, const FrameBuffer& frame,
                              const RxTimeText& rxTimeText, RecordSink& sink) {
    if (frameLength != kTelemetryFrameLength || element(frame, kSyncElement) != 0xEB ||
        element(frame, kSyncElement + 1) != 0x90) {
        return;
    }
    ++counters_.telemetryFrames;
    const std::size_t slot = element(frame, kCounterElement) % 4;
    if (slot == 0) {
        if (std::find(haveGroup_.begin(), haveGroup_.end(), true) != haveGroup_.end()) {
            ++counters_.droppedCycles;
        }
        resetGroups();
    }
    for (std::size_t k = 0; k < 4; ++k) {
        groups_[slot][k] = element(frame, kPayloadElement + k);
    }
    haveGroup_[slot] = true;
    if (slot == 3) {
        if (haveGroup_[0] && haveGroup_[1] && haveGroup_[2]) {
            addRecord(frame, rxTimeText, sink);
        } else {
            ++counters_.droppedCycles;
        }
        resetGroups();
    }
}

void BeaconAssembler::resetGroups() {
    groups_ = {};
    haveGroup_ = {};
}

void BeaconAssembler::addRecord(const FrameBuffer& frame, const RxTimeText& rxTimeText,
                                RecordSink& sink) {
    record_.rxTime.assign(rxTimeText.text(), 0, kRxTimeLength);
    char path[2 * kCallSignLength + 4];
    for (std::size_t k = 0; k < kCallSignLength; ++k) {
        path[k] = addressCharacter(element(frame, kSourceElement + k));
        path[kCallSignLength + 4 + k] = addressCharacter(element(frame, kDestinationElement + k));
    }
    std::memcpy(path + kCallSignLength, " -> ", 4);
    record_.path.assign(path, sizeof path);
    record_.value = convertChannels(groups_);
    ++counters_.records;
    sink.addRecord(record_);
}

}  // namespace tarn

#include "archive/archive_sink.h"

namespace tarn::archive {

std::optional<ArchiveRecord> archiveRecordOf(const BeaconCycle& cycle, std::string_view timeText) {
    if (cycle.frames.size() != 4) {
        return std::nullopt;
    }
    ArchiveRecord record;
    for (std::size_t s = 0; s < 4; ++s) {
        record.frames[s] = cycle.frames[s];
    }
    record.satellite = satelliteOfPath(pathOfFrame(record.frames[3]));
    // The text in force may serve only when it is the one the cycle was given.
    const bool sameText = timeText.size() > cycle.rxTime.size() &&
                          timeText.substr(0, cycle.rxTime.size()) == cycle.rxTime;
    record.time = parseReceptionTime(sameText ? timeText : cycle.rxTime);
    return record;
}

void ArchiveSink::addCycle(const BeaconCycle& cycle) {
    const std::string_view text =
        timeInForce_ != nullptr ? std::string_view(timeInForce_->text()) : std::string_view();
    if (const auto record = archiveRecordOf(cycle, text)) {
        archive_.add(source_, *record);
    } else {
        ++withoutFrames_;
    }
}

void ArchiveSink::addRecord(const TlmRecord&) {
    ++withoutFrames_;
}

}  // namespace tarn::archive

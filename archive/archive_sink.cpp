#include "archive/archive_sink.h"

namespace tarn::archive {

std::optional<ArchiveRecord> archiveRecordOf(const BeaconCycle& cycle) {
    if (cycle.frames.size() != 4) {
        return std::nullopt;
    }
    ArchiveRecord record;
    for (std::size_t s = 0; s < 4; ++s) {
        record.frames[s] = cycle.frames[s];
    }
    record.satellite = satelliteOfPath(pathOfFrame(record.frames[3]));
    record.time = parseReceptionTime(cycle.rxTimeText);
    return record;
}

void ArchiveSink::addCycle(const BeaconCycle& cycle) {
    if (const auto record = archiveRecordOf(cycle)) {
        archive_.add(source_, *record);
    } else {
        ++withoutFrames_;
    }
}

}  // namespace tarn::archive

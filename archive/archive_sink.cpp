/*
 * Turns decoded cycles into archive records and gives each capture its own source. beforeCapture
 * must run before a capture's cycles arrive, because the source id it sets in the sink goes with
 * every record added after it. afterCapture uses the same id to correct the kind once the format
 * is known.
 */
#include "archive/archive_sink.h"

#include <filesystem>

namespace tarn::archive {

std::optional<ArchiveRecord> archiveRecordOf(const BeaconCycle& cycle) {
    if (cycle.frames.size() != 4) {
        return std::nullopt;
    }
    ArchiveRecord record;
    for (std::size_t s = 0; s < 4; ++s) {
        // Only a view of the cycle's bytes: the record must be used while they still exist.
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

std::string sourceName(const std::string& path) {
    if (path == kStandardInputName) {
        return path;
    }
    // A path that cannot be resolved is kept as it was given.
    std::error_code ec;
    const auto absolute = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
    return ec ? path : absolute.string();
}

void ArchiveBatchSources::beforeCapture(const std::string& path) {
    SourceInfo info;
    info.name = sourceName(path);
    std::error_code ec;
    if (path != kStandardInputName && std::filesystem::is_regular_file(path, ec)) {
        info.size = std::filesystem::file_size(path, ec);
    }
    source_ = archive_.addSource(info);
    sink_.setSource(source_);
}

void ArchiveBatchSources::afterCapture(const CaptureReport& report) {
    if (report.opened && report.format == CaptureFormat::FrameList) {
        archive_.setSourceKind(source_, SourceKind::FrameList);
    }
}

}  // namespace tarn::archive

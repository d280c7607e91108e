#pragma once

// The decoder's way into the archive: a record sink that stores each completed cycle.

#include <cstdint>

#include "archive/archive.h"
#include "capture/capture_file.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn::archive {

// The archive record of a completed cycle: its satellite from the call-sign path, its
// reception time from the reception-time text in force (with its milliseconds), and its four
// sub-frames. Nothing when the cycle carries no frames.
std::optional<ArchiveRecord> archiveRecordOf(const BeaconCycle& cycle);

// Adds every cycle to the archive's batch in progress, as records of the current source.
class ArchiveSink final : public RecordSink {
public:
    ArchiveSink(Archive& archive, std::int64_t source) : archive_(archive), source_(source) {}

    // The source of the records from now on (the next capture of a batch).
    void setSource(std::int64_t source) { source_ = source; }

    void addCycle(const BeaconCycle& cycle) override;

    std::uint64_t withoutFrames() const { return withoutFrames_; }

private:
    Archive& archive_;
    std::int64_t source_;
    std::uint64_t withoutFrames_ = 0;
};

// The sources of a batch's captures, for a batch observer to call: a source for each capture
// before it is read (its absolute path and size), its kind once it is known.
class ArchiveBatchSources {
public:
    ArchiveBatchSources(Archive& archive, ArchiveSink& sink) : archive_(archive), sink_(sink) {}
    void beforeCapture(const std::string& path);
    void afterCapture(const CaptureReport& report);

private:
    Archive& archive_;
    ArchiveSink& sink_;
    std::int64_t source_ = 0;
};

// The name a capture's source has in the archive: its absolute path, "-" for standard input.
std::string sourceName(const std::string& path);

}  // namespace tarn::archive

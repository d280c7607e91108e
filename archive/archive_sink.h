#pragma once

// The decoder's way into the archive: a record sink that stores each completed cycle.

#include <cstdint>

#include "archive/archive.h"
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

}  // namespace tarn::archive

#pragma once

// The decoder's way into the archive: a record sink that stores each completed cycle.

#include <cstdint>

#include "archive/archive.h"
#include "decoding/time_stamp.h"
#include "decoding/tlm_record.h"

namespace tarn::archive {

// The archive record of a completed cycle: its satellite from the call-sign path, its
// reception time from `timeText` (the reception-time text in force, which may carry the
// milliseconds that the cycle's 19 characters lack; the cycle's own text when empty), and its
// four sub-frames. Nothing when the cycle carries no frames.
std::optional<ArchiveRecord> archiveRecordOf(const BeaconCycle& cycle, std::string_view timeText);

// Adds every cycle to the archive's batch in progress, as records of the current source.
class ArchiveSink final : public RecordSink {
public:
    // `timeInForce` is the decoder's reception time (CaptureDecoder::rxTime()), read for the
    // milliseconds; without it the cycle's 19 characters are all.
    ArchiveSink(Archive& archive, std::int64_t source, const RxTimeText* timeInForce = nullptr)
        : archive_(archive), source_(source), timeInForce_(timeInForce) {}

    // The source of the records from now on (the next capture of a batch).
    void setSource(std::int64_t source) { source_ = source; }

    void addCycle(const BeaconCycle& cycle) override;
    // A record of values carries no frame bytes to archive; it is counted as not stored.
    void addRecord(const TlmRecord& record) override;

    std::uint64_t withoutFrames() const { return withoutFrames_; }

private:
    Archive& archive_;
    std::int64_t source_;
    const RxTimeText* timeInForce_;
    std::uint64_t withoutFrames_ = 0;
};

}  // namespace tarn::archive

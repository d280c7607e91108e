#pragma once

// A live session's way into the archive. The cycles of a session arrive a few seconds apart
// for hours, while other programs add to the same file: each is kept in memory and written
// with those that came within the same second in one short transaction, so that the write
// lock is held only for the moment of the write and never while the TNC is silent.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "decoding/tlm_record.h"

namespace tarn::archive {

class LiveArchive final : public RecordSink {
public:
    // Milliseconds on a clock that only moves forwards.
    using Clock = std::function<std::int64_t()>;

    // At most this many records wait while the archive cannot be written; beyond it the
    // oldest are given up (about an hour of both satellites at full rate).
    static constexpr std::size_t kMaxWaiting = 100'000;
    // The longest time a record waits to be written while the archive can be written.
    static constexpr std::int64_t kBatchMillis = 1000;

    // Adds the records of the session `session` (kind live, its server and start) to
    // `archive`, which must outlive this object.
    LiveArchive(Archive& archive, SourceInfo session, Clock clock);

    // Keeps the cycle's record; writes what waits when the first waiting record is a second
    // old.
    void addCycle(const BeaconCycle& cycle) override;

    // Writes what waits when the first waiting record is a second old: call when input has
    // paused, or from a timer.
    void flushIfDue();

    // Writes what waits, in one transaction. Returns false when the archive could not be
    // written: the records wait for the next try (see failure()).
    bool flush();

    // Why the last write failed; nothing once a write has succeeded again.
    const std::optional<std::string>& failure() const { return failure_; }
    // True once after each change from written to failing, so that a failure is told once.
    bool takeNewFailure();

    // What was written so far, all transactions together.
    const BatchCounts& totals() const { return totals_; }
    std::size_t waiting() const { return waiting_.size(); }
    // Records given up because too many waited.
    std::uint64_t givenUp() const { return givenUp_; }

private:
    struct Waiting {
        Satellite satellite = Satellite::Other;
        std::optional<ReceptionTime> time;
        std::array<std::vector<std::uint8_t>, 4> frames;
    };

    Archive& archive_;
    SourceInfo session_;
    Clock clock_;
    std::vector<Waiting> waiting_;
    std::int64_t firstWaitingAt_ = 0;
    std::optional<std::string> failure_;
    bool newFailure_ = false;
    BatchCounts totals_;
    std::uint64_t givenUp_ = 0;
};

}  // namespace tarn::archive

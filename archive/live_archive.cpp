/*
 * Queues a live session's records in memory and writes them in batches. addCycle copies a record
 * into the queue and then calls flushIfDue, which calls flush once the wait is long enough. The
 * queue is cleared only after a commit, so a failed batch stays whole for a later try.
 */
#include "archive/live_archive.h"

#include <utility>

#include "archive/archive_sink.h"

namespace tarn::archive {

LiveArchive::LiveArchive(Archive& archive, SourceInfo session, Clock clock)
    : archive_(archive), session_(std::move(session)), clock_(std::move(clock)) {
    session_.kind = SourceKind::Live;
}

void LiveArchive::addCycle(const BeaconCycle& cycle) {
    const auto record = archiveRecordOf(cycle);
    if (!record) {
        return;
    }
    if (waiting_.size() >= kMaxWaiting) {
        waiting_.erase(waiting_.begin());
        ++givenUp_;
    }
    // Only the first record of a batch starts the wait; later ones do not put the write off.
    if (waiting_.empty()) {
        firstWaitingAt_ = clock_();
    }
    Waiting& kept = waiting_.emplace_back();
    kept.satellite = record->satellite;
    kept.time = record->time;
    // The record only views the cycle's bytes, which need not last until the write, so they are
    // copied.
    for (std::size_t s = 0; s < 4; ++s) {
        kept.frames[s].assign(record->frames[s].begin(), record->frames[s].end());
    }
    flushIfDue();
}

void LiveArchive::flushIfDue() {
    if (!waiting_.empty() && clock_() - firstWaitingAt_ >= kBatchMillis) {
        flush();
    }
}

bool LiveArchive::flush() {
    if (waiting_.empty()) {
        return true;
    }
    try {
        BatchGuard batch(archive_);
        // Asked for in every batch, so no id from a try that failed is used again.
        const std::int64_t source = archive_.addSource(session_);
        for (const Waiting& kept : waiting_) {
            ArchiveRecord record;
            record.satellite = kept.satellite;
            record.time = kept.time;
            for (std::size_t s = 0; s < 4; ++s) {
                record.frames[s] = kept.frames[s];
            }
            archive_.add(source, record);
        }
        batch.commit();
    } catch (const ArchiveError& error) {
        // Must come before failure_ is set: an empty failure_ still tells here that no failure was
        // standing.
        newFailure_ = newFailure_ || !failure_;
        failure_ = error.what();
        // Tried again a second later, not at every cycle.
        firstWaitingAt_ = clock_();
        return false;
    }
    const BatchCounts& counts = archive_.batchCounts();
    totals_.stored += counts.stored;
    totals_.alreadyThere += counts.alreadyThere;
    totals_.withoutTime += counts.withoutTime;
    waiting_.clear();
    failure_.reset();
    return true;
}

bool LiveArchive::takeNewFailure() {
    return std::exchange(newFailure_, false);
}

}  // namespace tarn::archive

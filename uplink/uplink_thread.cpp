/*
 * Runs the senders on one worker thread and exchanges data with it through members guarded by
 * mutex_. addCycle() and onFrame() queue copies in items_ and wake run(), which takes the whole
 * queue under the lock, serves the senders with the lock released, then publishes counts_ and
 * messages_ for the session. finish() merely sets a flag; run() answers it with one last round,
 * which the destructor waits for.
 */
#include "uplink/uplink_thread.h"

#include <algorithm>
#include <utility>

namespace tarn::uplink {

UplinkThread::UplinkThread(std::unique_ptr<LiveUplinks> uplinks)
    : uplinks_(std::move(uplinks)), takesFrames_(uplinks_->frames() != nullptr) {
    // Read before the thread starts, since from then on the thread alone may touch uplinks_;
    // takesFrames_ is settled early for the same reason.
    counts_ = uplinks_->counts();
    thread_ = std::thread(&UplinkThread::run, this);
}

UplinkThread::~UplinkThread() {
    finish();
    thread_.join();
}

void UplinkThread::finish() {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
}

bool UplinkThread::finished() const {
    const std::lock_guard lock(mutex_);
    return finished_;
}

void UplinkThread::addCycle(const BeaconCycle& cycle) {
    CycleCopy copy;
    copy.groups = cycle.groups;
    std::copy(cycle.source.begin(), cycle.source.end(), copy.source.begin());
    std::copy(cycle.destination.begin(), cycle.destination.end(), copy.destination.begin());
    copy.rxTime = cycle.rxTime;
    copy.rxTimeText = cycle.rxTimeText;
    {
        const std::lock_guard lock(mutex_);
        // Once finishing_ is set, the last round may already have emptied the queue, so a later
        // item might never be served.
        if (finishing_) {
            return;
        }
        items_.emplace_back(std::move(copy));
    }
    wake_.notify_one();
}

void UplinkThread::onFrame(std::span<const std::uint8_t> frame, std::uint64_t length,
                           std::string_view rxTimeText) {
    if (!takesFrames_) {
        return;
    }
    FrameCopy copy{{frame.begin(), frame.end()}, length, std::string(rxTimeText)};
    {
        const std::lock_guard lock(mutex_);
        if (finishing_) {
            return;
        }
        items_.emplace_back(std::move(copy));
    }
    wake_.notify_one();
}

UplinkCounts UplinkThread::counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

std::vector<std::string> UplinkThread::takeMessages() {
    const std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

void UplinkThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wakes at once for new items or the end; otherwise the timeout lets the round go on with
        // an empty queue, just to poll.
        wake_.wait_for(lock, kPollEvery, [this] { return finishing_ || !items_.empty(); });
        // Read under the same lock that takes the queue. As nothing is queued after finishing_ is
        // set, a last round holds every remaining item.
        const bool last = finishing_;
        std::deque<std::variant<CycleCopy, FrameCopy>> taken = std::exchange(items_, {});
        lock.unlock();
        // The senders alone, outside the lock: their requests take their time.
        for (const auto& item : taken) {
            if (const auto* copy = std::get_if<CycleCopy>(&item)) {
                const BeaconCycle cycle{copy->groups, copy->source, copy->destination, copy->rxTime,
                                        copy->rxTimeText};
                uplinks_->recordSenders().addCycle(cycle);
            } else if (FrameTap* frames = uplinks_->frames()) {
                const auto& frame = std::get<FrameCopy>(item);
                frames->onFrame(frame.bytes, frame.length, frame.rxTimeText);
            }
        }
        std::vector<std::string> said =
            last ? uplinks_->finish() : uplinks_->poll(std::chrono::steady_clock::now());
        const UplinkCounts counts = uplinks_->counts();
        lock.lock();
        // Counts, messages and finished_ change under one lock, so whoever sees finished() return
        // true also finds the final counts and messages.
        counts_ = counts;
        for (std::string& message : said) {
            // Appended, because the session may not have fetched the earlier ones yet.
            messages_.push_back(std::move(message));
        }
        if (last) {
            finished_ = true;
            return;
        }
    }
}

}  // namespace tarn::uplink

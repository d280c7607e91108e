/*
 * Connects a live session to the uplink senders and prints what they report to the error stream.
 * Construction ends either with senders or with `problem` set; without senders, records go
 * straight to the inner sink, there is no frame tap, and polling and finishing do nothing.
 */
#include "tools/live_uplinks.h"

#include <chrono>
#include <ostream>

namespace tarn::cli {

namespace {

void tell(std::ostream& err, const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        err << "tarn-tlm: " << message << '\n';
    }
}

}  // namespace

LiveUplinks::LiveUplinks(const UplinkOptions& options, const Settings& settings, std::ostream& err,
                         std::optional<std::string>& problem)
    : err_(err) {
    std::vector<std::string> notes;
    auto made = uplink::LiveUplinks::make(options, settings, notes);
    // Told before the result is examined, so the notes appear even when making the senders fails.
    tell(err_, notes);
    if (auto* why = std::get_if<std::string>(&made)) {
        // uplinks_ stays null from here on, which the other methods test before using it.
        problem = std::move(*why);
        return;
    }
    uplinks_ = std::move(std::get<std::unique_ptr<uplink::LiveUplinks>>(made));
}

LiveUplinks::~LiveUplinks() = default;

RecordSink& LiveUplinks::sink(RecordSink& inner) {
    return uplinks_ ? uplinks_->sink(inner) : inner;
}

FrameTap* LiveUplinks::frames() {
    return uplinks_ ? uplinks_->frames() : nullptr;
}

void LiveUplinks::poll() {
    if (uplinks_) {
        // The steady clock never jumps when the system time is set, so intervals measured between
        // polls stay true.
        tell(err_, uplinks_->poll(std::chrono::steady_clock::now()));
    }
}

void LiveUplinks::finish() {
    if (!uplinks_) {
        return;
    }
    tell(err_, uplinks_->finish());
    // Taken after finish(), so the totals include what the last sending achieved.
    const uplink::UplinkCounts counts = uplinks_->counts();
    if (counts.writingInflux) {
        err_ << "tarn-tlm: InfluxDB: " << counts.recordsWritten << " records written, "
             << counts.batchesWaiting << " batches waiting\n";
    }
    if (counts.publishing) {
        err_ << "tarn-tlm: MQTT: " << counts.recordsPublished << " records published, "
             << counts.publishesWaiting << " not acknowledged\n";
    }
    if (counts.submitting) {
        err_ << "tarn-tlm: SatNOGS: " << counts.framesSent << " sent, " << counts.framesWaiting
             << " waiting\n";
    }
}

}  // namespace tarn::cli

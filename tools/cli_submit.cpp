/*
 * Replays captures through the decoder for the sake of their raw frames: a tap hands each frame to
 * the submitter, while the decoded records are dropped. Outbox, submitter and tap are built in
 * that order because each is made from the one before, and the tap has to be set before the batch
 * is decoded. The summary and the exit status wait for the flush that follows the batch.
 */
#include "tools/cli_submit.h"

#include <memory>
#include <ostream>
#include <stdexcept>

#include "capture/capture_batch.h"
#include "tools/tlm_cli.h"
#include "uplink/file_outbox.h"
#include "uplink/sids_submitter.h"

namespace tarn::cli {

namespace {

class Frames final : public FrameTap {
public:
    explicit Frames(uplink::SidsSubmitter& submitter) : submitter_(submitter) {}
    void onFrame(std::span<const std::uint8_t> frame, std::uint64_t,
                 std::string_view rxTimeText) override {
        // Counts what add() accepts, so the total in the summary can be lower than the number of
        // frames decoded.
        if (submitter_.add(frame, rxTimeText)) {
            ++frames;
        }
    }
    std::uint64_t frames = 0;

private:
    uplink::SidsSubmitter& submitter_;
};

class Discard final : public RecordSink {
public:
    void addCycle(const BeaconCycle&) override {}
};

class Reporting final : public BatchObserver {
public:
    explicit Reporting(std::ostream& err) : err_(err) {}
    bool beforeCapture(const std::string&) override { return true; }
    void afterCapture(const CaptureReport& report) override {
        if (report.error) {
            err_ << "tarn-tlm: " << report.path << ": " << report.error->description << '\n';
        }
    }

private:
    std::ostream& err_;
};

void tell(std::ostream& err, const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        err << "tarn-tlm: " << message << '\n';
    }
}

}  // namespace

int runSubmit(const SubmitOptions& options, const Settings& settings, const std::string& outboxPath,
              std::ostream& out, std::ostream& err) {
    // Holds either a station or the message saying what is missing. Checked before the outbox is
    // opened, so incomplete settings leave the file at outboxPath untouched.
    const auto station = uplink::stationOf(settings);
    if (const auto* missing = std::get_if<std::string>(&station)) {
        err << "tarn-tlm: " << *missing << '\n';
        return kExitFailure;
    }
    std::unique_ptr<uplink::Outbox> outbox;
    // A dry run must not touch the queue kept for real submissions, so it never opens outboxPath,
    // even when one is given.
    if (options.dryRun || outboxPath.empty()) {
        outbox = std::make_unique<uplink::MemoryOutbox>();
    } else {
        try {
            outbox = std::make_unique<uplink::FileOutbox>(outboxPath);
        } catch (const std::runtime_error& error) {
            err << "tarn-tlm: " << error.what() << '\n';
            return kExitFailure;
        }
    }
    uplink::HttpClient client;
    // The stream is passed for a dry run only; requests go to `out` and messages to `err`, so the
    // two can be redirected separately.
    uplink::SidsSubmitter submitter(client, *outbox, std::get<uplink::Station>(station),
                                    options.dryRun ? &out : nullptr);
    Frames frames(submitter);
    CaptureDecoder decoder;
    decoder.setFrameTap(&frames);
    Discard records;
    Reporting observer(err);
    const BatchResult batch =
        decodeBatch(options.captures, decoder, records, observer, CaptureSources::FilesAndStreams);
    const bool allSent = submitter.flush();
    tell(err, submitter.takeMessages());
    const auto& counters = submitter.counters();
    err << "tarn-tlm: " << frames.frames << " frames of the satellites";
    if (options.dryRun) {
        err << " (not sent: --dry-run)";
    } else {
        err << ", " << counters.sent << " sent, " << counters.refused << " refused, "
            << submitter.waiting() << " waiting";
    }
    if (counters.withoutTime > 0) {
        err << ", " << counters.withoutTime << " without reception time skipped";
    }
    err << '\n';
    // Both halves must succeed: with three captures of which one fails, batch.failed is 1 and the
    // status is kExitFailure even if flush() returned true.
    return batch.failed == 0 && allSent ? kExitOk : kExitFailure;
}

}  // namespace tarn::cli

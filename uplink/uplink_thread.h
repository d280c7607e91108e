#pragma once

// A live session's senders (live_uplinks.h) on a thread of their own, for a program whose
// reception must never wait on the network (the window): the session hands its records and
// frames over as copies, which the thread passes to the senders; the thread polls them a few
// times a second, and the session reads the counts and messages whenever it likes. Nothing the
// session calls waits for a request.
//
// At the end of the session, finish() asks the thread to hand the senders what it still holds,
// send what waits as far as the servers take it (what they do not stays in the outbox for the
// next session), and end; the session need not wait for it, finished() tells when it has.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "uplink/live_uplinks.h"

namespace tarn::uplink {

class UplinkThread final : public RecordSink, public FrameTap {
public:
    // How often the senders are polled.
    static constexpr auto kPollEvery = std::chrono::milliseconds(200);

    // Starts the thread, which from now on alone uses `uplinks`.
    explicit UplinkThread(std::unique_ptr<LiveUplinks> uplinks);
    // Finishes, and waits for the thread to end: as long as the last requests take, each at
    // most the HTTP client's timeout.
    ~UplinkThread();
    UplinkThread(const UplinkThread&) = delete;
    UplinkThread& operator=(const UplinkThread&) = delete;

    // A record for the record senders.
    void addCycle(const BeaconCycle& cycle) override;
    // A frame for the database (when frames are sent).
    void onFrame(std::span<const std::uint8_t> frame, std::uint64_t length,
                 std::string_view rxTimeText) override;
    // Whether frames are sent: onFrame is of use.
    bool takesFrames() const { return takesFrames_; }

    // The counts after the last poll.
    UplinkCounts counts() const;
    // What the senders had to say since the last call, oldest first.
    std::vector<std::string> takeMessages();

    // Nothing more is handed over: the thread sends what it holds and ends, without being
    // waited for.
    void finish();
    // The thread has ended.
    bool finished() const;

private:
    // A cycle as plain values, which the thread makes a BeaconCycle of again.
    struct CycleCopy {
        SubframeGroups groups{};
        std::array<std::uint8_t, beacon::kCallSignLength> source{};
        std::array<std::uint8_t, beacon::kCallSignLength> destination{};
        std::string rxTime;
        std::string rxTimeText;
    };
    struct FrameCopy {
        std::vector<std::uint8_t> bytes;
        std::uint64_t length = 0;
        std::string rxTimeText;
    };

    void run();

    std::unique_ptr<LiveUplinks> uplinks_;
    bool takesFrames_ = false;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool finishing_ = false;
    bool finished_ = false;
    // Records and frames in the order they came.
    std::deque<std::variant<CycleCopy, FrameCopy>> items_;
    UplinkCounts counts_;
    std::vector<std::string> messages_;
    std::thread thread_;
};

}  // namespace tarn::uplink

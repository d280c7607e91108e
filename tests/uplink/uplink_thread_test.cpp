// The senders on a thread of their own, as the window runs them: the frames handed over reach
// the database once each and in order, also those still held when the session finishes; the
// counts follow, and what could not be sent waits in the outbox of the data directory for the
// next session.

#include "uplink/uplink_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "decoding/time_stamp.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn::uplink {
namespace {

using testing_support::formValue;
using testing_support::HttpAnswer;
using testing_support::HttpRequest;
using testing_support::HttpStandIn;
using testing_support::nameOf;
using testing_support::TempDir;

constexpr std::int64_t kStart = 1773479525000;  // 2026-03-14 09:12:05 UTC

// Waits, at most 20 s (only a fault takes that long), until `done` holds.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class UplinkThreadTest : public testing::Test {
protected:
    UplinkThreadTest()
        : standIn_([this](const HttpRequest& request) {
              HttpAnswer answer;
              answer.status = down ? 503 : 201;
              if (!down) {
                  const std::lock_guard lock(mutex_);
                  taken_.push_back(formValue(request.body, "timestamp"));
              }
              return answer;
          }) {
        ::setenv("XDG_DATA_HOME", nameOf(data_.path()).c_str(), 1);
        settings_.stationCallsign = "DL0TST";
        settings_.stationLatitude = 49.73145;
        settings_.stationLongitude = 8.95564;
        settings_.noradIdA = 99901;
        settings_.noradIdB = 99902;
        settings_.sidsUrl = standIn_.url() + "/api/telemetry/";
    }
    ~UplinkThreadTest() override { ::unsetenv("XDG_DATA_HOME"); }

    std::unique_ptr<UplinkThread> start() {
        UplinkOptions options;
        options.submit = true;
        std::vector<std::string> notes;
        auto made = LiveUplinks::make(options, settings_, notes);
        EXPECT_TRUE(notes.empty());
        return std::make_unique<UplinkThread>(
            std::move(std::get<std::unique_ptr<LiveUplinks>>(made)));
    }

    // Frame n of TARN-6A or TARN-6B, heard n seconds after kStart.
    static void hear(UplinkThread& thread, int n) {
        const auto frame = capture::telemetryFrame(n % 2 ? "QZ7RB" : "QZ7RA", "CQ", 0,
                                                   {static_cast<std::uint8_t>(n), 2, 3, 4});
        thread.onFrame(frame, frame.size(),
                       formatUtcMillis(static_cast<std::uint64_t>(kStart + 1000 * n)));
    }
    static std::string sentTime(int n) {
        std::string t = formatUtcMillis(static_cast<std::uint64_t>(kStart + 1000 * n));
        t[10] = 'T';
        return t + "Z";
    }
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex_);
        return taken_;
    }

    std::atomic<bool> down = false;

private:
    TempDir data_;
    Settings settings_;
    std::mutex mutex_;
    std::vector<std::string> taken_;
    HttpStandIn standIn_;
};

TEST_F(UplinkThreadTest, FramesArriveOnceAndInOrderAlsoWhenTheSessionFinishesAtOnce) {
    auto thread = start();
    ASSERT_TRUE(thread->takesFrames());
    for (int n = 0; n < 8; ++n) {
        hear(*thread, n);
    }
    // Not a satellite's frame: not sent.
    const auto other = capture::plainFrame("DL1ABC>CQ:hello");
    thread->onFrame(other, other.size(), formatUtcMillis(kStart));
    thread->finish();
    hear(*thread, 9);  // after the end: not taken
    ASSERT_TRUE(eventually([&] { return thread->finished(); }));
    EXPECT_EQ(thread->counts().framesSent, 8u);
    EXPECT_EQ(thread->counts().framesWaiting, 0u);
    std::vector<std::string> expected;
    for (int n = 0; n < 8; ++n) {
        expected.push_back(sentTime(n));
    }
    EXPECT_EQ(taken(), expected);
}

TEST_F(UplinkThreadTest, WhatCannotBeSentWaitsForTheNextSession) {
    down = true;
    {
        auto thread = start();
        for (int n = 0; n < 3; ++n) {
            hear(*thread, n);
        }
        ASSERT_TRUE(eventually([&] { return thread->counts().framesWaiting == 3; }));
        std::vector<std::string> said;
        ASSERT_TRUE(eventually([&] {
            for (std::string& message : thread->takeMessages()) {
                said.push_back(std::move(message));
            }
            return !said.empty();
        }));
        EXPECT_NE(said[0].find("SatNOGS"), std::string::npos) << said[0];
    }
    down = false;
    auto thread = start();
    EXPECT_EQ(thread->counts().framesWaiting, 3u);
    hear(*thread, 3);
    ASSERT_TRUE(eventually([&] { return thread->counts().framesSent == 4; }));
    EXPECT_EQ(taken(),
              (std::vector<std::string>{sentTime(0), sentTime(1), sentTime(2), sentTime(3)}));
    EXPECT_EQ(thread->counts().framesWaiting, 0u);
}

}  // namespace
}  // namespace tarn::uplink

#include "uplink/sids_submitter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "decoding/time_stamp.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"
#include "uplink/file_outbox.h"

namespace tarn::uplink {
namespace {

using testing_support::formValue;
using testing_support::HttpAnswer;
using testing_support::HttpRequest;
using testing_support::HttpStandIn;
using testing_support::TempDir;

// The negative longitude is west: -8.95564 has to appear in the form as 8.95564W, without the
// sign.
Station station(const std::string& url) {
    return {"DL0TST", 49.73145, -8.95564, 99901, 99902, url + "/api/telemetry/"};
}

// A sub-frame of `call` whose counter is `n`, heard at kStart + n seconds.
constexpr std::int64_t kStart = 1773479525000;  // 2026-03-14 09:12:05 UTC
// The number also goes into the payload as one byte, so payloads differ only for n from 0 to 255.
capture::Bytes frameOf(const char* call, int n) {
    return capture::telemetryFrame(call, "CQ", n, {static_cast<std::uint8_t>(n), 2, 3, 4});
}
// n = 6 gives 1773479531000, six seconds after kStart.
std::string timeOf(int n) {
    return formatUtcMillis(static_cast<std::uint64_t>(kStart + 1000 * n));
}

// The stand-in checks every field the database documents, as the database does.
HttpAnswer checked(const HttpRequest& request, int status) {
    HttpAnswer answer;
    const auto field = [&](const char* name) { return formValue(request.body, name); };
    const std::string timestamp = field("timestamp");
    // The order of the tests matters: at() throws on a missing header, so count() comes first, and
    // the length is checked before single characters are read. In "2026-03-14T09:12:05.005Z", 24
    // characters long, the T is at 10 and the point at 19.
    const bool valid = request.method == "POST" && request.target == "/api/telemetry/" &&
                       request.headers.count("content-type") != 0 &&
                       request.headers.at("content-type") == "application/x-www-form-urlencoded" &&
                       (field("noradID") == "99901" || field("noradID") == "99902") &&
                       field("source") == "DL0TST" && timestamp.size() == 24 &&
                       timestamp[10] == 'T' && timestamp[19] == '.' && timestamp.back() == 'Z' &&
                       !field("frame").empty() &&
                       field("frame").find_first_not_of("0123456789ABCDEF") == std::string::npos &&
                       field("locator") == "longLat" && field("longitude") == "8.95564W" &&
                       field("latitude") == "49.73145N";
    // A malformed form gets 400 whatever the test asked for, so it shows up as a refusal even
    // where success was expected.
    answer.status = valid ? status : 400;
    answer.body = valid ? "" : "a field is missing or malformed";
    return answer;
}

TEST(Sids, TheFormOfAFrame) {
    const auto frame = frameOf("QZ7RB", 1);
    // The 5 milliseconds show that the fraction is kept and padded to three digits, .005.
    const std::string form = sidsForm(station("http://h"), Satellite::B, frame, kStart + 5);
    EXPECT_EQ(formValue(form, "noradID"), "99902");
    EXPECT_EQ(formValue(form, "timestamp"), "2026-03-14T09:12:05.005Z");
    std::string hex;
    for (std::size_t i = 1; i < frame.size(); ++i) {  // no KISS command byte
        char two[3];
        std::snprintf(two, sizeof two, "%02X", frame[i]);
        hex += two;
    }
    EXPECT_EQ(formValue(form, "frame"), hex);
    EXPECT_EQ(formValue(form, "longitude"), "8.95564W");
    EXPECT_EQ(formValue(form, "latitude"), "49.73145N");
}

TEST(Sids, OnlyTheSatellitesFramesWithATimeAreSent) {
    // Nothing is flushed here, so no server has to listen. Of the three frames only the first is
    // queued; the foreign call sign is turned away without being counted as lacking a time.
    MemoryOutbox outbox;
    HttpClient client;
    SidsSubmitter submitter(client, outbox, station("http://127.0.0.1:9"));
    EXPECT_TRUE(submitter.add(frameOf("QZ7RA", 0), timeOf(0)));
    EXPECT_FALSE(submitter.add(frameOf("DL1ABC", 0), timeOf(0)));
    EXPECT_FALSE(submitter.add(frameOf("QZ7RB", 0), ""));
    EXPECT_EQ(submitter.counters().withoutTime, 1u);
    EXPECT_EQ(submitter.waiting(), 1u);
}

TEST(Sids, TheStationsSettingsAreNamedWhenMissing) {
    Settings settings;
    settings.stationCallsign = "DL0TST";
    settings.noradIdA = 1;
    const auto missing = stationOf(settings);
    ASSERT_TRUE(std::holds_alternative<std::string>(missing));
    // The search is for the whole phrase, so all three missing settings have to be named together
    // and in this order.
    EXPECT_NE(
        std::get<std::string>(missing).find("STATION_LATITUDE, STATION_LONGITUDE and NORAD_ID_B"),
        std::string::npos)
        << std::get<std::string>(missing);
}

TEST(Sids, AnswersOfTheDatabase) {
    const struct {
        const char* name;
        int status;
        bool closeEarly;
        int delayMillis;
        // `sent` and `waits` are never both true. Both false is the refused frame, which is given
        // up and leaves the outbox.
        bool sent;
        bool waits;
    } cases[] = {
        {"created", 201, false, 0, true, false},
        {"ok", 200, false, 0, true, false},
        {"refused", 400, false, 0, false, false},
        {"server error", 500, false, 0, false, true},
        {"closed early", 200, true, 0, false, true},
        {"no answer in time", 201, false, 1500, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStandIn standIn([&](const HttpRequest& request) {
            HttpAnswer answer = checked(request, c.status);
            if (c.status == 400) {
                answer.body = "frame refused: duplicate";
            }
            answer.closeEarly = c.closeEarly;
            answer.delay = std::chrono::milliseconds(c.delayMillis);
            return answer;
        });
        MemoryOutbox outbox;
        HttpClient client(std::chrono::milliseconds(500));
        SidsSubmitter submitter(client, outbox, station(standIn.url()));
        ASSERT_TRUE(submitter.add(frameOf("QZ7RA", 0), timeOf(0)));
        // flush() tells whether the outbox was emptied, so it is true for the refused frame as
        // well.
        EXPECT_EQ(submitter.flush(), !c.waits);
        EXPECT_EQ(submitter.counters().sent, c.sent ? 1u : 0u);
        EXPECT_EQ(submitter.waiting(), c.waits ? 1u : 0u);
        const auto messages = submitter.takeMessages();
        EXPECT_EQ(messages.size(), c.sent ? 0u : 1u);
        if (c.status == 400) {
            EXPECT_NE(messages[0].find("duplicate"), std::string::npos);
        }
    }
}

TEST(Sids, EveryFrameArrivesOnceAndInOrderAcrossAnOutageAndARestart) {
    std::atomic<bool> down = true;
    std::mutex mutex;
    std::vector<std::string> taken;
    HttpStandIn standIn([&](const HttpRequest& request) {
        HttpAnswer answer = checked(request, down ? 503 : 201);
        // Only accepted requests are noted, so attempts during the outage leave no trace in the
        // list.
        if (answer.status == 201) {
            std::lock_guard lock(mutex);
            taken.push_back(formValue(request.body, "timestamp"));
        }
        return answer;
    });
    TempDir dir;
    HttpClient client;
    {
        // The submitter and outbox of the first run end with this block; only the file in `dir`
        // carries the frames over.
        FileOutbox outbox(dir / "outbox.sqlite");
        SidsSubmitter submitter(client, outbox, station(standIn.url()));
        for (int n = 0; n < 6; ++n) {
            // Even numbers are from one satellite and odd from the other, so the order has to hold
            // across both.
            ASSERT_TRUE(submitter.add(frameOf(n % 2 ? "QZ7RB" : "QZ7RA", n), timeOf(n)));
            submitter.poll(SidsSubmitter::Clock::now());
        }
        EXPECT_FALSE(submitter.flush());  // the server is down for the rest of this run
        EXPECT_EQ(submitter.waiting(), 6u);
    }
    down = false;  // the program starts again, and the server is back
    FileOutbox outbox(dir / "outbox.sqlite");
    SidsSubmitter submitter(client, outbox, station(standIn.url()));
    // Added behind the six frames from the file, so it has to arrive last.
    ASSERT_TRUE(submitter.add(frameOf("QZ7RA", 6), timeOf(6)));
    EXPECT_TRUE(submitter.flush());
    std::vector<std::string> expected;
    for (int n = 0; n <= 6; ++n) {
        std::string t = timeOf(n);
        // Turns the text into the form's timestamp: for n = 0 it is 2026-03-14T09:12:05.000Z.
        t[10] = 'T';
        expected.push_back(t + "Z");
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(taken, expected);
}

TEST(FileOutbox, AnotherProgramsFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.file("other.sqlite", std::string("a text file, not a database\n"));
    // The braces matter: with parentheses the statement would declare a new variable called path
    // and open nothing.
    EXPECT_THROW(FileOutbox{path}, std::runtime_error);
}

}  // namespace
}  // namespace tarn::uplink

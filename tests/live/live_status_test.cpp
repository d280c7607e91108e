// The texts of a live session: the counts per satellite with the right plurals, the time of
// the last frame, cut frames, and when silence is told; and the sources a user may write.

#include "live/live_status.h"

#include <gtest/gtest.h>

#include "live/live_source.h"

namespace tarn {
namespace {

// 2026-03-14 09:14:05.750 UTC.
constexpr std::uint64_t kLastFrame = 1773479645750ULL;

TEST(LiveStatus, CountsPerSatellite) {
    struct Case {
        LiveCounters counters;
        const char* text;
    };
    LiveCounters heard;
    heard.frames = 60;
    heard.records = 15;
    heard.recordsA = 12;
    heard.recordsB = 3;
    // The milliseconds are .750, yet the rows expect 09:14:05, so the time is cut to whole
    // seconds, not rounded up to 09:14:06.
    heard.lastFrameMillis = kLastFrame;
    // A copy of heard keeps records at 15 while the satellite counts become 1 and 0, so the
    // expected "1 record" and "0 records" can only come from recordsA and recordsB.
    LiveCounters one = heard;
    one.recordsA = 1;
    one.recordsB = 0;
    LiveCounters cut = heard;
    cut.cutFrames = 1;
    const Case cases[] = {
        {LiveCounters{}, "6A: 0 records, 6B: 0 records, nothing heard yet"},
        {heard, "6A: 12 records, 6B: 3 records, last frame 09:14:05"},
        {one, "6A: 1 record, 6B: 0 records, last frame 09:14:05"},
        {cut, "6A: 12 records, 6B: 3 records, last frame 09:14:05 - 1 frame cut"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(liveCountsText(c.counters), c.text);
    }
    EXPECT_EQ(listeningText("localhost:8001", heard),
              "listening to localhost:8001 - 6A: 12 records, 6B: 3 records, last frame 09:14:05");
}

TEST(LiveStatus, SilenceIsToldAfterTheMinutesSet) {
    struct Case {
        std::uint64_t sinceHeard;
        int minutes;
        bool told;
    };
    // Ten minutes are 600000 ms: 599999 stays quiet and 600000 is told, so the limit itself
    // counts. A limit of 0 turns the notice off, even after an hour.
    const Case cases[] = {
        {0, 10, false},      {599999, 10, false}, {600000, 10, true},
        {3600000, 10, true}, {3600000, 0, false}, {60000, 1, true},
    };
    for (const Case& c : cases) {
        const auto text = silenceText(kLastFrame, kLastFrame + c.sinceHeard, c.minutes);
        EXPECT_EQ(text.has_value(), c.told) << c.sinceHeard << " ms, " << c.minutes << " min";
        // The text names the limit, not the time passed: an hour of silence with a limit of 10
        // still says 10 min.
        if (text) {
            EXPECT_EQ(*text, "nothing heard for " + std::to_string(c.minutes) + " min");
        }
    }
    // Here the current time is 1 ms before the last frame. An unsigned difference would wrap to a
    // huge silence and pass the limit.
    EXPECT_FALSE(silenceText(kLastFrame, kLastFrame - 1, 10)) << "a clock set back";
}

TEST(LiveSource, TheThreeForms) {
    using K = LiveSource::Kind;
    struct Case {
        const char* text;
        std::optional<LiveSource> source;
        const char* shown;
    };
    // What follows the prefix in "kiss:8001" is no HOST:PORT, so the whole text is read as host
    // kiss, port 8001.
    const Case cases[] = {
        {"localhost:8001", LiveSource{K::KissTcp, {"localhost", 8001}, {}}, "localhost:8001"},
        {"kiss:localhost:8001", LiveSource{K::KissTcp, {"localhost", 8001}, {}}, "localhost:8001"},
        {"kiss:[::1]:8001", LiveSource{K::KissTcp, {"::1", 8001}, {}}, "[::1]:8001"},
        {"agw:127.0.0.1:8000", LiveSource{K::Agw, {"127.0.0.1", 8000}, {}}, "agw:127.0.0.1:8000"},
        {"kiss:8001", LiveSource{K::KissTcp, {"kiss", 8001}, {}}, "kiss:8001"},
        {"agw:", std::nullopt, ""},
        {"agw:localhost", std::nullopt, ""},
        {"kiss:localhost:0", std::nullopt, ""},
        {"localhost", std::nullopt, ""},
#ifdef _WIN32
        {"COM3", LiveSource{K::Serial, {}, "COM3"}, "COM3"},
        {"com12", LiveSource{K::Serial, {}, "com12"}, "com12"},
#else
        {"/dev/ttyUSB0", LiveSource{K::Serial, {}, "/dev/ttyUSB0"}, "/dev/ttyUSB0"},
        {"/dev/pts/3", LiveSource{K::Serial, {}, "/dev/pts/3"}, "/dev/pts/3"},
#endif
    };
    for (const Case& c : cases) {
        const auto source = parseLiveSource(c.text);
        EXPECT_EQ(source, c.source) << c.text;
        if (source) {
            // The text written back can differ from the input: kiss: is dropped because it is the
            // default form, while agw: is kept.
            EXPECT_EQ(source->text(), c.shown) << c.text;
        }
    }
}

}  // namespace
}  // namespace tarn

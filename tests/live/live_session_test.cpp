// The live session: frames cut from a byte stream with the capture rules, reception times
// from the server's stamps or from the arrival of each frame's first byte, and a recording
// that decodes later to the same records, reception times included, however the stream was
// split into pieces.

#include "live/live_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoding/time_stamp.h"
#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::RecordCollector;

const SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};

// 2026-03-14 09:12:05.250 UTC and a moment a little later.
constexpr std::uint64_t kArrival = 1773479525250ULL;
constexpr std::uint64_t kServerClock = 1773400000000ULL;

std::string rxTimeOf(std::uint64_t millis) {
    return formatUtcMillis(millis).substr(0, 19);
}

// The recording in memory.
class MemoryRecording final : public RecordingSink {
public:
    void write(std::span<const std::uint8_t> frames) override {
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        ++writes;
    }
    Bytes bytes;
    int writes = 0;
};

// The records of `capture` decoded as a file, into a decoder as fresh as the session's.
std::vector<TlmRecord> decodedAsFile(const Bytes& capture) {
    CaptureDecoder decoder;
    RecordCollector records;
    decoder.beginFile();
    decoder.feed(capture, records);
    decoder.endFile(records);
    return records.records;
}

std::vector<std::string> rxTimes(const std::vector<TlmRecord>& records) {
    std::vector<std::string> times;
    for (const TlmRecord& r : records) {
        times.push_back(r.rxTime);
    }
    return times;
}

// One cycle of TARN-6A, each sub-frame after a binary stamp of the server's clock, as
// gr-satellites sends it.
CaptureBuilder& stampedCycle(CaptureBuilder& c, std::uint64_t clock) {
    for (int s = 0; s < 4; ++s) {
        c.frame(capture::binaryTimeStampFrame(clock + static_cast<std::uint64_t>(s) * 1000));
        c.subframe("QZ7RA", "CQ", s, kGroups[static_cast<std::size_t>(s)]);
    }
    return c;
}

struct StreamCase {
    const char* name;
    Bytes stream;
    // The reception times of the records when every byte arrives at kArrival.
    std::vector<std::string> rxTimes;
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;
    const std::string arrived = rxTimeOf(kArrival);
    {
        CaptureBuilder c;  // Dire Wolf: frames and no stamps
        c.cycle("QZ7RA", "CQ", kGroups).cycle("QZ7RB", "CQ", kGroups);
        cases.push_back({"NoStampsGetTheArrival", c.bytes(), {arrived, arrived}});
    }
    {
        CaptureBuilder c;
        stampedCycle(c, kServerClock);
        stampedCycle(c, kServerClock + 60000);
        cases.push_back({"BinaryStampsBeforeEveryFrameAreKept",
                         c.bytes(),
                         {rxTimeOf(kServerClock + 3000), rxTimeOf(kServerClock + 63000)}});
    }
    {
        CaptureBuilder c;
        for (int s = 0; s < 4; ++s) {
            c.frame(capture::textTimeStampFrame("2018-08-12 10:00:0" + std::to_string(s) +
                                                " UTC, 437.050 MHz"));
            c.subframe("QZ7RA", "CQ", s, kGroups[static_cast<std::size_t>(s)]);
        }
        cases.push_back({"TextStampsBeforeEveryFrameAreKept", c.bytes(), {"2018-08-12 10:00:03"}});
    }
    {
        CaptureBuilder c;  // a stamp holds for the one frame after it
        c.frame(capture::textTimeStampFrame("2018-08-12 10:00:00")).cycle("QZ7RA", "CQ", kGroups);
        cases.push_back({"AStampHoldsForOneFrame", c.bytes(), {arrived}});
    }
    {
        CaptureBuilder c;  // an empty frame between a stamp and its frame does not count
        c.subframe("QZ7RA", "CQ", 0, kGroups[0])
            .subframe("QZ7RA", "CQ", 1, kGroups[1])
            .subframe("QZ7RA", "CQ", 2, kGroups[2])
            .frame(capture::binaryTimeStampFrame(kServerClock))
            .raw(Bytes{kFend, kFend})
            .subframe("QZ7RA", "CQ", 3, kGroups[3]);
        cases.push_back({"EmptyFramesBetweenDoNotCount", c.bytes(), {rxTimeOf(kServerClock)}});
    }
    {
        CaptureBuilder c;  // shared FENDs and leading noise: the file rules discard frames
        c.raw(Bytes{0x55, 0x55}).subframe("QZ7RA", "CQ", 0, kGroups[0]);  // discarded
        c.cycle("QZ7RA", "CQ", kGroups);
        Bytes shared = c.bytes();
        // FEND A FEND B FEND: B, here the sub-frame 3 of a second cycle, is discarded.
        CaptureBuilder second;
        second.subframe("QZ7RA", "CQ", 0, kGroups[0])
            .subframe("QZ7RA", "CQ", 1, kGroups[1])
            .subframe("QZ7RA", "CQ", 2, kGroups[2]);
        const Bytes three = capture::telemetryFrame("QZ7RA", "CQ", 3, kGroups[3]);
        shared.insert(shared.end(), second.bytes().begin(), second.bytes().end() - 1);
        shared.push_back(kFend);
        const Bytes escaped = kissEscape(three);
        shared.insert(shared.end(), escaped.begin(), escaped.end());
        shared.push_back(kFend);
        cases.push_back({"FileFramingRules", shared, {arrived}});
    }
    {
        CaptureBuilder c;  // payload bytes that need escapes, and a frame of 3000 bytes
        const SubframeGroups escapes{{{kFend, kFesc, kTfend, kTfesc},
                                      {kFesc, kFesc, kFend, kFend},
                                      {1, 2, 3, 4},
                                      {kFend, 0, kFesc, 0}}};
        c.frame(Bytes(3000, kFend)).cycle("QZ7RA", "CQ", escapes);
        c.frame(capture::binaryTimeStampFrame(kServerClock)).frame(Bytes(3000, 0x41));
        c.cycle("QZ7RA", "CQ", kGroups);
        cases.push_back({"EscapesAndLongFrames", c.bytes(), {arrived, arrived}});
    }
    {
        CaptureBuilder c;  // garbage between the frames
        c.raw(Bytes{0xDB, 0xDC, 0x01, kFend}).cycle("QZ7RA", "CQ", kGroups);
        c.raw(Bytes{0x09, 0x00, kFend, kFend, kFend}).cycle("QZ7RA", "CQ", kGroups);
        cases.push_back({"Garbage", c.bytes(), {arrived, arrived}});
    }
    return cases;
}

struct Outcome {
    std::vector<TlmRecord> records;
    Bytes recording;
    LiveCounters counters;
};

// The stream fed in pieces of `piece` bytes; piece k arrives at `arrival(k)`.
template <typename Arrival>
Outcome live(const Bytes& stream, std::size_t piece, Arrival arrival) {
    CaptureDecoder decoder;
    RecordCollector records;
    MemoryRecording recording;
    LiveSession session(decoder, records, &recording);
    const std::span<const std::uint8_t> bytes(stream);
    for (std::size_t at = 0, k = 0; at < bytes.size(); at += piece, ++k) {
        session.feed(bytes.subspan(at, std::min(piece, bytes.size() - at)), arrival(k));
    }
    return {records.records, recording.bytes, session.counters()};
}

class LiveStreams : public testing::TestWithParam<StreamCase> {};

TEST_P(LiveStreams, ReceptionTimesWhenAllArrivesAtOnce) {
    const Outcome whole =
        live(GetParam().stream, GetParam().stream.size(), [](std::size_t) { return kArrival; });
    EXPECT_EQ(rxTimes(whole.records), GetParam().rxTimes);
}

TEST_P(LiveStreams, EverySplitGivesTheRecordsOfOnePiece) {
    const Bytes& stream = GetParam().stream;
    const auto sameMoment = [](std::size_t) { return kArrival; };
    const Outcome whole = live(stream, stream.size(), sameMoment);
    for (std::size_t piece = 1; piece <= 160; ++piece) {
        const Outcome split = live(stream, piece, sameMoment);
        ASSERT_EQ(split.records, whole.records) << "pieces of " << piece;
        ASSERT_EQ(split.recording, whole.recording) << "pieces of " << piece;
    }
}

TEST_P(LiveStreams, TheRecordingDecodesToTheLiveRecordsForEverySplit) {
    const Bytes& stream = GetParam().stream;
    for (std::size_t piece = 1; piece <= 160; ++piece) {
        // Every piece arrives a second and a millisecond after the one before it.
        const Outcome split =
            live(stream, piece, [](std::size_t k) { return kArrival + 1001 * k; });
        ASSERT_EQ(decodedAsFile(split.recording), split.records) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Live, LiveStreams, testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveSession, AFrameIsStampedWithTheArrivalOfItsFirstByte) {
    const Bytes three = capture::telemetryFrame("QZ7RA", "CQ", 3, kGroups[3]);
    CaptureBuilder start;
    start.subframe("QZ7RA", "CQ", 0, kGroups[0])
        .subframe("QZ7RA", "CQ", 1, kGroups[1])
        .subframe("QZ7RA", "CQ", 2, kGroups[2]);
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;  // piece k arrives at second k
        int stampSecond;
    };
    Bytes openingFend = start.bytes();
    openingFend.push_back(kFend);
    const Case cases[] = {
        {"OpeningFendAloneBefore", {openingFend, Bytes(three.begin(), three.end())}, 1},
        {"FrameSplitInTwo",
         {start.bytes(), Bytes{kFend, three[0], three[1]}, Bytes(three.begin() + 2, three.end())},
         1},
        {"FrameEndsWithTheNextPiece",
         {start.bytes(), Bytes{kFend}, Bytes(three.begin(), three.end()), Bytes{kFend}},
         2},
    };
    for (const Case& c : cases) {
        CaptureDecoder decoder;
        RecordCollector records;
        MemoryRecording recording;
        LiveSession session(decoder, records, &recording);
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            session.feed(c.pieces[k], kArrival + 1000 * k);
        }
        if (c.pieces.back().back() != kFend) {
            session.feed(Bytes{kFend}, kArrival + 1000 * c.pieces.size());
        }
        ASSERT_EQ(records.records.size(), 1u) << c.name;
        EXPECT_EQ(records.records[0].rxTime, rxTimeOf(kArrival + 1000 * c.stampSecond)) << c.name;
        EXPECT_EQ(decodedAsFile(recording.bytes), records.records) << c.name;
    }
}

TEST(LiveSession, TheRecordingIsACompleteCaptureAfterEveryFrame) {
    CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", kGroups);
    stampedCycle(c, kServerClock);
    c.frame(capture::textTimeStampFrame("2018-08-12 10:00:00")).cycle("QZ7RB", "CQ", kGroups);
    CaptureDecoder decoder;
    RecordCollector records;
    MemoryRecording recording;
    LiveSession session(decoder, records, &recording);
    int writes = 0;
    for (std::size_t at = 0; at < c.bytes().size(); ++at) {
        session.feed(std::span<const std::uint8_t>(c.bytes()).subspan(at, 1), kArrival + at);
        if (recording.writes != writes) {
            writes = recording.writes;
            // Only whole frames are written, and what is there decodes to the records so far.
            ASSERT_EQ(recording.bytes.back(), kFend);
            ASSERT_EQ(decodedAsFile(recording.bytes), records.records) << "after byte " << at;
        }
    }
    EXPECT_EQ(writes, 17);  // one write for every frame, its arrival stamp included
    EXPECT_EQ(records.records.size(), 3u);
    // Frames heard: the server's five stamps are not among them.
    EXPECT_EQ(session.counters().frames, 12u);
    EXPECT_EQ(session.counters().serverStamps, 5u);
    EXPECT_EQ(session.counters().arrivalStamps, 7u);
    EXPECT_EQ(session.counters().records, 3u);
    EXPECT_EQ(session.counters().recordsA, 2u);
    EXPECT_EQ(session.counters().recordsB, 1u);
    EXPECT_EQ(session.counters().lastFrameMillis, kArrival + c.bytes().size() - 146)
        << "the arrival of the last frame's first byte";
}

TEST(LiveSession, CyclesStraddleCapturesAndTheStream) {
    CaptureBuilder before;
    before.frame(capture::textTimeStampFrame("2018-08-12 10:00:00"))
        .subframe("QZ7RA", "CQ", 0, kGroups[0])
        .subframe("QZ7RA", "CQ", 1, kGroups[1]);
    CaptureBuilder stream;
    stream.subframe("QZ7RA", "CQ", 2, kGroups[2])
        .subframe("QZ7RA", "CQ", 3, kGroups[3])
        .subframe("QZ7RB", "CQ", 0, kGroups[0])
        .subframe("QZ7RB", "CQ", 1, kGroups[1])
        .subframe("QZ7RB", "CQ", 2, kGroups[2]);
    CaptureBuilder after;
    after.subframe("QZ7RB", "CQ", 3, kGroups[3]);

    // A capture, the live stream, a capture, into one decoder.
    CaptureDecoder decoder;
    RecordCollector records;
    MemoryRecording recording;
    decoder.beginFile();
    decoder.feed(before.bytes(), records);
    decoder.endFile(records);
    LiveSession session(decoder, records, &recording);
    session.feed(stream.bytes(), kArrival);
    decoder.beginFile();
    decoder.feed(after.bytes(), records);
    decoder.endFile(records);

    ASSERT_EQ(records.records.size(), 2u);
    EXPECT_EQ(records.records[0].path, "QZ7RA  -> CQ    ");
    EXPECT_EQ(records.records[0].rxTime, rxTimeOf(kArrival));
    EXPECT_EQ(records.records[1].path, "QZ7RB  -> CQ    ");
    EXPECT_EQ(records.records[1].rxTime, rxTimeOf(kArrival)) << "the last stamp in force";

    // The same three as captures in a row, the recording in the middle, give the same.
    CaptureDecoder again;
    RecordCollector batch;
    for (const Bytes* capture :
         std::vector<const Bytes*>{&before.bytes(), &recording.bytes, &after.bytes()}) {
        again.beginFile();
        again.feed(*capture, batch);
        again.endFile(batch);
    }
    EXPECT_EQ(batch.records, records.records);
}

TEST(LiveSession, AFrameCutOffByTheEndOfAConnectionIsDropped) {
    CaptureBuilder c;
    c.subframe("QZ7RA", "CQ", 0, kGroups[0])
        .subframe("QZ7RA", "CQ", 1, kGroups[1])
        .subframe("QZ7RA", "CQ", 2, kGroups[2]);
    const Bytes three = capture::telemetryFrame("QZ7RA", "CQ", 3, kGroups[3]);
    CaptureDecoder decoder;
    RecordCollector records;
    MemoryRecording recording;
    LiveSession session(decoder, records, &recording);
    session.feed(c.bytes(), kArrival);
    // The connection breaks in the middle of sub-frame 3; the next one sends its rest first.
    Bytes cut{kFend};
    cut.insert(cut.end(), three.begin(), three.begin() + 60);
    session.feed(cut, kArrival);
    session.beginStream();
    Bytes rest(three.begin() + 60, three.end());
    rest.push_back(kFend);
    session.feed(rest, kArrival + 5000);
    EXPECT_TRUE(records.records.empty());
    EXPECT_EQ(session.counters().frames, 3u);

    CaptureBuilder whole;
    whole.frame(three);
    session.feed(whole.bytes(), kArrival + 6000);
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0].rxTime, rxTimeOf(kArrival + 6000));
    EXPECT_EQ(decodedAsFile(recording.bytes), records.records);
}

TEST(LiveSession, AStampOfTheLastConnectionDoesNotHoldForTheNext) {
    CaptureDecoder decoder;
    RecordCollector records;
    LiveSession session(decoder, records);
    CaptureBuilder stamp;
    stamp.frame(capture::binaryTimeStampFrame(kServerClock));
    session.feed(stamp.bytes(), kArrival);
    session.beginStream();
    CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", kGroups);
    session.feed(c.bytes(), kArrival);
    ASSERT_EQ(records.records.size(), 1u);
    EXPECT_EQ(records.records[0].rxTime, rxTimeOf(kArrival));
}

TEST(LiveSession, MemoryStaysBoundedWhateverTheServerSends) {
    struct Case {
        const char* name;
        Bytes pattern;  // sent again and again
        std::uint64_t frames;
    };
    const Case cases[] = {
        {"EndlessFrame", Bytes(4096, 0x41), 1},
        {"FloodOfFends", Bytes(4096, kFend), 0},
        {"FloodOfEscapes", Bytes(4096, kFesc), 1},
    };
    for (const Case& c : cases) {
        CaptureDecoder decoder;
        RecordCollector records;
        MemoryRecording recording;
        LiveSession session(decoder, records, &recording);
        session.feed(Bytes{kFend}, kArrival);
        for (int i = 0; i < 4096; ++i) {  // 16 MiB
            session.feed(c.pattern, kArrival);
        }
        CaptureBuilder cycle;
        cycle.raw(Bytes{kFend}).cycle("QZ7RA", "CQ", kGroups);
        session.feed(cycle.bytes(), kArrival);
        EXPECT_EQ(session.counters().frames, c.frames + 4) << c.name;
        EXPECT_EQ(session.counters().cutFrames, c.frames) << c.name;
        EXPECT_EQ(records.records.size(), 1u) << c.name;
        // The endless frame is recorded as the bytes the reader keeps of it.
        EXPECT_LT(recording.bytes.size(), 2 * kLiveFrameBytes + 4096) << c.name;
        EXPECT_EQ(decodedAsFile(recording.bytes), records.records) << c.name;
    }
}

TEST(LiveSession, FramesAreRecordedWholeUpToTheLongestKept) {
    struct Case {
        std::size_t length;
        bool cut;
    };
    for (const Case c : {Case{2000, false}, Case{kLiveFrameBytes, false},
                         Case{kLiveFrameBytes + 1, true}, Case{100000, true}}) {
        Bytes frame(c.length, 0x41);
        frame[0] = 0x00;
        frame[1] = kFend;  // escaped on the wire and in the recording
        CaptureBuilder stream;
        stream.frame(frame);
        CaptureDecoder decoder;
        RecordCollector records;
        MemoryRecording recording;
        LiveSession session(decoder, records, &recording);
        session.feed(stream.bytes(), kArrival);
        CaptureBuilder expected;
        expected.frame(capture::binaryTimeStampFrame(kArrival));
        expected.frame(Bytes(
            frame.begin(), frame.begin() + static_cast<long>(std::min(c.length, kLiveFrameBytes))));
        EXPECT_EQ(recording.bytes, expected.bytes()) << c.length;
        EXPECT_EQ(session.counters().cutFrames, c.cut ? 1u : 0u) << c.length;
    }
}

// A TNC that hands over whole frames (AGW) gives the records, stamps and recording of the
// same frames sent as a KISS stream.
TEST(LiveSession, WholeFramesTakeTheWayOfTheStream) {
    CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", kGroups);
    stampedCycle(c, kServerClock);
    c.frame(capture::textTimeStampFrame("2018-08-12 10:00:00")).cycle("QZ7RB", "CQ", kGroups);

    CaptureDecoder streamDecoder;
    RecordCollector streamRecords;
    MemoryRecording streamRecording;
    LiveSession stream(streamDecoder, streamRecords, &streamRecording);
    stream.feed(c.bytes(), kArrival);

    CaptureDecoder frameDecoder;
    RecordCollector frameRecords;
    MemoryRecording frameRecording;
    LiveSession frames(frameDecoder, frameRecords, &frameRecording);
    // The capture's frames, each FEND frame FEND.
    Bytes piece;
    for (const std::uint8_t byte : c.bytes()) {
        if (byte != kFend) {
            piece.push_back(byte);
        } else if (!piece.empty()) {
            frames.feedFrame(kissUnescape(piece), kArrival);
            piece.clear();
        }
    }
    EXPECT_EQ(frameRecords.records, streamRecords.records);
    EXPECT_EQ(frameRecording.bytes, streamRecording.bytes);
    EXPECT_EQ(frames.counters().frames, stream.counters().frames);
    EXPECT_EQ(frames.counters().records, 3u);
}

}  // namespace
}  // namespace tarn

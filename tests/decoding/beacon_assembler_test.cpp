/*
 * Feeds KISS captures built sub-frame by sub-frame to a CaptureDecoder and checks the records,
 * counters and slots that come of them. The counter of a telemetry frame, modulo four, chooses its
 * slot; sub-frame 3 closes the cycle, which becomes a record if all four slots are filled and is
 * dropped otherwise. Records go to a RecordCollector, while slots and reception time stay in the
 * decoder from one feed to the next. Tests therefore use a new decoder where they need a clean
 * start and feed the same one again where the carried state is the point.
 */
#include "decoding/beacon_assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decoding/beacon_frame.h"
#include "decoding/capture_decoder.h"
#include "tests/support/record_collector.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::CaptureBuilder;
using testing_support::RecordCollector;

// The payload of sub-frame s in its n-th copy: distinct bytes, so a test can tell which copy
// a record holds.
std::array<std::uint8_t, 4> payload(int s, int copy = 0) {
    // Sub-frame 3, copy 1 gives 52 to 55. The bytes stay distinct for copies 0 to 3; a copy 4
    // would equal copy 0 of the next sub-frame.
    const auto b = static_cast<std::uint8_t>(16 * s + 4 * copy);
    return {b, static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b + 2),
            static_cast<std::uint8_t>(b + 3)};
}

struct SequenceCase {
    const char* name;
    // The sub-frames in the order sent; one that appears twice is sent with a different payload
    // each time.
    std::vector<int> subframes;
    std::size_t records;
    // Cycles given up incomplete, whether closed by a sub-frame 3 or cut off by a new sub-frame 0.
    std::uint64_t dropped;
};

class Sequence : public testing::TestWithParam<SequenceCase> {};

TEST_P(Sequence, GivesTheRecordsOfCompleteCycles) {
    const auto& c = GetParam();
    CaptureBuilder capture;
    std::vector<int> copies(4, 0);
    for (const int s : c.subframes) {
        capture.subframe("QZ7RA", "CQ", s, payload(s, copies[static_cast<std::size_t>(s)]++));
    }
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.beginFile();
    decoder.feed(capture.bytes(), sink);
    decoder.endFile(sink);
    EXPECT_EQ(sink.records.size(), c.records);
    EXPECT_EQ(decoder.counters().droppedCycles, c.dropped);
    // Every frame counts as telemetry, also those whose cycle is dropped.
    EXPECT_EQ(decoder.counters().telemetryFrames, c.subframes.size());
}

// In {0, 1, 3, 2, 3} the first 3 closes a cycle without 2, and the second one without 0 and 1: two
// dropped. In {0, 1, 2, 0, 3} the second 0 drops the first cycle and the 3 drops the rest. A cycle
// still open at the end of the file is not counted as dropped.
INSTANTIATE_TEST_SUITE_P(
    Assembly, Sequence,
    testing::Values(SequenceCase{"InOrder", {0, 1, 2, 3}, 1, 0},
                    SequenceCase{"TwoAndOneSwapped", {0, 2, 1, 3}, 1, 0},
                    SequenceCase{"NoZero", {1, 2, 3}, 0, 1}, SequenceCase{"NoTwo", {0, 1, 3}, 0, 1},
                    SequenceCase{"NoTwoThenTwoThree", {0, 1, 3, 2, 3}, 0, 2},
                    SequenceCase{"SecondZeroEmptiesTheCycle", {0, 1, 2, 0, 3}, 0, 2},
                    SequenceCase{"TwoCycles", {0, 1, 2, 3, 0, 1, 2, 3}, 2, 0},
                    SequenceCase{"LoneZeroAtTheEnd", {0, 1, 2, 3, 0}, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Assembly, TheLaterCopyOfASubframeCounts) {
    CaptureBuilder capture;
    capture.subframe("QZ7RA", "CQ", 0, payload(0))
        .subframe("QZ7RA", "CQ", 1, payload(1, 0))
        .subframe("QZ7RA", "CQ", 1, {90, 95, 100, 120})
        .subframe("QZ7RA", "CQ", 2, payload(2))
        .subframe("QZ7RA", "CQ", 3, payload(3));
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].value[5], 26);
    // The first copy of sub-frame 1 holds 16 to 19, so 120 can only come from the second.
    EXPECT_EQ(sink.records[0].value[8], 120);
}

TEST(Assembly, CounterModuloFourChoosesTheSlot) {
    // All multiples of four, so base to base + 3 always fall into slots 0 to 3, as 100 to 103 do.
    for (const int base : {0, 4, 8, 100, 252}) {
        CaptureBuilder capture;
        capture.cycle("QZ7RA", "CQ", {payload(0), payload(1), payload(2), payload(3)},
                      static_cast<std::uint8_t>(base));
        CaptureDecoder decoder;
        RecordCollector sink;
        decoder.feed(capture.bytes(), sink);
        EXPECT_EQ(sink.records.size(), 1u) << base;  // 252 + 3 = 255 is slot 3
    }
}

TEST(Assembly, OnlyFramesOf145BytesWithSyncBytesAreTelemetry) {
    CaptureDecoder decoder;
    RecordCollector sink;
    auto frame = capture::telemetryFrame("QZ7RA", "CQ", 0, payload(0));
    // Wraps one frame as a KISS capture for the shared decoder, so the counters add up over the
    // calls.
    const auto feedFrame = [&](const capture::Bytes& f) {
        CaptureBuilder c;
        c.frame(f);
        decoder.feed(c.bytes(), sink);
    };
    feedFrame(frame);
    EXPECT_EQ(decoder.counters().telemetryFrames, 1u);
    const capture::Bytes shorter(frame.begin(), frame.end() - 1);
    auto longer = frame;
    longer.push_back(0);
    auto badSync = frame;
    // The length stays 145 here, so only the sync check can turn this frame away.
    badSync[beacon::kSyncElement + 1] = 0x00;
    const std::vector<capture::Bytes> notTelemetry{shorter, longer, badSync};
    for (const auto& f : notTelemetry) {
        feedFrame(f);
    }
    EXPECT_EQ(decoder.counters().telemetryFrames, 1u);
    // The rejected frames also carry counter 0, yet the slot filled by the good one stays filled.
    EXPECT_TRUE(decoder.assembler().haveGroup()[0]);
}

// The cycle lacks 0 and 2 and gives no record, but its slots must be emptied all the same;
// otherwise the old sub-frame 1 could complete a later cycle.
TEST(Assembly, SlotsAreEmptyAfterEverySubframeThree) {
    CaptureBuilder capture;
    capture.subframe("QZ7RA", "CQ", 1, payload(1)).subframe("QZ7RA", "CQ", 3, payload(3));
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    EXPECT_EQ(decoder.assembler().groups(), SubframeGroups{});
    EXPECT_EQ(decoder.assembler().haveGroup(), (std::array<bool, 4>{}));
}

TEST(Assembly, PathFromTheAddressFieldsOfTheLastSubframe) {
    // Source QZ7RA and destination CQ, as the ground station receives them.
    const std::array<std::uint8_t, 6> source{0xA2, 0xB4, 0x6E, 0xA4, 0x82, 0x40};
    const std::array<std::uint8_t, 6> destination{0x86, 0xA2, 0x40, 0x40, 0x40, 0x40};
    CaptureBuilder capture;
    for (int s = 0; s < 4; ++s) {
        // The first three sub-frames carry other addresses, so a path taken from any of them would
        // show.
        auto frame = capture::telemetryFrame(s == 3 ? "" : "XX0XX", "XX",
                                             static_cast<std::uint8_t>(s), payload(s));
        if (s == 3) {
            std::copy(destination.begin(), destination.end(),
                      frame.begin() + beacon::kDestinationElement);
            std::copy(source.begin(), source.end(), frame.begin() + beacon::kSourceElement);
        }
        capture.frame(frame);
    }
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    decoder.feed(capture.bytes(), sink);  // the same frame completing a later cycle
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].path, "QZ7RA  -> CQ    ");
    // Both addresses keep their padding to 6 characters, with 4 for the arrow and its spaces
    // between them.
    EXPECT_EQ(sink.records[0].path.size(), 16u);
    EXPECT_EQ(sink.records[1].path, sink.records[0].path);
}

// The byte is halved, and a half goes to the even neighbour: 0x83 is 131, 65.5 becomes 66; 0x81 is
// 129, 64.5 becomes 64. For 0xFF the result is 128, which a signed char cannot hold, hence the
// cast.
TEST(Assembly, AddressCharactersRoundHalvesToEven) {
    EXPECT_EQ(addressCharacter(0x83), 66);
    EXPECT_EQ(addressCharacter(0x81), 64);
    EXPECT_EQ(addressCharacter(0xA2), 'Q');
    EXPECT_EQ(addressCharacter(0x01), 0);
    EXPECT_EQ(static_cast<unsigned char>(addressCharacter(0xFF)), 128);
}

TEST(Assembly, ReceptionTimeIsTheTextInForceWhenTheCycleCompletes) {
    // Sends sub-frames `from` to `to`, both included, so that a time stamp can be put in the
    // middle of a cycle.
    const auto cycle = [](CaptureBuilder& c, int from, int to) {
        for (int s = from; s <= to; ++s) {
            c.subframe("QZ7RA", "CQ", s, payload(s));
        }
    };
    CaptureBuilder capture;
    cycle(capture, 0, 3);  // before any time stamp
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:05 UTC, station JO62"));
    cycle(capture, 0, 1);
    // Comes between sub-frames 1 and 2; the record must carry this time and not the one its cycle
    // began under.
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:12:25"));
    cycle(capture, 2, 3);
    CaptureDecoder decoder;
    RecordCollector sink;
    decoder.feed(capture.bytes(), sink);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_EQ(sink.records[0].rxTime, "");
    EXPECT_EQ(sink.records[1].rxTime, "2026-03-14 09:12:25");
    EXPECT_EQ(decoder.rxTimeText(), "2026-03-14 09:12:25");

    CaptureBuilder more;
    more.frame(capture::textTimeStampFrame("2026-03-14 09:12:45 UTC, station JO62"));
    cycle(more, 0, 3);
    // The same decoder goes on, so the new stamp must replace the old text. The decoder keeps 23
    // characters of it, the record only the 19 of date and time.
    decoder.feed(more.bytes(), sink);
    EXPECT_EQ(decoder.rxTimeText(), "2026-03-14 09:12:45 UTC");  // as much as is kept
    EXPECT_EQ(sink.records.back().rxTime, "2026-03-14 09:12:45");
}

}  // namespace
}  // namespace tarn

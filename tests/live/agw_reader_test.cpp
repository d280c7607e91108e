// The AGW reader: 'K' messages give their frames with a KISS command byte in place of the port
// byte, other kinds are skipped, a broken header stops the reading, and every split of the
// stream gives the same frames.

#include "live/agw_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

using Bytes = std::vector<std::uint8_t>;

// An AGW message of `kind` with `data`, its length in the header little-endian.
Bytes message(char kind, const Bytes& data, std::uint8_t port = 0) {
    // Header bytes not set below stay zero; callers rely on that when they leave the port out.
    Bytes m(kAgwHeaderBytes, 0);
    m[0] = port;
    m[4] = static_cast<std::uint8_t>(kind);
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, into bytes 28 to 31: 40 data bytes give 0x28, 0, 0, 0.
        m[28 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    m.insert(m.end(), data.begin(), data.end());
    return m;
}

// Takes the left side by value, so a chain of messages builds up in one copy and leaves its
// operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Frames final : AgwFrameHandler {
    void onAgwFrame(std::span<const std::uint8_t> frame) override {
        // Copied because a span owns nothing, and the frames are compared only after the whole
        // stream was fed.
        frames.emplace_back(frame.begin(), frame.end());
    }
    std::vector<Bytes> frames;
};

struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> frames;
    // Whether at least one feed of the stream must report an error.
    bool broken;
};

std::vector<Case> cases() {
    const Bytes ax25{0x82, 0xA0, 0xB4, 0x60, 0x40, 0x03, 0xF0, 'h', 'i'};
    Bytes portByte{0x10};  // the second radio port, in the KISS manner
    // The frame expected for port byte 0x00 and for 0x10 alike: the first byte comes out as 0x00
    // either way.
    const Bytes withPort = Bytes{0x00} + ax25;
    // In the last case the header's length bytes 01 00 01 00 mean 65537. A good message follows
    // it, yet one frame is expected: nothing after the broken header may be delivered.
    return {
        {"OneRawFrame", message('K', Bytes{0x00} + ax25), {withPort}, false},
        {"ThePortByteBecomesACommandByte", message('K', portByte + ax25, 1), {withPort}, false},
        {"OtherKindsAreSkipped",
         message('R', Bytes(8, 1)) + message('U', Bytes(40, 'x')) + message('K', Bytes{0} + ax25) +
             message('G', Bytes{'1', ';'}),
         {withPort},
         false},
        {"AMessageWithoutDataIsNoFrame", message('K', {}) + message('K', Bytes{0x00}), {}, false},
        {"TwoFrames",
         message('K', Bytes{0} + ax25) + message('K', Bytes{0, 0xC0, 0xDB}),
         {withPort, Bytes{0, 0xC0, 0xDB}},
         false},
        {"AHeaderOfTooMuchDataStopsTheReading",
         message('K', Bytes{0} + ax25) +
             Bytes{0, 0, 0, 0, 'K', 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0,
                   0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0} +
             message('K', Bytes{0} + ax25),
         {withPort},
         true},
    };
}

class AgwStreams : public testing::TestWithParam<Case> {};

TEST_P(AgwStreams, EverySplitGivesTheSameFrames) {
    const Case& c = GetParam();
    // The hand-written header above has 36 bytes, so 36 ends a piece just after the first header
    // and 37 takes one data byte with it. No stream here is empty; a piece of 0 would never
    // advance.
    for (std::size_t piece : {c.stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{7},
                              std::size_t{36}, std::size_t{37}}) {
        AgwReader reader;
        reader.begin();
        Frames frames;
        bool broken = false;
        for (std::size_t at = 0; at < c.stream.size(); at += piece) {
            const std::size_t n = std::min(piece, c.stream.size() - at);
            // Feeding goes on after an error, so that a frame wrongly delivered later would show
            // up.
            if (reader.feed(std::span<const std::uint8_t>(c.stream).subspan(at, n), frames)) {
                broken = true;
            }
        }
        EXPECT_EQ(frames.frames, c.frames) << "in pieces of " << piece;
        EXPECT_EQ(broken, c.broken) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Agw, AgwStreams, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AgwReader, TheRequestForRawFramesIsAKHeaderWithoutData) {
    const auto request = agwRawFramesRequest();
    Bytes expected(kAgwHeaderBytes, 0);
    expected[4] = 'k';
    EXPECT_EQ(Bytes(request.begin(), request.end()), expected);
}

TEST(AgwReader, BeginReadsANewConnectionAfterABrokenOne) {
    AgwReader reader;
    Frames frames;
    Bytes bad(kAgwHeaderBytes, 0);
    // The highest length byte: 0x7F000000, over two thousand million bytes.
    bad[31] = 0x7F;
    EXPECT_TRUE(reader.feed(bad, frames).has_value());
    // The error lasts: even a well-formed message is refused until begin is called.
    EXPECT_TRUE(reader.feed(message('K', Bytes{0, 1}), frames).has_value());
    reader.begin();
    EXPECT_FALSE(reader.feed(Bytes(10, 0), frames).has_value());  // half a header, dropped
    // Without this, the ten bytes would count as the start of the next header.
    reader.begin();
    EXPECT_FALSE(reader.feed(message('K', Bytes{0, 1}), frames).has_value());
    EXPECT_EQ(frames.frames, (std::vector<Bytes>{{0, 1}}));
}

}  // namespace
}  // namespace tarn

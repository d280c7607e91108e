// A frame list read from a regular file in one pass, forwards or backwards, against the same
// bytes held whole and put in time order (FrameListReader): the same cycles, in the same order,
// with the same counts, over lists of many pieces with runs of equal times across the pieces'
// edges, every line end, lines of the general shapes among those of the common one, and lists
// whose order makes the pass give up.

#include "capture/frame_list_one_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "platform/reading.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using testing_support::TempDir;

// Every byte a sink is given of each cycle, one text a cycle.
class CycleLog final : public RecordSink {
public:
    void addCycle(const BeaconCycle& cycle) override {
        std::string entry;
        for (const auto& group : cycle.groups) {
            entry.append(group.begin(), group.end());
        }
        entry.append(cycle.source.begin(), cycle.source.end());
        entry.append(cycle.destination.begin(), cycle.destination.end());
        entry += "|" + std::string(cycle.rxTime) + "|" + std::string(cycle.rxTimeText) + "|";
        for (const SubframeHead& head : cycle.frames) {
            entry.append(head.begin(), head.end());
        }
        cycles.push_back(entry);
    }
    std::vector<std::string> cycles;
};

struct Line {
    std::string text;  // without its line end
    int second = 0;    // of its time
};

// The time text of `second` in one of the shapes, each of the same moment.
std::string timeText(int second, int variant) {
    char text[48];
    const int day = 1 + second / 86'400;
    const int hour = second / 3600 % 24;
    const int minute = second / 60 % 60;
    switch (variant % 6) {
        case 0:
            std::snprintf(text, sizeof text, "2026-11-%02d %02d:%02d:%02d", day, hour, minute,
                          second % 60);
            break;
        case 1:
            std::snprintf(text, sizeof text, "2026-11-%02dT%02d:%02d:%02d.000Z", day, hour,
                          minute, second % 60);
            break;
        case 2:
            std::snprintf(text, sizeof text, "2026-11-%02d %02d:%02d:%02d+00:00", day, hour,
                          minute, second % 60);
            break;
        case 3:  // the other date order, read by the general rules
            std::snprintf(text, sizeof text, "%02d.11.2026 %02d:%02d:%02d", day, hour, minute,
                          second % 60);
            break;
        default:
            std::snprintf(text, sizeof text, "2026-11-%02d %02d:%02d:%02d.0", day, hour, minute,
                          second % 60);
            break;
    }
    return text;
}

// About 3,000 lines in time order (some 900 KB, many pieces): cycles of both satellites, a few
// of them with a sub-frame of the other, some frames with the KISS command byte, beacon texts, lines the rules do not understand, blank
// lines, times in every shape, "," and blanks around the separator, and runs of equal times
// of one to six lines and one of 600 lines.
std::vector<Line> linesInTimeOrder() {
    const SubframeGroups a{{{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
    const SubframeGroups b{{{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 0x21}, {0x11, 0x80, 0, 0}}};
    std::mt19937 random(6);
    std::vector<Line> lines{{"timestamp|frame", 0}};
    int second = 0;
    int sameLeft = 0;
    for (int n = 0; n < 3000; ++n) {
        if (sameLeft == 0) {
            second += 1 + static_cast<int>(random() % 3);
            sameLeft = n == 1500 ? 600 : 1 + static_cast<int>(random() % 6);
        }
        --sameLeft;
        const std::string time = timeText(second, n % 50 == 7 ? 3 : static_cast<int>(random() % 6));
        const int s = n % 4;
        // Now and then a sub-frame of the other satellite within a cycle: frames that do not
        // share their address fields.
        const bool first = (n % 8 < 4) != (n % 53 == 2);
        Bytes frame = capture::telemetryFrame(first ? "QZ7RA" : "QZ7RB", "CQ",
                                               static_cast<std::uint8_t>(s),
                                               (n % 8 < 4 ? a : b)[static_cast<std::size_t>(s)]);
        if (n % 97 == 3) {
            frame.insert(frame.begin(), 0x00);  // the command byte written by mistake
        }
        std::string line = capture::frameListLine(time, frame);
        if (n % 89 == 5) {
            line.replace(line.find('|'), 1, " | ");
        } else if (n % 83 == 11) {
            line.replace(line.find('|'), 1, ",");
        } else if (n % 101 == 13) {
            line += "G";  // not a digit
        }
        if (n % 61 == 17) {
            for (char& c : line) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            line.replace(10, 1, " ");
        }
        lines.push_back({line, second});
        if (n % 71 == 0) {
            lines.push_back(
                {capture::frameListLine(time, capture::plainFrame("QZ7RA>CQ:beacon")), second});
        }
        if (n % 131 == 0) {
            lines.push_back({n % 2 == 0 ? "" : " \t ", second});
        }
    }
    return lines;
}

std::string listText(const std::vector<Line>& lines, const std::string& lineEnd, bool mark) {
    std::string text = mark ? "\xEF\xBB\xBF" : "";
    for (const Line& line : lines) {
        text += line.text + lineEnd;
    }
    return text;
}

// What a run gave: the cycles, the list's counts and the decoder's.
struct Decoded {
    std::vector<std::string> cycles;
    FrameListCounters list;
    DecodeCounters decoder;
};

// The decoder part-way through a cycle of a capture before, which the list carries on.
CaptureDecoder decoderAfterACapture() {
    CaptureDecoder decoder;
    capture::CaptureBuilder before;
    before.frame(capture::textTimeStampFrame("2026-11-01 00:00:00"))
        .subframe("QZ7RA", "CQ", 0, {1, 2, 3, 4})
        .subframe("QZ7RA", "CQ", 1, {5, 6, 7, 8});
    CycleLog ignored;
    decoder.beginFile();
    decoder.feed(before.bytes(), ignored);
    decoder.endFile(ignored);
    return decoder;
}

Decoded heldWhole(const std::string& text) {
    Decoded held;
    CaptureDecoder decoder = decoderAfterACapture();
    CycleLog log;
    FrameListReader reader;
    reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                decoder, log);
    reader.end(decoder, log);
    EXPECT_TRUE(reader.refusal().empty());
    return {log.cycles, reader.counters(), decoder.counters()};
}

Decoded fromFile(const std::string& path) {
    CaptureDecoder decoder = decoderAfterACapture();
    CycleLog log;
    const CaptureReport report = decodeFile(path, decoder, log);
    EXPECT_FALSE(report.error);
    return {log.cycles, report.frameList, decoder.counters()};
}

// Rearrangements of the lines in time order.
void keep(std::vector<Line>&) {}
void newestFirst(std::vector<Line>& lines) {
    std::reverse(lines.begin(), lines.end());
}
// Newest first, the lines of each time in the order they came: put in order again, the cycles
// of a run of equal times complete.
void newestFirstRunsKept(std::vector<Line>& lines) {
    std::vector<Line> arranged;
    for (auto end = lines.end(); end != lines.begin();) {
        auto begin = end - 1;
        while (begin != lines.begin() && (begin - 1)->second == end[-1].second) {
            --begin;
        }
        arranged.insert(arranged.end(), begin, end);
        end = begin;
    }
    lines = arranged;
}
// Two exports newest first, one after the other: the pass from the end gives up at the seam.
void twoExports(std::vector<Line>& lines) {
    const auto middle = lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2);
    std::reverse(lines.begin(), middle);
    std::reverse(middle, lines.end());
}
// In order but for the first frame's line, which comes last: the pass from the start gives up
// at the end.
void firstLineLast(std::vector<Line>& lines) {
    std::rotate(lines.begin() + 1, lines.begin() + 2, lines.end());
}
void shuffled(std::vector<Line>& lines) {
    std::mt19937 random(11);
    std::shuffle(lines.begin(), lines.end(), random);
}

struct OrderCase {
    const char* name;
    void (*arrange)(std::vector<Line>&);
    bool inOnePass;
};

class OnePassOrders : public testing::TestWithParam<OrderCase> {};

TEST_P(OnePassOrders, DecodeAsTheListHeldWholeAndPutInOrder) {
    const OrderCase& c = GetParam();
    std::vector<Line> lines = linesInTimeOrder();
    c.arrange(lines);
    TempDir dir;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        for (const bool mark : {false, true}) {
            SCOPED_TRACE(std::string(lineEnd[0] == '\n' ? "LF" : lineEnd[1] ? "CR LF" : "CR") +
                         (mark ? ", byte order mark" : ""));
            const std::string text = listText(lines, lineEnd, mark);
            const std::string path = dir.file("list.txt", Bytes(text.begin(), text.end()));
            const Decoded expected = heldWhole(text);
            ASSERT_GT(expected.list.lines, 3000u);
            const Decoded got = fromFile(path);
            EXPECT_EQ(got.cycles, expected.cycles);
            EXPECT_EQ(got.list, expected.list);
            EXPECT_EQ(got.decoder, expected.decoder);

            // Whether the pass itself took the list, or gave it up with the decoder as it was.
            auto opened = platform::openRegularFile(path);
            const auto& file = std::get<platform::FileDescriptor>(opened);
            CaptureDecoder decoder = decoderAfterACapture();
            const DecodeCounters before = decoder.counters();
            CycleLog log;
            const auto once = decodeListInOnePass(file, text.size(), decoder, log, 64 << 20);
            EXPECT_EQ(once.has_value(), c.inOnePass);
            if (!once) {
                EXPECT_TRUE(log.cycles.empty());
                EXPECT_EQ(decoder.counters(), before);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, OnePassOrders,
                         testing::Values(OrderCase{"InOrder", keep, true},
                                         OrderCase{"NewestFirst", newestFirst, true},
                                         OrderCase{"NewestFirstRunsKept", newestFirstRunsKept, true},
                                         OrderCase{"TwoExportsNewestFirst", twoExports, false},
                                         OrderCase{"FirstLineLast", firstLineLast, false},
                                         OrderCase{"Shuffled", shuffled, false}),
                         [](const auto& info) { return info.param.name; });

TEST(OnePass, GivesUpWhenTheCyclesWouldTakeMoreThanItsLimit) {
    const std::string text = listText(linesInTimeOrder(), "\n", false);
    TempDir dir;
    auto opened = platform::openRegularFile(dir.file("list.txt", Bytes(text.begin(), text.end())));
    const auto& file = std::get<platform::FileDescriptor>(opened);
    for (const std::size_t limit : {std::size_t{64} << 20, std::size_t{4096}}) {
        CaptureDecoder decoder;
        CycleLog log;
        const auto once = decodeListInOnePass(file, text.size(), decoder, log, limit);
        EXPECT_EQ(once.has_value(), limit > 4096);
        EXPECT_EQ(log.cycles.empty(), limit == 4096);
    }
}

// Counts the frames a tap is shown.
class FrameCount final : public FrameTap {
public:
    void onFrame(std::span<const std::uint8_t>, std::uint64_t, std::string_view) override {
        ++frames;
    }
    std::uint64_t frames = 0;
};

TEST(OnePass, ATapSeesEveryFrameOfAListOnce) {
    std::vector<Line> lines = linesInTimeOrder();
    firstLineLast(lines);  // read again after the pass gave up
    const std::string text = listText(lines, "\n", false);
    TempDir dir;
    const std::string path = dir.file("list.txt", Bytes(text.begin(), text.end()));
    CaptureDecoder decoder;
    FrameCount tap;
    decoder.setFrameTap(&tap);
    CycleLog log;
    const CaptureReport report = decodeFile(path, decoder, log);
    EXPECT_EQ(tap.frames, 2 * report.frameList.lines);
    EXPECT_EQ(tap.frames, decoder.counters().frames);
}

}  // namespace
}  // namespace tarn

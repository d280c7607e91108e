// What SatNOGS gives, read from files: frame lists in any order (put in time order from an
// index, or held while they come from a stream), the database's JSON, the network's data files
// and the looser list shapes, each held against a KISS capture of the same frames; and the
// hints for files that give nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "capture/frame_list_order.h"
#include "decoding/satnogs_json.h"
#include "platform/reading.h"
#include "tests/capture/same_frames.h"
#include "tests/support/process_memory.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::csvOf;
using testing_support::kGroups;
using testing_support::kOtherGroups;
using testing_support::RecordCollector;
using testing_support::TempDir;

// One frame heard: its time text and its frame, command byte first.
struct Heard {
    // Kept as text, since each output shape writes it out unchanged: into a KISS time stamp, a
    // list line or a JSON string.
    std::string time;
    // kissCapture writes all of it, while the lists leave out the first byte, so the same frame is
    // one byte shorter there.
    Bytes frame;
};

// `cycles` cycles of both satellites, each sub-frame at its own second when `ownTimes`, all
// four at the cycle's second otherwise; in time order.
std::vector<Heard> heardFrames(int cycles, bool ownTimes = true, const char* zone = "") {
    std::vector<Heard> heard;
    // Counts on over the minutes: the 31st frame with its own time falls at second 60 and reads
    // 21:01:00. Without own times the clock moves only after sub-frame 3, so the whole of cycle n
    // stands at second 2n.
    int second = 0;
    for (int n = 0; n < cycles; ++n) {
        const SubframeGroups& groups = n % 2 == 0 ? kGroups : kOtherGroups;
        for (int s = 0; s < 4; ++s) {
            char time[40];
            std::snprintf(time, sizeof time, "2026-11-30 21:%02d:%02d%s", second / 60, second % 60,
                          zone);
            heard.push_back({time, capture::telemetryFrame(n % 2 == 0 ? "QZ7RA" : "QZ7RB", "CQ",
                                                           static_cast<std::uint8_t>(s),
                                                           groups[static_cast<std::size_t>(s)])});
            if (ownTimes || s == 3) {
                second += 2;
            }
        }
    }
    return heard;
}

// Puts a time stamp before every frame, even where the time has not changed. A record takes the
// stamp in force when its cycle completes, so the capture then says as much about time as a list
// with a time on each line.
Bytes kissCapture(const std::vector<Heard>& heard) {
    CaptureBuilder capture;
    for (const Heard& h : heard) {
        capture.frame(capture::textTimeStampFrame(h.time)).frame(h.frame);
    }
    return capture.bytes();
}

// Writes no header line; the shapes that need one put it in front themselves. `lineEnd` also
// follows the last frame, so the text never ends in an open line.
std::string listOf(const std::vector<Heard>& heard, const std::string& lineEnd = "\n") {
    std::string list;
    for (const Heard& h : heard) {
        list += capture::frameListLine(h.time, h.frame) + lineEnd;
    }
    return list;
}

// Each character becomes one byte, and one outside ASCII keeps its bit pattern, which the byte
// order marks of utf16 rely on.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The CSV of `heard` as a KISS capture: what every other shape of the same frames must give.
std::string kissCsv(const std::vector<Heard>& heard) {
    TempDir dir;
    return csvOf({dir.file("pass.kss", kissCapture(heard))});
}

// Opens `path` for decodeOrderedList.
platform::FileDescriptor openForTest(const std::string& path) {
    // A failed open leaves the other alternative in `opened`; std::get then throws and the test
    // fails here instead of going on with a bad descriptor.
    auto opened = platform::openRegularFile(path);
    return std::move(std::get<platform::FileDescriptor>(opened));
}

struct OrderCase {
    const char* name;
    // Passed to heardFrames. When false, four lines share each time and sorting cannot tell them
    // apart, so `arrange` must leave the sub-frames of a cycle in their order.
    bool ownTimes;
    // Rearranges the lines of the list in time order.
    void (*arrange)(std::vector<Heard>&);
};

// The control case: the paths that sort must also leave a list already in order as it is.
void keep(std::vector<Heard>&) {}
void reverse(std::vector<Heard>& heard) {
    std::reverse(heard.begin(), heard.end());
}
void shuffle(std::vector<Heard>& heard) {
    // The fixed seed gives the same order on every run with one standard library, so a failure can
    // be repeated.
    std::mt19937 random(24);
    std::shuffle(heard.begin(), heard.end(), random);
}
// Cycles whose four sub-frames share a time, the cycles newest first: equal times keep their
// file order.
void reverseCycles(std::vector<Heard>& heard) {
    std::vector<Heard> cycles;
    // Takes blocks of four from the end: of 28 lines first 24 to 27, then 20 to 23, down to 0 to
    // 3. The unsigned `i` stops at 0 because the loop asks for at least 4. A remainder at the
    // front would be lost, but heardFrames gives whole cycles.
    for (std::size_t i = heard.size(); i >= 4; i -= 4) {
        cycles.insert(cycles.end(), heard.begin() + static_cast<std::ptrdiff_t>(i - 4),
                      heard.begin() + static_cast<std::ptrdiff_t>(i));
    }
    heard = cycles;
}

class ListOrders : public testing::TestWithParam<OrderCase> {};

// Runs one arranged list through three ways of reading it: decodeFile, decodeOrderedList on a
// descriptor, and FrameListReader fed by hand. Each must give, byte for byte, the CSV of the KISS
// capture made from the list before it was arranged.
TEST_P(ListOrders, DecodeLikeTheListInTimeOrder) {
    const OrderCase& c = GetParam();
    const std::vector<Heard> ordered = heardFrames(7, c.ownTimes);
    std::vector<Heard> arranged = ordered;
    c.arrange(arranged);
    const std::string expected = kissCsv(ordered);
    TempDir dir;
    for (const char* lineEnd : {"\n", "\r\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const std::string list = listOf(arranged, lineEnd);
        // From a regular file, held.
        const std::string path = dir.file("frames.txt", bytesOf(list));
        EXPECT_EQ(csvOf({path}), expected);
        // By its index: at once, and after giving up holding the lines part-way.
        for (const std::size_t heldLimit : {std::size_t{0}, list.size() / 2}) {
            SCOPED_TRACE(heldLimit);
            std::ostringstream out;
            CsvStreamWriter writer(out, '.');
            writer.writeHeader();
            // Decoder and writer are new in each round, as half-filled cycles or a header from the
            // round before would change the CSV.
            CaptureDecoder decoder;
            const auto file = openForTest(path);
            const OrderedListResult result =
                decodeOrderedList(file, decoder, writer, kMostIndexedLines, heldLimit);
            writer.finish();
            EXPECT_FALSE(result.error);
            EXPECT_EQ(out.str(), expected);
        }
        // From a stream, held: whole and in pieces.
        for (const std::size_t piece : {list.size(), std::size_t{7}}) {
            std::ostringstream out;
            CsvStreamWriter writer(out, '.');
            writer.writeHeader();
            CaptureDecoder decoder;
            FrameListReader reader;
            for (std::size_t i = 0; i < list.size(); i += piece) {
                // The last piece may be shorter; without the minimum the span would run past the
                // end of the text.
                const auto n = std::min(piece, list.size() - i);
                reader.feed(std::span(reinterpret_cast<const std::uint8_t*>(list.data()) + i, n),
                            decoder, writer);
            }
            // Lines held for sorting can only be decoded once no earlier one can follow, so this
            // must come before the writer finishes.
            reader.end(decoder, writer);
            writer.finish();
            EXPECT_EQ(out.str(), expected);
            EXPECT_TRUE(reader.refusal().empty());
        }
    }
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lists, ListOrders,
                         testing::Values(OrderCase{"InOrder", true, keep},
                                         OrderCase{"NewestFirst", true, reverse},
                                         OrderCase{"Shuffled", true, shuffle},
                                         OrderCase{"EqualTimesNewestFirst", false, reverseCycles}),
                         [](const auto& info) { return info.param.name; });

TEST(ListOrder, SaysHowManyLinesCameAfterALaterOne) {
    std::vector<Heard> heard = heardFrames(2);
    const std::string inOrder = listOf(heard);
    // The seconds of the lines now run 10, 2, 4, 6, 8, 0, 12, 14. Five lines are earlier than the
    // 10 before them; 12 and 14 are not, so they don't count.
    std::swap(heard[0], heard[5]);  // lines 2 to 6 come after the later line 1
    TempDir dir;
    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report =
        decodeFile(dir.file("frames.txt", bytesOf(listOf(heard))), decoder, sink);
    // Eight lines read, none not understood, five out of order. Both cycles are still complete, as
    // the lines were sorted before decoding.
    EXPECT_EQ(report.frameList, (FrameListCounters{8, 0, 5, 0}));
    EXPECT_EQ(report.counters.records, 2u);
}

TEST(ListOrder, BeyondTheLimitAListOutOfOrderIsRefusedAndOneInOrderIsRead) {
    const std::vector<Heard> ordered = heardFrames(4);
    std::vector<Heard> reversed = ordered;
    std::reverse(reversed.begin(), reversed.end());
    TempDir dir;
    const std::string expected = kissCsv(ordered);
    {
        const auto file = openForTest(dir.file("new-first.txt", bytesOf(listOf(reversed))));
        CaptureDecoder decoder;
        RecordCollector sink;
        // The index may have 5 lines and nothing may be held, but the list has 16 lines, so it
        // cannot be put in order.
        const OrderedListResult result = decodeOrderedList(file, decoder, sink, 5, 0);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->number, EFBIG);
        // The refusal must come before the first frame is decoded; otherwise the caller would be
        // left with part of the records in the wrong order.
        EXPECT_TRUE(sink.records.empty());
        EXPECT_EQ(decoder.counters().frames, 0u);
    }
    {
        const auto file = openForTest(dir.file("in-order.txt", bytesOf(listOf(ordered))));
        CaptureDecoder decoder;
        RecordCollector sink;
        // The same limits as above, yet all 16 lines give their 4 records: a list in order needs
        // no index of the whole.
        const OrderedListResult result = decodeOrderedList(file, decoder, sink, 5, 0);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(sink.records.size(), 4u);
    }
    // Held from a stream: refused before anything is decoded, or decoded as it comes.
    for (const bool inOrder : {false, true}) {
        const std::string list = listOf(inOrder ? ordered : reversed);
        CaptureDecoder decoder;
        RecordCollector sink;
        // The text has 16 lines of about 300 characters, far more than the 1000 that may be held,
        // so both lists pass the limit.
        FrameListReader reader(ListOrder::Time, 1000);
        reader.feed(bytesOf(list), decoder, sink);
        reader.end(decoder, sink);
        EXPECT_EQ(reader.refusal().empty(), inOrder);
        EXPECT_EQ(sink.records.size(), inOrder ? 4u : 0u);
    }
}

TEST(ListOrder, ALongListInOrderIsReadInBoundedMemory) {
    // A million lines, 34 MB, against an index of a thousand lines and 1 MiB of held lines.
    std::string list;
    // Seven bytes are too few for telemetry, so the collector gathers no records and its memory
    // does not blur the measurement.
    const std::string frame = "|86A240404040E0";
    for (int n = 0; n < 1'000'000; ++n) {
        char time[32];
        // One line for each tenth of a second, so the times never go back. The last, n = 999,999,
        // reads 2026-01-02 03:46:39.900.
        std::snprintf(time, sizeof time, "2026-%02d-%02d %02d:%02d:%02d.%03d", 1 + n / 86'400'000,
                      1 + n / 864'000 % 28, n / 36'000 % 24, n / 600 % 60, n / 10 % 60,
                      n % 10 * 100);
        list += time + frame + "\n";
    }
    TempDir dir;
    const auto file = openForTest(dir.file("long.txt", bytesOf(list)));
    list = {};
    CaptureDecoder decoder;
    RecordCollector sink;
    // Taken after the text is written and emptied, so that building the list does not count as
    // growth.
    const std::int64_t before = testing_support::residentBytes();
    const OrderedListResult result = decodeOrderedList(file, decoder, sink, 1000, 1 << 20);
    const std::int64_t growth = testing_support::residentBytes() - before;
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.counters.lines, 1'000'000u);
    EXPECT_EQ(result.counters.reordered, 0u);
    // 8 MiB leaves room above the 1 MiB of held lines but is far below the size of the file, so a
    // reader that kept the whole list would fail.
    EXPECT_LT(growth, 8 << 20);
}

// The same frames in the shapes SatNOGS writes them, each against the KISS capture.
struct ShapeCase {
    const char* name;
    const char* zone;  // of the times of the frames
    // Makes the whole content of the file, with header, brackets or byte order mark where the
    // shape has them.
    std::string (*write)(const std::vector<Heard>&);
    CaptureFormat format;
};

std::string jsonItem(const Heard& h) {
    // With an empty time the line begins with the bar; substr(1) leaves the bare digits.
    std::string hex = capture::frameListLine("", h.frame).substr(1);
    // The null, the array and the inner object are there to be passed over: a reader that knew
    // only strings and numbers would stop at them.
    return R"({"sat_id": "ABCD-1234", "norad_cat_id": 99999, "transmitter": null,
  "app_source": "network", "observer": "QZ7XX-KN", "station_id": [7, 8],
  "observation": {"id": 1}, "timestamp": ")" +
           h.time + R"(", "frame": ")" + hex + R"(", "version": "1.0"})";
}

std::string jsonArray(const std::vector<Heard>& heard) {
    std::string text = "[\n";
    for (std::size_t i = 0; i < heard.size(); ++i) {
        // Writes the items newest first: of 20 frames, item 0 is heard[19]. The records only come
        // out right if the reader sorts by time.
        text += (i == 0 ? "  " : ",\n  ") + jsonItem(heard[heard.size() - 1 - i]);
    }
    return text + "\n]\n";
}

// The items lie one level down, under "results". The count is fixed text: it says 28 even when
// `heard` has 20 frames, and the test expects 20 lines.
std::string jsonPage(const std::vector<Heard>& heard) {
    return R"({"count": 28, "next": "https://db.satnogs.org/api/telemetry/?cursor=cD0yMDI",
 "previous": null, "results": )" +
           jsonArray(heard) + "}";
}

std::string commaExport(const std::vector<Heard>& heard) {
    std::string text = "timestamp,frame\r\n";
    for (const Heard& h : heard) {
        std::string line = capture::frameListLine(h.time, h.frame);
        // Only the first bar separates time and frame, and frameListLine writes it right after the
        // time.
        line[line.find('|')] = ',';
        text += line + "\r\n";
    }
    return text;
}

std::string spacedBars(const std::vector<Heard>& heard) {
    std::string text;
    for (const Heard& h : heard) {
        std::string line = capture::frameListLine(h.time, h.frame);
        text += line.replace(line.find('|'), 1, " | ") + "\n";
    }
    return text;
}

// The header takes 1,470 bytes before the first frame, and none of its lines has a bar, so the
// format cannot be told from the first few lines.
std::string longHeader(const std::vector<Heard>& heard) {
    std::string text;
    for (int n = 0; n < 20; ++n) {
        text += "# Frames of QZ7RA and QZ7RB downloaded from the SatNOGS database, line " +
                std::to_string(n) + "\n";
    }
    return text + listOf(heard);
}

// Right for ASCII only, since each character just gets a zero byte beside it: 't' becomes 00 74 in
// big endian and 74 00 in little endian.
std::string utf16(const std::string& text, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : text) {
        // The braces make a string of two characters; a literal "\0" would be read as empty.
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

std::string utf16Le(const std::vector<Heard>& heard) {
    return utf16("timestamp|frame\r\n" + listOf(heard, "\r\n"), false);
}
std::string utf16Be(const std::vector<Heard>& heard) {
    return utf16("timestamp|frame\r\n" + listOf(heard, "\r\n"), true);
}

class SatnogsShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(SatnogsShapes, GiveTheRecordsOfTheSameFramesInAKissCapture) {
    const ShapeCase& c = GetParam();
    const std::vector<Heard> heard = heardFrames(5, true, c.zone);
    TempDir dir;
    // The name has no extension and no time, so the format must come from the content.
    const std::string path = dir.file("frames", bytesOf(c.write(heard)));
    CaptureDecoder decoder;
    RecordCollector sink;
    const CaptureReport report = decodeFile(path, decoder, sink);
    // GoogleTest evaluates the message only when the check fails, which is when there is an error
    // to read the description from.
    EXPECT_FALSE(report.error) << report.error->description;
    EXPECT_EQ(report.format, c.format);
    EXPECT_EQ(report.frameList.lines, heard.size());
    // Reads the file a second time with a new decoder. Both sides carry the same zone in their
    // times, so it must be treated alike in every shape.
    EXPECT_EQ(csvOf({path}), kissCsv(heard));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SatnogsShapes,
    testing::Values(ShapeCase{"JsonArray", "Z", jsonArray, CaptureFormat::SatnogsJson},
                    ShapeCase{"JsonPage", "Z", jsonPage, CaptureFormat::SatnogsJson},
                    ShapeCase{"CommaExport", ".123+00:00", commaExport, CaptureFormat::FrameList},
                    ShapeCase{"SpacesAroundTheBar", "", spacedBars, CaptureFormat::FrameList},
                    ShapeCase{"TwentyLinesOfHeader", "", longHeader, CaptureFormat::FrameList},
                    ShapeCase{"Utf16LittleEndian", "", utf16Le, CaptureFormat::FrameList},
                    ShapeCase{"Utf16BigEndian", "", utf16Be, CaptureFormat::FrameList}),
    [](const auto& info) { return info.param.name; });

TEST(SatnogsJson, ItemsWithoutTheirFieldsAreNotUnderstoodAndABreakIsSaid) {
    const std::vector<Heard> heard = heardFrames(1, true, "Z");
    // One whole item, then four that cannot be used: no frame, a number, an array, and a frame
    // that is not a string.
    const std::string items = jsonItem(heard[0]) + ", {\"timestamp\": \"" + heard[1].time +
                              "\"}, 17, [1], {\"frame\": 5, \"timestamp\": \"x\"}";
    TempDir dir;
    {
        CaptureDecoder decoder;
        RecordCollector sink;
        const CaptureReport report =
            decodeFile(dir.file("page.json", bytesOf("[" + items + "]")), decoder, sink);
        EXPECT_FALSE(report.error);
        EXPECT_EQ(report.frameList, (FrameListCounters{1, 4, 0, 0}));
    }
    {
        CaptureDecoder decoder;
        RecordCollector sink;
        const CaptureReport report =
            decodeFile(dir.file("cut.json", bytesOf("[" + items + ", {\"times")), decoder, sink);
        // The text ends inside a key. The error is reported, but the item read before the break
        // still counts and the format stays known.
        ASSERT_TRUE(report.error);
        EXPECT_EQ(report.format, CaptureFormat::SatnogsJson);
        EXPECT_EQ(report.frameList.lines, 1u);
    }
}

TEST(NetworkDataFiles, OneFrameEachAtTheTimeOfItsName) {
    // The four sub-frames of a cycle, as raw bytes, as hexadecimal text with a line end, and
    // as digits in groups.
    std::vector<Heard> heard;
    std::vector<std::string> contents;
    for (int s = 0; s < 4; ++s) {
        const Bytes frame = capture::telemetryFrame("QZ7RA", "CQ", static_cast<std::uint8_t>(s),
                                                    kGroups[static_cast<std::size_t>(s)]);
        heard.push_back({"2026-11-30T21:04:0" + std::to_string(s), frame});
        const std::string hex = capture::frameListLine("", frame).substr(1);
        std::string spaced;
        // Two digits a step; i % 32 is 30 at every 16th byte, so the digits stand in rows of 16
        // bytes.
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            spaced += hex.substr(i, 2) + (i % 32 == 30 ? "\n" : " ");
        }
        // Files 0 and 3 hold raw bytes from the second byte on, because the command byte belongs
        // to KISS and not to the frame.
        contents.push_back(s == 1   ? hex + "\n"
                           : s == 2 ? spaced
                                    : std::string(frame.begin() + 1, frame.end()));
    }
    TempDir dir;
    std::vector<std::string> paths;
    for (int s = 0; s < 4; ++s) {
        // The name writes the time with hyphens, 21-04-00, where the expected text has 21:04:00,
        // so the reader must turn them into colons.
        paths.push_back(
            dir.file("data_511234" + std::to_string(s) + "_2026-11-30T21-04-0" + std::to_string(s),
                     bytesOf(contents[static_cast<std::size_t>(s)])));
        CaptureDecoder decoder;
        RecordCollector sink;
        const CaptureReport report = decodeFile(paths.back(), decoder, sink);
        EXPECT_EQ(report.format, CaptureFormat::NetworkDataFile);
        EXPECT_EQ(report.frameList.lines, 1u);
    }
    // Each file has a quarter of the cycle. The record only forms because csvOf uses one decoder
    // for all the paths, which keeps the filled slots from file to file.
    EXPECT_EQ(csvOf(paths), kissCsv(heard));
    // A name of another shape is judged by the bytes.
    CaptureDecoder decoder;
    // This name stops at the minutes. The bytes are those of the second file, which its full name
    // made a network data file.
    RecordCollector sink;
    EXPECT_EQ(
        decodeFile(dir.file("data_5112340_2026-11-30T21-04", bytesOf(contents[1])), decoder, sink)
            .format,
        CaptureFormat::Kiss);
}

TEST(Hints, AFileOfNeitherShapeAndFramesWithTheirCommandByteAreSaid) {
    const std::vector<Heard> heard = heardFrames(2);
    std::string withCommand;
    for (const Heard& h : heard) {
        // frameListLine leaves out the first byte of what it gets. With another 00 in front it
        // drops that one, and the frame's own command byte stays in the line.
        Bytes frame{0x00};
        frame.insert(frame.end(), h.frame.begin(), h.frame.end());
        withCommand += capture::frameListLine(h.time, frame) + "\n";
    }
    const Bytes kiss = kissCapture(heard);
    struct Case {
        const char* name;
        std::string bytes;
        // Empty where the file gives frames as it should and there is nothing to say.
        std::string hint;
    };
    const Case cases[] = {
        {"text of no shape", "hello\nworld\n", kNotACaptureHint},
        {"a KISS capture", std::string(kiss.begin(), kiss.end()), ""},
        {"a list", listOf(heard), ""},
        {"frames with a command byte", withCommand, kCommandByteHint},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureDecoder decoder;
        RecordCollector sink;
        EXPECT_EQ(decodeFile(dir.file("file", bytesOf(c.bytes)), decoder, sink).hint, c.hint);
    }
    // Such frames are decoded without the byte: an AX.25 frame never begins with 00.
    EXPECT_EQ(csvOf({dir.file("with.txt", bytesOf(withCommand))}), kissCsv(heard));
}

}  // namespace
}  // namespace tarn

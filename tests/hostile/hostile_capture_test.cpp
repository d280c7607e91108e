// Captures no station writes on purpose: floods of framing bytes, escapes everywhere, frames
// far longer than the frame buffer, noise, a time stamp of a megabyte, ten times more cycles
// than the window's record table holds, and frame lists with lines of many megabytes. Each is
// written to a temporary file at test time, in pieces, and read with decodeFile into the window's
// RecordTable and a CSV stream at once. None may crash or hang, the decoder's memory may not grow
// with the capture, and the records and counts are those the framing rules give: worked out by hand
// for the table of cases, held against the literal reference decoder for the noise.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/capture_decoder.h"
#include "export/csv_format.h"
#include "decoding/kiss_frame.h"
#include "decoding/record_table.h"
#include "capture/capture_file.h"
#include "tests/hostile/capture_file_writer.h"
#include "tests/hostile/reference_decoder.h"
#include "tests/support/process_memory.h"
#include "tests/support/record_collector.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn::hostile {
namespace {

namespace fs = std::filesystem;
using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::residentBytes;
using testing_support::TempDir;

constexpr std::uint64_t kMegabyte = 1 << 20;
constexpr std::int64_t kMemoryGrowthBound = 32 * 1024 * 1024;

// Counts the lines written to it and keeps the last one, so that a CSV of any length can be
// checked without being held in memory.
class LineCounter final : public std::streambuf {
public:
    std::uint64_t lines() const { return lines_; }
    const std::string& lastLine() const { return last_; }

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        for (std::streamsize i = 0; i < count; ++i) {
            put(text[i]);
        }
        return count;
    }
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            put(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

private:
    void put(char c) {
        current_ += c;
        if (c == '\n') {
            ++lines_;
            last_.swap(current_);
            current_.clear();
        }
    }

    std::uint64_t lines_ = 0;
    std::string current_;
    std::string last_;
};

// The window's record table and a CSV stream with no limit, fed the same records.
class TableAndCsv final : public RecordSink {
public:
    TableAndCsv(RecordTable& table, CsvStreamWriter& csv) : table_(table), csv_(csv) {}
    void addCycle(const BeaconCycle& cycle) override {
        table_.addCycle(cycle);
        csv_.addCycle(cycle);
    }

private:
    RecordTable& table_;
    CsvStreamWriter& csv_;
};

// What one capture gave.
struct Decoded {
    CaptureDecoder decoder;
    std::unique_ptr<RecordTable> table = std::make_unique<RecordTable>();
    std::uint64_t csvLines = 0;  // the header not counted
    std::string lastCsvLine;
    std::int64_t memoryGrowth = 0;
    std::optional<platform::FileError> error;
    CaptureReport report;
};

std::unique_ptr<Decoded> decodeCapture(const std::string& path) {
    auto d = std::make_unique<Decoded>();
    LineCounter counter;
    std::ostream stream(&counter);
    CsvStreamWriter csv(stream, '.');
    csv.writeHeader();
    TableAndCsv sink(*d->table, csv);
    const std::int64_t before = residentBytes();
    d->report = decodeFile(path, d->decoder, sink);
    d->error = d->report.error;
    d->memoryGrowth = residentBytes() - before;
    EXPECT_TRUE(csv.finish());
    d->csvLines = counter.lines() - 1;
    d->lastCsvLine = counter.lastLine();
    return d;
}

// What holds for every capture, whatever its bytes.
void expectSoundOutcome(const Decoded& d) {
    const std::uint64_t records = d.decoder.counters().records;
    const std::uint64_t stored = std::min<std::uint64_t>(records, RecordTable::kCapacity);
    EXPECT_EQ(static_cast<std::uint64_t>(d.table->recordCount()), stored);
    EXPECT_EQ(d.table->notStored(), records - stored);
    EXPECT_EQ(d.csvLines, records);
    for (int i = 1; i <= d.table->recordCount(); ++i) {
        const TlmRecord& r = d.table->entry(i);
        ASSERT_EQ(r.path.size(), 16u) << "entry " << i;
        ASSERT_LE(r.rxTime.size(), 19u) << "entry " << i;
        ASSERT_EQ(r.value[0], 0.0) << "entry " << i;
        for (const double v : r.value) {
            ASSERT_TRUE(std::isfinite(v)) << "entry " << i;
        }
    }
    EXPECT_LE(d.decoder.rxTimeText().size(), RxTimeText::kRxTimeTextKept);
    EXPECT_LT(d.memoryGrowth, kMemoryGrowthBound) << "the decoder's memory grew with the capture";
}

// ---------------------------------------------------------------------------------------
// The table of captures whose outcome follows from the rules by hand.

struct HostileCase {
    std::string name;
    std::function<void(CaptureFileWriter&)> write;
    // All counters but `bytes`, which is the size of the file written.
    DecodeCounters expected;
    // Further checks of the frame buffer, the time-stamp text and the records.
    std::function<void(const Decoded&)> check = [](const Decoded&) {};
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

const Bytes kSubframe3 = capture::telemetryFrame("QZ7RA", "CQ", 3, {5, 6, 7, 8});

// Three sub-frames of a cycle, then a frame of `length` bytes that begins as the sub-frame 3
// that would close it. A frame of any length but 145 is no telemetry frame, however its
// length is cut to fit a narrower counter (65,681 is 145 + 65,536), so only 145 gives a record.
// A 600-byte frame first fills the frame buffer, so that elements a shorter frame does not
// reach show that the buffer is never cleared.
HostileCase frameOfLength(std::uint64_t length) {
    HostileCase c;
    c.name = "FrameOf" + std::to_string(length) + "Bytes";
    c.write = [length](CaptureFileWriter& out) {
        CaptureBuilder before;
        before.frame(Bytes(600, 0xEE));
        for (int s = 0; s < 3; ++s) {
            before.subframe("QZ7RA", "CQ", s, {1, 2, 3, 4});
        }
        out.put(before.bytes());
        out.put(kFend);
        out.put(kSubframe3);  // holds no byte that needs an escape
        out.putRepeated(0x77, length - kSubframe3.size());
        out.put(kFend);
    };
    const bool telemetry = length == 145;
    c.expected = {.frames = 5,
                  .telemetryFrames = telemetry ? 4u : 3u,
                  .records = telemetry ? 1u : 0u,
                  .longFrames = length > 512 ? 2u : 1u};
    c.check = [length](const Decoded& d) {
        if (length == 145) {
            EXPECT_EQ(d.table->entry(1).path, "QZ7RA  -> CQ    ");
        }
    };
    return c;
}

std::string clockText(int seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "2026-03-14 %02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::vector<HostileCase> hostileCases() {
    std::vector<HostileCase> cases;

    // FEND FEND is an empty frame; an odd last FEND opens one that the end of the file closes.
    cases.push_back({"OnlyFends",
                     [](CaptureFileWriter& out) { out.putRepeated(kFend, kMegabyte + 1); },
                     {.frames = kMegabyte / 2 + 1, .emptyFrames = kMegabyte / 2 + 1}});

    // A file that never has a FEND is skipped to its end: no frame at all.
    cases.push_back(
        {"OnlyFescs", [](CaptureFileWriter& out) { out.putRepeated(kFesc, kMegabyte); }, {}});

    // After an opening FEND, FESC before FESC stands for itself, and so does the last one.
    cases.push_back({"OneFrameOfOnlyFescs",
                     [](CaptureFileWriter& out) {
                         out.put(kFend);
                         out.putRepeated(kFesc, kMegabyte);
                     },
                     {.frames = 1, .longFrames = 1}});

    // A sub-frame with a lone FESC put before each of its bytes in turn and before its closing
    // FEND, then once more before the end of the file: every FESC stands for itself, so every
    // frame is 146 bytes long and none is a telemetry frame; a FESC that swallowed the FEND
    // after it or vanished would merge frames or leave a 145-byte sub-frame.
    cases.push_back({"FescAtEveryPosition",
                     [](CaptureFileWriter& out) {
                         const Bytes t = capture::telemetryFrame("QZ7RA", "CQ", 0, {1, 2, 3, 4});
                         for (std::size_t i = 0; i <= t.size(); ++i) {
                             out.put(kFend);
                             out.put(std::span(t).first(i));
                             out.put(kFesc);
                             out.put(std::span(t).subspan(i));
                             out.put(kFend);
                         }
                         out.put(kFend);
                         out.put(t);
                         out.put(kFesc);
                     },
                     {.frames = 147}});

    // Escape pairs at odd offsets, so that a read chunk of any even size ends between FESC
    // and its partner: 600,000 escaped FESC bytes, then 600,000 escaped FEND bytes.
    cases.push_back({"EscapePairsAcrossReadChunks",
                     [](CaptureFileWriter& out) {
                         const std::uint8_t fesc[] = {kFesc, kTfesc};
                         const std::uint8_t fend[] = {kFesc, kTfend};
                         out.put(kFend);
                         out.putRepeated(fesc, 1'200'000);
                         out.put(kFend);
                         out.put(kFend);
                         out.putRepeated(fend, 1'200'000);
                         out.put(kFend);
                     },
                     {.frames = 2, .longFrames = 2}});

    // One frame of 100 MB that no FEND closes: the end of the file ends it.
    cases.push_back({"UnclosedFrameOf100MB",
                     [](CaptureFileWriter& out) {
                         Bytes pattern(0xC0);  // 0x00..0xBF: no framing byte
                         for (std::size_t i = 0; i < pattern.size(); ++i) {
                             pattern[i] = static_cast<std::uint8_t>(i);
                         }
                         out.put(kFend);
                         out.putRepeated(pattern, 100 * kMegabyte);
                     },
                     {.frames = 1, .longFrames = 1},
                     [](const Decoded& d) { EXPECT_EQ(d.decoder.rxTimeText(), ""); }});

    for (const std::uint64_t length : {145u, 512u, 513u, 514u, 32'768u, 65'681u, 70'000u}) {
        cases.push_back(frameOfLength(length));
    }

    // A time-stamp frame of 1 MB: its text is kept up to 23 bytes, of which records use 19.
    cases.push_back(
        {"TimeStampFrameOf1MB",
         [](CaptureFileWriter& out) {
             const std::string date = "2026-03-14 09:12:05";
             out.put(kFend);
             out.put(0x00);
             out.put(std::span(reinterpret_cast<const std::uint8_t*>(date.data()), date.size()));
             out.putRepeated(static_cast<std::uint8_t>('x'), kMegabyte - 1 - date.size());
             out.put(kFend);
             CaptureBuilder cycle;
             cycle.cycle("QZ7RA", "CQ", {});
             out.put(cycle.bytes());
         },
         {.frames = 5, .telemetryFrames = 4, .timeStampFrames = 1, .records = 1, .longFrames = 1},
         [](const Decoded& d) {
             EXPECT_EQ(d.decoder.rxTimeText(), "2026-03-14 09:12:05xxxx");
             EXPECT_EQ(d.table->entry(1).rxTime, "2026-03-14 09:12:05");
             EXPECT_EQ(d.lastCsvLine.substr(0, 20), "2026-03-14 09:12:05;");
         }});

    // 10,000 cycles, each after its own time stamp one second later: the table keeps the first
    // 1000 and counts the rest; the CSV stream gets every one. Channel 11 (OBC Resets, G2[2])
    // carries the cycle's number modulo 256.
    cases.push_back({"TenThousandCycles",
                     [](CaptureFileWriter& out) {
                         for (int n = 0; n < 10'000; ++n) {
                             SubframeGroups groups{};
                             groups[2][2] = static_cast<std::uint8_t>(n % 256);
                             CaptureBuilder c;
                             c.frame(capture::textTimeStampFrame(clockText(n)));
                             c.cycle("QZ7RA", "CQ", groups, static_cast<std::uint8_t>(4 * n));
                             out.put(c.bytes());
                         }
                     },
                     {.frames = 50'000,
                      .telemetryFrames = 40'000,
                      .timeStampFrames = 10'000,
                      .records = 10'000},
                     [](const Decoded& d) {
                         EXPECT_EQ(d.table->entry(1).rxTime, "2026-03-14 00:00:00");
                         EXPECT_EQ(d.table->entry(1000).rxTime, "2026-03-14 00:16:39");
                         EXPECT_EQ(d.table->entry(1000).value[11], 999 % 256);
                         // Cycle 9999 at 02:46:39; 9999 % 256 = 15; channels 5 and 6 are b - 64.
                         EXPECT_EQ(
                             d.lastCsvLine,
                             "2026-03-14 02:46:39;0.00;0.00;0.00;0.00;-64.00;-64.00;0.00;0.00;"
                             "0.00;0.00;15.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;"
                             "0.00;0.00;0.00;0.00;0.00;\r\n");
                     }});

    // 10,000 cycles of sub-frames 0, 1, 2 that no 3 closes: each 0 drops the cycle before it.
    cases.push_back({"CyclesThatNeverClose",
                     [](CaptureFileWriter& out) {
                         CaptureBuilder c;
                         for (int s = 0; s < 3; ++s) {
                             c.subframe("QZ7RA", "CQ", s, {9, 9, 9, 9});
                         }
                         for (int n = 0; n < 10'000; ++n) {
                             out.put(c.bytes());
                         }
                     },
                     {.frames = 30'000, .telemetryFrames = 30'000, .droppedCycles = 9'999}});

    // Frames that share their FENDs (FEND A FEND B FEND ...): only the first is read; every
    // later frame is taken for bytes before a FEND and skipped with the FEND after it.
    cases.push_back(
        {"TenThousandFramesSharingFends",
         [](CaptureFileWriter& out) {
             out.put(kFend);
             for (int n = 0; n < 10'000; ++n) {
                 out.put(capture::telemetryFrame("QZ7RA", "CQ", static_cast<std::uint8_t>(n), {}));
                 out.put(kFend);
             }
         },
         {.frames = 1, .telemetryFrames = 1}});
    return cases;
}

class HostileCapture : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCapture, DecodesAsTheRulesSayInBoundedMemory) {
    const HostileCase& c = GetParam();
    const TempDir dir;
    const std::string path = dir / (c.name + ".kss");
    std::uint64_t size = 0;
    {
        CaptureFileWriter out(path);
        c.write(out);
        out.flush();
        size = out.size();
    }
    const auto d = decodeCapture(path);
    ASSERT_FALSE(d->error) << d->error->description;
    DecodeCounters expected = c.expected;
    expected.bytes = size;
    EXPECT_EQ(d->decoder.counters(), expected);
    expectSoundOutcome(*d);
    c.check(*d);
}

INSTANTIATE_TEST_SUITE_P(Captures, HostileCapture, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------
// Frame lists no download tool writes: lines of many megabytes, floods of lines that are not
// understood or blank, a time of a megabyte. A good line first makes each file a list.

struct HostileListCase {
    std::string name;
    std::function<void(CaptureFileWriter&)> write;
    // All counters but `bytes`, which is the size of the file written.
    DecodeCounters expected;
    FrameListCounters lines;
};

void PrintTo(const HostileListCase& c, std::ostream* out) {
    *out << c.name;
}

void putText(CaptureFileWriter& out, std::string_view text) {
    out.put(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void putRepeatedText(CaptureFileWriter& out, std::string_view text, std::uint64_t count) {
    out.putRepeated(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    count);
}

// The list line of sub-frame `s` of a cycle of TARN-6A, and its line end.
std::string subframeLine(int s) {
    return capture::frameListLine(
               "2026-11-30 21:04:07",
               capture::telemetryFrame("QZ7RA", "CQ", static_cast<std::uint8_t>(s), {1, 2, 3, 4})) +
           "\r\n";
}

std::vector<HostileListCase> hostileListCases() {
    constexpr DecodeCounters kOneCycle{
        .frames = 8, .telemetryFrames = 4, .timeStampFrames = 4, .records = 1};
    std::vector<HostileListCase> cases;

    // Ten megabytes of digits: a line of the shape but for its length, between the sub-frames
    // of a cycle, which it does not disturb.
    cases.push_back({"LineOfTenMegabytesOfDigits",
                     [](CaptureFileWriter& out) {
                         for (int s = 0; s < 3; ++s) {
                             putText(out, subframeLine(s));
                         }
                         putText(out, "2026-11-30 21:04:08|");
                         putRepeatedText(out, "AB", 10 * kMegabyte);
                         putText(out, "\n" + subframeLine(3));
                     },
                     kOneCycle,
                     {4, 1}});

    // A last line of 64 MB without a line end.
    cases.push_back({"EndlessLastLine",
                     [](CaptureFileWriter& out) {
                         for (int s = 0; s < 4; ++s) {
                             putText(out, subframeLine(s));
                         }
                         putRepeatedText(out, "x", 64 * kMegabyte);
                     },
                     kOneCycle,
                     {4, 1}});

    cases.push_back({"AMillionLinesNotUnderstood",
                     [](CaptureFileWriter& out) {
                         putText(out, subframeLine(0));
                         putRepeatedText(out, "2026-11-30 21:04:07|ABC\n", 24 * kMegabyte);
                         for (int s = 1; s < 4; ++s) {
                             putText(out, subframeLine(s));
                         }
                     },
                     kOneCycle,
                     {4, kMegabyte}});

    cases.push_back({"TenMegabytesOfBlankLines",
                     [](CaptureFileWriter& out) {
                         putText(out, subframeLine(0));
                         putRepeatedText(out, " \t\r\n\r\r\n", 10 * kMegabyte);
                         for (int s = 1; s < 4; ++s) {
                             putText(out, subframeLine(s));
                         }
                     },
                     kOneCycle,
                     {4, 0}});

    // A time of a megabyte is no time; the time stamp in force stays that of the line before.
    cases.push_back({"TimeOfAMegabyte",
                     [](CaptureFileWriter& out) {
                         putText(out, subframeLine(0));
                         putText(out, "2026-11-30 21:04:07.");
                         putRepeatedText(out, "5", kMegabyte);
                         putText(out, "|AB\n");
                     },
                     {.frames = 2, .telemetryFrames = 1, .timeStampFrames = 1},
                     {1, 1}});

    // Ten times more cycles than the window's table holds, one line a sub-frame.
    cases.push_back({"TenThousandCycles",
                     [](CaptureFileWriter& out) {
                         std::string cycle;
                         for (int s = 0; s < 4; ++s) {
                             cycle += subframeLine(s);
                         }
                         putRepeatedText(out, cycle, 10'000 * cycle.size());
                     },
                     {.frames = 80'000,
                      .telemetryFrames = 40'000,
                      .timeStampFrames = 40'000,
                      .records = 10'000},
                     {40'000, 0}});
    return cases;
}

class HostileFrameList : public testing::TestWithParam<HostileListCase> {};

TEST_P(HostileFrameList, DecodesAsTheLineRulesSayInBoundedMemory) {
    const HostileListCase& c = GetParam();
    const TempDir dir;
    const std::string path = dir / (c.name + ".csv");
    std::uint64_t size = 0;
    {
        CaptureFileWriter out(path);
        c.write(out);
        out.flush();
        size = out.size();
    }
    const auto d = decodeCapture(path);
    ASSERT_FALSE(d->error) << d->error->description;
    EXPECT_EQ(d->report.format, CaptureFormat::FrameList);
    DecodeCounters expected = c.expected;
    expected.bytes = size;
    EXPECT_EQ(d->report.counters, expected);
    EXPECT_EQ(d->report.frameList, c.lines);
    expectSoundOutcome(*d);
}

INSTANTIATE_TEST_SUITE_P(Lists, HostileFrameList, testing::ValuesIn(hostileListCases()),
                         [](const testing::TestParamInfo<HostileListCase>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------------------
// Noise, whose outcome only the reference decoder can tell.

struct NoiseCase {
    const char* name;
    std::size_t size;
    // Bytes drawn with these weights out of 256: FEND, FESC, TFEND, TFESC; the rest uniform.
    int fend, fesc, tfend, tfesc;
};

TEST(HostileNoise, DecodesLikeTheReferenceDecoder) {
    const NoiseCase cases[] = {
        {"uniform", 4 * kMegabyte, 1, 1, 1, 1},
        {"rich in framing bytes", kMegabyte, 24, 24, 12, 12},
        {"FEND and FESC only", kMegabyte, 128, 128, 0, 0},
    };
    std::mt19937 random(20260314);
    for (const NoiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int> draw(0, 255);
        Bytes noise(c.size);
        for (auto& b : noise) {
            const int x = draw(random);
            b = x < c.fend                                ? kFend
                : x < c.fend + c.fesc                     ? kFesc
                : x < c.fend + c.fesc + c.tfend           ? kTfend
                : x < c.fend + c.fesc + c.tfend + c.tfesc ? kTfesc
                                                          : static_cast<std::uint8_t>(draw(random));
        }
        const TempDir dir;
        const std::string path = dir / "noise.kss";
        {
            CaptureFileWriter out(path);
            out.put(noise);
        }
        const auto d = decodeCapture(path);
        ASSERT_FALSE(d->error);
        reference::ReferenceDecoder model;
        std::vector<TlmRecord> modelRecords;
        model.decodeFile(noise, modelRecords);
        EXPECT_EQ(d->decoder.counters(), model.counters());
        EXPECT_GT(model.counters().frames, 0u);
        EXPECT_EQ(d->decoder.rxTimeText(), model.rxTimeText());
        for (int i = 1; i <= d->table->recordCount(); ++i) {
            EXPECT_EQ(d->table->entry(i), modelRecords[static_cast<std::size_t>(i - 1)]);
        }
        expectSoundOutcome(*d);
    }
}

}  // namespace
}  // namespace tarn::hostile

// Decoding a capture on several threads against decoding it on one: the same CSV, byte for
// byte, and the same decoder state afterwards, for captures that put every kind of frame on
// the pieces' edges, pieces of every small size, and several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/csv_format.h"
#include "decoding/record_table.h"
#include "capture/capture_file.h"
#include "capture/parallel_capture.h"
#include "platform/reading.h"
#include "tests/support/decoded_csv.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::DecodedCsv;
using testing_support::decodeBefore;
using testing_support::decodeInOrder;
using testing_support::decodeOnThreads;
using testing_support::stateOf;
using testing_support::TempDir;

// A cycle in progress, a frame buffer filled to its end and a text stamp, for the decoder to
// carry into the capture under test.
Bytes beforeCapture() {
    CaptureBuilder capture;
    capture.frame(Bytes(700, 0x77));
    capture.frame(capture::textTimeStampFrame("2026-03-14 09:00:00 before"));
    capture.subframe("QZ7RA", "CQ", 0, {1, 2, 3, 4});
    capture.subframe("QZ7RA", "CQ", 1, {5, 6, 7, 8});
    return capture.bytes();
}

std::array<std::uint8_t, 4> payload(std::mt19937& random) {
    // FENDs and FESCs often, so that escapes fall on the pieces' edges.
    const std::uint8_t palette[] = {kFend, kFesc, kTfend, kTfesc, 0x00, 0x41, 0x90, 0xEB};
    std::array<std::uint8_t, 4> bytes{};
    for (auto& b : bytes) {
        b = random() % 3 == 0 ? palette[random() % std::size(palette)] : random() % 256;
    }
    return bytes;
}

// Cycles stamped frame by frame in binary, as gr-satellites records them.
Bytes stampedCapture(int cycles) {
    std::mt19937 random(6);
    CaptureBuilder capture;
    for (int n = 0; n < cycles; ++n) {
        for (int s = 0; s < 4; ++s) {
            capture.frame(capture::binaryTimeStampFrame(1773479525000ULL + 1000ULL * (4 * n + s)));
            capture.subframe(n % 2 ? "QZ7RA" : "QZ7RB", "CQ", s, payload(random), 4 * (n % 64));
        }
    }
    return capture.bytes();
}

// Everything the framing and the assembly have odd rules for, in random order: text stamps,
// noise, empty frames, frames longer than the frame buffer and than a frame head, a FESC last,
// cycles with sub-frames missing, repeated or out of order, and long stretches without a stamp.
Bytes unrulyCapture(int events, unsigned seed) {
    std::mt19937 random(seed);
    CaptureBuilder capture;
    int second = 0;
    for (int e = 0; e < events; ++e) {
        const auto kind = random() % 16;
        if (kind < 6) {
            capture.subframe("QZ7RA", "CQ", static_cast<int>(random() % 4), payload(random),
                             static_cast<std::uint8_t>(4 * (random() % 64)));
        } else if (kind < 9) {
            for (int s = 0; s < 4; ++s) {
                capture.subframe("QZ7RB", "CQ", s, payload(random));
            }
        } else if (kind == 9) {
            char text[40];
            std::snprintf(text, sizeof text, "14.03.2026 09:%02d:%02d  text", second / 60 % 60,
                          second % 60);
            ++second;
            capture.frame(capture::textTimeStampFrame(text));
        } else if (kind == 10) {
            capture.frame(capture::binaryTimeStampFrame(1773479525000ULL + 1000ULL * second++));
        } else if (kind == 11) {
            capture.raw(Bytes{0x55, kFesc, kFend, kFend});  // noise, then an empty frame
        } else if (kind == 12) {
            Bytes frame(random() % 2 ? 600 : 1100, static_cast<std::uint8_t>(random()));
            frame[random() % frame.size()] = kFend;
            capture.frame(frame);
        } else if (kind == 13) {
            capture.raw(Bytes{kFend, 0x00, 0x41, kFesc, kFend});  // a FESC standing last
        } else if (kind == 14) {
            capture.frame(capture::plainFrame("no telemetry here"));
        } else {
            capture.raw(Bytes{kFend});  // frames sharing a FEND
        }
    }
    return capture.bytes();
}

// A capture whose only stamp lies in its middle, so that what a thread takes to be in force is
// first wrong and then right.
Bytes oneStampCapture(int cycles) {
    std::mt19937 random(9);
    CaptureBuilder capture;
    for (int n = 0; n < cycles; ++n) {
        if (n == cycles / 3) {
            capture.frame(capture::textTimeStampFrame("2026-03-14T09:12:05 the only one"));
        }
        for (int s = 0; s < 4; ++s) {
            capture.subframe("QZ7RA", "CQ", s, payload(random));
        }
    }
    return capture.bytes();
}

std::vector<std::pair<std::string, Bytes>> captures() {
    std::vector<std::pair<std::string, Bytes>> all{
        {"stamped", stampedCapture(12)},
        {"unruly", unrulyCapture(150, 1)},
        {"unruly-2", unrulyCapture(150, 2)},
        {"one stamp", oneStampCapture(30)},
    };
    for (const auto& entry : fs::directory_iterator(TARN_FUZZ_CAPTURES_DIR)) {
        std::ifstream in(entry.path(), std::ios::binary);
        all.emplace_back(entry.path().filename().string(), Bytes(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>()));
    }
    return all;
}

TEST(ParallelCapture, GivesTheRecordsAndStateOfDecodingInOrder) {
    const Bytes before = beforeCapture();
    TempDir dir;
    for (const auto& [name, bytes] : captures()) {
        const std::string path = dir.file("capture.kss", bytes);
        const DecodedCsv expected = decodeInOrder(before, bytes);
        for (const unsigned threads : {2u, 3u, 8u}) {
            for (const std::size_t piece : {1u, 2u, 7u, 64u, 150u, 293u, 1000u, 4096u}) {
                if (bytes.size() / piece > 1500) {
                    continue;  // the smallest pieces in the smaller captures only
                }
                for (const std::uint64_t from : {std::uint64_t{0}, std::uint64_t{37}}) {
                    const std::uint64_t start = std::min<std::uint64_t>(from, bytes.size());
                    ASSERT_EQ(decodeOnThreads(before, bytes, path, start, bytes.size(), {threads, piece}),
                              expected)
                        << name << ", " << threads << " threads, pieces of " << piece << ", from "
                        << start;
                }
            }
        }
    }
}

TEST(ParallelCapture, ThreadsDecodeMostPieces) {
    // Whether the reception time a thread takes to be in force holds or not.
    const Bytes stamped = stampedCapture(40);
    const Bytes unstamped = oneStampCapture(120);
    TempDir dir;
    for (const Bytes* bytes : {&stamped, &unstamped}) {
        const std::string path = dir.file("capture.kss", *bytes);
        ParallelResult result;
        EXPECT_EQ(decodeOnThreads({}, *bytes, path, 0, bytes->size(), {3, 2000}, &result),
                  decodeInOrder({}, *bytes));
        const std::uint64_t pieces = (bytes->size() + 1999) / 2000;
        EXPECT_GE(result.piecesApart, pieces - 2) << "of " << pieces;
    }
}

// The window's table, from its first entry to its last, and its counts.
std::vector<TlmRecord> entriesOf(const RecordTable& table) {
    std::vector<TlmRecord> entries;
    for (int i = 1; i <= RecordTable::kCapacity; ++i) {
        entries.push_back(table.entry(i));
    }
    return entries;
}

TEST(ParallelCapture, TheWindowsTableTakesTheFirstThousandRecordsAndCountsTheRest) {
    // A table that holds records from a capture before; some of the runs fill it.
    const Bytes before = stampedCapture(200);
    TempDir dir;
    for (const Bytes& bytes : {stampedCapture(30), stampedCapture(900), oneStampCapture(300)}) {
        const auto size = bytes.size();
        const std::string path = dir.file("capture.kss", bytes);
        CaptureDecoder inOrder;
        RecordTable expected;
        decodeBefore(inOrder, before, expected);
        inOrder.feed(bytes, expected);
        for (const ParallelPlan plan : {ParallelPlan{3, 4096}, ParallelPlan{8, 300}}) {
            const auto opened = platform::openRegularFile(path);
            CaptureDecoder decoder;
            RecordTable table;
            decodeBefore(decoder, before, table);
            decodeInParallel(std::get<platform::FileDescriptor>(opened), 0, bytes.size(), decoder,
                             table, *table.parts(), plan);
            EXPECT_EQ(table.recordCount(), expected.recordCount()) << size << " bytes";
            EXPECT_EQ(table.notStored(), expected.notStored()) << size << " bytes";
            EXPECT_EQ(entriesOf(table), entriesOf(expected)) << size << " bytes";
        }
    }
}

TEST(ParallelCapture, StopsWhereTheFileEnds) {
    // The file is shorter than the caller thought: the run decodes what is there and says so.
    const Bytes bytes = unrulyCapture(300, 3);
    TempDir dir;
    const std::string path = dir.file("capture.kss", bytes);
    for (const std::size_t piece : {5u, 100u, 4096u}) {
        ParallelResult result;
        EXPECT_EQ(decodeOnThreads({}, bytes, path, 0, bytes.size() + 3 * piece + 1, {4, piece}, &result),
                  decodeInOrder({}, bytes))
            << "pieces of " << piece;
        EXPECT_EQ(result.decodedTo, bytes.size());
        EXPECT_FALSE(result.error);
    }
}

TEST(ParallelCapture, ALargeCaptureReadFromItsFileGivesTheCsvOfOneThread) {
    // Large enough for this machine's plan, read by decodeFile as the batch reads it.
    const ParallelPlan plan = parallelPlan();
    Bytes bytes = unrulyCapture(100, 4);
    const Bytes stamped = stampedCapture(8);
    while (bytes.size() < plan.worthFrom() + plan.pieceBytes + 12345) {
        bytes.insert(bytes.end(), stamped.begin(), stamped.end());
    }
    TempDir dir;
    const std::string path = dir.file("large.kss", bytes);
    CaptureDecoder decoder;
    std::ostringstream csv;
    CsvStreamWriter writer(csv, '.');
    const CaptureReport report = decodeFile(path, decoder, writer);
    writer.finish();
    const DecodedCsv expected = decodeInOrder({}, bytes);
    EXPECT_EQ(csv.str(), expected.csv);
    EXPECT_EQ(stateOf(decoder, {}), expected.state);
    EXPECT_EQ(report.counters.bytes, bytes.size());
    EXPECT_FALSE(report.error);
}

}  // namespace
}  // namespace tarn

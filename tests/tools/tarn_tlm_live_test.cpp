// tarn-tlm live end to end: the built executable against a KISS server of the test's own on
// the loopback address. The live CSV equals `tarn-tlm csv` of the recording, byte for byte;
// the server's stamps are kept; the exit statuses and the messages. The runs that are ended
// by a signal, --reconnect among them: tarn_tlm_live_posix_test.cpp.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "decoding/kiss_frame.h"
#include "tests/support/kiss_server.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/live_captures.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

using capture::Bytes;
using capture::CaptureBuilder;
using testing_support::csvOf;
using testing_support::KissTestServer;
using testing_support::lines;
using testing_support::plainCycles;
using testing_support::ProgramResult;
using testing_support::readFile;
using testing_support::runProgram;
using testing_support::stampedCycles;
using testing_support::TempDir;
using testing_support::textStampedCycles;
using testing_support::tlm;
using Step = KissTestServer::Step;

// One row of the table below: the bytes that the server plays to tarn-tlm live, how it cuts them
// up, and what must come of them.
struct StreamCase {
    const char* name;
    Bytes stream;
    // Handed to Step::send with the stream: the bytes per piece, where the rows named Whole give
    // 0.
    std::size_t piece;
    // Records without the CSV's header line, so plainCycles(5) is 5 here and 6 lines of output.
    std::size_t records;
    // Every frame carries the server's stamp: the live CSV is that of the stream as a file.
    bool serverStamped;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

// GoogleTest makes a new fixture for every case, so each has a directory of its own. That matters
// because --record refuses a file that already exists.
class LiveStreams : public testing::TestWithParam<StreamCase> {
protected:
    TempDir dir_;
};

TEST_P(LiveStreams, TheLiveCsvIsTheCsvOfTheRecording) {
    const StreamCase& c = GetParam();
    // The script has one step and no hold, so the server closes the connection after the last
    // piece. Without --reconnect that is what ends the run, with status 0.
    KissTestServer server({{Step::send(c.stream, c.piece)}});
    ASSERT_TRUE(server.ready());
    const std::string recording = dir_ / "pass.kss";
    const ProgramResult r = tlm({"live", server.address(), "--record", recording});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.status, 0) << r.err;
    // What was heard, told at the end in one line.
    EXPECT_EQ(r.err.rfind("tarn-tlm: listening to " + server.address() + " - 6A: ", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find(", last frame "), std::string::npos) << r.err;
    // One line means that nothing but the summary was told: no warning about the way the stream
    // was cut up.
    EXPECT_EQ(lines(r.err), 1u);
    EXPECT_EQ(lines(r.out), c.records + 1);
    // Frames without a stamp get their time on arrival, which differs from run to run. The
    // recording of this very run is therefore the one thing that the output can be compared with.
    EXPECT_EQ(r.out, csvOf(recording));
    // With the server's stamps the times are in the stream itself, so decoding it as a file must
    // give the same CSV. This also shows that live did not put its own clock in their place.
    if (c.serverStamped) {
        EXPECT_EQ(r.out, csvOf(dir_.file("stream.kss", c.stream)));
    }
}

// The numbers in a row are piece size and records. Small pieces split frames and stamps in the
// middle, so the decoder has to carry its state from one read to the next. GoogleTest needs the
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Live, LiveStreams,
    testing::Values(StreamCase{"NoStampsWhole", plainCycles(5), 0, 5, false},
                    StreamCase{"NoStampsByteByByte", plainCycles(3), 1, 3, false},
                    StreamCase{"NoStampsInPiecesOf2", plainCycles(3), 2, 3, false},
                    StreamCase{"NoStampsInPiecesOf7", plainCycles(3), 7, 3, false},
                    StreamCase{"NoStampsInPiecesOf145", plainCycles(3), 145, 3, false},
                    StreamCase{"BinaryStampsByteByByte", stampedCycles(2), 1, 2, true},
                    StreamCase{"BinaryStampsInPiecesOf3", stampedCycles(3), 3, 3, true},
                    StreamCase{"BinaryStampsInPiecesOf100", stampedCycles(3), 100, 3, true},
                    StreamCase{"TextStampsInPiecesOf5", textStampedCycles(3), 5, 3, true},
                    StreamCase{"TextStampsWhole", textStampedCycles(3), 0, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TarnTlmLive, GarbageAndAnEndlessFrameLeaveTheRestIntact) {
    TempDir dir;
    // Bytes before the first frame end, among them the KISS escape 0xDB followed by a byte that it
    // cannot escape, then a frame of the single byte 0x77.
    Bytes stream{0x55, 0xDB, 0x01, kFend, 0x77, kFend};
    stream.push_back(kFend);
    stream.insert(stream.end(), 4 * 1024 * 1024, 0x41);  // one frame of 4 MiB
    stream.push_back(kFend);
    const Bytes cycle = plainCycles(1);
    stream.insert(stream.end(), cycle.begin(), cycle.end());
    // In pieces of 65536 bytes the 4 MiB frame spans at least 64 of them, so its end is far away
    // when its start is read.
    KissTestServer server({{Step::send(stream, 65536)}});
    const std::string recording = dir / "pass.kss";
    const ProgramResult r = tlm({"live", server.address(), "--record", recording});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out), 2u);
    // The recording is damaged in the same way as the stream, yet it must still decode to the one
    // record that live showed.
    EXPECT_EQ(r.out, csvOf(recording));
    EXPECT_LT(std::filesystem::file_size(recording), 40000u) << "the endless frame is cut";
    // The count is 1: the short garbage before the endless frame is not told as cut.
    EXPECT_NE(r.err.find(" - 1 frame cut\n"), std::string::npos) << r.err;
}

TEST(TarnTlmLive, DecimalCommaIntoAFileWrittenAsItGoes) {
    TempDir dir;
    KissTestServer server({{Step::send(stampedCycles(2))}});
    const std::string out = dir / "live.csv";
    // Without --append the old contents must be gone once records arrive; the comparison below
    // would fail if this line stayed.
    testing_support::writeFile(out, "an older file of that name\r\n");
    const ProgramResult r = tlm({"live", "--decimal-comma", server.address(), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(out), csvOf(dir.file("stream.kss", stampedCycles(2)), {"--decimal-comma"}));
    // The comparison alone would also hold if both commands ignored --decimal-comma, so two values
    // are looked for in their written form.
    EXPECT_NE(readFile(out).find(";15,53;97,06;"), std::string::npos);
}

// The lines of `tarn-tlm csv`'s `text` as live writes them after its header: all of them in the
// formats without one, and with line protocol's source tag of live.
std::string liveLines(std::string text, const std::string& format) {
    if (format == "csv") {
        // Cuts up to and including the first line end. For text without one, npos + 1 wraps to 0
        // and the whole text is returned.
        return text.substr(text.find('\n') + 1);
    }
    // The search string has 13 characters and so has its replacement. Searching on from the same
    // position still moves forward, as the replaced text no longer matches. JSON Lines have no
    // such tag and pass unchanged.
    for (auto at = text.find(",source=file "); at != std::string::npos;
         at = text.find(",source=file ", at)) {
        text.replace(at, 13, ",source=live ");
    }
    return text;
}

TEST(TarnTlmLive, AppendAddsEachSessionsRecordsInItsFormat) {
    const Bytes streams[] = {stampedCycles(2), textStampedCycles(1)};
    for (const std::string format : {"csv", "jsonl", "influx"}) {
        TempDir dir;
        const std::string out = dir / "live.txt";
        // Into a new file with its header, then after its lines without one.
        std::string expected;
        for (const Bytes& stream : streams) {
            // Each session gets its own server, as a script with one connection serves one run.
            KissTestServer server({{Step::send(stream)}});
            const ProgramResult r =
                tlm({"live", server.address(), "-o", out, "--append", "--format", format});
            EXPECT_EQ(r.status, 0) << format << ": " << r.err;
            EXPECT_EQ(r.out, "") << format;
            const std::string csv = csvOf(dir.file("stream.kss", stream), {"--format", format});
            // `expected` is empty in the first session alone, so the CSV header is taken once: 1 +
            // 2 lines, then 1 more, 4 in all. Line protocol goes through liveLines in the first
            // session too, for its source tag.
            expected += expected.empty() && format == "csv" ? csv : liveLines(csv, format);
        }
        EXPECT_EQ(readFile(out), expected) << format;
    }
}

// A session that hears no record leaves an old file as it was; --append refuses a file that
// it would spoil before it connects.
TEST(TarnTlmLive, AnOldFileIsKeptWithoutRecordsAndRefusedInAnotherFormat) {
    TempDir dir;
    const std::string old = csvOf(dir.file("old.kss", stampedCycles(1)));
    const std::string refused = "127.0.0.1:" + std::to_string(KissTestServer::unusedPort());
    KissTestServer server({{Step::send(plainCycles(1))}});
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;  // after "tarn-tlm: FILE: "
    };
    const std::string otherFormat = "; --append adds only to a file of the same format\n";
    const Case cases[] = {
        {"a refused connection", {"live", refused}, "Connection refused\n"},
        {"a refused connection, appending", {"live", refused, "--append"}, "Connection refused\n"},
        {"JSON Lines after a CSV",
         {"live", server.address(), "--append", "--format", "jsonl"},
         "it does not begin as the JSON Lines of tarn-tlm does" + otherFormat},
        {"line protocol after a CSV",
         {"live", server.address(), "--append", "--format", "influx"},
         "it does not begin as the line protocol of tarn-tlm does" + otherFormat},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that damage done by one cannot show up in the next.
        const std::string out = dir.file("live.csv", old);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out});
        const ProgramResult r = tlm(args);
        EXPECT_EQ(r.status, 1) << c.name;
        // args[1] is the SOURCE. A failed connection is told under the address, a refused file
        // under its own name.
        const std::string named = c.args[1] == refused ? refused : out;
        EXPECT_EQ(r.err, "tarn-tlm: " + named + ": " + c.message) << c.name;
        EXPECT_EQ(readFile(out), old) << c.name;
    }
    // The cases with a refused connection use another port, so this speaks for the two format
    // cases.
    EXPECT_EQ(server.accepted(), 0) << "refused before connecting";
}

TEST(TarnTlmLive, AnIPv6LiteralInBrackets) {
    KissTestServer server({{Step::send(stampedCycles(1))}}, {"::1", false});
    // Asked before the run, so that a machine without IPv6 skips the test instead of failing it.
    if (!server.ready()) {
        GTEST_SKIP() << "no IPv6 loopback address here";
    }
    TempDir dir;
    const ProgramResult r = tlm({"live", server.address()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, csvOf(dir.file("stream.kss", stampedCycles(1))));
}

TEST(TarnTlmLive, ARefusedConnectionEndsWithStatus1) {
    const std::string address = "127.0.0.1:" + std::to_string(KissTestServer::unusedPort());
    const ProgramResult r = tlm({"live", address});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + address + ": Connection refused\n");
    // Standard output has its header even when no connection was made, unlike a file given with
    // -o, which stays untouched until there is a record.
    EXPECT_EQ(lines(r.out), 1u) << "the header is written at once";
}

// A serial device's name as the system writes it.
#ifdef _WIN32
constexpr const char* kSerialDevice = "COM3";
#else
// The device need not exist: the cases that name it expect the speed to be refused.
constexpr const char* kSerialDevice = "/dev/ttyUSB0";
#endif

TEST(TarnTlmLive, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // "a:1" is a well-formed SOURCE, so that the option after it is what gets refused. 65536 is
    // one above the highest port, "::1:8001" lacks the brackets of an IPv6 literal, and "96OO"
    // ends in two letters O.
    const Case cases[] = {
        {{"live"}, "no SOURCE given"},
        {{"live", "localhost"}, "localhost is no SOURCE"},
        {{"live", "localhost:"}, "localhost: is no SOURCE"},
        {{"live", "localhost:0"}, "localhost:0 is no SOURCE"},
        {{"live", "localhost:65536"}, "localhost:65536 is no SOURCE"},
        {{"live", "::1:8001"}, "::1:8001 is no SOURCE"},
        {{"live", "agw:localhost"}, "agw:localhost is no SOURCE"},
        {{"live", "a:1", "b:2"}, "live takes one SOURCE, not also b:2"},
        {{"live", "a:1", "--baud"}, "option --baud needs a speed"},
        {{"live", kSerialDevice, "--baud", "9601"}, "9601 is no serial port speed"},
        {{"live", kSerialDevice, "--baud", "96OO"}, "96OO is no serial port speed"},
        {{"live", "a:1", "--baud", "9600"}, "--baud is for a serial SOURCE only"},
        {{"live", "a:1", "-o"}, "option -o needs a file name"},
        {{"live", "a:1", "--append"}, "--append needs -o FILE"},
        {{"live", "a:1", "--record"}, "option --record needs a file name"},
        {{"live", "a:1", "--bogus"}, "unknown option --bogus for live"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = tlm(c.args);
        // Status 2 is for a wrong command line; a run that fails later ends with 1.
        EXPECT_EQ(r.status, 2) << c.message;
        // rfind from position 0 can match at the very start alone, so the message must come first.
        // The usage text follows it.
        EXPECT_EQ(r.err.rfind(std::string("tarn-tlm: ") + c.message, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("tarn-tlm live SOURCE"), std::string::npos) << r.err;
    }
}

TEST(TarnTlmLive, ARecordingNeverReplacesAFile) {
    TempDir dir;
    const std::string kept = dir.file("pass.kss", std::string("earlier pass"));
    KissTestServer server({{Step::send(plainCycles(1))}});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // In the second case new.kss does not exist beforehand: the refusal comes from --record and -o
    // naming the same file.
    const Case cases[] = {
        {{"live", server.address(), "--record", kept}, "tarn-tlm: " + kept + ": File exists\n"},
        {{"live", server.address(), "--record", dir / "new.kss", "-o", dir / "new.kss"},
         "tarn-tlm: " + dir / "new.kss" + ": it is the capture file\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = tlm(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
    EXPECT_EQ(readFile(kept), "earlier pass");
    EXPECT_EQ(server.accepted(), 0) << "refused before connecting";
}

}  // namespace
}  // namespace tarn

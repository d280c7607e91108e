// tarn-tlm end to end: the built executable on the bundled samples and on small captures.
// What needs FIFOs, devices, links, permissions or signals: tarn_tlm_posix_test.cpp.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/export/export_records.h"
#include "tests/support/run_program.h"
#include "tests/tools/tarn_tlm_fixture.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::expectedCsv;
using testing_support::kSampleA;
using testing_support::kSampleB;
using testing_support::readFile;
using testing_support::Result;
using testing_support::TarnTlm;

// Runs the program as a user would and compares its exit status, standard output and standard
// error with what is expected, often byte for byte. A capture is one of the two samples or comes
// from a builder and is written into dir_, then named on the command line or fed to standard
// input. The status tells the kind of failure: 2 for a command line that is not understood, 1 for
// a file, record or output that fails, 0 otherwise. The report tests extend the fixture with one
// capture of two records and with golden files.
TEST_F(TarnTlm, CsvOfTheSamplesCarriesTheSplitCycleAcrossFiles) {
    const Result r = run({"csv", kSampleA, kSampleB});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expectedCsv({kSampleA, kSampleB}, '.'));
    // Header, five records of the first file, the split cycle, four more of the second.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
    // The leading CR LF ties the match to the start of a line, so the time stamp must be the
    // record's first field.
    EXPECT_NE(r.out.find("\r\n2026-03-14 09:12:05;15.53;97.06;3.11;77.65;26.00;31.00;1.29;120.00;"
                         "1.50;6.75;3.00;0.00;1.00;4.00;4.00;"),
              std::string::npos);
    EXPECT_EQ(run({"csv", kSampleB}).out.find("09:13:45"), std::string::npos)
        << "the split cycle needs both files";
}

// The lines of the CSV and the report end in CR LF on standard output as in a file: the
// program writes bytes, never text that a system turns LF into CR LF in (CR CR LF).
TEST_F(TarnTlm, LinesOnStandardOutputEndInOneCarriageReturnAndALineFeed) {
    for (const auto& args : {std::vector<std::string>{"csv", kSampleA, kSampleB},
                             std::vector<std::string>{"report", kSampleA}}) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.find("\r\r"), std::string::npos) << testing::PrintToString(args);
        EXPECT_EQ(r.out.back(), '\n');
        for (std::size_t at = r.out.find('\n'); at != std::string::npos;
             at = r.out.find('\n', at + 1)) {
            // The test for at > 0 comes first because a line feed as the very first byte would
            // make at - 1 wrap around.
            ASSERT_TRUE(at > 0 && r.out[at - 1] == '\r') << testing::PrintToString(args) << at;
        }
    }
}

TEST_F(TarnTlm, DecimalCommaAndOutputFile) {
    const auto out = (dir_ / "pass.csv").string();
    const Result r = run({"csv", "--decimal-comma", "-o", out, kSampleA, kSampleB});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // Fields are separated by semicolons, so a decimal comma cannot be taken for the end of a
    // field.
    EXPECT_EQ(readFile(out), expectedCsv({kSampleA, kSampleB}, ','));
    EXPECT_NE(readFile(out).find(";15,53;97,06;"), std::string::npos);
}

TEST_F(TarnTlm, AMissingCaptureBetweenTwoGoodOnesIsReportedAndTheRestDecoded) {
    const auto missing = (dir_ / "missing.kss").string();
    const Result r = run({"csv", kSampleA, missing, kSampleB});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + missing + ": No such file or directory\n");
    // The same text as for the two samples alone: the name that fails in between must not break up
    // the cycle that starts in the first file and ends in the second.
    EXPECT_EQ(r.out, expectedCsv({kSampleA, kSampleB}, '.'));
}

TEST_F(TarnTlm, TheOutputIsNeverTheFileStandardInputReads) {
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", {});
    const auto path = write("pass.csv", c);
    // The capture is given as "-", so comparing the names on the command line cannot reveal the
    // clash; the program has to recognise the file behind standard input.
    const Result r = run({"csv", "-o", path, "-"}, testing_support::RunOptions::readingFrom(path));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + path + ": it is the capture file\n");
    // The refusal has to come before the output is opened for writing, or the capture would
    // already be cut to nothing.
    EXPECT_EQ(readFile(path), std::string(c.bytes().begin(), c.bytes().end()));
}

TEST_F(TarnTlm, SummaryCountsTheLinesOfFrameLists) {
    capture::FrameListBuilder list;
    list.text("timestamp|frame")
        .cycle("2026-11-30 21:04:07", "QZ7RA", "CQ", {})
        .text("")
        .text("2026-11-30 21:04:08|ABC");
    const auto listPath = (dir_ / "frames.txt").string();
    std::ofstream(listPath, std::ios::binary) << list.list();
    const Result r = run({"summary", listPath, kSampleA});
    EXPECT_EQ(r.status, 0) << r.err;
    // Cuts the block of one capture out of the summary, so that a counter found in it cannot
    // belong to another capture or to the total.
    const auto countersOf = [&](const std::string& name) {
        const auto begin = r.out.find(name + ":\n");
        EXPECT_NE(begin, std::string::npos) << name << r.out;
        // The search starts behind the capture's own heading, which is its name and the two
        // characters ":\n". If no heading follows, npos makes substr take the rest of the output.
        const auto end = r.out.find(":\n", begin + name.size() + 2);
        return r.out.substr(begin, end == std::string::npos ? end : end - begin);
    };
    const std::string listBlock = countersOf(listPath);
    // The four frame-list lines count as eight frames, four of them time stamps. Of the three
    // lines added with text, two are counted as not understood, and none of that makes the run
    // fail.
    for (const char* line : {"  frames                                  8\n",
                             "  time-stamp frames                       4\n",
                             "  records                                 1\n",
                             "  frame-list lines                        4\n",
                             "  lines not understood                    2\n"}) {
        EXPECT_NE(listBlock.find(line), std::string::npos) << line << listBlock;
    }
    const std::string bytes = std::to_string(list.list().size());
    // Numbers are right-aligned: padding and digits fill 36 columns together, so a size of three
    // digits is preceded by 33 spaces.
    EXPECT_NE(listBlock.find("  bytes" + std::string(36 - bytes.size(), ' ') + bytes + "\n"),
              std::string::npos)
        << listBlock;
    // A KISS capture has no lines; the total has the lines of the lists.
    EXPECT_EQ(countersOf(kSampleA).find("frame-list lines"), std::string::npos);
    const std::string total = r.out.substr(r.out.find("total (2 files):\n"));
    // Six records are the one of the list and the five of the first sample.
    EXPECT_NE(total.find("  records                                 6\n"), std::string::npos)
        << total;
    EXPECT_NE(total.find("  lines not understood                    2\n"), std::string::npos)
        << total;
    // Without a frame list among the captures the line is left out of the total as well, not shown
    // as zero.
    const Result kissOnly = run({"summary", kSampleA});
    EXPECT_EQ(kissOnly.out.find("frame-list lines"), std::string::npos);
}

TEST_F(TarnTlm, SummaryCountsPerFileAndInTotal) {
    capture::CaptureBuilder c;
    c.raw(std::vector<std::uint8_t>{kFend, kFend})  // an empty frame
        .frame(capture::textTimeStampFrame("2026-12-22 10:00:00"))
        .frame(std::vector<std::uint8_t>(600, 0x41))
        .cycle("QZ7RA", "CQ", {})
        .subframe("QZ7RA", "CQ", 0, {})
        .subframe("QZ7RA", "CQ", 3, {});
    const auto path = write("counted.kss", c);
    const Result r = run({"summary", path});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string block = "  bytes                      " +
                              std::string(14 - std::to_string(c.bytes().size()).size(), ' ') +
                              std::to_string(c.bytes().size()) + "\n";
    // rfind with position 0 can match only at the very start, so this is a test for a prefix: the
    // output begins with the file's heading and its byte count.
    EXPECT_EQ(r.out.rfind(path + ":\n" + block, 0), 0u) << r.out;
    // Nine frames are the empty one, the stamp, the one of 600 bytes, four of the whole cycle and
    // two single sub-frames. Telemetry is 4 + 2 = 6. Sub-frames 0 and 3 without 1 and 2 never make
    // a record and count as one dropped cycle.
    for (const char* line : {"  frames                                  9\n",
                             "  empty frames                            1\n",
                             "  telemetry frames                        6\n",
                             "  time-stamp frames                       1\n",
                             "  records                                 1\n",
                             "  incomplete cycles dropped               1\n",
                             "  frames over 512 bytes                   1\n"}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    // With a single capture the total has the same byte count as the file, and the heading says
    // "file" in the singular.
    EXPECT_NE(r.out.find("total (1 file):\n" + block), std::string::npos);
}

TEST_F(TarnTlm, UsageErrorsHelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // This and inErr are looked for anywhere in their stream, so the wording around them may
        // change without breaking a case.
        const char* inOut;
        const char* inErr;
    };
    // Options are read from left to right: --help or --version ends the run with 0 even if no
    // capture is named, but an unknown option in front of it wins with 2. Behind "--" the word
    // --help is a capture name, so that case fails with 1 as a file that does not exist.
    const Case cases[] = {
        {{}, 2, "", "Usage: tarn-tlm csv"},
        {{"decode", kSampleA}, 2, "", "unknown command decode"},
        {{"csv"}, 2, "", "no capture file given"},
        {{"csv", "-o"}, 2, "", "option -o needs a file name"},
        {{"summary", "--decimal-comma", kSampleA}, 2, "", "unknown option --decimal-comma"},
        {{"csv", "-x", kSampleA}, 2, "", "unknown option -x"},
        {{"report"}, 2, "", "no capture file given"},
        {{"report", "--record"}, 2, "", "option --record needs a record number"},
        {{"report", "--record", "two", kSampleA}, 2, "", "needs a record number, not two"},
        {{"report", "--record", "2x", kSampleA}, 2, "", "needs a record number, not 2x"},
        {{"report", "-o", "x.tlm", kSampleA}, 2, "", "unknown option -o for report"},
        {{"csv", "--record", "1", kSampleA}, 2, "", "unknown option --record for csv"},
        {{"--help"}, 0, "Commands:", ""},
        {{"--help"}, 0, "tarn-tlm report [--record N] [--decimal-comma] CAPTURE...", ""},
        {{"--help"}, 0, "  --record N ", ""},
        {{"--version"}, 0, "tarn-tlm 0.2", ""},
        // After a command, as anywhere among the options before "--": the command's own help.
        {{"csv", "--help"},
         0,
         "Usage: tarn-tlm csv [-o FILE] [--decimal-comma] [--format csv|jsonl|influx] "
         "CAPTURE...\n",
         ""},
        {{"csv", "--format"}, 2, "", "option --format needs csv, jsonl or influx"},
        {{"--archive"}, 2, "", "tarn-tlm: "},
#ifdef TARN_ARCHIVE
        {{"archive", "--help"}, 0, "Usage: tarn-tlm [--archive FILE] archive add", ""},
#endif
        {{"report", "--record", "2", "--help", kSampleA},
         0,
         "  --record N       report record N",
         ""},
        {{"summary", "-h"}, 0, "Usage: tarn-tlm summary CAPTURE...\n", ""},
        {{"csv", "-o", "x.csv", "--version"}, 0, "tarn-tlm 0.2", ""},
        {{"csv", "-x", "--help"}, 2, "", "unknown option -x"},
        {{"csv", "--", "--help"}, 1, "", "tarn-tlm: --help: No such file or directory"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
}

// The help of each command: its usage line, what it does in one line, and its options, each of
// which the command understands (an option it did not know would be a usage error before
// --version).
TEST_F(TarnTlm, EachCommandsHelpSaysWhatItDoesAndListsItsOptions) {
    struct Case {
        const char* command;
        const char* start;
        // The names as the help prints them, with their arguments, in the order of the list; the
        // comparison below is exact.
        std::vector<std::string> options;
    };
    // The option lists follow the build: options that need the archive or the uploads are expected
    // only if these are compiled in. The usage line of live is the same in every build and names
    // them regardless.
    const Case cases[] = {
        {"csv",
         "Usage: tarn-tlm csv [-o FILE] [--decimal-comma] [--format csv|jsonl|influx] "
         "CAPTURE...\n\nWrites every record of the captures as CSV",
         {"-o FILE", "--decimal-comma", "--format FORMAT", "-h, --help", "--version"}},
        {"summary",
         "Usage: tarn-tlm summary CAPTURE...\n\nCounts, per capture and in total,",
         {"-h, --help", "--version"}},
        {"report",
         "Usage: tarn-tlm report [--record N] [--decimal-comma] CAPTURE...\n\nWrites the "
         "telemetry report of one record",
         {"--record N", "--decimal-comma", "-h, --help", "--version"}},
        {"live",
         "Usage: tarn-tlm live SOURCE [--baud N] [-o FILE [--append]] [--record CAPTURE] "
         "[--decimal-comma] [--reconnect]\n                [--verbose] [--archive] "
         "[--format csv|jsonl|influx] [--influx URL]\n                [--mqtt URL] "
         "[--submit]\n\nWrites the CSV of a pass as it is received",
         {"--baud N", "-o FILE", "--append", "--record CAPTURE", "--decimal-comma", "--reconnect",
          "--verbose",
#ifdef TARN_ARCHIVE
          "--archive",
#endif
          "--format FORMAT",
#ifdef TARN_UPLOADS
          "--influx URL", "--mqtt URL", "--submit",
#endif
          "-h, --help", "--version"}},
#ifdef TARN_ARCHIVE
        {"archive",
         "Usage: tarn-tlm [--archive FILE] archive add CAPTURE... | sources | remove SOURCE | "
         "check\n       tarn-tlm [--archive FILE] archive export",
         {"--archive FILE", "--from TIME", "--to TIME", "--satellite A|B", "--format FORMAT",
          "-o FILE",
#ifdef TARN_UPLOADS
          "--influx URL",
#endif
          "--decimal-comma", "-h, --help", "--version"}},
#endif
#ifdef TARN_UPLOADS
        {"submit",
         "Usage: tarn-tlm submit [--dry-run] CAPTURE...\n\nSends the satellites' frames",
         {"--dry-run", "-h, --help", "--version"}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Result r = run({c.command, "--help"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.rfind(c.start, 0), 0u) << r.out;
        // The line of what it does is one line.
        const std::size_t summary = r.out.find("\n\n") + 2;
        // The first line end after the summary must be followed at once by an empty line; a
        // sentence that wrapped would have text there.
        EXPECT_EQ(r.out.substr(r.out.find('\n', summary), 2), "\n\n") << r.out;
        std::vector<std::string> listed;
        // Reading begins at the heading of the options, so nothing in the usage lines above can be
        // taken for one.
        std::istringstream lines(r.out.substr(r.out.find("\nOptions:\n")));
        for (std::string line; std::getline(lines, line);) {
            // Only lines that begin an option have a dash after two spaces; a text continued on
            // the next line does not and is passed over.
            if (line.rfind("  -", 0) == 0) {
                // The names fill the columns up to the texts, which begin in column 19.
                const std::string names = line.substr(2, 17);
                // Strips the padding, so a column holding "-o FILE" and ten spaces becomes "-o
                // FILE".
                listed.push_back(names.substr(0, names.find_last_not_of(' ') + 1));
            }
        }
        EXPECT_EQ(listed, c.options) << r.out;
        for (const std::string& option : listed) {
            // Cuts at the first comma or space: "-o FILE" gives "-o", and "-h, --help" gives "-h".
            const std::string name = option.substr(0, option.find_first_of(", "));
            std::vector<std::string> args{c.command, name};
            // -h and --version end a run by themselves. The others get --version behind them, so
            // that the run ends without a capture or a source: "-o FILE" becomes "csv -o value
            // --version", and "--append" becomes "live --append --version".
            if (name != "-h" && name != "--version") {
                if (option != name) {
                    // An option printed with an argument needs one here, or it would swallow
                    // --version as its value. The word is neither a number nor a format, so status
                    // 0 also requires that --version takes effect before values are checked.
                    args.push_back("value");
                }
                args.push_back("--version");
            }
            const Result understood = run(args);
            EXPECT_EQ(understood.status, 0) << testing::PrintToString(args) << understood.err;
            EXPECT_EQ(understood.out.rfind(name == "-h" ? "Usage: " : "tarn-tlm 0.2", 0), 0u)
                << testing::PrintToString(args);
        }
    }
}

TEST_F(TarnTlm, StandardOutputThatCannotBeWrittenIsAFailure) {
    // Every write to this Linux device fails with ENOSPC, which stands for a full disk without
    // filling one.
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Short texts such as the version can stay in a buffer until the program ends, so the failure
    // may show only when that is flushed. The cases therefore cover help and version as well as
    // the commands that decode.
    const std::vector<std::string> cases[] = {
        {"--help"},        {"--version"},         {"csv", "--help"},
        {"csv", kSampleA}, {"summary", kSampleA}, {"report", kSampleA},
    };
    for (const auto& args : cases) {
        const Result r = run(args, testing_support::RunOptions::writingTo("/dev/full"));
        EXPECT_EQ(r.status, 1) << testing::PrintToString(args);
        // The whole of standard error is compared, so the failure must be reported exactly once;
        // strerror supplies the wording of the system the test runs on.
        EXPECT_EQ(r.err, "tarn-tlm: standard output: " + std::string(std::strerror(ENOSPC)) + "\n")
            << testing::PrintToString(args);
    }
}

TEST_F(TarnTlm, ACaptureNamedLikeAnOptionAfterDoubleDash) {
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", {});
    write("-D.kss", c);
    // The run starts in dir_ so that the capture can be given by its bare name; a full path would
    // not begin with a dash and would prove nothing.
    const Result r = run({"csv", "--", "-D.kss"}, testing_support::RunOptions::in(dir_.string()));
    EXPECT_EQ(r.status, 0) << r.err;
    // Two lines are the header and the one record of the cycle.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

TEST_F(TarnTlm, TheOutputIsNeverOneOfTheCaptures) {
    capture::CaptureBuilder c;
    c.cycle("QZ7RA", "CQ", {});
    const auto path = write("pass.csv", c);
    const Result r = run({"csv", "-o", path, path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + path + ": it is the capture file\n");
    // Checks that the refusal left the capture as it was, since opening it for output would have
    // emptied it.
    EXPECT_EQ(readFile(path), std::string(c.bytes().begin(), c.bytes().end()));
}

TEST_F(TarnTlm, OutputIntoADirectoryOrAMissingDirectoryFails) {
    // Two ways for the output to fail: the target is itself a directory, or the directory it
    // should go into does not exist. Only the start of the message is compared, not the reason
    // given after it.
    for (const auto& target : {dir_.string(), (dir_ / "nowhere" / "x.csv").string()}) {
        const Result r = run({"csv", "-o", target, kSampleA});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("tarn-tlm: " + target + ": "), std::string::npos) << r.err;
    }
}

// The report of the window's "Write TLM File", against the golden files of the exports.
class TarnTlmReport : public TarnTlm {
protected:
    // Record 1 of the capture holds the example values and record 2 the extreme ones, each with a
    // golden file of its own. Tests that ask for a record by number depend on this order.
    void SetUp() override {
        TarnTlm::SetUp();
        capture::CaptureBuilder c;
        c.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"))
            .cycle("QZ7RA", "CQ", testing_support::kExampleGroups)
            .cycle("QZ7RB", "CQ", testing_support::kExtremeGroups);
        capture_ = write("two.kss", c);
    }
    static std::string golden(const std::string& name) {
        return readFile(std::string(TARN_TEST_DATA_DIR) + "/exports/" + name);
    }
    std::string capture_;
};

TEST_F(TarnTlmReport, TheLinesOfTheWindowsReport) {
    struct Case {
        std::vector<std::string> options;
        const char* golden;
    };
    // Without --record the first record is reported, so the first three cases must give the same
    // file; a plus sign in front of the number is accepted.
    const Case cases[] = {
        {{}, "example_point.tlm"},
        {{"--record", "1"}, "example_point.tlm"},
        {{"--record", "+1"}, "example_point.tlm"},
        {{"--decimal-comma"}, "example_comma.tlm"},
        {{"--record", "2"}, "extreme_point.tlm"},
    };
    for (const auto& c : cases) {
        auto args = c.options;
        args.insert(args.begin(), "report");
        args.push_back(capture_);
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // An empty golden text would agree with a report that printed nothing, so the comparison
        // below counts only if there is something to compare.
        EXPECT_FALSE(golden(c.golden).empty()) << c.golden;
        EXPECT_EQ(r.out, golden(c.golden)) << testing::PrintToString(args);
    }
}

TEST_F(TarnTlmReport, ARecordOutOfRange) {
    struct Case {
        const char* record;
        const char* message;
    };
    // These are numbers, so they fail with 1 and not with the 2 of a word like "two". "-1" is
    // taken as the value of --record, not as an option. The twenty nines do not fit into 64 bits
    // and are held at the largest signed value, 9223372036854775807, which the message then shows.
    const Case cases[] = {
        {"3", "tarn-tlm: record 3 is out of range: the captures hold records 1 to 2\n"},
        {"0", "tarn-tlm: record 0 is out of range: the captures hold records 1 to 2\n"},
        {"-1", "tarn-tlm: record -1 is out of range: the captures hold records 1 to 2\n"},
        {"99999999999999999999",
         "tarn-tlm: record 9223372036854775807 is out of range: the captures hold records 1 to "
         "2\n"},
    };
    for (const auto& c : cases) {
        const Result r = run({"report", "--record", c.record, capture_});
        EXPECT_EQ(r.status, 1) << c.record;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, "");
    }
    capture::CaptureBuilder none;
    // A single sub-frame is not a whole cycle, so the capture decodes to no record and even the
    // default record 1 is out of range; the message then names no range.
    none.subframe("QZ7RA", "CQ", 0, {});
    const Result r = run({"report", write("none.kss", none)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: record 1 is out of range: the captures hold no records\n");
}

TEST_F(TarnTlmReport, RecordsBeyondTheFullTableAreNotReported) {
    capture::CaptureBuilder c;
    // One cycle more than the 1000 records the table holds.
    for (int i = 0; i < 1001; ++i) {
        c.cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    }
    const auto path = write("full.kss", c);
    // The last record that fits. All cycles carry the same values, so it gives the same report as
    // the first record of two.kss.
    EXPECT_EQ(run({"report", "--record", "1000", path}).out, golden("example_point.tlm"));
    const Result r = run({"report", "--record", "1001", path});
    EXPECT_EQ(r.status, 1);
    // The message tells a record that was received but not stored from one that never existed:
    // 1001 - 1000 = 1 was left out.
    EXPECT_EQ(r.err,
              "tarn-tlm: record 1001 is out of range: the captures hold records 1 to 1000 "
              "(the table is full: 1 more were not stored)\n");
}

TEST_F(TarnTlmReport, CapturesAreOneBatchAndAMissingOneIsReported) {
    // Record 2 of the batch is the first of the second capture.
    capture::CaptureBuilder second;
    second.cycle("QZ7RB", "CQ", testing_support::kExtremeGroups);
    capture::CaptureBuilder first;
    first.cycle("QZ7RA", "CQ", testing_support::kExampleGroups);
    const auto a = write("a.kss", first);
    const auto b = write("b.kss", second);
    const auto missing = (dir_ / "missing.kss").string();
    const Result r = run({"report", "--record", "2", a, missing, b});
    // The status stays 1 although the report is written. The capture that cannot be opened takes
    // up no record number, so b still begins with record 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarn-tlm: " + missing + ": No such file or directory\n");
    EXPECT_EQ(r.out, golden("extreme_point.tlm"));
}

}  // namespace
}  // namespace tarn

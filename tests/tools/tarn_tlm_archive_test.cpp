// tarn-tlm archive end to end: the built executable adding the bundled samples, exporting them
// as tarn-tlm csv writes them, and the usage errors and failures of each subcommand.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/tarn_tlm_fixture.h"
#include "tools/capture_builder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using testing_support::kSampleA;
using testing_support::kSampleB;
using testing_support::Result;
using testing_support::TarnTlm;

// Runs the built executable and judges the archive subcommands by exit status, output and error
// text. Each test has one archive path, and the file there is the state carried from run to run:
// add fills it, and export, sources, remove and check work on what earlier runs left. Expected
// exports are not spelled out; they come from the csv subcommand on the same captures or are
// filtered from a full export. Success is status 0, a usage error 2, and an unusable archive, a
// missing capture or an unknown source 1.
const std::string kSatnogs = std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-11-30-satnogs.csv";

// The text after the first line (the header) of a CSV.
std::string withoutHeader(const std::string& csv) {
    // A text without any newline counts as header only and gives an empty string; so does a header
    // with nothing after it.
    const auto end = csv.find('\n');
    return end == std::string::npos ? std::string() : csv.substr(end + 1);
}

class TarnTlmArchive : public TarnTlm {
protected:
    // The base SetUp has to run first because it sets dir_; before that the archive path would be
    // relative to the working directory. Only the path is made here, not the file.
    void SetUp() override {
        TarnTlm::SetUp();
        archive_ = (dir_ / "archive.sqlite").string();
    }

    // Puts the --archive option and the subcommand name in front of the given arguments, so a call
    // passes only what follows "archive". The list is taken by value because it is extended here.
    Result archive(std::vector<std::string> args) {
        args.insert(args.begin(), {"--archive", archive_, "archive"});
        return run(args);
    }

    // The three batches of the samples: both passes twice, then the SatNOGS list.
    void addTheSamples() {
        for (const auto& batch :
             {std::vector<std::string>{kSampleA, kSampleB},
              std::vector<std::string>{kSampleA, kSampleB}, std::vector<std::string>{kSatnogs}}) {
            std::vector<std::string> args{"add"};
            args.insert(args.end(), batch.begin(), batch.end());
            // Each batch is one run, so the second batch meets an archive that already holds its
            // records. A failed ASSERT leaves only this helper; the calling test goes on.
            const Result r = archive(args);
            ASSERT_EQ(r.status, 0) << r.err;
        }
    }

    // SetUp only names this path. The usage test depends on that, since it takes a file found here
    // as proof that a run touched the archive.
    std::string archive_;
};

TEST_F(TarnTlmArchive, TheSamplesTwiceAndTheListOnceExportAsTheCsvOfTarnTlmCsv) {
    struct Batch {
        std::vector<std::string> captures;
        const char* summary;
    };
    // The order matters: the second batch repeats the first and has to add nothing, so its 10
    // records are all counted as already there.
    const Batch batches[] = {
        {{kSampleA, kSampleB}, "10 records archived, 0 already there\n"},
        {{kSampleA, kSampleB}, "0 records archived, 10 already there\n"},
        {{kSatnogs}, "6 records archived, 0 already there\n"},
    };
    for (const Batch& batch : batches) {
        std::vector<std::string> args{"add"};
        args.insert(args.end(), batch.captures.begin(), batch.captures.end());
        const Result r = archive(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, batch.summary);
    }
    // 10 records of the passes plus 6 of the list make 16. Giving the passes a second time adds no
    // source, so there are 3 and not 5.
    EXPECT_EQ(archive({"check"}).out, "archive is sound: 16 records from 3 sources\n");

    for (const bool comma : {false, true}) {
        std::vector<std::string> csvArgs{"csv"};
        std::vector<std::string> exportArgs{"export"};
        if (comma) {
            csvArgs.push_back("--decimal-comma");
            exportArgs.push_back("--decimal-comma");
        }
        auto passes = csvArgs;
        passes.insert(passes.end(), {kSampleA, kSampleB});
        auto list = csvArgs;
        list.push_back(kSatnogs);
        const Result csvPasses = run(passes);
        const Result csvList = run(list);
        // Without these checks a failing csv run would go into the expected text, and the
        // comparison below would mean nothing.
        ASSERT_EQ(csvPasses.status, 0);
        ASSERT_EQ(csvList.status, 0);
        // The passes are of March, the list of November: time order is this order.
        const Result exported = archive(exportArgs);
        EXPECT_EQ(exported.status, 0) << exported.err;
        // The header of the list is cut off because an export of several sources has one header,
        // here that of the passes.
        EXPECT_EQ(exported.out, csvPasses.out + withoutHeader(csvList.out)) << comma;
    }
}

TEST_F(TarnTlmArchive, ExportChoosesByTimeAndSatelliteAndWritesEachFormat) {
    addTheSamples();
    const std::string all = archive({"export"}).out;
    const std::string header = all.substr(0, all.find('\n') + 1);
    // The header and the lines of `all` whose time field is one of `times`.
    const auto linesAt = [&](const std::vector<std::string>& times) {
        std::string lines = header;
        for (std::size_t at = header.size(); at < all.size();) {
            // Each line keeps its newline. This needs the export to end in one: npos + 1 is 0,
            // which would send `at` back to the start.
            const std::size_t end = all.find('\n', at) + 1;
            const std::string line = all.substr(at, end - at);
            if (std::find(times.begin(), times.end(), line.substr(0, line.find(';'))) !=
                times.end()) {
                lines += line;
            }
            at = end;
        }
        return lines;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> times;
    };
    // The range includes --from and excludes --to: 09:14:25 is in the second result, while equal
    // limits of 09:13:45 give nothing although satellite B has a record at that time. A time left
    // out counts as zero, so --to 2026-03-14 stops at midnight, before the first pass. An empty
    // result is still status 0 with a header.
    const Case cases[] = {
        {{"--from", "2026-11-30 21:05"},
         {"2026-11-30 21:05:07", "2026-11-30 21:05:27", "2026-11-30 21:05:47",
          "2026-11-30 21:06:07"}},
        {{"--from", "2026-03-14 09:14:25", "--to", "2026-11-30 21:04:47"},
         {"14.03.2026 09:14:25", "14.03.2026 09:14:45", "2026-03-14 09:15:05",
          "2026-11-30 21:04:27"}},
        {{"--from", "2026-03-14 09:13:45", "--to", "2026-03-14 09:13:45"}, {}},
        {{"--to", "2026-03-14"}, {}},
        {{"--satellite", "B", "--from", "2026-03-14 09:13:30", "--to", "2026-11-30"},
         {"2026-03-14 09:13:45", "2026-03-14 09:15:05"}},
        {{"--satellite", "A", "--to", "2026-03-14 09:14:10"},
         {"2026-03-14 09:12:05", "2026-03-14 09:12:25", "2026-03-14 09:12:45",
          "14.03.2026 09:14:05"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = archive(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, linesAt(c.times)) << testing::PrintToString(c.args);
    }

    // The other formats give what csv --format gives for the same records (neither has a
    // header line); line protocol tags the records of the archive as such.
    for (const std::string format : {"jsonl", "influx"}) {
        std::string expected = run({"csv", "--format", format, kSatnogs}).out;
        // The search resumes at the replaced text, which no longer contains "source=file", so the
        // loop moves on. The 11 is the length of that text.
        for (std::size_t at = expected.find("source=file"); at != std::string::npos;
             at = expected.find("source=file", at)) {
            expected.replace(at, 11, "source=archive");
        }
        // The start of November leaves out the passes of March, so what remains is the list alone,
        // as in the csv run above.
        const Result exported = archive({"export", "--from", "2026-11-01", "--format", format});
        EXPECT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(exported.out, expected) << format;
    }

    // -o writes the same into a file.
    const std::string file = (dir_ / "export.csv").string();
    EXPECT_EQ(archive({"export", "-o", file}).status, 0);
    EXPECT_EQ(testing_support::readFile(file), all);
}

TEST_F(TarnTlmArchive, SourcesAndRemove) {
    addTheSamples();
    const Result sources = archive({"sources"});
    EXPECT_EQ(sources.status, 0);
    EXPECT_NE(sources.out.find("frame list"), std::string::npos) << sources.out;
    // The listing shows the resolved path of a capture, so the sample path is resolved in the same
    // way before the search.
    EXPECT_NE(sources.out.find(fs::weakly_canonical(kSampleA).string()), std::string::npos);

    // The list is number 3 although it came in the third batch after five captures: repeating the
    // passes used up no numbers. It shares no record with them, so all 6 go.
    const Result removed = archive({"remove", "3"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "6 records removed, 0 kept that other sources gave too\n");
    // A source can also be named by its capture path, as it was given to add.
    const Result byName = archive({"remove", kSampleA});
    EXPECT_EQ(byName.status, 0) << byName.err;
    // What both passes gave stays with the second pass.
    EXPECT_EQ(archive({"check"}).out, "archive is sound: 5 records from 1 sources\n");

    const Result missing = archive({"remove", "99"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tarn-tlm: " + archive_ + ": no source 99\n");
}

TEST_F(TarnTlmArchive, UsageErrorsAreStatus2AndTouchNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // Each message names the argument at fault. 2026-02-30 has the right form but is no calendar
    // date, so the form alone is not enough to be accepted.
    const Case cases[] = {
        {{}, "archive needs add, sources, export, remove or check"},
        {{"list"}, "archive has no list (add, sources, export, remove or check)"},
        {{"add"}, "no capture file given"},
        {{"remove"}, "no SOURCE given"},
        {{"remove", "1", "2"}, "remove takes one SOURCE, not also 2"},
        {{"check", "x"}, "check takes no argument, not x"},
        {{"sources", "--from", "2026-01-01"}, "option --from is for archive export only"},
        {{"add", "--decimal-comma", "x"}, "option --decimal-comma is for archive export only"},
        {{"export", "--from", "2026-02-30"},
         "option --from needs a time YYYY-MM-DD[ hh:mm[:ss]], not 2026-02-30"},
        {{"export", "--to", "yesterday"},
         "option --to needs a time YYYY-MM-DD[ hh:mm[:ss]], not yesterday"},
        {{"export", "--satellite", "C"}, "option --satellite needs A or B, not C"},
        {{"export", "--format", "xml"}, "option --format needs csv, jsonl or influx, not xml"},
        {{"export", "--from"}, "option --from needs a time"},
    };
    for (const Case& c : cases) {
        const Result r = archive(c.args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        // Only the first line is compared, so further text after the message does not matter.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("tarn-tlm: ") + c.message)
            << testing::PrintToString(c.args);
        // All cases share one path, so a file made by one case would also fail the cases after it.
        EXPECT_FALSE(fs::exists(archive_)) << testing::PrintToString(c.args);
    }
    EXPECT_EQ(run({"csv", "--format", "xml", kSampleA}).status, 2);
}

TEST_F(TarnTlmArchive, AnArchiveThatCannotBeUsedIsStatus1AndStaysAsItWas) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program opens the file.
    std::ofstream(archive_) << "my notes\n";
    const Result text = archive({"add", kSampleA});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "tarn-tlm: " + archive_ + ": is not an archive (not a SQLite database)\n");
    EXPECT_EQ(testing_support::readFile(archive_), "my notes\n");

    const std::string folder = (dir_ / "folder").string();
    fs::create_directory(folder);
    // Uses run directly because archive() would pass archive_, which is the text file here.
    const Result directory = run({"--archive", folder, "archive", "check"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_NE(directory.err.find(folder), std::string::npos) << directory.err;
}

TEST_F(TarnTlmArchive, AMissingCaptureIsToldAndTheOthersAreArchived) {
    const std::string missing = (dir_ / "missing.kss").string();
    // The missing capture stands between the two good ones, so the full count of 10 shows that the
    // run went on past it. The status is still 1.
    const Result r = archive({"add", kSampleA, missing, kSampleB});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "10 records archived, 0 already there\n");
}

TEST_F(TarnTlmArchive, InfluxOfCsvCountsTheRecordsWithoutTime) {
    // One cycle before any time stamp, then a stamp and one after it.
    capture::CaptureBuilder builder;
    const SubframeGroups groups{};
    builder.cycle("QZ7RA", "CQ", groups);
    builder.frame(capture::textTimeStampFrame("2026-03-14 09:12:05"));
    builder.cycle("QZ7RA", "CQ", groups, 4);
    const std::string path = write("early.kss", builder);
    const Result r = run({"csv", "--format", "influx", path});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two cycles went in and one line comes out: the cycle before the stamp has no time to be
    // written with. Leaving it out is reported on the error output, but the status stays 0.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    EXPECT_EQ(r.err,
              "tarn-tlm: 1 records without a reception time left out (line protocol needs one)\n");
}

// Two processes adding the same captures at once: each waits for the other's batch, and the
// archive has every record once.
TEST_F(TarnTlmArchive, TwoProcessesAddingAtOnceLoseAndDoubleNothing) {
    const auto add = [this] { return archive({"add", kSampleA, kSampleB, kSatnogs}); };
    // The async policy starts each run on a thread of its own. With the default policy a run could
    // be deferred until get(), and the two would then follow each other without ever competing.
    auto first = std::async(std::launch::async, add);
    auto second = std::async(std::launch::async, add);
    const Result a = first.get();
    const Result b = second.get();
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    // A set is used because either process may come first. It also demands whole batches:
    // interleaved adding could split the counts, say 10 and 6, and two equal outcomes would
    // collapse into one element; both fail the comparison.
    const std::set<std::string> outcomes{a.out, b.out};
    EXPECT_EQ(outcomes, (std::set<std::string>{"16 records archived, 0 already there\n",
                                               "0 records archived, 16 already there\n"}));
    EXPECT_EQ(archive({"check"}).out, "archive is sound: 16 records from 3 sources\n");
}

}  // namespace
}  // namespace tarn

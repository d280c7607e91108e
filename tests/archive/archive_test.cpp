// The archive's own behaviour: reception times, what is stored and given back, duplicates,
// records without time, removing a source and the check.

#include "archive/archive.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>

#include "archive/archive_commands.h"
#include "archive/archive_sink.h"
#include "capture/capture_file.h"
#include "export/csv_format.h"
#include "tests/archive/archive_fixtures.h"
#include "tests/support/temp_dir.h"

namespace tarn::archive {
namespace {

using testing::addFiles;
using testing::exported;
using testing::stampedCycles;
using testing_support::TempDir;

// 2026-03-14 09:12:05 UTC
constexpr std::int64_t kStart = 1773479525000;

// ---- Reception times ----

struct TimeCase {
    const char* text;
    // When false, the parser must return no value, and the two fields after this one are not
    // looked at.
    bool valid;
    // Milliseconds since 1970-01-01 00:00:00 UTC, negative before it.
    std::int64_t millis;
    const char* recordText;  // what the record's 19 characters are rebuilt as
};

class ReceptionTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ReceptionTimeTest, ReadsTheMomentAndRebuildsTheText) {
    const TimeCase& c = GetParam();
    const auto time = parseReceptionTime(c.text);
    // Compares both ways, so a text wrongly accepted fails as well. It must be an ASSERT because
    // the value is dereferenced below.
    ASSERT_EQ(time.has_value(), c.valid);
    if (c.valid) {
        EXPECT_EQ(time->millis, c.millis);
        // The text is rebuilt from the parsed value alone, so that value has to carry the layout
        // (order of the parts, separators, the T) beside the moment. Fractions of a second are not
        // part of the 19 characters.
        EXPECT_EQ(receptionTimeText(*time), c.recordText);
    }
}

// The moment -1 must give 1969-12-31 23:59:59, so seconds are rounded down; plain integer division
// would round -1/1000 to 0 and give 1970. A fraction is read by its places: .25 is 250 ms, not 25.
// Years 0000 and 9999 are the ends of the range. Refused are days the month does not have (29
// February passes in 2024, not in 2026), hour 24, second 60, missing seconds and mixed separators.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReceptionTimeTest,
    ::testing::Values(
        TimeCase{"2026-03-14 09:12:05", true, kStart, "2026-03-14 09:12:05"},
        TimeCase{"2026-03-14 09:12:05 UTC", true, kStart, "2026-03-14 09:12:05"},
        TimeCase{"2026-03-14 09:12:05.250", true, kStart + 250, "2026-03-14 09:12:05"},
        TimeCase{"2026-03-14 09:12:05.25", true, kStart + 250, "2026-03-14 09:12:05"},  // hundredths
        TimeCase{"14.03.2026 09:12:05", true, kStart, "14.03.2026 09:12:05"},
        TimeCase{"14/03/2026T09:12:05", true, kStart, "14/03/2026T09:12:05"},
        TimeCase{"2026/03/14T09:12:05", true, kStart, "2026/03/14T09:12:05"},
        TimeCase{"1969-12-31 23:59:59.999", true, -1, "1969-12-31 23:59:59"},
        TimeCase{"0000-01-01 00:00:00", true, -62167219200000, "0000-01-01 00:00:00"},
        TimeCase{"9999-12-31 23:59:59.999", true, 253402300799999, "9999-12-31 23:59:59"},
        TimeCase{"2024-02-29 12:00:00", true, 1709208000000, "2024-02-29 12:00:00"},
        TimeCase{"2026-02-29 12:00:00", false, 0, ""},
        TimeCase{"2026-04-31 12:00:00", false, 0, ""},
        TimeCase{"2026-13-01 12:00:00", false, 0, ""},
        TimeCase{"2026-12-31 24:00:00", false, 0, ""},
        TimeCase{"2026-12-31 23:59:60", false, 0, ""}, TimeCase{"2026-12-31 23:59", false, 0, ""},
        TimeCase{"2026-12.31 23:59:00", false, 0, ""}, TimeCase{"", false, 0, ""}));

struct CommandTimeCase {
    const char* text;
    // No value means that the text must be refused.
    std::optional<std::int64_t> millis;
};

TEST(CommandTimeTest, TakesDaysMinutesAndSeconds) {
    // Parts left out count as zero: the day alone is 33,125 seconds before kStart, at midnight,
    // and the minute alone 5 seconds before it. Commands take a single layout, so the dotted date,
    // the T and the one-digit hour, of which the first two are valid in a capture's stamps, are
    // refused.
    const CommandTimeCase cases[] = {
        {"2026-03-14", kStart - (9 * 3600 + 12 * 60 + 5) * 1000},
        {"2026-03-14 09:12", kStart - 5000},
        {"2026-03-14 09:12:05", kStart},
        {"14.03.2026", std::nullopt},
        {"2026-03-14T09:12:05", std::nullopt},
        {"2026-03-14 9:12", std::nullopt},
        {"2026-03-32", std::nullopt},
    };
    for (const CommandTimeCase& c : cases) {
        EXPECT_EQ(parseCommandTime(c.text), c.millis) << c.text;
    }
}

// ---- Storing and giving back ----

class ArchiveTest : public ::testing::Test {
protected:
    std::string file(const std::string& name, const capture::Bytes& bytes) {
        return dir.file(name, bytes);
    }
    std::vector<SourceSummary> sources() { return archive().sources(); }
    // Opened at first use. A test can close the archive by resetting `archive_`, and the next call
    // opens the same file again.
    Archive& archive() {
        if (!archive_) {
            archive_ = std::make_unique<Archive>(dir / "archive.sqlite");
        }
        return *archive_;
    }
    void expectSound() {
        const CheckResult result = archive().check();
        // The message is evaluated only when the expectation fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    }

    // Declared before `archive_` and therefore destroyed after it: the database is closed before
    // its directory object goes.
    TempDir dir;
    std::unique_ptr<Archive> archive_;
};

TEST_F(ArchiveTest, GivesBackEachFrameSatelliteAndTimeAsAdded) {
    // Both satellites, binary stamps with milliseconds, then a text stamp without them, and a
    // cycle whose bytes escape (FEND and FESC among the payload).
    SubframeGroups escaping = testing::groupsOf(3);
    // In KISS, 0xC0 ends a frame and 0xDB begins an escape, so both travel as two bytes. 0xDC and
    // 0xDD are the second bytes of those pairs and must come through unchanged when they stand
    // alone.
    escaping[1] = {0xC0, 0xDB, 0xDC, 0xDD};
    struct Expected {
        const char* call;
        // The counter of the cycle's first sub-frame; sub-frame s carries this plus s.
        // stampedCycles starts cycle n at 4 * n, hence 0, 4, 8 and so on.
        std::uint8_t counter;
        SubframeGroups groups;
        std::int64_t millis;
        const char* text;
        Satellite satellite;
    };
    // Cycle n is stamped kStart + 7 + 1500 * n, and its text drops the milliseconds: n = 1 is
    // 09:12:06.507 and reads 09:12:06. The last two follow a single text stamp, 2875 seconds after
    // kStart, so they share a time; they are expected in the order of the capture, B before A.
    const Expected expected[] = {
        {"QZ7RA", 0, testing::groupsOf(0), kStart + 7, "2026-03-14 09:12:05", Satellite::A},
        {"QZ7RA", 4, testing::groupsOf(1), kStart + 1507, "2026-03-14 09:12:06", Satellite::A},
        {"QZ7RA", 8, testing::groupsOf(2), kStart + 3007, "2026-03-14 09:12:08", Satellite::A},
        {"QZ7RB", 12, testing::groupsOf(3), kStart + 4507, "2026-03-14 09:12:09", Satellite::B},
        {"QZ7RB", 16, testing::groupsOf(4), kStart + 6007, "2026-03-14 09:12:11", Satellite::B},
        {"QZ7RB", 12, escaping, kStart + 2875000, "14.03.2026 10:00:00", Satellite::B},
        {"QZ7RA", 36, testing::groupsOf(9), kStart + 2875000, "14.03.2026 10:00:00", Satellite::A},
    };
    capture::CaptureBuilder text;
    // One stamp serves both cycles after it, since a stamp holds until the next one.
    text.frame(capture::textTimeStampFrame("14.03.2026 10:00:00 UTC"));
    text.cycle("QZ7RB", "CQ", escaping, 12);
    text.cycle("QZ7RA", "CQ", testing::groupsOf(9), 36);
    const capture::Bytes bytes =
        testing::joined({stampedCycles("QZ7RA", kStart + 7, 1500, 0, 3),
                         stampedCycles("QZ7RB", kStart + 7, 1500, 3, 2), text.bytes()});

    // Whole, as a capture is read, and in pieces of 5 bytes, where every frame begins in one
    // piece and ends in another.
    for (const std::size_t piece : {std::size_t{0}, std::size_t{5}}) {
        SCOPED_TRACE(piece);
        // A new archive for each way of reading; in a shared one, the second pass would find every
        // cycle already there and prove nothing.
        TempDir fresh;
        Archive archive(fresh / "archive.sqlite");
        if (piece == 0) {
            ASSERT_TRUE(addFiles(archive, {fresh.file("mixed.kss", bytes)}).written);
        } else {
            // The order matters: the batch is opened first, the source added within it gives the
            // number the sink stores under, and the commit comes after the last byte has been fed.
            BatchGuard batch(archive);
            // One decoder for all pieces, because it holds the unfinished frame from one call of
            // feed to the next.
            CaptureDecoder decoder;
            ArchiveSink sink(archive, archive.addSource({SourceKind::Live, "tnc", 0, kStart}));
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                // The last piece is cut to what is left, as subspan must not reach past the end.
                decoder.feed(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)),
                             sink);
            }
            batch.commit();
        }
        std::vector<StoredRecord> records;
        archive.forEachRecord({}, std::nullopt,
                              [&](const StoredRecord& r) { records.push_back(r); });
        // Must be an ASSERT, since the loop indexes `expected` by the position in `records`.
        ASSERT_EQ(records.size(), std::size(expected));
        for (std::size_t i = 0; i < records.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& e = expected[i];
            EXPECT_EQ(records[i].time.millis, e.millis);
            EXPECT_EQ(records[i].timeText(), e.text);
            EXPECT_EQ(records[i].satellite, e.satellite);
            EXPECT_EQ(records[i].groups, e.groups);
            // Both call signs are padded to six characters: "QZ7RA" gets one space, the second
            // belongs to the arrow, and "CQ" gets four.
            EXPECT_EQ(records[i].path(), std::string(e.call) + "  -> CQ    ");
            for (std::size_t s = 0; s < 4; ++s) {
                // The expected frame is built anew from call, counter and payload and cut to
                // kBytesRead, the part of a frame the archive gives back.
                const capture::Bytes frame = capture::telemetryFrame(
                    e.call, "CQ", static_cast<std::uint8_t>(e.counter + s), e.groups[s]);
                EXPECT_EQ(
                    records[i].frames[s],
                    std::vector<std::uint8_t>(frame.begin(), frame.begin() + beacon::kBytesRead));
            }
        }
    }
}

TEST_F(ArchiveTest, ExportIsTheCsvOfTheSamplesWhateverWasAddedTwice) {
    const std::string samples = TARN_SAMPLES_DIR;
    const std::string a = samples + "/tarn6-2026-03-14-a.kss";
    const std::string b = samples + "/tarn6-2026-03-14-b.kss";
    const std::string satnogs = samples + "/tarn6-2026-11-30-satnogs.csv";
    for (const char separator : {'.', ','}) {
        SCOPED_TRACE(separator);
        std::ostringstream csv;
        {
            // The reference text is decoded without an archive, by one decoder and one writer over
            // all three files, so that there is one header and the decoder's state carries over
            // from file to file.
            CaptureDecoder decoder;
            CsvStreamWriter writer(csv, separator);
            writer.writeHeader();
            for (const std::string& path : {a, b, satnogs}) {
                decodeFile(path, decoder, writer);
            }
            writer.finish();
        }
        TempDir fresh;
        Archive archive(fresh / "archive.sqlite");
        addFiles(archive, {a, b});
        // The second adding must leave no trace in the export.
        addFiles(archive, {a, b});
        addFiles(archive, {satnogs});
        // Six of these come from the frame list and ten from the two captures; without recognising
        // duplicates, there would be 26.
        EXPECT_EQ(archive.recordCount({}, std::nullopt), 16u);
        // Whole texts are compared, so the order of the records and the form of each number have
        // to agree too.
        EXPECT_EQ(exported(archive, {}, std::nullopt, separator), csv.str());
    }
}

TEST_F(ArchiveTest, ExportTakesATimeRangeAndASatellite) {
    // A's cycles fall on whole seconds from kStart and B's half a second later, so the ranges
    // below can cut between them.
    addFiles(archive(), {file("a.kss", stampedCycles("QZ7RA", kStart, 1000, 0, 10)),
                         file("b.kss", stampedCycles("QZ7RB", kStart + 500, 1000, 0, 10))});
    const auto lines = [&](const TimeRange& range, std::optional<Satellite> satellite) {
        const std::string text = exported(archive(), range, satellite);
        // The header line is not a record.
        return std::count(text.begin(), text.end(), '\n') - 1;
    };
    // A gives 0, 1000 and 2000 ms, B gives 500, 1500 and 2500; A's cycle at 3000 is the excluded
    // end.
    EXPECT_EQ(lines({kStart, kStart + 3000}, std::nullopt), 6);  // from inclusive, to exclusive
    EXPECT_EQ(lines({kStart, kStart + 3000}, Satellite::A), 3);
    // One millisecond later, the start leaves out A's first cycle.
    EXPECT_EQ(lines({kStart + 1, kStart + 3000}, Satellite::A), 2);
    EXPECT_EQ(lines({kStart + 500, kStart + 501}, Satellite::B), 1);
    EXPECT_EQ(lines({}, Satellite::Other), 0);
}

TEST_F(ArchiveTest, KeepsEachCycleOnceWhicheverWayItCameAgain) {
    const capture::Bytes first = stampedCycles("QZ7RA", kStart, 2000, 0, 6);
    const std::string original = file("pass.kss", first);
    const std::string copy = file("copy of pass.kss", first);
    // A recording that overlaps: cycles 3..8, so 3..5 again and 6..8 new.
    const std::string overlap = file("later.kss", stampedCycles("QZ7RA", kStart, 2000, 3, 6));

    // The steps run in order on one archive, and each relies on what the earlier ones stored.
    struct Step {
        std::vector<std::string> paths;
        std::uint64_t stored;
        std::uint64_t alreadyThere;
    };
    const Step steps[] = {
        {{original}, 6, 0},
        {{original}, 0, 6},       // the same file again
        {{copy}, 0, 6},           // another file, the same cycles
        {{overlap, copy}, 3, 9},  // part new; and in one batch
    };
    // In the last step, the overlap brings 3 new cycles and 3 known ones and the copy 6 known
    // ones, which makes 3 stored and 9 already there.
    for (const Step& step : steps) {
        const AddResult result = addFiles(archive(), step.paths);
        EXPECT_EQ(result.counts.stored, step.stored);
        EXPECT_EQ(result.counts.alreadyThere, step.alreadyThere);
    }
    EXPECT_EQ(archive().recordCount({}, std::nullopt), 9u);
    const std::vector<SourceSummary> list = sources();
    // Three sources for five files given: the same path again is the same source, while a copy
    // under another name is one of its own even though it added no record.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].records, 6u);
    EXPECT_EQ(list[1].records, 6u);
    EXPECT_EQ(list[2].records, 6u);
    // A source's times span all it gave, so they begin at cycle 3, which another source had stored
    // first.
    EXPECT_EQ(list[2].firstMillis, kStart + 3 * 2000);
    EXPECT_EQ(list[2].lastMillis, kStart + 8 * 2000);
    expectSound();
}

TEST_F(ArchiveTest, LiveSessionAndItsRecordingAreOneRecordEach) {
    const capture::Bytes bytes = stampedCycles("QZ7RB", kStart, 1000, 0, 5);
    {
        BatchGuard batch(archive());
        // The start of the session is given by the caller, here a minute before the first cycle,
        // and must come back as given, not be worked out from the records.
        const std::int64_t live =
            archive().addSource({SourceKind::Live, "localhost:8001", 0, kStart - 60000});
        CaptureDecoder decoder;
        ArchiveSink sink(archive(), live);
        // Seven bytes at a time cut the frames at changing places, so the times and payloads must
        // not depend on how the bytes were split.
        for (std::size_t at = 0; at < bytes.size(); at += 7) {  // as the bytes arrive
            decoder.feed(std::span(bytes).subspan(at, std::min<std::size_t>(7, bytes.size() - at)),
                         sink);
        }
        batch.commit();
    }
    const AddResult recording = addFiles(archive(), {file("recording.kss", bytes)});
    EXPECT_EQ(recording.counts.stored, 0u);
    EXPECT_EQ(recording.counts.alreadyThere, 5u);
    const std::vector<SourceSummary> list = sources();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].info.kind, SourceKind::Live);
    EXPECT_EQ(list[0].info.startedMillis, kStart - 60000);
    // The recording stored nothing new but is linked to all five cycles.
    EXPECT_EQ(list[1].records, 5u);
    expectSound();
}

TEST_F(ArchiveTest, CountsRecordsWithoutTimeOncePerCapture) {
    capture::CaptureBuilder early;
    // These two cycles come before any stamp. With no reception time they cannot be placed or
    // recognised again, so they are counted but not stored.
    early.cycle("QZ7RA", "CQ", testing::groupsOf(1), 0);
    early.cycle("QZ7RA", "CQ", testing::groupsOf(2), 4);
    const std::string path = file(
        "early.kss", testing::joined({early.bytes(), stampedCycles("QZ7RA", kStart, 1000, 0, 2)}));
    // Adding the capture again reports the same two, but the source's own count must stay 2 and
    // not grow to 4.
    for (int round = 0; round < 2; ++round) {
        const AddResult result = addFiles(archive(), {path});
        EXPECT_EQ(result.counts.withoutTime, 2u);
    }
    const std::vector<SourceSummary> list = sources();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].withoutTime, 2u);
    EXPECT_EQ(list[0].records, 2u);
    EXPECT_EQ(archive().recordCount({}, std::nullopt), 2u);
}

TEST_F(ArchiveTest, FrameListIsASourceOfItsKind) {
    addFiles(archive(), {std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-11-30-satnogs.csv"});
    const std::vector<SourceSummary> list = sources();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].info.kind, SourceKind::FrameList);
    EXPECT_EQ(list[0].records, 6u);
}

TEST_F(ArchiveTest, RemovingASourceKeepsWhatOthersGaveToo) {
    // The sources give cycles 0..5, 4..9 and 5..6: ten different ones, with 4, 5 and 6 given more
    // than once.
    const std::string a = file("a.kss", stampedCycles("QZ7RA", kStart, 1000, 0, 6));
    const std::string b = file("b.kss", stampedCycles("QZ7RA", kStart, 1000, 4, 6));
    const std::string c = file("c.kss", stampedCycles("QZ7RA", kStart, 1000, 5, 2));
    addFiles(archive(), {a, b, c});
    ASSERT_EQ(archive().recordCount({}, std::nullopt), 10u);

    std::ostringstream out;
    std::ostringstream err;
    ASSERT_TRUE(removeSourceCommand(archive(), a, out, err)) << err.str();
    // Cycles 0..3 came from this source alone and go; 4 and 5 stay. The text is compared before
    // the next removal, because `out` gathers the messages of all calls.
    EXPECT_EQ(out.str(), "4 records removed, 2 kept that other sources gave too\n");
    EXPECT_EQ(archive().recordCount({}, std::nullopt), 6u);
    expectSound();
    // Cycle 5 had been given by all three: it passed to b, and c's link stays.
    ASSERT_TRUE(removeSourceCommand(archive(), "2", out, err)) << err.str();
    // Of the six left, 4, 7, 8 and 9 were now given by the second source only; 5 and 6 remain
    // through the third. The number 2 still names the second source after the first was removed.
    EXPECT_EQ(archive().recordCount({}, std::nullopt), 2u);
    expectSound();
    EXPECT_EQ(sources().size(), 1u);

    EXPECT_FALSE(removeSourceCommand(archive(), "no such file", out, err));
    EXPECT_NE(err.str().find("no source no such file"), std::string::npos);
}

TEST_F(ArchiveTest, CheckFindsCountsThatDisagree) {
    addFiles(archive(), {file("a.kss", stampedCycles("QZ7RA", kStart, 1000, 0, 3)),
                         file("b.kss", stampedCycles("QZ7RA", kStart, 1000, 1, 3))});
    // The archive has to be sound before it is changed, so that each problem found below comes
    // from the change.
    expectSound();
    // Each statement breaks one agreement between the tables: a source's count, a link to its
    // record, a record's time within its source's span (moved by an hour), and a record's frame
    // shape. The first source gave 3 records, so one more makes the 4 in the message.
    const struct {
        const char* change;
        const char* problem;
    } cases[] = {
        {"UPDATE source SET records = records + 1 WHERE id = 1", "source 1 counts 4 records"},
        {"DELETE FROM record WHERE time_ms = (SELECT min(time_ms) FROM seen)",
         "links name no record"},
        {"UPDATE record SET time_ms = time_ms + 3600000 WHERE time_ms = (SELECT max(time_ms) "
         "FROM record)",
         "records lie outside their source's times"},
        {"DELETE FROM shape", "records have no frame shape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TempDir copyDir;
        // Closed before copying, since an open SQLite database may have part of its contents in
        // files beside it, which the copy would miss. Each change gets a new copy, so they do not
        // add up.
        archive_.reset();
        std::filesystem::copy_file(dir / "archive.sqlite", copyDir / "archive.sqlite");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((copyDir / "archive.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.change, nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed so that the change is complete and no lock is left when the Archive opens the
        // file.
        sqlite3_close(db);
        Archive changed(copyDir / "archive.sqlite");
        std::ostringstream out;
        EXPECT_FALSE(checkArchive(changed, out));
        EXPECT_NE(out.str().find(c.problem), std::string::npos) << out.str();
    }
}

TEST_F(ArchiveTest, SourcesListNamesEachSource) {
    const std::string path = file("a.kss", stampedCycles("QZ7RA", kStart, 1000, 0, 3));
    addFiles(archive(), {path});
    std::ostringstream out;
    writeSources(archive(), out);
    const std::string text = out.str();
    EXPECT_NE(text.find("capture"), std::string::npos);
    // First and last reception time, here with milliseconds: three cycles one second apart run
    // from :05 to :07.
    EXPECT_NE(text.find("2026-03-14 09:12:05.000  2026-03-14 09:12:07.000"), std::string::npos)
        << text;
    EXPECT_NE(text.find(" bytes)"), std::string::npos);
}

}  // namespace
}  // namespace tarn::archive

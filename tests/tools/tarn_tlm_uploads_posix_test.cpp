// tarn-tlm's uploads: submit against a stand-in of the SatNOGS database, archive export against
// a real InfluxDB; the station's conf.ini beside a copy of the program, the outbox in a data
// directory of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "tests/support/http_stand_in.h"
#include "tests/support/influx_server.h"
#include "tests/support/kiss_server.h"
#include "tests/tools/live_captures.h"
#include "tests/tools/tarn_tlm_fixture.h"

namespace tarn::testing_support {
namespace {

// Exercises the uploads with a copy of the program in the test's directory, because the settings
// are read from beside the executable. A test calls station to write them, usually with the
// address of a local server, and then starts runs through submit or tarnTlm; without that call the
// program has no callsign to send under. Runs of one test share the directory and the environment,
// so frames that one run could not send are there for the next. What arrived is checked at the
// receiving end as well as in the program's own messages.
class TarnTlmUploads : public TarnTlm {
protected:
    void SetUp() override {
        TarnTlm::SetUp();
        namespace fs = std::filesystem;
        program_ = (dir_ / "tarn-tlm").string();
        fs::copy_file(TARN_TLM_PATH, program_);
        // Replaces the permissions of the copy with read, write and execute for the owner, so that
        // it can be started whatever the copied file allowed.
        fs::permissions(program_, fs::perms::owner_all);
        // Keeps the program's data directory inside dir_, so frames left waiting by one test
        // cannot reach another or the user's own data.
        environment_ = {"XDG_DATA_HOME=" + (dir_ / "data").string()};
    }
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before a run reads it. Calling this again replaces the settings.
    void station(const std::string& url) {
        std::ofstream(dir_ / "conf.ini") << "STATION_CALLSIGN=DL0TST\nSTATION_LATITUDE=49.73145\n"
                                         << "STATION_LONGITUDE=8.95564\nNORAD_ID_A=99901\n"
                                         << "NORAD_ID_B=99902\nSIDS_URL=" << url << "\n";
    }
    Result submit(std::vector<std::string> args) {
        args.insert(args.begin(), "submit");
        return tarnTlm(args);
    }
    // Starts the copy, not the built executable that run uses, since only the copy has conf.ini
    // beside it. A run that does not start or finish is recorded as a failure here, with the
    // reason.
    Result tarnTlm(const std::vector<std::string>& args) {
        RunOptions options;
        options.environment = environment_;
        const auto r = runProgram(program_, args, options);
        EXPECT_TRUE(r.started && r.finished) << r.startError;
        return Result{r.status, r.out, r.err};
    }

    std::string program_;
    std::vector<std::string> environment_;
};

TEST_F(TarnTlmUploads, WithoutTheStationsSettingsNothingIsSent) {
    const Result r = submit({kSampleA});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("conf.ini lacks STATION_CALLSIGN"), std::string::npos) << r.err;
}

TEST_F(TarnTlmUploads, ADryRunPrintsEveryRequest) {
    station("https://db.satnogs.org/api/telemetry/");
    const Result r = submit({"--dry-run", kSampleA});
    EXPECT_EQ(r.status, 0) << r.err;
    // Sample A: 24 telemetry sub-frames of the two satellites after its first stamp.
    const auto requests = std::count(r.out.begin(), r.out.end(), '\n') / 2;
    EXPECT_GT(requests, 0);
    // The number is cut off after 9990 so that it fits both satellites, 99901 and 99902.
    EXPECT_NE(r.out.find("POST https://db.satnogs.org/api/telemetry/\nnoradID=9990"),
              std::string::npos);
    EXPECT_NE(r.err.find("(not sent: --dry-run)"), std::string::npos) << r.err;
}

TEST_F(TarnTlmUploads, LineProtocolNamesTheStationOfConfIni) {
    // Runs before station is called: without conf.ini the export must still succeed and only leave
    // out the station tag.
    const Result without = tarnTlm({"csv", "--format", "influx", kSampleA});
    EXPECT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(without.out.find(",station="), std::string::npos);
    station("https://db.satnogs.org/api/telemetry/");
    const Result with = tarnTlm({"csv", "--format", "influx", kSampleA});
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_EQ(with.out.rfind("tarn6,satellite=TARN-6A,station=DL0TST,source=file ", 0), 0u)
        << with.out.substr(0, 80);
}

TEST_F(TarnTlmUploads, FramesThatCouldNotBeSentGoWithTheNextRunOnceAndInOrder) {
    // The handler may run on a thread of the server while the test changes this, so it is atomic;
    // the mutex does the same for taken.
    std::atomic<bool> down = true;
    std::mutex mutex;
    std::vector<std::string> taken;
    HttpStandIn standIn([&](const HttpRequest& request) {
        HttpAnswer answer;
        // 503 tells the program to try again later, so the frames are kept; 201 is the answer of a
        // database that has stored the frame.
        answer.status = down ? 503 : 201;
        if (!down) {
            std::lock_guard lock(mutex);
            taken.push_back(formValue(request.body, "timestamp") +
                            formValue(request.body, "frame"));
        }
        return answer;
    });
    station(standIn.url() + "/api/telemetry/");
    const Result first = submit({kSampleA});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("the frames wait and are sent again"), std::string::npos) << first.err;
    down = false;
    // Only the second sample is named, yet the frames of the first, kept from the failed run, have
    // to go out ahead of it.
    const Result second = submit({kSampleB});
    EXPECT_EQ(second.status, 0) << second.err;
    // What the two runs heard, each on its own.
    std::vector<std::string> expected;
    // The expected list comes from dry runs, which send nothing and so add nothing to taken. Only
    // the lines with a form body are used.
    for (const std::string& capture : {kSampleA, kSampleB}) {
        std::istringstream lines(submit({"--dry-run", capture}).out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("noradID=", 0) == 0) {
                expected.push_back(formValue(line, "timestamp") + formValue(line, "frame"));
            }
        }
    }
    std::lock_guard lock(mutex);
    // Comparing whole vectors checks order and number too: a frame sent twice or out of turn fails
    // the test.
    EXPECT_EQ(taken, expected);
}

TEST_F(TarnTlmUploads, AnArchiveExportedToARealInfluxDb) {
    InfluxServer influx;
    ASSERT_TRUE(influx.start()) << influx.log();
    influx.query("CREATE DATABASE tarn");
    const std::string archive = (dir_ / "archive.sqlite").string();
    const std::string satnogs = std::string(TARN_SAMPLES_DIR) + "/tarn6-2026-11-30-satnogs.csv";
    // The two samples give ten records, so the other six of the sixteen exported below come from
    // the CSV of the next call.
    ASSERT_EQ(tarnTlm({"--archive", archive, "archive", "add", kSampleA, kSampleB}).status, 0);
    ASSERT_EQ(tarnTlm({"--archive", archive, "archive", "add", satnogs}).status, 0);
    const Result r = tarnTlm(
        {"--archive", archive, "archive", "export", "--influx", influx.url() + "/write?db=tarn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("16 records written to InfluxDB"), std::string::npos) << r.out;
    const std::string count = influx.query("SELECT count(prim_power_volt) FROM tarn6", "tarn");
    // InfluxDB answers with rows of time and value in JSON, so ",16]" is the end of the row that
    // holds the count.
    EXPECT_NE(count.find(",16]"), std::string::npos) << count;

    const Result refused = tarnTlm({"--archive", archive, "archive", "export", "--influx",
                                    influx.url() + "/write?db=nosuchdb"});
    EXPECT_EQ(refused.status, 0);  // refused for good: nothing waits
    EXPECT_NE(refused.err.find("database not found"), std::string::npos) << refused.err;
    const Result usage =
        tarnTlm({"--archive", archive, "archive", "export", "--influx", "http://h/query?db=x"});
    // An address that is not a write address is a usage error, unlike the refusal by the server
    // above, which ends with 0.
    EXPECT_EQ(usage.status, 2);
}

// A pass heard live goes to InfluxDB and to the SatNOGS database as it is received, and the
// records out in JSON Lines: the same records, frames and times as the recording gives later.
TEST_F(TarnTlmUploads, ALivePassIsSentAsItIsHeard) {
    InfluxServer influx;
    ASSERT_TRUE(influx.start()) << influx.log();
    influx.query("CREATE DATABASE tarn");
    std::mutex mutex;
    std::size_t frames = 0;
    HttpStandIn database([&](const HttpRequest&) {
        std::lock_guard lock(mutex);
        ++frames;
        HttpAnswer answer;
        answer.status = 201;
        return answer;
    });
    station(database.url() + "/api/telemetry/");
    // Each of the three cycles has four sub-frames, which explains the numbers below: 3 records,
    // but 12 frames for the database.
    KissTestServer server({{KissTestServer::Step::send(stampedCycles(3))}});
    ASSERT_TRUE(server.ready());
    const std::string recording = (dir_ / "pass.kss").string();
    const Result r = tarnTlm({"live", server.address(), "--record", recording, "--format", "jsonl",
                              "--influx", influx.url() + "/write?db=tarn", "--submit"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    EXPECT_EQ(r.out.rfind("{\"time\":\"", 0), 0u) << r.out;
    EXPECT_NE(r.err.find("InfluxDB: 3 records written, 0 batches waiting"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("SatNOGS: 12 sent, 0 waiting"), std::string::npos) << r.err;
    // Asked after the program has ended, so this also shows that it wrote its last records before
    // it exited.
    const std::string count = influx.query("SELECT count(prim_power_volt) FROM tarn6", "tarn");
    EXPECT_NE(count.find(",3]"), std::string::npos) << count;
    std::lock_guard lock(mutex);
    EXPECT_EQ(frames, 12u);  // the three cycles' sub-frames; the stamps are not sent
}

TEST_F(TarnTlmUploads, LiveRefusesAnAddressItCannotUse) {
    const Result r = tarnTlm({"live", "127.0.0.1:9", "--influx", "http://h/query"});
    EXPECT_EQ(r.status, 2);
    const Result mqtt = tarnTlm({"live", "127.0.0.1:9", "--mqtt", "mqtt://broker"});
    EXPECT_EQ(mqtt.status, 2);
    const Result submit = tarnTlm({"live", "127.0.0.1:9", "--submit"});
    // Lacking settings are a usage error for live, while the submit command ends with 1 for the
    // same message.
    EXPECT_EQ(submit.status, 2);
    EXPECT_NE(submit.err.find("conf.ini lacks STATION_CALLSIGN"), std::string::npos) << submit.err;
}

}  // namespace
}  // namespace tarn::testing_support

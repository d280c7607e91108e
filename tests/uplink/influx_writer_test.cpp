#include "uplink/influx_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <numeric>

#include "capture/capture_file.h"
#include "decoding/capture_decoder.h"
#include "decoding/channel_table.h"
#include "decoding/time_stamp.h"
#include "tests/support/http_stand_in.h"
#include "tests/support/influx_server.h"

namespace tarn::uplink {
namespace {

using testing_support::HttpAnswer;
using testing_support::HttpRequest;
using testing_support::HttpStandIn;
using testing_support::InfluxServer;

// Record times are in milliseconds, so an accepted address has to end up with precision=ms: it is
// appended when absent, left alone when already there, and any address asking for seconds is
// refused. The 1.x form needs db, the 2.x form needs bucket and a token.
TEST(InfluxEndpoint, AddressesAndTheirWriteUrls) {
    const struct {
        const char* url;
        const char* token;
        const char* writeUrl;  // nullptr: refused
    } cases[] = {
        {"http://127.0.0.1:8086/write?db=tarn", "",
         "http://127.0.0.1:8086/write?db=tarn&precision=ms"},
        {"https://h/write?db=a&precision=ms", "", "https://h/write?db=a&precision=ms"},
        {"http://h/api/v2/write?org=o&bucket=b", "t",
         "http://h/api/v2/write?org=o&bucket=b&precision=ms"},
        {"http://h/api/v2/write?org=o&bucket=b", "", nullptr},  // 2.x needs a token
        {"http://h/api/v2/write?org=o", "t", nullptr},
        {"http://h/write", "", nullptr},
        {"http://h/write?db=a&precision=s", "", nullptr},
        {"http://h/query?db=a", "", nullptr},
        {"ftp://h/write?db=a", "", nullptr},
        {"h:8086/write?db=a", "", nullptr},
    };
    for (const auto& c : cases) {
        const auto endpoint = influxEndpoint(c.url, c.token);
        if (c.writeUrl == nullptr) {
            EXPECT_TRUE(std::holds_alternative<std::string>(endpoint)) << c.url;
            continue;
        }
        // ASSERT and not EXPECT, because std::get below throws when the variant holds the error
        // text instead.
        ASSERT_TRUE(std::holds_alternative<InfluxEndpoint>(endpoint)) << c.url;
        EXPECT_EQ(std::get<InfluxEndpoint>(endpoint).writeUrl, c.writeUrl);
        // The token is the only source of a header: "t" gives one, an empty token none.
        EXPECT_EQ(std::get<InfluxEndpoint>(endpoint).headers.size(), *c.token != '\0' ? 1u : 0u);
    }
}

// The records of the samples, each given to the writer and kept.
struct Decoded {
    // Parallel to `times`: index i of both belongs to the same cycle, and cycles without a
    // readable time are in neither.
    std::vector<TlmRecord> records;
    std::vector<std::int64_t> times;
};

class KeepAndWrite final : public RecordSink {
public:
    explicit KeepAndWrite(InfluxWriter& writer) : writer_(writer) {}
    void addCycle(const BeaconCycle& cycle) override {
        // The writer gets every cycle, also one whose time cannot be read, while the copy keeps
        // only those with a time. The tests compare the two counts, so the writer has to leave out
        // the same cycles.
        writer_.addCycle(cycle);
        if (const auto millis = rxTimeMillis(cycle.rxTimeText)) {
            fillRecord(cycle, decoded.records.emplace_back());
            decoded.times.push_back(*millis);
        }
    }
    Decoded decoded;

private:
    InfluxWriter& writer_;
};

Decoded writeSamples(InfluxWriter& writer) {
    CaptureDecoder decoder;
    KeepAndWrite sink(writer);
    // The iterator's order is unspecified, so records may come out of time order from one file to
    // the next. A test that compares them one by one has to sort first.
    for (const auto& entry : std::filesystem::directory_iterator(TARN_SAMPLES_DIR)) {
        decodeFile(entry.path().string(), decoder, sink);
    }
    return sink.decoded;
}

// For addresses known to be good: std::get throws on a refused one, which fails the test at once.
InfluxEndpoint endpointOf(const std::string& url, const std::string& token = "") {
    return std::get<InfluxEndpoint>(influxEndpoint(url, token));
}

// GoogleTest builds a new fixture for each test, so each has its own server object and an empty
// outbox. The writers are locals of the test bodies and are gone before the client and outbox they
// refer to.
class RealInflux : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running against a server that is not
        // there.
        ASSERT_TRUE(server.start()) << server.log();
        server.query("CREATE DATABASE tarn");
    }
    nlohmann::json select(const std::string& statement) {
        return nlohmann::json::parse(server.query(statement, "tarn"));
    }
    InfluxServer server;
    HttpClient client;
    MemoryOutbox outbox;
};

TEST_F(RealInflux, EveryRecordArrivesWithItsTimeAndValues) {
    InfluxWriter writer(client, outbox, endpointOf(server.url() + "/write?db=tarn"),
                        {.decimalSeparator = '.', .station = "DL0TST", .source = "file"});
    const Decoded decoded = writeSamples(writer);
    ASSERT_TRUE(writer.flush());
    ASSERT_GT(decoded.records.size(), 0u);
    EXPECT_EQ(writer.counters().linesSent, decoded.records.size());

    // The server gives its points in time order, and the satellites apart.
    std::vector<std::size_t> order(decoded.records.size());
    // Sorts indexes and not the records, since records and times have to stay paired. Times 30,
    // 10, 20 give the order 1, 2, 0, so the server's first point is compared with record 1.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::pair(decoded.times[a], decoded.records[a].path) <
               std::pair(decoded.times[b], decoded.records[b].path);
    });
    // Grouping by the tag gives one series for each satellite, with its name under "tags" and not
    // among the columns. It is therefore put back into each row below.
    const auto answer = select("SELECT * FROM tarn6 GROUP BY satellite ORDER BY time");
    std::vector<std::pair<std::int64_t, nlohmann::json>> points;  // time, then the row by name
    for (const auto& series : answer["results"][0]["series"]) {
        for (const auto& row : series["values"]) {
            nlohmann::json named;
            for (std::size_t i = 0; i < series["columns"].size(); ++i) {
                named[series["columns"][i].get<std::string>()] = row[i];
            }
            named["satellite"] = series["tags"]["satellite"];
            // The time column comes first in an InfluxDB answer. It has to be a number here, as
            // get throws on a time given as text.
            points.emplace_back(row[0].get<std::int64_t>(), named);
        }
    }
    // ORDER BY sorts only within a series, so the joined list is sorted again, by the same kind of
    // key as the records: time, then satellite.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first, a.second["satellite"].template get<std::string>()) <
               std::pair(b.first, b.second["satellite"].template get<std::string>());
    });
    // InfluxDB overwrites a point that has the same time and tags as another, so this also fails
    // if two records fall on one point.
    ASSERT_EQ(points.size(), decoded.records.size()) << answer.dump();
    for (std::size_t p = 0; p < points.size(); ++p) {
        const std::size_t r = order[p];
        const nlohmann::json& row = points[p].second;
        EXPECT_EQ(points[p].first, decoded.times[r]);
        EXPECT_EQ(row["station"], "DL0TST");
        // Channels count from 1 and `value` is indexed by that number, so slot 0 is passed over.
        for (int c = 1; c <= kChannelCount; ++c) {
            const auto& cell = row[channelFieldName(c)];
            const double value = decoded.records[r].value[static_cast<std::size_t>(c)];
            if (channelAt(c).rule == DisplayRule::SwitchText) {
                // A switch is stored as a boolean that is true for the value 0, the reverse of the
                // usual conversion.
                EXPECT_EQ(cell.get<bool>(), value == 0) << channelFieldName(c);
            } else {
                // Compared without tolerance: the number written as text has to give back the same
                // double.
                EXPECT_EQ(cell.get<double>(), value) << channelFieldName(c);
            }
        }
    }
}

TEST_F(RealInflux, AServerThatStopsAndComesBackGetsEveryRecordOnce) {
    InfluxWriter writer(client, outbox, endpointOf(server.url() + "/write?db=tarn"), {});
    // Stopped before the first record, so no batch can get through early. The writer keeps the
    // address taken above, so the server has to come back on the same port, with its database
    // still there.
    server.stop();
    const Decoded decoded = writeSamples(writer);
    EXPECT_FALSE(writer.flush());
    EXPECT_GT(writer.batchesWaiting(), 0u);
    const auto messages = writer.takeMessages();
    ASSERT_EQ(messages.size(), 1u);  // told once, not once a batch
    EXPECT_NE(messages[0].find("the records wait and are sent again"), std::string::npos);

    ASSERT_TRUE(server.start()) << server.log();
    ASSERT_TRUE(writer.flush());
    EXPECT_EQ(writer.batchesWaiting(), 0u);
    const auto answer = select("SELECT count(prim_power_volt) FROM tarn6");
    // The row is the time followed by the count, hence index 1.
    EXPECT_EQ(answer["results"][0]["series"][0]["values"][0][1], decoded.records.size())
        << answer.dump();
}

TEST_F(RealInflux, ARefusedBatchIsToldWithTheServersReasonAndNotSentAgain) {
    InfluxWriter writer(client, outbox, endpointOf(server.url() + "/write?db=nosuchdb"), {});
    const Decoded decoded = writeSamples(writer);
    // True means that nothing is left waiting, not that all was stored: a refusal is final, and
    // its batch leaves the outbox.
    EXPECT_TRUE(writer.flush());
    EXPECT_EQ(writer.counters().linesRefused, decoded.records.size());
    EXPECT_EQ(writer.batchesWaiting(), 0u);
    const auto messages = writer.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("database not found"), std::string::npos) << messages[0];
}

TEST(InfluxWriter, TheTwoPointXEndpointGetsItsPathQueryAndToken) {
    HttpStandIn standIn([](const HttpRequest&) {
        HttpAnswer answer;
        // 204 is InfluxDB's answer to a successful write.
        answer.status = 204;
        return answer;
    });
    HttpClient client;
    MemoryOutbox outbox;
    InfluxWriter writer(client, outbox,
                        endpointOf(standIn.url() + "/api/v2/write?org=club&bucket=tarn", "s3cret"),
                        {});
    const Decoded decoded = writeSamples(writer);
    ASSERT_TRUE(writer.flush());
    const auto requests = standIn.requests();
    ASSERT_EQ(requests.size(), 1u);  // the samples are one batch
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v2/write?org=club&bucket=tarn&precision=ms");
    EXPECT_EQ(requests[0].headers.at("authorization"), "Token s3cret");
    // Each record is one line and the last one ends in a newline too, so newlines count records.
    EXPECT_EQ(std::count(requests[0].body.begin(), requests[0].body.end(), '\n'),
              static_cast<std::ptrdiff_t>(decoded.records.size()));
}

TEST(InfluxWriter, BatchesHoldAtMost5000LinesAndLeaveInOrder) {
    HttpStandIn standIn([](const HttpRequest&) {
        HttpAnswer answer;
        answer.status = 204;
        return answer;
    });
    HttpClient client;
    MemoryOutbox outbox;
    InfluxWriter writer(client, outbox, endpointOf(standIn.url() + "/write?db=tarn"), {});
    const SubframeGroups groups{};
    const std::array<std::uint8_t, 6> call{0xA2, 0xB4, 0x6E, 0xA4, 0x82, 0x82};
    std::vector<std::string> times;
    for (int i = 0; i < 12000; ++i) {
        // One millisecond apart, so each line has a time of its own by which it can be found
        // again.
        times.push_back(formatUtcMillis(1773479525000ULL + static_cast<std::uint64_t>(i)));
        const std::string& t = times.back();
        writer.addCycle(BeaconCycle{groups, call, call, std::string_view(t).substr(0, 19), t});
    }
    ASSERT_TRUE(writer.flush());
    const auto requests = standIn.requests();
    // 12000 lines make batches of 5000, 5000 and 2000.
    ASSERT_EQ(requests.size(), 3u);
    std::string all;
    for (const auto& request : requests) {
        EXPECT_LE(std::count(request.body.begin(), request.body.end(), '\n'), 5000);
        all += request.body;
    }
    std::size_t at = 0;
    for (int i = 0; i < 12000; ++i) {
        // The space and newline around the number make it match only as a whole timestamp at the
        // end of a line.
        const std::string stamp = " " + std::to_string(1773479525000LL + i) + "\n";
        // The search goes on from the last match, so a line that left too early lies behind `at`
        // and is not found.
        at = all.find(stamp, at);
        ASSERT_NE(at, std::string::npos) << i;
    }
}

}  // namespace
}  // namespace tarn::uplink

#pragma once

// Records written to an InfluxDB as they complete: lines of the line protocol
// (export/record_formats.h) collected in batches of at most 5,000 lines or one second, each
// batch POSTed to the server's write endpoint. A batch that could not be written (no answer,
// a timeout, a 5xx) waits in the outbox and is sent again, oldest first, with a growing delay;
// a batch the server refuses (4xx: bad data) is told once, with the server's message, and
// dropped. Batches leave in the order they were made.
//
// The endpoints:
//   InfluxDB 1.x   http://HOST:8086/write?db=NAME
//   InfluxDB 2.x   http://HOST:8086/api/v2/write?org=ORG&bucket=BUCKET
// `precision=ms` is added to the query (another precision is refused); a token, where one is
// set, goes in the header "Authorization: Token …" and nowhere else.

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "export/record_formats.h"
#include "uplink/http_client.h"
#include "uplink/outbox.h"

namespace tarn::uplink {

struct InfluxEndpoint {
    std::string writeUrl;              // with precision=ms
    std::vector<std::string> headers;  // the token's
    // The URL without its query, for messages: the query may name an organisation, never the
    // token, but a message needs no more than the server.
    std::string server;
};

// The endpoint of `url` with `token` (empty: none), or the reason it is not one: another scheme
// than http or https, another path than /write or /api/v2/write, no db (1.x) or org and bucket
// (2.x), a precision other than ms, or a 2.x endpoint without a token.
std::variant<InfluxEndpoint, std::string> influxEndpoint(const std::string& url,
                                                         const std::string& token);

class InfluxWriter final : public RecordSink {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kBatchLines = 5000;
    static constexpr auto kBatchAge = std::chrono::seconds(1);

    // `client` and `outbox` must outlive the writer.
    InfluxWriter(HttpClient& client, Outbox& outbox, InfluxEndpoint endpoint,
                 const RecordTextOptions& options);

    void addCycle(const BeaconCycle& cycle) override;

    // Sends the batch when it is due and what waits when its delay is over; call it often
    // (the live loop calls it at least every second). `now` is the moment it is called.
    void poll(Clock::time_point now);
    // Sends everything now: the batch in progress and what waits. Returns true when nothing is
    // left waiting.
    bool flush();

    struct Counters {
        std::uint64_t linesSent = 0;
        std::uint64_t linesRefused = 0;
        std::uint64_t recordsSkipped = 0;  // without a reception time
    };
    const Counters& counters() const { return counters_; }
    std::uint64_t batchesWaiting() { return outbox_.waiting(endpoint_.writeUrl); }

    // What the user should be told, once each (a refusal, the first failure of a run of them, a
    // recovery); empties the list.
    std::vector<std::string> takeMessages();

private:
    void seal(Clock::time_point now);
    bool sendWaiting(Clock::time_point now);

    HttpClient& client_;
    Outbox& outbox_;
    InfluxEndpoint endpoint_;
    std::ostringstream lines_;
    std::unique_ptr<RecordTextWriter> writer_;
    std::uint64_t batchLines_ = 0;
    std::uint64_t lineCount_ = 0;  // the writer's, when the batch began
    Clock::time_point batchStart_{};
    Clock::time_point retryAt_{};
    std::chrono::seconds delay_{0};
    bool failing_ = false;
    Counters counters_;
    std::vector<std::string> messages_;
};

// An InfluxWriter where a record text writer is asked for (an export): finish() sends
// everything and is true when nothing is left waiting.
class InfluxRecordWriter final : public RecordTextWriter {
public:
    explicit InfluxRecordWriter(InfluxWriter& writer) : writer_(writer) {}
    void addCycle(const BeaconCycle& cycle) override { writer_.addCycle(cycle); }
    bool finish() override { return writer_.flush(); }
    std::uint64_t lines() const override { return writer_.counters().linesSent; }
    std::uint64_t skipped() const override { return writer_.counters().recordsSkipped; }

private:
    InfluxWriter& writer_;
};

}  // namespace tarn::uplink

/*
 * Checks a write URL and makes an endpoint of it, then gathers cycles as line protocol text and
 * POSTs it in batches. Text collects in lines_ until seal() moves it to the outbox, and
 * sendWaiting() takes it from there, so a batch passes through the outbox even when the server
 * answers at once. addCycle() and poll() decide when a batch is sealed and sent; flush() does both
 * whatever the age and the delay. The outcome of each POST sets the delay before poll() tries
 * again and may leave a text for takeMessages(). No lock guards this state, so calls must not
 * overlap.
 */
#include "uplink/influx_writer.h"

#include <algorithm>
#include <utility>

namespace tarn::uplink {

namespace {

constexpr auto kLongestDelay = std::chrono::seconds(30);

// Counts line ends, so a last line without one would not be counted.
std::size_t linesIn(std::string_view batch) {
    return static_cast<std::size_t>(std::count(batch.begin(), batch.end(), '\n'));
}

// The value of `key` in a query of key=value pairs joined by "&"; nothing when it is missing.
std::optional<std::string> queryValue(std::string_view query, std::string_view key) {
    // Pairs are tried from the left and the first match wins. A key without "=" is found with an
    // empty value: in "db&precision=ms", "db" gives "" and not nullopt. Nothing is
    // percent-decoded.
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == key) {
            return std::string(eq == std::string_view::npos ? "" : pair.substr(eq + 1));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace

std::variant<InfluxEndpoint, std::string> influxEndpoint(const std::string& url,
                                                         const std::string& token) {
    const auto scheme = url.find("://");
    if (scheme == std::string::npos ||
        (url.compare(0, scheme, "http") != 0 && url.compare(0, scheme, "https") != 0)) {
        return std::string("an InfluxDB address begins with http:// or https://");
    }
    const auto pathStart = url.find('/', scheme + 3);
    if (pathStart == std::string::npos || pathStart == scheme + 3) {
        return std::string("the InfluxDB address names no server and write path");
    }
    const auto queryStart = url.find('?', pathStart);
    // Without a "?" queryStart is npos and the length exceeds what remains; substr then stops at
    // the end of the URL.
    const std::string path = url.substr(pathStart, queryStart - pathStart);
    const std::string query = queryStart == std::string::npos ? "" : url.substr(queryStart + 1);
    InfluxEndpoint endpoint;
    endpoint.server = url.substr(0, pathStart);
    if (path == "/write") {
        // value_or("") makes a missing db and an empty "db=" the same error.
        if (queryValue(query, "db").value_or("").empty()) {
            return std::string("an InfluxDB 1.x address names its database: /write?db=NAME");
        }
    } else if (path == "/api/v2/write") {
        if (queryValue(query, "org").value_or("").empty() ||
            queryValue(query, "bucket").value_or("").empty()) {
            return std::string(
                "an InfluxDB 2.x address names its organisation and bucket: "
                "/api/v2/write?org=ORG&bucket=BUCKET");
        }
        // A 1.x endpoint passes without a token, but still gets the header below when one is set.
        if (token.empty()) {
            return std::string("InfluxDB 2.x needs a token: set INFLUX_TOKEN");
        }
    } else {
        return std::string("the InfluxDB write path is /write (1.x) or /api/v2/write (2.x)");
    }
    const auto precision = queryValue(query, "precision");
    if (precision && *precision != "ms") {
        return std::string("records are written with precision=ms");
    }
    endpoint.writeUrl = url;
    // "/write?db=tlm" becomes "/write?db=tlm&precision=ms". The finished URL is also the key under
    // which batches wait in the outbox, so a change in how it is built would leave batches stored
    // under the former text unsent.
    if (!precision) {
        endpoint.writeUrl += queryStart == std::string::npos ? "?" : query.empty() ? "" : "&";
        endpoint.writeUrl += "precision=ms";
    }
    if (!token.empty()) {
        endpoint.headers.push_back("Authorization: Token " + token);
    }
    return endpoint;
}

InfluxWriter::InfluxWriter(HttpClient& client, Outbox& outbox, InfluxEndpoint endpoint,
                           const RecordTextOptions& options)
    : client_(client),
      outbox_(outbox),
      endpoint_(std::move(endpoint)),
      writer_(makeRecordTextWriter(RecordFormat::InfluxLine, lines_, options)) {}

void InfluxWriter::addCycle(const BeaconCycle& cycle) {
    writer_->addCycle(cycle);
    counters_.recordsSkipped = writer_->skipped();
    // The writer's count runs on over all batches. With 5000 lines sealed and 12 in this batch, a
    // count still at 5012 means that this cycle added none.
    if (writer_->lines() == lineCount_ + batchLines_) {
        return;  // no line: the record had no reception time
    }
    // The age of a batch runs from its first line, so a slow trickle of records is not held back
    // by later ones.
    if (batchLines_++ == 0) {
        batchStart_ = Clock::now();
    }
    if (batchLines_ >= kBatchLines) {
        seal(Clock::now());
        sendWaiting(Clock::now());
    }
}

void InfluxWriter::poll(Clock::time_point now) {
    // Sealing comes first so that a batch just due can leave in this same call. It does not wait
    // for retryAt_: during an outage, batches still move to the outbox.
    if (batchLines_ > 0 && now - batchStart_ >= kBatchAge) {
        seal(now);
    }
    if (now >= retryAt_) {
        sendWaiting(now);
    }
}

bool InfluxWriter::flush() {
    seal(Clock::now());
    // sendWaiting() does not look at retryAt_. Clearing it lets the next poll() send at once,
    // unless the attempt below fails and sets it again.
    retryAt_ = {};
    sendWaiting(Clock::now());
    return batchesWaiting() == 0;
}

std::vector<std::string> InfluxWriter::takeMessages() {
    return std::exchange(messages_, {});
}

// The batch in progress goes to the back of the outbox, so that batches leave in order.
void InfluxWriter::seal(Clock::time_point) {
    if (batchLines_ == 0) {
        return;
    }
    // One writer serves all batches through lines_. The text is taken and the buffer emptied,
    // while lineCount_ catches up with the writer's running count for the test in addCycle().
    writer_->finish();
    const std::string batch = lines_.str();
    lines_.str({});
    lineCount_ += batchLines_;
    batchLines_ = 0;
    if (!outbox_.push(endpoint_.writeUrl, batch)) {
        messages_.push_back("InfluxDB: " + std::to_string(linesIn(batch)) +
                            " records could not be kept for sending: " + outbox_.lastError());
    }
}

// Sends the waiting batches, oldest first, until one fails; returns true when none is left.
bool InfluxWriter::sendWaiting(Clock::time_point now) {
    for (;;) {
        // One batch per turn: removing it, once taken or refused, is what brings the next one to
        // the front.
        const auto items = outbox_.oldest(endpoint_.writeUrl, 1);
        if (items.empty()) {
            return true;
        }
        const OutboxItem& item = items.front();
        const HttpResponse response = client_.post(item.destination, item.payload,
                                                   "text/plain; charset=utf-8", endpoint_.headers);
        if (response.ok()) {
            // Counted from the payload, since the batch may have been stored before this writer
            // was made.
            counters_.linesSent += linesIn(item.payload);
            outbox_.remove(item.id);
            if (failing_) {
                messages_.push_back("InfluxDB at " + endpoint_.server + " takes records again");
            }
            failing_ = false;
            delay_ = std::chrono::seconds(0);
            continue;
        }
        if (response.refused()) {
            // Dropping the batch lets those behind it go on; kept, it would be refused again at
            // each attempt and block them.
            const std::size_t lines = linesIn(item.payload);
            counters_.linesRefused += lines;
            outbox_.remove(item.id);
            messages_.push_back("InfluxDB at " + endpoint_.server + " refused " +
                                std::to_string(lines) + " records (" +
                                std::to_string(response.status) + "): " + response.body);
            continue;
        }
        if (!failing_) {
            messages_.push_back(
                "InfluxDB at " + endpoint_.server + " could not be written (" +
                (response.answered() ? std::to_string(response.status) : response.transportError) +
                "); the records wait and are sent again");
        }
        failing_ = true;
        // The delay goes 1, 2, 4, 8, 16 and then 30 seconds, as 32 is cut to the limit. A batch
        // that is taken sets it back to 0.
        delay_ = std::min(kLongestDelay, std::max(std::chrono::seconds(1), delay_ * 2));
        retryAt_ = now + delay_;
        return false;
    }
}

}  // namespace tarn::uplink

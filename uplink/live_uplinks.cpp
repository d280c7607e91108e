/*
 * Builds the senders a session asks for and drives them as one. Records reach the InfluxDB writer
 * and the MQTT publisher through nested FanOut sinks, while frames take a separate way through a
 * FrameTap to the submitter. The InfluxDB writer and the submitter share one HTTP client and one
 * outbox; the publisher has its own connection and queue. After make(), the session feeds the
 * sinks, calls poll() regularly and ends with finish(). Both run the senders one after another on
 * the caller's thread, so a slow one delays the next.
 */
#include "uplink/live_uplinks.h"

#include <stdexcept>

#include "platform/file_system.h"
#include "settings/data_directory.h"
#include "uplink/file_outbox.h"
#include "uplink/influx_writer.h"
#include "uplink/mqtt_publisher.h"
#include "uplink/sids_submitter.h"

namespace tarn::uplink {

namespace {

// Each cycle to every sink in turn.
class FanOut final : public RecordSink {
public:
    void addCycle(const BeaconCycle& cycle) override {
        for (RecordSink* sink : sinks) {
            sink->addCycle(cycle);
        }
    }
    // Not owned: each sink must live as long as cycles are passed on.
    std::vector<RecordSink*> sinks;
};

// Fits the submitter to the decoder's tap: it passes on the frame and the text of its reception
// time and leaves the number between them unused.
class SubmittedFrames final : public FrameTap {
public:
    explicit SubmittedFrames(SidsSubmitter& submitter) : submitter_(submitter) {}
    void onFrame(std::span<const std::uint8_t> frame, std::uint64_t,
                 std::string_view rxTimeText) override {
        submitter_.add(frame, rxTimeText);
    }

private:
    SidsSubmitter& submitter_;
};

void take(std::vector<std::string>& into, std::vector<std::string> messages) {
    for (std::string& message : messages) {
        into.push_back(std::move(message));
    }
}

// An environment variable that is set but empty counts as unset, so the token of the settings is
// used.
std::string tokenFor(const Settings& settings, const std::string& environment) {
    return environment.empty() ? settings.influxToken : environment;
}

std::string environmentToken() {
    const char* token = std::getenv("INFLUX_TOKEN");
    // getenv gives null for an unset variable, and a std::string must not be made from null.
    return token != nullptr ? token : "";
}

}  // namespace

// The order of the members matters. They are destroyed from the last to the first, so the sinks'
// raw pointers go before the senders, and the senders before the client and the outbox they hold
// references to.
struct LiveUplinks::Senders {
    std::unique_ptr<Outbox> outbox;
    HttpClient client;
    std::unique_ptr<InfluxWriter> influx;
    std::unique_ptr<MqttPublisher> mqtt;
    std::unique_ptr<SidsSubmitter> sids;
    std::unique_ptr<SubmittedFrames> frames;
    FanOut withInner;
    FanOut senders;
};

LiveUplinks::LiveUplinks(std::unique_ptr<Senders> senders) : senders_(std::move(senders)) {}
// Defined here because unique_ptr needs the complete Senders to delete it, and the header only
// declares that type.
LiveUplinks::~LiveUplinks() = default;

std::variant<std::unique_ptr<LiveUplinks>, std::string> LiveUplinks::make(
    const UplinkOptions& options, const Settings& settings, std::vector<std::string>& notes) {
    auto made = std::make_unique<Senders>();
    Senders& s = *made;
    const std::string data = dataDirectory();
    // When the directory or the file outbox throws, s.outbox is still null, and the memory outbox
    // below takes its place. The session starts all the same, with a note to the user.
    try {
        if (!data.empty()) {
            platform::createDirectories(data);
            s.outbox = std::make_unique<FileOutbox>(data + "/outbox.sqlite");
        }
    } catch (const std::runtime_error& error) {
        notes.push_back(std::string(error.what()) + "; what cannot be sent is kept in memory only");
    }
    if (!s.outbox) {
        s.outbox = std::make_unique<MemoryOutbox>();
    }
    if (options.influx) {
        const auto endpoint =
            influxEndpoint(*options.influx, tokenFor(settings, environmentToken()));
        if (const auto* why = std::get_if<std::string>(&endpoint)) {
            // Returning early destroys `made` with whatever senders it already holds, so the
            // caller gets either all it asked for or a reason.
            return *options.influx + ": " + *why;
        }
        RecordTextOptions text;
        text.station = settings.stationCallsign;
        text.source = "live";
        // The references to s.client and *s.outbox stay valid after make() returns: moving `made`
        // hands over the pointer, and the Senders object keeps its place on the heap.
        s.influx = std::make_unique<InfluxWriter>(s.client, *s.outbox,
                                                  std::get<InfluxEndpoint>(endpoint), text);
        s.senders.sinks.push_back(s.influx.get());
    }
    if (options.mqtt) {
        const auto address = mqttAddress(*options.mqtt);
        if (const auto* why = std::get_if<std::string>(&address)) {
            return *options.mqtt + ": " + *why;
        }
        s.mqtt = std::make_unique<MqttPublisher>(std::get<MqttAddress>(address));
        s.senders.sinks.push_back(s.mqtt.get());
    }
    if (options.submit) {
        const auto station = stationOf(settings);
        if (const auto* why = std::get_if<std::string>(&station)) {
            return *why;
        }
        s.sids = std::make_unique<SidsSubmitter>(s.client, *s.outbox, std::get<Station>(station));
        s.frames = std::make_unique<SubmittedFrames>(*s.sids);
    }
    // The constructor is private, which make_unique could not call.
    return std::unique_ptr<LiveUplinks>(new LiveUplinks(std::move(made)));
}

RecordSink& LiveUplinks::sink(RecordSink& inner) {
    Senders& s = *senders_;
    // `inner` gets each cycle before the senders do. The list is replaced, not extended, so a
    // second call drops the earlier inner sink; `inner` must outlive the use of the returned sink.
    s.withInner.sinks = {&inner, &s.senders};
    return s.withInner;
}

RecordSink& LiveUplinks::recordSenders() {
    return senders_->senders;
}

FrameTap* LiveUplinks::frames() {
    // Null unless options.submit was set, so the caller must test it before use.
    return senders_->frames.get();
}

std::vector<std::string> LiveUplinks::poll(std::chrono::steady_clock::time_point now) {
    Senders& s = *senders_;
    std::vector<std::string> messages;
    if (s.influx) {
        s.influx->poll(now);
        // Taken after the sender's poll, so that what this very call brought about is told now and
        // not a turn later.
        take(messages, s.influx->takeMessages());
    }
    if (s.mqtt) {
        s.mqtt->poll(now);
        take(messages, s.mqtt->takeMessages());
    }
    if (s.sids) {
        s.sids->poll(now);
        take(messages, s.sids->takeMessages());
    }
    return messages;
}

std::vector<std::string> LiveUplinks::finish() {
    Senders& s = *senders_;
    std::vector<std::string> messages;
    if (s.influx) {
        s.influx->flush();
        take(messages, s.influx->takeMessages());
    }
    if (s.mqtt) {
        // The publisher tries again until its time is up, so it needs a bound; the InfluxDB flush
        // above stops by itself at the first batch that fails.
        s.mqtt->flush(std::chrono::seconds(10));
        take(messages, s.mqtt->takeMessages());
    }
    if (s.sids) {
        s.sids->flush();
        take(messages, s.sids->takeMessages());
    }
    return messages;
}

UplinkCounts LiveUplinks::counts() {
    Senders& s = *senders_;
    // The flags tell a sender that was not asked for from one that has sent nothing yet: both have
    // counts of 0.
    UplinkCounts counts;
    if (s.sids) {
        counts.submitting = true;
        counts.framesSent = s.sids->counters().sent;
        counts.framesWaiting = s.sids->waiting();
    }
    if (s.influx) {
        counts.writingInflux = true;
        counts.recordsWritten = s.influx->counters().linesSent;
        counts.batchesWaiting = s.influx->batchesWaiting();
    }
    if (s.mqtt) {
        counts.publishing = true;
        counts.recordsPublished = s.mqtt->published();
        counts.publishesWaiting = s.mqtt->waiting();
    }
    return counts;
}

std::optional<std::string> whyNoSubmitting(const Settings& settings) {
    return missingStationSettings(settings);
}

std::optional<std::string> whyNoInflux(const Settings& settings, const std::string& token) {
    if (settings.influxUrl.empty()) {
        return "INFLUX_URL is not set in conf.ini";
    }
    // The same check and the same choice of token as in make(), so a URL accepted here is not
    // turned down there while the token stays the same.
    const auto endpoint = influxEndpoint(settings.influxUrl, tokenFor(settings, token));
    if (const auto* why = std::get_if<std::string>(&endpoint)) {
        return "INFLUX_URL " + settings.influxUrl + ": " + *why;
    }
    return std::nullopt;
}

}  // namespace tarn::uplink

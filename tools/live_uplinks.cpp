#include "tools/live_uplinks.h"

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "platform/file_system.h"
#include "settings/data_directory.h"
#include "uplink/file_outbox.h"
#include "uplink/influx_writer.h"
#include "uplink/mqtt_publisher.h"
#include "uplink/sids_submitter.h"

namespace tarn::cli {

namespace {

// Each cycle to `inner`, then to every sender.
class FanOut final : public RecordSink {
public:
    void addCycle(const BeaconCycle& cycle) override {
        for (RecordSink* sink : sinks) {
            sink->addCycle(cycle);
        }
    }
    std::vector<RecordSink*> sinks;
};

class SubmittedFrames final : public FrameTap {
public:
    explicit SubmittedFrames(uplink::SidsSubmitter& submitter) : submitter_(submitter) {}
    void onFrame(std::span<const std::uint8_t> frame, std::uint64_t,
                 std::string_view rxTimeText) override {
        submitter_.add(frame, rxTimeText);
    }

private:
    uplink::SidsSubmitter& submitter_;
};

void tell(std::ostream& err, const std::vector<std::string>& messages) {
    for (const std::string& message : messages) {
        err << "tarn-tlm: " << message << '\n';
    }
}

}  // namespace

struct LiveUplinks::Senders {
    std::unique_ptr<uplink::Outbox> outbox;
    uplink::HttpClient client;
    std::unique_ptr<uplink::InfluxWriter> influx;
    std::unique_ptr<uplink::MqttPublisher> mqtt;
    std::unique_ptr<uplink::SidsSubmitter> sids;
    std::unique_ptr<SubmittedFrames> frames;
    FanOut fanOut;
};

LiveUplinks::LiveUplinks(const UplinkOptions& options, const Settings& settings, std::ostream& err,
                         std::optional<std::string>& problem)
    : senders_(std::make_unique<Senders>()), err_(err) {
    Senders& s = *senders_;
    const std::string data = dataDirectory();
    try {
        if (!data.empty()) {
            platform::createDirectories(data);
            s.outbox = std::make_unique<uplink::FileOutbox>(data + "/outbox.sqlite");
        }
    } catch (const std::runtime_error& error) {
        err << "tarn-tlm: " << error.what() << "; what cannot be sent is kept in memory only\n";
    }
    if (!s.outbox) {
        s.outbox = std::make_unique<uplink::MemoryOutbox>();
    }
    if (options.influx) {
        const char* token = std::getenv("INFLUX_TOKEN");
        const auto endpoint = uplink::influxEndpoint(
            *options.influx, token != nullptr && *token != '\0' ? token : settings.influxToken);
        if (const auto* why = std::get_if<std::string>(&endpoint)) {
            problem = *options.influx + ": " + *why;
            return;
        }
        RecordTextOptions text;
        text.station = settings.stationCallsign;
        text.source = "live";
        s.influx = std::make_unique<uplink::InfluxWriter>(
            s.client, *s.outbox, std::get<uplink::InfluxEndpoint>(endpoint), text);
    }
    if (options.mqtt) {
        const auto address = uplink::mqttAddress(*options.mqtt);
        if (const auto* why = std::get_if<std::string>(&address)) {
            problem = *options.mqtt + ": " + *why;
            return;
        }
        s.mqtt = std::make_unique<uplink::MqttPublisher>(std::get<uplink::MqttAddress>(address));
    }
    if (options.submit) {
        const auto station = uplink::stationOf(settings);
        if (const auto* why = std::get_if<std::string>(&station)) {
            problem = *why;
            return;
        }
        s.sids = std::make_unique<uplink::SidsSubmitter>(s.client, *s.outbox,
                                                         std::get<uplink::Station>(station));
        s.frames = std::make_unique<SubmittedFrames>(*s.sids);
    }
}

LiveUplinks::~LiveUplinks() = default;

RecordSink& LiveUplinks::sink(RecordSink& inner) {
    Senders& s = *senders_;
    s.fanOut.sinks = {&inner};
    if (s.influx) {
        s.fanOut.sinks.push_back(s.influx.get());
    }
    if (s.mqtt) {
        s.fanOut.sinks.push_back(s.mqtt.get());
    }
    return s.fanOut;
}

FrameTap* LiveUplinks::frames() {
    return senders_->frames.get();
}

void LiveUplinks::poll() {
    Senders& s = *senders_;
    const auto now = std::chrono::steady_clock::now();
    if (s.influx) {
        s.influx->poll(now);
        tell(err_, s.influx->takeMessages());
    }
    if (s.mqtt) {
        s.mqtt->poll(now);
        tell(err_, s.mqtt->takeMessages());
    }
    if (s.sids) {
        s.sids->poll(now);
        tell(err_, s.sids->takeMessages());
    }
}

void LiveUplinks::finish() {
    Senders& s = *senders_;
    if (s.influx) {
        s.influx->flush();
        tell(err_, s.influx->takeMessages());
        err_ << "tarn-tlm: InfluxDB: " << s.influx->counters().linesSent << " records written, "
             << s.influx->batchesWaiting() << " batches waiting\n";
    }
    if (s.mqtt) {
        s.mqtt->flush(std::chrono::seconds(10));
        tell(err_, s.mqtt->takeMessages());
        err_ << "tarn-tlm: MQTT: " << s.mqtt->published() << " records published, "
             << s.mqtt->waiting() << " not acknowledged\n";
    }
    if (s.sids) {
        s.sids->flush();
        tell(err_, s.sids->takeMessages());
        err_ << "tarn-tlm: SatNOGS: " << s.sids->counters().sent << " sent, " << s.sids->waiting()
             << " waiting\n";
    }
}

}  // namespace tarn::cli

#pragma once

// Records published to an MQTT broker as they complete: each record's JSON object (the JSON
// Lines format of export/record_formats.h, without its line end) on TOPIC/TARN-6A or
// TOPIC/TARN-6B (TOPIC/unknown for a path that names neither), at QoS 1. A message stays with
// the publisher until the broker acknowledges it; when the connection is lost, the publisher
// connects again with the delays of a lost TNC connection (1 s doubling to 30 s), and what was
// not acknowledged goes again, once, before anything newer, so that the order holds. Libmosquitto's
// own loop is run from poll(), on the caller's thread.
//
// The address: mqtt://HOST[:PORT]/TOPIC (port 1883 when none is given).

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "export/record_formats.h"

struct mosquitto;

namespace tarn::uplink {

struct MqttAddress {
    std::string host;
    int port = 1883;
    std::string topic;
};

// The parts of `url`, or why it is none.
std::variant<MqttAddress, std::string> mqttAddress(const std::string& url);

class MqttPublisher final : public RecordSink {
public:
    using Clock = std::chrono::steady_clock;

    explicit MqttPublisher(MqttAddress address);
    ~MqttPublisher();
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    void addCycle(const BeaconCycle& cycle) override;

    // Connects when it is time to, and exchanges what is ready with the broker, waiting at most
    // `wait` for it.
    void poll(Clock::time_point now, std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    // Polls until every message is acknowledged or `deadline` passes; true when all were.
    bool flush(std::chrono::milliseconds deadline);

    std::uint64_t published() const { return acknowledged_; }
    std::uint64_t waiting() const {
        return static_cast<std::uint64_t>(unsent_.size() + inFlight_.size());
    }
    bool connected() const { return connected_; }
    std::vector<std::string> takeMessages() { return std::exchange(messages_, {}); }

private:
    struct Message {
        std::string topic;
        std::string payload;
    };

    void makeClient();
    void connect(Clock::time_point now);
    void sendUnsent();
    void lost(Clock::time_point now, const std::string& why);

    MqttAddress address_;
    mosquitto* client_ = nullptr;
    bool socketOpen_ = false;  // connected to the broker's port, its CONNACK maybe still to come
    bool connected_ = false;   // the broker took the connection
    bool everConnected_ = false;
    Clock::time_point retryAt_{};
    std::chrono::seconds delay_{0};
    bool toldLost_ = false;
    std::ostringstream json_;
    std::unique_ptr<RecordTextWriter> writer_;
    TlmRecord record_;
    std::vector<Message> unsent_;      // in order, not yet handed to the library
    std::map<int, Message> inFlight_;  // by message id, awaiting the broker's PUBACK
    std::uint64_t acknowledged_ = 0;
    std::vector<std::string> messages_;
};

}  // namespace tarn::uplink

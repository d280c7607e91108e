/*
 * Publishes each record as a JSON message and keeps it until the broker acknowledges it.
 * addCycle() puts messages in unsent_, sendUnsent() moves them to inFlight_ under the library's
 * message id, and the publish callback erases them there. The library's callbacks run inside
 * mosquitto_loop(), which poll() calls, so nothing is received and no acknowledgement counted
 * unless poll() is called again and again. A lost connection passes through lost(), which sets the
 * time of the next attempt, and connect() then puts unacknowledged messages back in front of the
 * unsent ones.
 */
#include "uplink/mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <thread>

#include "decoding/satellite.h"

namespace tarn::uplink {

namespace {

constexpr int kKeepAliveSeconds = 60;
constexpr auto kLongestDelay = std::chrono::seconds(30);

// The library must be initialised before its other functions are used; call_once keeps that to a
// single time however many publishers are made, from whatever threads.
void initialiseMosquitto() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

std::variant<MqttAddress, std::string> mqttAddress(const std::string& url) {
    constexpr std::string_view kScheme = "mqtt://";
    if (url.compare(0, kScheme.size(), kScheme) != 0) {
        return std::string("an MQTT address begins with mqtt://");
    }
    const std::string rest = url.substr(kScheme.size());
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 == rest.size()) {
        return std::string("an MQTT address names its topic: mqtt://HOST[:PORT]/TOPIC");
    }
    MqttAddress address;
    std::string host = rest.substr(0, slash);
    address.topic = rest.substr(slash + 1);
    // addCycle() joins the satellite's name with a "/", so "tlm/" left as it is would give an
    // empty level, as in "tlm//unknown".
    while (!address.topic.empty() && address.topic.back() == '/') {
        address.topic.pop_back();
    }
    // These are the wildcards of MQTT subscriptions, which the protocol does not allow in the
    // topic of a published message.
    if (address.topic.find_first_of("#+") != std::string::npos) {
        return std::string("an MQTT topic to publish to holds no # or +");
    }
    // A host with a "]" is left whole, since the colons of a bracketed IPv6 address do not mark a
    // port.
    if (const auto colon = host.rfind(':');
        colon != std::string::npos && host.find(']') == std::string::npos) {
        const std::string port = host.substr(colon + 1);
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character that is no digit, so "1883x" reads as 1883 and
        // only the test of `end` turns it down. An empty port, as in "host:", gives an error code.
        if (error != std::errc() || end != port.data() + port.size() || value < 1 ||
            value > 65535) {
            return std::string("the MQTT port is a number from 1 to 65535");
        }
        address.port = value;
        host.resize(colon);
    }
    if (host.empty() || address.topic.empty()) {
        return std::string("an MQTT address names its broker and topic: mqtt://HOST[:PORT]/TOPIC");
    }
    address.host = host;
    return address;
}

MqttPublisher::MqttPublisher(MqttAddress address)
    : address_(std::move(address)),
      writer_(makeRecordTextWriter(RecordFormat::JsonLines, json_, {})) {
    initialiseMosquitto();
    makeClient();
}

// A client of its own for each connection: libmosquitto would send what was in flight again
// at each attempt to connect, and so more than once; the publisher does that itself, once.
void MqttPublisher::makeClient() {
    if (client_ != nullptr) {
        mosquitto_destroy(client_);
    }
    // Without an id of our own the library makes one up, which it permits only with a clean
    // session (true). `this` comes back to the callbacks as `self`; the publisher can be neither
    // copied nor moved, so the pointer holds.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_ == nullptr) {
        messages_.push_back("MQTT: the client could not be made");
        return;
    }
    mosquitto_connect_callback_set(client_, [](mosquitto*, void* self, int rc) {
        auto* publisher = static_cast<MqttPublisher*>(self);
        if (rc == 0) {
            publisher->connected_ = true;
            // The delay is reset when the broker accepts, not when the port opens. A broker that
            // takes connections and then drops them before accepting still meets growing delays.
            publisher->delay_ = std::chrono::seconds(0);
            if (publisher->toldLost_) {
                publisher->messages_.push_back("MQTT broker " + publisher->address_.host +
                                               " connected again");
            }
            publisher->toldLost_ = false;
        }
    });
    mosquitto_publish_callback_set(client_, [](mosquitto*, void* self, int mid) {
        auto* publisher = static_cast<MqttPublisher*>(self);
        // At QoS 1 this callback comes with the broker's acknowledgement. Only an id still in the
        // map is counted, so one message cannot raise the count twice.
        if (publisher->inFlight_.erase(mid) > 0) {
            ++publisher->acknowledged_;
        }
    });
    mosquitto_disconnect_callback_set(client_, [](mosquitto*, void* self, int) {
        auto* publisher = static_cast<MqttPublisher*>(self);
        publisher->connected_ = false;
        publisher->socketOpen_ = false;
    });
}

MqttPublisher::~MqttPublisher() {
    if (client_ != nullptr) {
        mosquitto_disconnect(client_);
        mosquitto_destroy(client_);
    }
}

void MqttPublisher::addCycle(const BeaconCycle& cycle) {
    writer_->addCycle(cycle);
    // Finished and emptied for each cycle, so that json_ holds one record alone and becomes one
    // message.
    writer_->finish();
    std::string line = json_.str();
    json_.str({});
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    fillRecord(cycle, record_);
    const Satellite satellite = satelliteOfPath(record_.path);
    unsent_.push_back(
        {address_.topic + "/" +
             std::string(satellite == Satellite::Other ? "unknown" : satelliteName(satellite)),
         std::move(line)});
    // Without an accepted connection the message stays in unsent_ until a later poll() sends it.
    if (connected_) {
        sendUnsent();
    }
}

void MqttPublisher::poll(Clock::time_point now, std::chrono::milliseconds wait) {
    if (client_ == nullptr) {
        return;
    }
    // retryAt_ starts at the clock's epoch, so the first poll() connects without a delay.
    if (!socketOpen_ && now >= retryAt_) {
        connect(now);
    }
    if (!socketOpen_) {
        return;
    }
    const int rc = mosquitto_loop(client_, static_cast<int>(wait.count()), 1);
    // The disconnect callback can clear socketOpen_ during the loop, so the return code alone does
    // not tell whether the connection still stands.
    if (rc != MOSQ_ERR_SUCCESS || !socketOpen_) {
        lost(now, mosquitto_strerror(rc));
        return;
    }
    if (connected_) {
        sendUnsent();
    }
}

bool MqttPublisher::flush(std::chrono::milliseconds deadline) {
    const auto until = Clock::now() + deadline;
    while (waiting() > 0 && Clock::now() < until) {
        poll(Clock::now(), std::chrono::milliseconds(50));
        // Without a socket, poll() returns at once until retryAt_ is reached; the sleep keeps this
        // loop from spinning meanwhile.
        if (!socketOpen_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return waiting() == 0;
}

void MqttPublisher::connect(Clock::time_point now) {
    // Until a first connection has opened, nothing can be in flight, and the client from the
    // constructor is used again. Afterwards each attempt gets a new client, and the old ids mean
    // nothing to it, so inFlight_ is emptied first. With A and B in flight and C unsent, unsent_
    // becomes A, B, C, and waiting() stays at 3.
    if (everConnected_) {
        // What the broker did not acknowledge goes again first, in the order it was sent.
        std::vector<Message> again;
        for (auto& [mid, message] : inFlight_) {
            again.push_back(std::move(message));
        }
        inFlight_.clear();
        unsent_.insert(unsent_.begin(), std::make_move_iterator(again.begin()),
                       std::make_move_iterator(again.end()));
        makeClient();
        if (client_ == nullptr) {
            return;
        }
    }
    const int rc =
        mosquitto_connect(client_, address_.host.c_str(), address_.port, kKeepAliveSeconds);
    if (rc != MOSQ_ERR_SUCCESS) {
        lost(now, mosquitto_strerror(rc));
        return;
    }
    // Connected once the broker's CONNACK has come, in a loop of poll().
    everConnected_ = true;
    socketOpen_ = true;
}

void MqttPublisher::sendUnsent() {
    std::size_t sent = 0;
    for (; sent < unsent_.size(); ++sent) {
        Message& message = unsent_[sent];
        int mid = 0;
        const int rc = mosquitto_publish(client_, &mid, message.topic.c_str(),
                                         static_cast<int>(message.payload.size()),
                                         message.payload.data(), 1, false);
        // Stops at the first failure so that no later message overtakes this one. With three
        // queued and the second failing, `sent` is 1: the first is erased below, and the other two
        // stay in order.
        if (rc != MOSQ_ERR_SUCCESS) {
            break;
        }
        // The id is stored in time, since acknowledgements are read in mosquitto_loop(), which
        // runs after this returns. The message is moved only once the library has accepted it, so
        // a failed one stays whole in unsent_.
        inFlight_.emplace(mid, std::move(message));
    }
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void MqttPublisher::lost(Clock::time_point now, const std::string& why) {
    connected_ = false;
    socketOpen_ = false;
    // One message for each outage, however many attempts fail; the connect callback clears the
    // flag once the broker accepts.
    if (!toldLost_) {
        messages_.push_back("MQTT broker " + address_.host + ":" + std::to_string(address_.port) +
                            " not reached (" + why + "); connecting again");
        toldLost_ = true;
    }
    // Failures in a row wait 1, 2, 4, 8, 16 and then 30 seconds, counted from the `now` given to
    // poll().
    delay_ = std::min(kLongestDelay, std::max(std::chrono::seconds(1), delay_ * 2));
    retryAt_ = now + delay_;
}

}  // namespace tarn::uplink

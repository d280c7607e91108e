/*
 * Checks the MQTT publisher against a real Mosquitto broker run as a child program, with
 * mosquitto_sub as the receiving end. The sample captures are decoded into a sink that gives each
 * cycle to the publisher and also writes it as a JSON line. Those lines, with their topics put in
 * front, are what the subscriber must print, in the same order. The tests move the connection
 * along with poll() and flush(), and have the subscriber in place before records go out, since a
 * broker does not pass earlier, unretained messages to a later subscriber.
 */
#include "uplink/mqtt_publisher.h"

#include <signal.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/capture_file.h"
#include "decoding/capture_decoder.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"

namespace tarn::uplink {
namespace {

using testing_support::RunningProgram;
using testing_support::TempDir;

// Without a port the address gets 1883, and a slash at the end of the topic is dropped, so
// "/station/tlm/" becomes "station/tlm". The topic is required and may not hold the wildcard #,
// which MQTT allows in subscriptions but not in publishing.
TEST(MqttAddress, Addresses) {
    const struct {
        const char* url;
        const char* host;  // nullptr: refused
        int port;
        const char* topic;
    } cases[] = {
        {"mqtt://broker/tarn", "broker", 1883, "tarn"},
        {"mqtt://127.0.0.1:1884/station/tlm/", "127.0.0.1", 1884, "station/tlm"},
        {"mqtt://broker", nullptr, 0, ""},
        {"mqtt://broker/", nullptr, 0, ""},
        {"mqtt://broker:0/t", nullptr, 0, ""},
        {"mqtt://broker:x/t", nullptr, 0, ""},
        {"mqtt://broker/t/#", nullptr, 0, ""},
        {"http://broker/t", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        const auto address = mqttAddress(c.url);
        if (c.host == nullptr) {
            EXPECT_TRUE(std::holds_alternative<std::string>(address)) << c.url;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<MqttAddress>(address)) << c.url;
        EXPECT_EQ(std::get<MqttAddress>(address).host, c.host);
        EXPECT_EQ(std::get<MqttAddress>(address).port, c.port);
        EXPECT_EQ(std::get<MqttAddress>(address).topic, c.topic);
    }
}

// A real Mosquitto broker on a free port of 127.0.0.1, anonymous, no persistence.
class Broker {
public:
    // Binds to port 0 to be given a free port, then releases it for the broker. The number is
    // fixed for the object's life, so a broker started again is found at the address the publisher
    // already has.
    Broker() {
        std::uint16_t port = 0;
        testing_support::loopback::closeSocket(
            testing_support::loopback::bindTo("127.0.0.1", port));
        port_ = port;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before start() has it read.
        std::ofstream(dir_ / "mosquitto.conf") << "listener " << port_ << " 127.0.0.1\n"
                                               << "allow_anonymous true\n"
                                               << "log_type all\n";  // the SUBACK tells
    }
    bool start() {
        // The new program starts before the old object is let go, so an earlier broker must have
        // been stopped or it would still hold the port. A new object also means that the waits do
        // not see the log of the run before.
        broker_ = std::make_unique<RunningProgram>(
            "/usr/sbin/mosquitto", std::vector<std::string>{"-c", dir_ / "mosquitto.conf"});
        // Ready once it takes connections.
        return broker_->waitFor(
            [](const std::string&, const std::string& err) {
                return err.find("running") != std::string::npos;
            },
            std::chrono::seconds(20));
    }
    // Needs an earlier start(). It waits for the process to end, so that a following start() finds
    // the port free.
    void stop() {
        broker_->signal(SIGTERM);
        broker_->finish(std::chrono::seconds(10));
    }
    int port() const { return port_; }
    // Waits until a client has subscribed (its SUBACK sent); false after 20 s.
    bool waitForSubscriber() {
        return broker_->waitFor(
            [](const std::string&, const std::string& err) {
                // Matches the SUBACK of any client, so it tells of the first subscriber since the
                // broker started.
                return err.find("Sending SUBACK") != std::string::npos;
            },
            std::chrono::seconds(20));
    }

private:
    // Declared before broker_ and so destroyed after it: the configuration file outlasts the
    // program that uses it.
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<RunningProgram> broker_;
};

// mosquitto_sub on every topic under `topic`, printing "TOPIC PAYLOAD" a line, until `count`
// messages came; it has subscribed when this returns.
std::unique_ptr<RunningProgram> subscribe(Broker& broker, const std::string& topic,
                                          std::size_t count) {
    // It exits by itself after `count` messages, or after 60 seconds if fewer come, so a lost
    // message ends in a failed comparison and not in a hang.
    auto sub = std::make_unique<RunningProgram>(
        "/usr/bin/mosquitto_sub",
        std::vector<std::string>{"-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t",
                                 topic + "/#", "-q", "1", "-v", "-C", std::to_string(count), "-W",
                                 "60"});
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_TRUE(broker.waitForSubscriber());
    return sub;
}

// Polls until the broker took the connection, at most 10 s.
bool connect(MqttPublisher& publisher) {
    const auto until = MqttPublisher::Clock::now() + std::chrono::seconds(10);
    while (!publisher.connected() && MqttPublisher::Clock::now() < until) {
        publisher.poll(MqttPublisher::Clock::now(), std::chrono::milliseconds(20));
    }
    // Asked again, as the loop also ends when the time is up.
    return publisher.connected();
}

class Collect final : public RecordSink {
public:
    explicit Collect(MqttPublisher& publisher) : publisher_(publisher) {}
    void addCycle(const BeaconCycle& cycle) override {
        publisher_.addCycle(cycle);
        std::ostringstream line;
        // A new writer and stream for each cycle, so that each string is one complete line with
        // its own newline.
        const auto writer = makeRecordTextWriter(RecordFormat::JsonLines, line, {});
        writer->addCycle(cycle);
        writer->finish();
        lines.push_back(line.str());
    }
    std::vector<std::string> lines;

private:
    MqttPublisher& publisher_;
};

// With `poll` false the records are only queued in the publisher. Otherwise it is polled after
// each file, so sending overlaps with decoding.
std::vector<std::string> publishSamples(MqttPublisher& publisher, bool poll = true) {
    CaptureDecoder decoder;
    Collect sink(publisher);
    for (const auto& entry : std::filesystem::directory_iterator(TARN_SAMPLES_DIR)) {
        decodeFile(entry.path().string(), decoder, sink);
        if (poll) {
            publisher.poll(MqttPublisher::Clock::now());
        }
    }
    return sink.lines;
}

// What mosquitto_sub printed: the lines "TOPIC PAYLOAD", the debug lines left out.
std::vector<std::string> received(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // rfind from position 0 is a test for the prefix, so only topics under "tarn" are kept and
        // the tests have to publish there.
        if (line.rfind("tarn/", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> expectedMessages(const std::vector<std::string>& jsonLines) {
    std::vector<std::string> expected;
    for (std::string line : jsonLines) {
        // The writer's newline is not part of the message; mosquitto_sub adds its own when
        // printing.
        line.pop_back();
        const auto satellite = nlohmann::json::parse(line)["satellite"];
        // A record whose satellite is null is expected on tarn/unknown, any other on tarn/ and its
        // satellite's name.
        expected.push_back(
            "tarn/" +
            (satellite.is_null() ? std::string("unknown") : satellite.get<std::string>()) + " " +
            line);
    }
    return expected;
}

TEST(MqttPublisher, EveryRecordArrivesInOrderOnItsSatellitesTopic) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    MqttPublisher publisher(std::get<MqttAddress>(
        mqttAddress("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/tarn")));
    ASSERT_TRUE(connect(publisher));
    // The subscriber is told how many messages to wait for: as many as the samples have
    // records, which a publisher that is never polled counts as it keeps them.
    MqttPublisher counter(MqttAddress{"127.0.0.1", 1883, "count"});
    const std::size_t count = publishSamples(counter, false).size();
    ASSERT_GT(count, 0u);
    const auto sub = subscribe(broker, "tarn", count);
    const auto lines = publishSamples(publisher);
    ASSERT_TRUE(publisher.flush(std::chrono::seconds(20)));
    EXPECT_EQ(publisher.published(), count);
    // Its output is complete only once it has exited, so this comes before out() is read.
    sub->finish(std::chrono::seconds(30));
    const auto got = received(sub->out());
    ASSERT_EQ(got.size(), lines.size());
    EXPECT_EQ(got, expectedMessages(lines));
}

TEST(MqttPublisher, RecordsMadeWhileTheBrokerIsDownArriveWhenItIsBack) {
    Broker broker;
    ASSERT_TRUE(broker.start());
    MqttPublisher publisher(std::get<MqttAddress>(
        mqttAddress("mqtt://127.0.0.1:" + std::to_string(broker.port()) + "/tarn")));
    // The connection has to stand first, so that the test covers losing a broker and not just
    // failing to find one.
    ASSERT_TRUE(connect(publisher));
    broker.stop();
    const auto lines = publishSamples(publisher);
    publisher.poll(MqttPublisher::Clock::now());
    EXPECT_FALSE(publisher.connected());
    // All records are still held: none was counted as sent on the dead connection.
    EXPECT_EQ(publisher.waiting(), lines.size());
    const auto messages = publisher.takeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("connecting again"), std::string::npos);

    ASSERT_TRUE(broker.start());
    // The publisher is not polled between the broker's start and flush(), so no waiting record can
    // leave before the subscription stands.
    const auto sub = subscribe(broker, "tarn", lines.size());
    ASSERT_TRUE(publisher.flush(std::chrono::seconds(40)));
    sub->finish(std::chrono::seconds(30));
    const auto got = received(sub->out());
    ASSERT_EQ(got.size(), lines.size());
    EXPECT_EQ(got, expectedMessages(lines));
    // The earlier call took the message about the loss, so only the new one is left.
    EXPECT_EQ(publisher.takeMessages().size(), 1u);  // connected again
}

}  // namespace
}  // namespace tarn::uplink

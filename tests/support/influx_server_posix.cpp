/*
 * Runs a local influxd and talks to it over HTTP. The constructor picks two ports and writes the
 * configuration; start() launches the program and asks /ping until it answers 204, taking new
 * ports when its error output reports one in use. Since that changes what url() gives, read the
 * address only after the first successful start().
 */
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/influx_server.h"
#include "tests/support/loopback_socket.h"
#include "uplink/http_client.h"

namespace tarn::testing_support {

namespace {

// Binds to learn a free port and lets it go at once, so the number is only a likely choice; 0 when
// the bind fails.
std::uint16_t freePort() {
    std::uint16_t port = 0;
    const loopback::Socket socket = loopback::bindTo("127.0.0.1", port);
    loopback::closeSocket(socket);
    return port;
}

}  // namespace

InfluxServer::InfluxServer() : client_(std::chrono::seconds(10)) {
    choosePorts();
}

// Two ports free now, and the configuration that names them.
void InfluxServer::choosePorts() {
    port_ = freePort();
    bindPort_ = freePort();
    // The stream is local, so the file is flushed and closed on return, before start() passes its
    // path to influxd.
    std::ofstream config(dir_ / "influxdb.conf");
    config << "reporting-disabled = true\n"
           << "bind-address = \"127.0.0.1:" << bindPort_ << "\"\n"
           << "[meta]\n  dir = \"" << (dir_ / "meta") << "\"\n"
           << "[data]\n  dir = \"" << (dir_ / "data") << "\"\n  wal-dir = \"" << (dir_ / "wal")
           << "\"\n  query-log-enabled = false\n"
           << "[http]\n  bind-address = \"127.0.0.1:" << port_ << "\"\n  log-enabled = false\n"
           << "[logging]\n  level = \"error\"\n"
           << "[monitor]\n  store-enabled = false\n"
           << "[continuous_queries]\n  enabled = false\n";
}

InfluxServer::~InfluxServer() {
    stop();
}

bool InfluxServer::start() {
    // A port found free may be taken by another test before influxd binds it: the first start
    // tries other ports then (a restart keeps its port, which the test's writer names).
    for (int attempt = 0; attempt < 5; ++attempt) {
        program_ = std::make_unique<RunningProgram>(
            "/usr/bin/influxd", std::vector<std::string>{"run", "-config", dir_ / "influxdb.conf"});
        if (!program_->started()) {
            return false;
        }
        bool portTaken = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline && !portTaken) {
            if (client_.get(url() + "/ping").status == 204) {
                startedOnce_ = true;
                return true;
            }
            // Paces the pings and watches the error output; the predicate also stores its finding
            // in portTaken, which ends the outer loop.
            program_->waitFor(
                [&](const std::string&, const std::string& err) {
                    portTaken = err.find("address already in use") != std::string::npos;
                    return portTaken;
                },
                std::chrono::milliseconds(100));
        }
        // Only a taken port earns another attempt; running out of the 30 s does not.
        if (!portTaken || startedOnce_) {
            return false;
        }
        // The failed process is finished before choosePorts() rewrites the configuration it was
        // started with.
        program_->finish(std::chrono::seconds(10));
        choosePorts();
    }
    return false;
}

void InfluxServer::stop() {
    // Resetting the pointer makes a second stop, such as the destructor's after a test's own, do
    // nothing.
    if (program_) {
        program_->signal(SIGTERM);
        program_->finish(std::chrono::seconds(20));
        program_.reset();
    }
}

std::string InfluxServer::query(const std::string& statement, const std::string& db) {
    // Encoding keeps an "&" or "=" in the statement from splitting the form body.
    std::string body = "q=" + uplink::percentEncoded(statement);
    if (!db.empty()) {
        body += "&db=" + uplink::percentEncoded(db) + "&epoch=ms";
    }
    return client_.post(url() + "/query", body, "application/x-www-form-urlencoded").body;
}

std::string InfluxServer::log() const {
    // Empty before the first start() and again after stop(), so take the log while the program is
    // still held.
    return program_ ? program_->err() : std::string();
}

}  // namespace tarn::testing_support

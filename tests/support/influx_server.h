#pragma once

// A real InfluxDB 1.x server for the tests: Debian's influxd, started with a configuration of
// the test's own in a temporary directory, HTTP on a free port of 127.0.0.1, reporting off.
// It can be stopped and started again on the same data, and is stopped when the object goes.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "uplink/http_client.h"

namespace tarn::testing_support {

class InfluxServer {
public:
    InfluxServer();
    ~InfluxServer();

    // Starts influxd and waits (at most 30 s) until it answers; false when it did not.
    bool start();
    void stop();

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Runs an InfluxQL statement (POST /query) on database `db`; the server's JSON answer.
    std::string query(const std::string& statement, const std::string& db = "");
    // The log of the last run, for a failure message.
    std::string log() const;

private:
    void choosePorts();

    TempDir dir_;
    bool startedOnce_ = false;
    std::uint16_t port_ = 0;
    std::uint16_t bindPort_ = 0;
    std::unique_ptr<RunningProgram> program_;
    uplink::HttpClient client_;
};

}  // namespace tarn::testing_support

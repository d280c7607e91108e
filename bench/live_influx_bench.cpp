// Live writing to a local InfluxDB at the rate of a busy network: tarn-tlm live, fed by a KISS
// server of this program's on the loopback address, writes every record to a real InfluxDB 1.x
// (Debian's influxd, started here with a configuration of its own in a temporary directory, on
// free loopback ports) with --influx. Each second it prints the records sent so far, the rate
// of the last second, the records InfluxDB holds, those on their way (sent but not yet stored:
// in the socket buffers, the batch being made, the batch being posted) and the batches waiting
// in tarn-tlm's outbox. A queue that grows shows as records on their way or batches waiting
// that rise from second to second.
//
//   live_influx_bench [SECONDS [RECORDS_PER_SECOND]]     (default: 30 s, as fast as taken)
//
// RECORDS_PER_SECOND 0 sends as fast as tarn-tlm takes the bytes, so the rate is the
// pipeline's own; a rate paces the server, so that the figures show whether tarn-tlm keeps up
// with it. Every frame follows a binary time stamp of its own, one millisecond after the last,
// so that no two records share a time and InfluxDB keeps each as a point of its own.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "archive/sqlite_db.h"
#include "tests/support/influx_server.h"
#include "tests/support/loopback_socket.h"
#include "tests/support/running_program.h"
#include "tests/support/temp_dir.h"
#include "tools/capture_builder.h"

namespace {

using namespace tarn;
using Clock = std::chrono::steady_clock;
namespace loopback = testing_support::loopback;

constexpr int kCyclesPerChunk = 256;

// `count` telemetry cycles from cycle `first` on, both satellites in turn, with varying
// payload bytes, each sub-frame after a binary stamp one millisecond after the last.
capture::Bytes cycles(std::uint64_t first, int count) {
    capture::CaptureBuilder c;
    for (std::uint64_t n = first; n < first + static_cast<std::uint64_t>(count); ++n) {
        for (int s = 0; s < 4; ++s) {
            const std::uint64_t millis = 1773479525000ULL + 4 * n + static_cast<std::uint64_t>(s);
            c.frame(capture::binaryTimeStampFrame(millis));
            std::array<std::uint8_t, 4> group{};
            for (std::size_t k = 0; k < group.size(); ++k) {
                group[k] = static_cast<std::uint8_t>(n * 37 + static_cast<std::uint64_t>(s) * 11 +
                                                     k * 101);
            }
            c.subframe(n % 2 ? "QZ7RB" : "QZ7RA", "CQ", s, group, static_cast<std::uint8_t>(4 * n));
        }
    }
    return c.bytes();
}

// The KISS server: one connection, cycles as fast as it takes them or at `rate` a second,
// until `stop`; then it closes the connection, which ends tarn-tlm's session.
class Sender {
public:
    Sender(double rate, const std::atomic<bool>& stop) : rate_(rate), stop_(stop) {
        listening_ = loopback::bindTo("127.0.0.1", port_);
        loopback::listenOn(listening_);
        thread_ = std::thread([this] { run(); });
    }
    ~Sender() {
        thread_.join();
        loopback::closeSocket(listening_);
    }

    std::uint16_t port() const { return port_; }
    std::uint64_t cyclesSent() const { return sent_.load(); }

private:
    void run() {
        while (!loopback::waitFor(listening_, false, 100)) {
            if (stop_) {
                return;
            }
        }
        const loopback::Socket connection = loopback::acceptFrom(listening_);
        const auto start = Clock::now();
        std::uint64_t next = 0;
        while (!stop_) {
            if (rate_ > 0) {
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(next / rate_));
                std::this_thread::sleep_until(due);
            }
            const capture::Bytes chunk = cycles(next, kCyclesPerChunk);
            std::size_t at = 0;
            while (at < chunk.size() && !stop_) {
                const long n = loopback::sendSome(connection, chunk.data() + at, chunk.size() - at);
                if (n < 0) {
                    loopback::closeSocket(connection);
                    return;
                }
                if (n == 0) {
                    loopback::waitFor(connection, true, 100);
                }
                at += static_cast<std::size_t>(n);
            }
            // A chunk cut short by the stop counts its whole cycles only; its last cycle may
            // then be incomplete, and is not counted.
            if (at == chunk.size()) {
                next += kCyclesPerChunk;
                sent_ = next;
            }
        }
        loopback::closeSocket(connection);
    }

    double rate_;
    const std::atomic<bool>& stop_;
    loopback::Socket listening_ = loopback::kNoSocket;
    std::uint16_t port_ = 0;
    std::atomic<std::uint64_t> sent_{0};
    std::thread thread_;
};

// The points InfluxDB holds in database `db`, from the count of one field; -1 when it did not
// answer with a count.
long long stored(testing_support::InfluxServer& influx, const std::string& db) {
    const std::string answer = influx.query("SELECT count(prim_power_volt) FROM tarn6", db);
    const auto values = answer.find("\"values\":[[");
    if (values == std::string::npos) {
        return answer.find("\"series\"") == std::string::npos ? 0 : -1;
    }
    const auto comma = answer.find(',', values);
    return comma == std::string::npos ? -1 : std::atoll(answer.c_str() + comma + 1);
}

// The batches waiting in the outbox at `path`; -1 when it cannot be read (not made yet).
long long waiting(const std::string& path) {
    try {
        sql::Database db(path, true, false);
        return db.queryInteger("SELECT count(*) FROM item");
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const double rate = argc > 2 ? std::atof(argv[2]) : 0;
    if (seconds <= 0 || rate < 0 || argc > 3) {
        std::fprintf(stderr, "usage: live_influx_bench [SECONDS [RECORDS_PER_SECOND]]\n");
        return 2;
    }
    testing_support::InfluxServer influx;
    if (!influx.start()) {
        std::fprintf(stderr, "influxd did not start:\n%s\n", influx.log().c_str());
        return 1;
    }
    influx.query("CREATE DATABASE bench");

    // tarn-tlm keeps its outbox in the data directory: one of the run's own.
    testing_support::TempDir data;
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const std::string outbox = data / "tarn-decoder/outbox.sqlite";

    std::atomic<bool> stop{false};
    Sender sender(rate, stop);
    testing_support::RunningProgram live(
        TARN_TLM_PATH, {"live", "127.0.0.1:" + std::to_string(sender.port()), "-o", "/dev/null",
                        "--influx", influx.url() + "/write?db=bench"});
    if (!live.started()) {
        std::fprintf(stderr, "tarn-tlm did not start\n");
        stop = true;
        return 1;
    }

    std::printf("%5s %12s %10s %12s %10s %8s\n", "s", "sent", "rec/s", "in InfluxDB", "on way",
                "waiting");
    const auto start = Clock::now();
    std::uint64_t before = 0;
    for (int t = 1; t <= seconds; ++t) {
        const auto due = start + std::chrono::seconds(t);
        // Reads tarn-tlm's messages meanwhile, so that its pipes never fill.
        while (Clock::now() < due) {
            live.waitFor([](const std::string&, const std::string&) { return false; },
                         std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()));
        }
        const std::uint64_t sent = sender.cyclesSent();
        const long long inInflux = stored(influx, "bench");
        std::printf("%5d %12llu %10llu %12lld %10lld %8lld\n", t,
                    static_cast<unsigned long long>(sent),
                    static_cast<unsigned long long>(sent - before), inInflux,
                    static_cast<long long>(sent) - inInflux, waiting(outbox));
        std::fflush(stdout);
        before = sent;
    }
    const std::uint64_t sent = sender.cyclesSent();
    stop = true;
    const auto closed = Clock::now();
    const testing_support::ProgramResult end = live.finish(std::chrono::seconds(120));
    const double drain = std::chrono::duration<double>(Clock::now() - closed).count();
    const long long final = stored(influx, "bench");
    std::printf(
        "\n%llu records sent in %d s: %.0f a second; InfluxDB holds %lld, %.2f s after "
        "the server closed\n",
        static_cast<unsigned long long>(sent), seconds, static_cast<double>(sent) / seconds, final,
        drain);
    std::printf("tarn-tlm (status %d):\n%s", end.status, end.err.c_str());
    return end.finished && end.status == 0 ? 0 : 1;
}

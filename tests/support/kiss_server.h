#pragma once

// A KISS TCP server for the tests, on the loopback address alone: it plays a script, one list
// of steps per connection it accepts, on a thread of its own. Every wait it makes has a
// deadline, so a test that goes wrong fails instead of hanging, and it stops by itself when
// the script is over or the server object goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tarn::testing_support {

class KissTestServer {
public:
    struct Step {
        enum class Kind {
            Send,   // `bytes`, in pieces of `piece` bytes (0: all at once), each sent on its own
            Hold,   // keep the connection open, sending nothing, until the server stops
            Pause,  // send nothing until the test calls resume()
        };
        Kind kind = Kind::Send;
        std::vector<std::uint8_t> bytes;
        std::size_t piece = 0;

        static Step send(std::vector<std::uint8_t> bytes, std::size_t piece = 0) {
            return {Kind::Send, std::move(bytes), piece};
        }
        static Step hold() { return {Kind::Hold, {}, 0}; }
        static Step pause() { return {Kind::Pause, {}, 0}; }
    };
    // The steps of one connection; after the last one the server closes it.
    using Connection = std::vector<Step>;

    // The address to serve on: "127.0.0.1" or "::1".
    struct Options {
        std::string address = "127.0.0.1";
        // Bind now and listen only when listen() is called: connections are refused until then.
        bool listenLater = false;
    };

    explicit KissTestServer(std::vector<Connection> script)
        : KissTestServer(std::move(script), {}) {}
    KissTestServer(std::vector<Connection> script, Options options);
    ~KissTestServer();
    KissTestServer(const KissTestServer&) = delete;
    KissTestServer& operator=(const KissTestServer&) = delete;

    // False when the socket could not be made (no IPv6 loopback on this machine, say).
    bool ready() const { return socket_ != -1; }
    std::uint16_t port() const { return port_; }
    // HOST:PORT, an IPv6 address in brackets.
    std::string address() const;
    // Starts accepting, for a server made with listenLater.
    void listen();
    // Lets the script go on after its next pause (each call lets one pause go).
    void resume() { ++resumed_; }
    // Connections accepted so far.
    int accepted() const { return accepted_.load(); }

    // A loopback port on which nothing listens (it was free a moment ago).
    static std::uint16_t unusedPort();

private:
    void serve();
    // Waits, within the deadline, for `socket` to have a connection or (`writing`) room for
    // bytes; false on the deadline or a stop.
    bool waitUntil(std::intptr_t socket, bool writing) const;
    bool sendAll(std::intptr_t client, const std::uint8_t* p, std::size_t size) const;
    // Sends nothing for `wait`, or until the server stops.
    void pause(std::chrono::milliseconds wait) const;

    std::vector<Connection> script_;
    Options options_;
    std::intptr_t socket_ = -1;
    std::atomic<bool> stopped_{false};  // the server object goes: the thread ends
    std::uint16_t port_ = 0;
    std::atomic<int> accepted_{0};
    std::atomic<bool> listening_{false};
    std::atomic<int> resumed_{0};
    std::thread thread_;
};

}  // namespace tarn::testing_support

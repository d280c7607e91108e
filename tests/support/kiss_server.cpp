/*
 * Plays a script of connections to TCP clients, in order, from one thread. The constructor binds,
 * listens unless told to wait, and starts serve(), which accepts one client per script entry and
 * runs its steps through sendAll() and pause(). The test steers the thread through atomics:
 * listening_ opens the gate, resumed_ lets pauses pass and stopped_ cuts the waits short.
 */
#include "tests/support/kiss_server.h"

#include <algorithm>
#include <chrono>

#include "tests/support/loopback_socket.h"

namespace tarn::testing_support {

namespace {

using namespace loopback;

// How long the server waits for a client to connect, or to take what it sends.
constexpr auto kDeadline = std::chrono::seconds(30);
// The waits are cut into slices this long, so that the server sees a stop soon.
constexpr int kSliceMs = 10;

}  // namespace

KissTestServer::KissTestServer(std::vector<Connection> script, Options options)
    : script_(std::move(script)), options_(std::move(options)) {
    // When this fails socket_ keeps its -1, no thread starts, and ready() reports it.
    const Socket s = bindTo(options_.address, port_);
    if (s == kNoSocket) {
        return;
    }
    socket_ = s;
    if (!options_.listenLater) {
        listen();
    }
    thread_ = std::thread([this] { serve(); });
}

KissTestServer::~KissTestServer() {
    // The flag comes first so that the join is short, and the socket is closed last because the
    // thread still uses it.
    stopped_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (socket_ != kNoSocket) {
        closeSocket(socket_);
    }
}

std::string KissTestServer::address() const {
    // Only an IPv6 address holds a colon: "::1" on port 5000 gives "[::1]:5000".
    const bool six = options_.address.find(':') != std::string::npos;
    return (six ? "[" + options_.address + "]" : options_.address) + ":" + std::to_string(port_);
}

void KissTestServer::listen() {
    // listening_ is set only after the socket listens, as serve() goes on to accept once it sees
    // the flag.
    if (socket_ != kNoSocket && listenOn(socket_)) {
        listening_ = true;
    }
}

std::uint16_t KissTestServer::unusedPort() {
    // The probe binds but does not listen, and its empty script ends the thread at once. The port
    // is freed when the probe goes out of scope.
    KissTestServer probe({}, Options{"127.0.0.1", true});
    return probe.port();
}

bool KissTestServer::waitUntil(std::intptr_t socket, bool writing) const {
    const auto until = std::chrono::steady_clock::now() + kDeadline;
    while (!stopped_ && std::chrono::steady_clock::now() < until) {
        if (waitFor(socket, writing, kSliceMs)) {
            // A stop during the last slice counts as failure even if the socket is ready.
            return !stopped_;
        }
    }
    return false;
}

bool KissTestServer::sendAll(std::intptr_t client, const std::uint8_t* p, std::size_t size) const {
    while (size > 0) {
        if (!waitUntil(client, true)) {
            return false;
        }
        // A result of 0 means no room, so the loop waits again. Each wait has a fresh deadline: it
        // limits a stalled client, not the whole transfer.
        const long n = sendSome(client, p, size);
        if (n < 0) {
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void KissTestServer::pause(std::chrono::milliseconds wait) const {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!stopped_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
}

void KissTestServer::serve() {
    // Counted over the whole script, not per connection, because resumed_ is never reset.
    int pausesPassed = 0;
    for (const Connection& connection : script_) {
        // A server made to listen later is woken by the first connection after listen().
        while (!listening_) {
            if (stopped_) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        }
        if (!waitUntil(socket_, false)) {
            return;
        }
        const Socket client = acceptFrom(socket_);
        if (client == kNoSocket) {
            return;
        }
        ++accepted_;
        bool going = true;
        for (const Step& step : connection) {
            if (!going) {
                break;
            }
            if (step.kind == Step::Kind::Pause) {
                const auto until = std::chrono::steady_clock::now() + kDeadline;
                // The first pause passes once resumed_ is 1, the second once it is 2. A resume()
                // made before its pause is therefore not lost.
                while (resumed_ <= pausesPassed && going) {
                    pause(std::chrono::milliseconds(kSliceMs));
                    going = !stopped_ && std::chrono::steady_clock::now() < until;
                }
                ++pausesPassed;
                continue;
            }
            if (step.kind == Step::Kind::Hold) {
                // The hold ends at a stop or after kDeadline, and the script ends with it.
                pause(kDeadline);
                going = false;
                break;
            }
            // Ten bytes in pieces of 4 go out as 4, 4 and 2. Empty bytes make the piece 0, but
            // then the loop does not run.
            const std::size_t piece = step.piece == 0 ? step.bytes.size() : step.piece;
            for (std::size_t at = 0; going && at < step.bytes.size(); at += piece) {
                going = sendAll(client, step.bytes.data() + at,
                                std::min(piece, step.bytes.size() - at));
            }
        }
        closeSocket(client);
        // A failed send or a pause that ran out ends the whole script, so later connections are
        // not accepted.
        if (!going) {
            return;
        }
    }
}

}  // namespace tarn::testing_support

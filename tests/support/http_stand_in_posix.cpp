/*
 * Serves HTTP on a loopback port, one connection at a time, from a single thread. The constructor
 * listens before it starts that thread, so a client can connect as soon as it returns; serve()
 * accepts, and answer() reads the request, records it, calls the handler and sends the reply. The
 * thread shares stop_ with the destructor and requests_ with the test, the latter under mutex_.
 * formValue() stands apart and picks one field out of a form body.
 */
#include "tests/support/http_stand_in.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace tarn::testing_support {

namespace {

// The length of one wait slice; stop_ is looked at between slices, so this bounds how late an idle
// thread notices it.
constexpr int kWaitMillis = 50;
constexpr auto kRequestDeadline = std::chrono::seconds(10);

// A hang-up or error also makes poll() return above 0, so the accept or recv that follows is what
// tells them from data.
bool readable(int socket, int millis) {
    pollfd ready{socket, POLLIN, 0};
    return ::poll(&ready, 1, millis) > 0;
}

std::string lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void sendAll(int socket, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a client
        // that has gone into an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

HttpStandIn::HttpStandIn(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address asks for port 0, so the system picks a free one and getsockname() reads it back.
    // On failure no thread starts and port() stays 0.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        ::listen(listener_, 8) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

HttpStandIn::~HttpStandIn() {
    stop_ = true;
    // The thread polls listener_, so it has to end before the descriptor is closed.
    if (thread_.joinable()) {
        thread_.join();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

std::vector<HttpRequest> HttpStandIn::requests() {
    // Returns a copy made under the lock, since the thread may append while the caller reads.
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpStandIn::serve() {
    while (!stop_) {
        if (!readable(listener_, kWaitMillis)) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            answer(client);
            ::close(client);
        }
    }
}

void HttpStandIn::answer(int client) {
    const auto deadline = std::chrono::steady_clock::now() + kRequestDeadline;
    std::string data;
    HttpRequest request;
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        // The 4 is the blank line's CRLF CRLF: with headerEnd at 100 and a length of 20, the
        // request is whole at 124 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length) {
            break;
        }
        if (!readable(client, kWaitMillis)) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // The head is parsed once, in the read that completes it; later reads only add to the
        // body.
        if (headerEnd == std::string::npos &&
            (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::size_t at = data.find("\r\n");
            const std::string line = data.substr(0, at);
            const auto space = line.find(' ');
            request.method = line.substr(0, space);
            // For "POST /a?b HTTP/1.1" the spaces are at 4 and 9, so this takes 9 - 4 - 1 = 4
            // characters from 5: "/a?b".
            request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
            // `at` stands on the CRLF before the next header. The last header's own CRLF is at
            // headerEnd, which ends the loop.
            while (at < headerEnd) {
                const std::size_t next = data.find("\r\n", at + 2);
                const std::string header = data.substr(at + 2, next - at - 2);
                const auto colon = header.find(':');
                if (colon != std::string::npos) {
                    std::string value = header.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    request.headers[lower(header.substr(0, colon))] = value;
                }
                at = next;
            }
            if (const auto it = request.headers.find("content-length");
                it != request.headers.end()) {
                length = std::stoul(it->second);
            }
        }
    }
    if (headerEnd == std::string::npos) {
        return;
    }
    request.body = data.substr(headerEnd + 4, length);
    {
        // The lock covers only the push, so a handler may itself call requests() without a
        // deadlock.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const HttpAnswer reply = handler_(request);
    // The delay is slept in slices so that a long one, meant as a hang, does not hold up the
    // destructor.
    const auto until = std::chrono::steady_clock::now() + reply.delay;
    while (!stop_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMillis));
    }
    if (reply.closeEarly || stop_) {
        return;
    }
    sendAll(client, "HTTP/1.1 " + std::to_string(reply.status) +
                        " Stand-in\r\nContent-Length: " + std::to_string(reply.body.size()) +
                        "\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" + reply.body);
}

// Walks the pairs between "&" signs. In "a=1&q=x+y%21" the key "q" is passed over at 0 and found
// at 4, giving "x y!". Keys are compared as sent, without decoding, and the first match wins.
std::string formValue(const std::string& body, const std::string& key) {
    std::size_t at = 0;
    while (at <= body.size()) {
        // Without a further "&" the find gives npos, cut here to the body's size; `at` then
        // becomes size + 1 and the loop ends.
        const std::size_t amp = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, amp - at);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == key && eq != std::string::npos) {
            std::string value;
            const std::string raw = pair.substr(eq + 1);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '%' && i + 2 < raw.size()) {
                    value.push_back(
                        static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16)));
                    i += 2;
                } else {
                    value.push_back(raw[i] == '+' ? ' ' : raw[i]);
                }
            }
            return value;
        }
        at = amp + 1;
    }
    return {};
}

}  // namespace tarn::testing_support

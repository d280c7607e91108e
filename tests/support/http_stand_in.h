#pragma once

// A small HTTP server for the tests, on 127.0.0.1 alone, that stands in for a server the tests
// cannot have here (the SatNOGS database, InfluxDB 2.x): it takes each request whole (request
// line, headers, a body of Content-Length bytes), hands it to the test's handler on its own
// thread, and answers as the handler says, then closes the connection. Every wait has a
// deadline; it stops when the object goes. POSIX only.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn::testing_support {

struct HttpRequest {
    std::string method;
    std::string target;                          // the path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

struct HttpAnswer {
    int status = 200;
    std::string body;
    // Wait this long before answering (longer than the client's timeout: a hang).
    std::chrono::milliseconds delay{0};
    // Close the connection without an answer.
    bool closeEarly = false;
};

class HttpStandIn {
public:
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;

    explicit HttpStandIn(Handler handler);
    ~HttpStandIn();
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The requests taken so far, in order.
    std::vector<HttpRequest> requests();

private:
    void serve();
    void answer(int client);

    Handler handler_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<HttpRequest> requests_;
    std::thread thread_;
};

// The value of `key` in an application/x-www-form-urlencoded body, decoded; empty when missing.
std::string formValue(const std::string& body, const std::string& key);

}  // namespace tarn::testing_support

#pragma once

// The HTTP client of the uploads (InfluxDB, the SatNOGS database): libcurl's easy interface,
// one handle for the whole session so that its connection is reused, TLS verified against the
// system's certificates, and a bound on every request's time.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::uplink {

struct HttpResponse {
    // The status the server answered with; 0 when no answer came (the server could not be
    // reached, the request timed out or the connection closed early).
    long status = 0;
    std::string body;
    // Why no answer came, in libcurl's words; empty when one came.
    std::string transportError;

    bool answered() const { return status != 0; }
    bool ok() const { return status >= 200 && status < 300; }
    // A 4xx: the server refused what was sent; sending it again would not help.
    bool refused() const { return status >= 400 && status < 500; }
};

class HttpClient {
public:
    explicit HttpClient(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // POSTs `body` to `url` with the given headers ("Name: value"). Never throws for a failed
    // request: the response says what happened.
    HttpResponse post(const std::string& url, std::string_view body, std::string_view contentType,
                      const std::vector<std::string>& headers = {});
    // GETs `url`, likewise.
    HttpResponse get(const std::string& url, const std::vector<std::string>& headers = {});

private:
    HttpResponse perform(const std::string& url, const std::string_view* body,
                         std::string_view contentType, const std::vector<std::string>& headers);

    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::chrono::milliseconds timeout_;
};

// `value` with every character other than letters, digits and "-._~" written as %XX, as the
// query of a URL and an application/x-www-form-urlencoded body need it.
std::string percentEncoded(std::string_view value);

}  // namespace tarn::uplink

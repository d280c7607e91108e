/*
 * Sends HTTP requests through one libcurl handle and turns the outcome into an HttpResponse.
 * post() and get() both go through perform(), which resets the handle, sets the options anew,
 * blocks until the transfer ends and fills in either a status or a transport error. Because the
 * handle is shared by all requests of a client, two threads must not use the same client at once.
 */
#include "uplink/http_client.h"

#include <curl/curl.h>

#include <mutex>

namespace tarn::uplink {

namespace {

// libcurl's global state is set up once, before the first handle (it is not thread-safe).
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// libcurl may call this several times for one response, so the pieces are appended. Returning
// anything but the number of bytes received would make it abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

struct HttpClient::Handle {
    CURL* curl = nullptr;
    ~Handle() {
        if (curl != nullptr) {
            curl_easy_cleanup(curl);
        }
    }
};

HttpClient::HttpClient(std::chrono::milliseconds timeout)
    : handle_(std::make_unique<Handle>()), timeout_(timeout) {
    initialiseCurl();
    // A null result is not reported here; perform() checks for it and answers with a
    // transportError.
    handle_->curl = curl_easy_init();
}

// Defined here, where Handle is complete, as the unique_ptr needs that to delete it.
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::post(const std::string& url, std::string_view body,
                              std::string_view contentType,
                              const std::vector<std::string>& headers) {
    return perform(url, &body, contentType, headers);
}

HttpResponse HttpClient::get(const std::string& url, const std::vector<std::string>& headers) {
    return perform(url, nullptr, {}, headers);
}

// A POST of `*body`, or a GET when `body` is null.
HttpResponse HttpClient::perform(const std::string& url, const std::string_view* body,
                                 std::string_view contentType,
                                 const std::vector<std::string>& headers) {
    HttpResponse response;
    CURL* curl = handle_->curl;
    if (curl == nullptr) {
        response.transportError = "libcurl could not be started";
        return response;
    }
    curl_easy_reset(curl);  // keeps the connection cache, forgets the last request's options
    curl_slist* list = nullptr;
    const std::string type = "Content-Type: " + std::string(contentType);
    if (body != nullptr) {
        list = curl_slist_append(list, type.c_str());
        list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    }
    for (const std::string& header : headers) {
        list = curl_slist_append(list, header.c_str());
    }
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying, so the body must live until the transfer
        // ends. The explicit size lets it hold NUL bytes and go without a terminator.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    // Bounds the whole transfer, connecting included; libcurl takes 0 as no limit.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_.count()));
    // Keeps libcurl from using signals for timeouts, which is unsuitable in programs with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(list);
    // An HTTP error such as 404 still gives CURLE_OK and goes on to the status below. After a
    // failure the body may hold the part that had arrived.
    if (result != CURLE_OK) {
        response.status = 0;
        response.transportError = error[0] != '\0' ? error : curl_easy_strerror(result);
        return response;
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

std::string percentEncoded(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        // Where char is signed, a byte above 0x7F would be negative and shift to a negative index.
        // Encoding goes byte by byte: a space becomes %20, and the UTF-8 pair C3 A9 becomes
        // %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace tarn::uplink

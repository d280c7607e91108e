/*
 * Turns the text of an address into host and port, and back. parseServerAddress first splits the
 * text, at the brackets or at its single colon, then puts both forms through the same host and
 * port checks. The host is not looked up, so one that passes may still not exist.
 */
#include "live/server_address.h"

#include <charconv>

namespace tarn {

std::string ServerAddress::text() const {
    const std::string shownHost = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return shownHost + ":" + std::to_string(port);
}

std::optional<ServerAddress> parseServerAddress(std::string_view text) {
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (host.find(':') == std::string_view::npos) {
            return std::nullopt;  // brackets are for IPv6 addresses
        }
    } else {
        const auto colon = text.find(':');
        // A second colon means an IPv6 address without brackets, where the port cannot be told
        // from the address.
        if (colon == std::string_view::npos ||
            text.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of(" \t[]/") != std::string_view::npos) {
        return std::nullopt;
    }
    // Five digits at most keep the value within 99999, so from_chars cannot overflow. Leading
    // zeros count as digits: 08001 gives 8001, 008001 is refused.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(port.data(), port.data() + port.size(), value);
    if (value == 0 || value > 65535) {
        return std::nullopt;
    }
    return ServerAddress{std::string(host), static_cast<std::uint16_t>(value)};
}

}  // namespace tarn

#pragma once

// The address of a KISS TCP server, as the user writes it: HOST:PORT, where HOST is a name or
// an IPv4 address, or an IPv6 address in brackets ([::1]:8001), and PORT is 1 to 65535.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

struct ServerAddress {
    std::string host;  // without brackets
    std::uint16_t port = 0;

    // HOST:PORT, an IPv6 address in brackets.
    std::string text() const;

    bool operator==(const ServerAddress&) const = default;
};

// Dire Wolf's default, used when conf.ini names no server.
inline const ServerAddress kDefaultKissServer{"localhost", 8001};

// The server `text` names; nothing when it is no HOST:PORT (no port, a port of 0 or above
// 65535, an empty host, an IPv6 address without brackets, spaces).
std::optional<ServerAddress> parseServerAddress(std::string_view text);

}  // namespace tarn

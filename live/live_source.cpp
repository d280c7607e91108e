/*
 * Converts between the text that names a live source and its kind with a server address or a
 * device.
 */
#include "live/live_source.h"

#include <utility>

#include "platform/serial_port.h"

namespace tarn {

std::string LiveSource::text() const {
    switch (kind) {
    case Kind::KissTcp:
        return server.text();
    case Kind::Agw:
        return "agw:" + server.text();
    case Kind::Serial:
        break;
    }
    return device;
}

std::optional<LiveSource> parseLiveSource(std::string_view text) {
    // Tested first, so a text the platform takes for a serial device is never read as a server
    // address.
    if (platform::isSerialDevice(text)) {
        return LiveSource{LiveSource::Kind::Serial, {}, std::string(text)};
    }
    // "kiss:8001" is the host kiss: a prefix counts where what follows it is HOST:PORT.
    for (const auto& [prefix, kind] :
         {std::pair{std::string_view("kiss:"), LiveSource::Kind::KissTcp},
          std::pair{std::string_view("agw:"), LiveSource::Kind::Agw}}) {
        if (text.starts_with(prefix)) {
            if (const auto server = parseServerAddress(text.substr(prefix.size()))) {
                return LiveSource{kind, *server, {}};
            }
        }
    }
    // Also reached when a prefix matched but no address followed: "agw:8000" becomes the host agw
    // at port 8000, read as KISS over TCP.
    if (const auto server = parseServerAddress(text)) {
        return LiveSource{LiveSource::Kind::KissTcp, *server, {}};
    }
    return std::nullopt;
}

}  // namespace tarn

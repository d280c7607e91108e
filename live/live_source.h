#pragma once

// Where live reception comes from, as the user writes it:
//
//   HOST:PORT or kiss:HOST:PORT   a KISS TCP server (Dire Wolf's port 8001, gr-satellites)
//   agw:HOST:PORT                 an AGW server (Dire Wolf's port 8000, a soundmodem, AGWPE)
//   a device path                 a KISS TNC on a serial port: /dev/ttyUSB0, /dev/pts/3, and
//                                 COM3 on Windows, at the speed given apart
//
// HOST:PORT as server_address.h reads it.

#include <optional>
#include <string>
#include <string_view>

#include "live/server_address.h"

namespace tarn {

struct LiveSource {
    enum class Kind { KissTcp, Agw, Serial };
    Kind kind = Kind::KissTcp;
    ServerAddress server;  // KissTcp and Agw
    std::string device;    // Serial

    // The source as it is shown: HOST:PORT, agw:HOST:PORT or the device.
    std::string text() const;

    bool operator==(const LiveSource&) const = default;
};

// The source `text` names; nothing when it names none.
std::optional<LiveSource> parseLiveSource(std::string_view text);

}  // namespace tarn

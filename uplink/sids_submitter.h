#pragma once

// Frames heard, sent to the SatNOGS database by the SiDS protocol: one HTTP POST a frame,
// application/x-www-form-urlencoded, to the station's SIDS_URL (by default
// https://db.satnogs.org/api/telemetry/), with the fields
//
//   noradID    the catalogue number of the frame's satellite (NORAD_ID_A or NORAD_ID_B)
//   source     the station's call sign (STATION_CALLSIGN)
//   timestamp  the reception time, ISO 8601 UTC with exactly three decimals and "Z"
//              (2026-03-14T09:12:05.000Z)
//   frame      the whole AX.25 frame in upper-case hexadecimal, without KISS command byte
//   locator    longLat
//   longitude  8.95564E (degrees, E or W)
//   latitude   49.73145N (degrees, N or S)
//
// 201 (some servers say 200) means the frame was taken; 400 (or any 4xx) that it was refused,
// with a reason: it is dropped and told once. Anything else (no answer, a timeout, a 5xx) and
// the frame waits in the outbox, which keeps it across a restart, and is sent again, oldest
// first, after a delay that doubles from 1 s to 5 minutes. A frame the server took is never
// sent again; at most a few requests leave a second.
//
// Only frames of the two satellites are sent: those whose AX.25 source call sign is QZ7RA or
// QZ7RB. A frame without a reception time is not sent and is counted.

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "decoding/satellite.h"
#include "settings/settings_file.h"
#include "uplink/http_client.h"
#include "uplink/outbox.h"

namespace tarn::uplink {

struct Station {
    std::string callsign;
    double latitude = 0;
    double longitude = 0;
    long noradIdA = 0;
    long noradIdB = 0;
    std::string url;
};

// The station of `settings`, or the message that names the settings that are missing.
std::variant<Station, std::string> stationOf(const Settings& settings);

// "conf.ini lacks STATION_CALLSIGN and NORAD_ID_B": the station's settings that `settings`
// lacks; nothing when it has them all.
std::optional<std::string> missingStationSettings(const Settings& settings);

// The satellite whose call sign is the AX.25 source of `frame` (command byte first);
// Satellite::Other for any other frame.
Satellite satelliteOfFrame(std::span<const std::uint8_t> frame);

// The form of one frame (command byte first) heard at `millis`, for `satellite`.
std::string sidsForm(const Station& station, Satellite satellite,
                     std::span<const std::uint8_t> frame, std::int64_t millis);

class SidsSubmitter {
public:
    using Clock = std::chrono::steady_clock;
    // The shortest time between two requests.
    static constexpr auto kRequestSpacing = std::chrono::milliseconds(250);

    // `client` and `outbox` must outlive the submitter. With `dryRun`, each request is written
    // to `dryRun` instead of being sent.
    SidsSubmitter(HttpClient& client, Outbox& outbox, Station station,
                  std::ostream* dryRun = nullptr);

    // A frame heard (command byte first) with its reception-time text (time_stamp.h); returns
    // true when it is one to send, and then it waits in the outbox until it is sent.
    bool add(std::span<const std::uint8_t> frame, std::string_view rxTimeText);

    // Sends what waits, when its time has come: at most one request a call.
    void poll(Clock::time_point now);
    // Sends everything that waits, `kRequestSpacing` apart, until a frame cannot be sent (or
    // all are); returns true when none is left waiting.
    bool flush();

    struct Counters {
        std::uint64_t sent = 0;
        std::uint64_t refused = 0;
        std::uint64_t withoutTime = 0;
    };
    const Counters& counters() const { return counters_; }
    std::uint64_t waiting() { return outbox_.waiting(station_.url); }
    std::vector<std::string> takeMessages() { return std::exchange(messages_, {}); }

private:
    // Sends the oldest frame waiting; false when it must wait.
    bool sendOldest(Clock::time_point now);

    HttpClient& client_;
    Outbox& outbox_;
    Station station_;
    std::ostream* dryRun_;
    Clock::time_point nextRequest_{};
    std::chrono::seconds delay_{0};
    bool failing_ = false;
    Counters counters_;
    std::vector<std::string> messages_;
};

}  // namespace tarn::uplink

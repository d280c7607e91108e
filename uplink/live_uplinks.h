#pragma once

// What a live session sends on while it receives: records to InfluxDB and to an MQTT broker,
// frames to the SatNOGS database, each when asked for. What cannot be sent to InfluxDB or the
// database waits in the outbox of the data directory (outbox.sqlite), so that a restart loses
// nothing; without a data directory, or when the outbox cannot be opened, it waits in memory.
// The calls block on the network (up to the HTTP client's timeout each): tarn-tlm makes them
// from its live loop, the window from a thread of their own (uplink_thread.h).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "settings/settings_file.h"

namespace tarn::uplink {

struct UplinkOptions {
    std::optional<std::string> influx;  // the write URL
    std::optional<std::string> mqtt;    // mqtt://HOST[:PORT]/TOPIC
    bool submit = false;                // frames to the SatNOGS database

    bool any() const { return influx || mqtt || submit; }
};

// What has been sent and what waits, for the status of a session.
struct UplinkCounts {
    bool submitting = false;
    std::uint64_t framesSent = 0;
    std::uint64_t framesWaiting = 0;
    bool writingInflux = false;
    std::uint64_t recordsWritten = 0;
    std::uint64_t batchesWaiting = 0;
    bool publishing = false;
    std::uint64_t recordsPublished = 0;
    std::uint64_t publishesWaiting = 0;

    bool operator==(const UplinkCounts&) const = default;
};

class LiveUplinks {
public:
    // Makes the senders `options` asks for, with the station and token of `settings`; returns
    // the reason (a usage error: an address, or the station's settings, that cannot be used)
    // when one cannot be made, and then none. `notes` gets what the user should know that does
    // not stop the sending (an outbox kept in memory only).
    static std::variant<std::unique_ptr<LiveUplinks>, std::string> make(
        const UplinkOptions& options, const Settings& settings, std::vector<std::string>& notes);
    ~LiveUplinks();
    LiveUplinks(const LiveUplinks&) = delete;
    LiveUplinks& operator=(const LiveUplinks&) = delete;

    // Where the session's records go: `inner`, then the record senders.
    RecordSink& sink(RecordSink& inner);
    // The record senders alone.
    RecordSink& recordSenders();
    // Sees the decoder's frames, for the database; nothing when frames are not sent.
    FrameTap* frames();
    // Sends what is due; returns what the user should be told, each once.
    std::vector<std::string> poll(std::chrono::steady_clock::time_point now);
    // Sends what waits, each sender until it cannot (a bound on the time of each); returns what
    // the user should be told.
    std::vector<std::string> finish();

    UplinkCounts counts();

private:
    struct Senders;
    explicit LiveUplinks(std::unique_ptr<Senders> senders);

    std::unique_ptr<Senders> senders_;
};

// Why `settings` cannot send frames to the SatNOGS database, "conf.ini lacks " the settings
// that are missing; nothing when they can.
std::optional<std::string> whyNoSubmitting(const Settings& settings);

// Why the window cannot write records to InfluxDB at conf.ini's INFLUX_URL (none is set, or
// it is no write endpoint), nothing when it can. `token` is the environment's INFLUX_TOKEN
// (empty: none), which wins over the setting's.
std::optional<std::string> whyNoInflux(const Settings& settings, const std::string& token);

}  // namespace tarn::uplink

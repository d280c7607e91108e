#pragma once

// What tarn-tlm live sends on while it receives: records to InfluxDB (--influx URL) and to an
// MQTT broker (--mqtt URL), frames to the SatNOGS database (--submit). Each is polled from the
// live loop at least once a second; what cannot be sent to InfluxDB or the database waits in
// the outbox of the data directory, so that a restart loses nothing.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "settings/settings_file.h"

namespace tarn::cli {

struct UplinkOptions {
    std::optional<std::string> influx;
    std::optional<std::string> mqtt;
    bool submit = false;
};

class LiveUplinks {
public:
    // Nothing to send when `options` names nothing.
    static bool wanted(const UplinkOptions& options) {
        return options.influx || options.mqtt || options.submit;
    }

    // Makes the senders; `problem` is set (a usage error) when an address or the station's
    // settings are not usable, and then nothing is sent.
    LiveUplinks(const UplinkOptions& options, const Settings& settings, std::ostream& err,
                std::optional<std::string>& problem);
    ~LiveUplinks();
    LiveUplinks(const LiveUplinks&) = delete;
    LiveUplinks& operator=(const LiveUplinks&) = delete;

    // Where the session's records go: `inner`, then the record senders.
    RecordSink& sink(RecordSink& inner);
    // Sees the decoder's frames, for the database; nothing when frames are not sent.
    FrameTap* frames();
    // Sends what is due and tells what happened.
    void poll();
    // Sends what waits, with a bound on the time; tells the counts.
    void finish();

private:
    struct Senders;
    std::unique_ptr<Senders> senders_;
    std::ostream& err_;
};

}  // namespace tarn::cli

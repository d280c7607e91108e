#pragma once

// What tarn-tlm live sends on while it receives (uplink/live_uplinks.h): records to InfluxDB
// (--influx URL) and to an MQTT broker (--mqtt URL), frames to the SatNOGS database
// (--submit). Polled from the live loop at least once a second; what the senders have to say
// goes to standard error.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "settings/settings_file.h"
#include "uplink/live_uplinks.h"

namespace tarn::cli {

using UplinkOptions = uplink::UplinkOptions;

class LiveUplinks {
public:
    // Nothing to send when `options` names nothing.
    static bool wanted(const UplinkOptions& options) { return options.any(); }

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
    std::unique_ptr<uplink::LiveUplinks> uplinks_;
    std::ostream& err_;
};

}  // namespace tarn::cli

/*
 * Builds the operator's status texts purely from the counters and times passed in, keeping no
 * state and reading no clock. listeningText puts the server before the result of liveCountsText,
 * which in turn gets its counts and plurals from countedText.
 */
#include "live/live_status.h"

#include "decoding/time_stamp.h"

namespace tarn {

std::string countedText(std::uint64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string liveCountsText(const LiveCounters& counters) {
    std::string text = "6A: " + countedText(counters.recordsA, "record") +
                       ", 6B: " + countedText(counters.recordsB, "record") + ", ";
    // "YYYY-MM-DD hh:mm:ss.mmm": the time of day without its milliseconds.
    text += counters.frames == 0
                ? std::string("nothing heard yet")
                : "last frame " + formatUtcMillis(counters.lastFrameMillis).substr(11, 8);
    if (counters.cutFrames > 0) {
        text += " - " + countedText(counters.cutFrames, "frame") + " cut";
    }
    return text;
}

std::string listeningText(const std::string& server, const LiveCounters& counters) {
    return "listening to " + server + " - " + liveCountsText(counters);
}

std::optional<std::string> silenceText(std::uint64_t heardMillis, std::uint64_t nowMillis,
                                       int minutes) {
    // The times are unsigned, so a clock set back (now before heard) must be caught before the
    // subtraction, which would otherwise wrap to a huge silence. With `minutes` 5 the text appears
    // from a difference of exactly 300000 ms.
    if (minutes <= 0 || nowMillis < heardMillis ||
        nowMillis - heardMillis < static_cast<std::uint64_t>(minutes) * 60000) {
        return std::nullopt;
    }
    return "nothing heard for " + std::to_string(minutes) + " min";
}

}  // namespace tarn

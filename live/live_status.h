#pragma once

// The texts that tell an operator how a live session goes: the counts per satellite and the
// silence warning, the same in the window's status line and on tarn-tlm's standard error.

#include <cstdint>
#include <optional>
#include <string>

#include "live/live_session.h"

namespace tarn {

// "1 record", "12 records": `count` and `noun`, the noun plural unless the count is 1.
std::string countedText(std::uint64_t count, const std::string& noun);

// "6A: 12 records, 6B: 3 records, last frame 09:14:05" (the time in UTC); "nothing heard yet"
// in place of the last frame before any; and " - N frames cut" when frames were longer than
// a live session keeps.
std::string liveCountsText(const LiveCounters& counters);

// "listening to SERVER - " and liveCountsText.
std::string listeningText(const std::string& server, const LiveCounters& counters);

// "nothing heard for N min" when the connection has been open for at least `minutes` and
// no frame was heard for that long (`heardMillis`: the later of the connection's opening
// and the last frame, `nowMillis`: now, both ms since 1970); nothing otherwise, and nothing
// when `minutes` is 0.
std::optional<std::string> silenceText(std::uint64_t heardMillis, std::uint64_t nowMillis,
                                       int minutes);

}  // namespace tarn

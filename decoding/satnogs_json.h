#pragma once

// The frames of the SatNOGS database's API as JSON: an array of objects, or one page of them,
//
//   [{"sat_id": "...", "norad_cat_id": 99999, "timestamp": "2021-01-05T22:28:09Z",
//     "frame": "86A2404040...", ...}, ...]
//   {"count": 1234, "next": "https://...", "previous": null, "results": [{...}, ...]}
//
// Each object of the array is a frame: its "timestamp" and "frame" (hexadecimal) are taken as
// the time text and the digits of a frame-list line (decoding/frame_list.h), with the same
// rules, in time order too; every other field is ignored. An object without both as strings,
// or whose strings break the line rules, and an element that is no object are not understood.
// The text is read as it comes, never held whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/frame_list.h"

namespace tarn {

// True when `start`, the first bytes of a file, begin like the API's JSON: after an optional
// UTF-8 byte order mark and white space, "[" or "{".
bool looksLikeSatnogsJson(std::span<const std::uint8_t> start);

struct SatnogsJsonResult {
    FrameListCounters counters;
    // Why the text is no JSON of the API (where it breaks off or is malformed), or why its
    // frames were refused; empty when it was read whole. The frames before a break are decoded.
    std::string problem;
};

// Reads the JSON whose bytes `nextChunk` gives in turn (an empty chunk at the end) and decodes
// its frames, in time order, into `decoder` and `sink`; `heldLimit` is that of
// FrameListReader. Returns the counts and what went wrong.
SatnogsJsonResult decodeSatnogsJson(const std::function<std::span<const std::uint8_t>()>& nextChunk,
                                    CaptureDecoder& decoder, RecordSink& sink,
                                    std::size_t heldLimit = kHeldListBytes);

}  // namespace tarn

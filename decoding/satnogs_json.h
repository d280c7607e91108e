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
#include <optional>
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

// Reads the JSON like decodeSatnogsJson, several times faster, when it is of the common shape:
// white space, objects, arrays, strings of printable ASCII without escapes, numbers without
// exponent of at most 15 digits, true, false and null; one object or array in all, after an
// optional UTF-8 byte order mark. Returns nothing, having decoded nothing, for a text of any
// other shape (every text the library refuses among them) and for one whose frames take more
// than `heldLimit` while they are held: such a text is to be read again from its start with
// decodeSatnogsJson. For a text of the shape, decodeSatnogsJson gives the same result.
// `bytes` is the text's length where it is known (0 where not), to make room for its frames.
std::optional<SatnogsJsonResult> decodeCommonSatnogsJson(
    const std::function<std::span<const std::uint8_t>()>& nextChunk, CaptureDecoder& decoder,
    RecordSink& sink, std::size_t heldLimit = kHeldListBytes, std::uint64_t bytes = 0);

}  // namespace tarn

// Where the build has no Google Highway, the digits of frame lists are decoded a word at a
// time only, and the strings of JSON are marked by a plain loop.

#include "decoding/frame_list.h"
#include "decoding/json_marks.h"

namespace tarn {

std::size_t decodeHexRun(std::string_view text, std::uint8_t* out) {
    return decodeHexRunPortable(text, out);
}

void markStringStops(std::span<const std::uint8_t> bytes, std::uint64_t* stops) {
    markStringStopsPortable(bytes, stops);
}

}  // namespace tarn

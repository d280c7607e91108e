// Where the build has no Google Highway, the digits of frame lists are decoded a word at a
// time only.

#include "decoding/frame_list.h"

namespace tarn {

std::size_t decodeHexRun(std::string_view text, std::uint8_t* out) {
    return decodeHexRunPortable(text, out);
}

}  // namespace tarn

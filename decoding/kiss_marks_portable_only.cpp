// The scanner of a build without Google Highway: the plain loop.

#include "decoding/kiss_marks.h"

namespace tarn {

void markKissBytes(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                   std::uint64_t* fescs) {
    markKissBytesPortable(bytes, fends, fescs);
}

const char* kissScannerName() {
    return "portable";
}

}  // namespace tarn

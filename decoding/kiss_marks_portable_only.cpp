// The scanner of a build without Google Highway: the plain loop.

#include "decoding/kiss_marks.h"

namespace tarn {

void markKissBytes(std::span<const std::uint8_t> bytes, KissMarks* marks) {
    markKissBytesPortable(bytes, marks);
}

const char* kissScannerName() {
    return "portable";
}

}  // namespace tarn

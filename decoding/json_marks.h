#pragma once

// Where the strings of a piece of JSON text may end. One pass over the bytes marks, 64 bytes to
// a block like the KISS marks (decoding/kiss_marks.h), every byte at which a string of plain
// printable ASCII stops: its closing '"', or a byte that no such string holds. The reader of
// the database's JSON then finds the end of each string, and whether it was plain, by a few
// bit tests instead of looking at its bytes.

#include <cstdint>
#include <span>

#include "decoding/kiss_marks.h"

namespace tarn {

// True for a byte at which a plain string stops: '"', '\\', and every byte that is no printable
// ASCII (below 0x20 or above 0x7E).
constexpr bool stopsPlainString(std::uint8_t c) {
    return c == '"' || c == '\\' || c < 0x20 || c > 0x7E;
}

// Fills stops[0 .. markBlocks(bytes.size())): bit i of word w is set when byte 64 w + i
// stopsPlainString. The bits beyond the end of the bytes are set too.
void markStringStops(std::span<const std::uint8_t> bytes, std::uint64_t* stops);

// The same by a plain loop, for every processor.
void markStringStopsPortable(std::span<const std::uint8_t> bytes, std::uint64_t* stops);

}  // namespace tarn

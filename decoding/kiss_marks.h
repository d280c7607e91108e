#pragma once

// Where the framing bytes of a piece of a capture lie. One pass over the bytes marks every
// FEND and every FESC, 64 bytes to a block, so that the reader finds the end of a frame and
// tells whether it holds an escape by a few bit tests instead of looking at every byte.
//
// Two scanners give the same marks: a plain loop for every processor, and, where the build
// has Google Highway, a vector one that picks at run time the widest instruction set of the
// processor it runs on (SSE2 to AVX-512 on x86-64, NEON or SVE on ARM).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarn {

inline constexpr std::size_t kMarkBlockBytes = 64;

// The number of blocks that cover `bytes` bytes.
constexpr std::size_t markBlocks(std::size_t bytes) {
    return (bytes + kMarkBlockBytes - 1) / kMarkBlockBytes;
}

// A scanner fills fends[0 .. markBlocks(bytes.size())) and fescs[likewise]: bit i of word w
// is set when byte 64 w + i is a FEND (a FESC). Bits beyond the end of the bytes are 0.
using KissScanner = void (*)(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                             std::uint64_t* fescs);

// The plain loop.
void markKissBytesPortable(std::span<const std::uint8_t> bytes, std::uint64_t* fends,
                           std::uint64_t* fescs);

// The fastest scanner of this build: the vector one where the build has it, else the plain loop.
void markKissBytes(std::span<const std::uint8_t> bytes, std::uint64_t* fends, std::uint64_t* fescs);

// The instruction set that markKissBytes uses on this processor ("AVX2", "NEON", "portable").
const char* kissScannerName();

}  // namespace tarn

#pragma once

// Where a stretch of a KISS capture can be decoded without what came before it. Read from an
// arbitrary byte, the framing of a capture is unknown until a FEND that follows another byte:
// whatever the reader was doing (between frames, in a frame, in a skip), that FEND leaves it
// between frames (kiss_frame.h). From there frames are read as any reader reads them, and
// right after a sub-frame 3 the cycle slots are empty whatever came before
// (beacon_assembler.h). Only the reception time in force is still unknown there; records
// completed before the next time-stamp frame take it.
//
// This lets several decoders read one capture at once, each from such a place on, and their
// results be joined in order (CaptureDecoder::continueWith).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarn {

// Just after the closing FEND of the first sub-frame 3 that the framing is sure of, in the
// first `searched` bytes of `bytes`; nothing when there is none there.
std::optional<std::size_t> findSegmentStart(std::span<const std::uint8_t> bytes,
                                            std::size_t searched);

}  // namespace tarn

#pragma once

// A frame list in a regular file, decoded in the order of its reception times (the rules are in
// decoding/frame_list.h). A list in time order or newest first, the lists that SatNOGS and the
// download tools write, is read once and decoded as it is read, holding only the cycles it
// completes (capture/frame_list_one_pass.h). Any other list whose lines fit the held lines'
// limit (kHeldFileListBytes, about twice as many bytes of list) is read once: its lines are
// held, their frames in bytes, and decoded in time order at its end. A longer one is decoded
// without holding its lines: a first pass reads the file and keeps, for each line of the shape,
// its time and where it lies (16 bytes a line). When the lines turned out to be in order, which
// is the common case of a list written as frames came in, a second pass decodes the file as it
// lies. Otherwise the index is put in time order (equal times keep their file order) and each
// line is read back where it lies, through a cache of the file's blocks that serves a file in
// reverse order (the database's export, newest first) as well as in order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/frame_list.h"
#include "platform/file_descriptor.h"

namespace tarn {

// The most lines out of order whose index is kept: 256 MiB of index. A list in order is read
// whatever its number of lines.
inline constexpr std::uint64_t kMostIndexedLines = std::uint64_t{1} << 24;
// How much memory the lines of a list in a regular file may take while they are held: a list
// of up to about 110 MB is read once, a longer one twice with a smaller index.
inline constexpr std::size_t kHeldFileListBytes = std::size_t{64} << 20;

struct OrderedListResult {
    FrameListCounters counters;
    // The error of a failed read, or the refusal of a list with more lines out of order than
    // `mostIndexed`; nothing was decoded then.
    std::optional<platform::FileError> error;
    // The bytes of the file read by the first pass.
    std::uint64_t bytes = 0;
};

// Decodes the frame list in `file`, a regular file read from its first byte by offset (its
// position is not used), into `decoder` and `sink`; `heldLimit` is that of FrameListReader.
// Returns the lines' counts, or the error.
OrderedListResult decodeOrderedList(const platform::FileDescriptor& file, CaptureDecoder& decoder,
                                    RecordSink& sink,
                                    std::uint64_t mostIndexed = kMostIndexedLines,
                                    std::size_t heldLimit = kHeldFileListBytes);

}  // namespace tarn

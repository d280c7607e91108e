#pragma once

// A frame list in a regular file whose lines are in time order, or in reverse time order (the
// database's export, newest first), decoded in one read of the file, in time order, holding
// only the cycles it completes (the rules are in decoding/frame_list.h).
//
// The file is read from its start while its times rise; at the first time that falls, when
// every time before was the same, it is read again from its end. Each piece of the file is cut
// into lines and their frames decoded into a buffer that stays in the cache; its lines then go
// to the decoder in file order, or in reverse order with each run of equal times in file order.
// The cycles completed go to a store of their own, and to the caller's sink only once the whole
// list was found in order. Any other list (times that rise and fall, a line longer than the
// rules allow, more cycles than the store may hold) is given up: the decoder is put back as it
// was and nothing reaches the sink, for the caller to read the list another way.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "capture/frame_list_order.h"
#include "decoding/capture_decoder.h"
#include "platform/file_descriptor.h"

namespace tarn {

// Decodes the list in `file` (a regular file of `size` bytes, read from its first byte by
// offset) when its lines are in time order or in reverse time order; the completed cycles take
// at most `heldLimit` bytes until the end. Returns the lines' counts or a read error (after
// which nothing was decoded), or nothing when the list was given up. A decoder with a frame
// tap is not to be given: the frames of a list given up would be shown to it twice.
std::optional<OrderedListResult> decodeListInOnePass(const platform::FileDescriptor& file,
                                                     std::uint64_t size, CaptureDecoder& decoder,
                                                     RecordSink& sink, std::size_t heldLimit);

}  // namespace tarn

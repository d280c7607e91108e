#pragma once

// Reading one capture file into the decoder, from its first byte to its last.

#include <optional>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "platform/file_descriptor.h"

namespace tarn {

// What reading one capture gave.
struct CaptureReport {
    std::string path;
    // Nothing when the capture was read to its end.
    std::optional<platform::FileError> error;
    // False when the capture could not be opened at all, or names no regular file (nothing
    // of it was decoded); true when it was opened, also when reading failed part-way after
    // the bytes before the failure had been decoded.
    bool opened = false;
    // What the decoder counted in this capture.
    DecodeCounters counters;
};

// Reads the capture file at `path` and feeds its bytes, in file order, to `decoder`, whose
// state carries over from the captures before; every record completed goes to `sink`. A
// directory, device, FIFO or socket is refused at once and never waited for. The file is
// closed before the call returns. Called by the batch step (capture_batch.h) for each capture.
CaptureReport decodeFile(const std::string& path, CaptureDecoder& decoder, RecordSink& sink);

}  // namespace tarn

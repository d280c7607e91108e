#pragma once

// The batch: an ordered list of captures decoded one after the other into one decoder and one
// record sink, so that a cycle begun at the end of one capture is completed by the next, and
// a time stamp read in one stamps the records of the next. Every way captures come in (the
// window's open command, a drop on the window, tarn-tlm's list of files) goes through it.

#include <cstddef>
#include <span>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "capture/capture_file.h"

namespace tarn {

// What the one running a batch is told, on the batch's own thread.
class BatchObserver {
public:
    // Before the capture at `path` is read (the window shows its path and lets pending events
    // through). Returns false to end the batch here, without reading this capture.
    virtual bool beforeCapture(const std::string& path) = 0;
    // After the capture was read, or could not be read: the report says which.
    virtual void afterCapture(const CaptureReport& report) = 0;

protected:
    ~BatchObserver() = default;
};

struct BatchResult {
    // Captures that were opened and read.
    std::size_t read = 0;
    // Captures that could not be opened, or whose reading failed part-way.
    std::size_t failed = 0;
    // The observer ended the batch before its last capture.
    bool stopped = false;
    // What the decoder counted in the captures of this batch.
    DecodeCounters counters;
    // The lines of the frame lists among them.
    FrameListCounters frameList;
};

// Decodes the captures at `paths`, in the order given, into `decoder` and `sink`, with the
// observer's hooks before and after each; `sources` says what is read besides regular files.
// A capture that cannot be read is reported in its hook and the batch goes on with the next one.
BatchResult decodeBatch(std::span<const std::string> paths, CaptureDecoder& decoder,
                        RecordSink& sink, BatchObserver& observer,
                        CaptureSources sources = CaptureSources::RegularFiles);

}  // namespace tarn

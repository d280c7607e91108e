#pragma once

// Reading one capture into the decoder, from its first byte to its last. A capture is either a
// KISS capture or a SatNOGS frame list (decoding/frame_list.h), told apart by its start: a
// frame list has no FEND byte in its first 4 KiB and a line of the list's shape among its
// first five non-blank lines; everything else is read as KISS. Each capture is judged on its
// own, so one batch may hold both.

#include <optional>
#include <string>

#include "decoding/capture_decoder.h"
#include "decoding/frame_list.h"
#include "decoding/tlm_record.h"
#include "platform/file_descriptor.h"

namespace tarn {

// The capture name that stands for standard input where streams are read.
inline constexpr const char* kStandardInputName = "-";

// What may be read as a capture besides regular files.
enum class CaptureSources {
    // Regular files only: a directory, device, FIFO or socket is refused at once (the window,
    // which must never wait for bytes that do not come).
    RegularFiles,
    // Also named FIFOs, waited for like any pipe, and standard input for the name "-"
    // (tarn-tlm). Directories, devices and sockets are still refused.
    FilesAndStreams,
};

enum class CaptureFormat { Kiss, FrameList };

// What reading one capture gave.
struct CaptureReport {
    std::string path;
    // Nothing when the capture was read to its end.
    std::optional<platform::FileError> error;
    // False when the capture could not be opened at all, or was refused (nothing of it was
    // decoded); true when it was opened, also when reading failed part-way after the bytes
    // before the failure had been decoded.
    bool opened = false;
    CaptureFormat format = CaptureFormat::Kiss;
    // What the decoder counted in this capture; `bytes` counts the bytes read.
    DecodeCounters counters;
    // The lines of a frame list; zero for a KISS capture.
    FrameListCounters frameList;
};

// Reads the capture at `path` and feeds it, in file order, to `decoder`, whose state carries
// over from the captures before; every record completed goes to `sink`. What is refused
// depends on `sources`; a refusal is reported at once, never waited for. The first 4 KiB,
// which tell the format, are read once and kept, so a stream is read from its start to its end
// exactly once. The capture is closed before the call returns. Called by the batch step
// (capture_batch.h) for each capture.
CaptureReport decodeFile(const std::string& path, CaptureDecoder& decoder, RecordSink& sink,
                         CaptureSources sources = CaptureSources::RegularFiles);

}  // namespace tarn

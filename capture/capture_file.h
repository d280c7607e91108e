#pragma once

// Reading one capture into the decoder, from its first byte to its last. A capture is a KISS
// capture, a SatNOGS frame list (decoding/frame_list.h), the SatNOGS database's JSON
// (decoding/satnogs_json.h) or a demodulated data file of the SatNOGS network. They are told
// apart thus:
// - a file named data_<observation id>_<YYYY-MM-DDTHH-MM-SS> (as the network serves them and
//   Glouton downloads them) is a network data file: one frame, as raw bytes or as hexadecimal
//   text (its digits with white space anywhere), received at the time of its name;
// - otherwise, by the first 4 KiB: a FEND byte among them makes a KISS capture; else a start of
//   "[" or "{" (after white space) makes the JSON; else a line of the list's shape among the
//   first 21 non-blank lines makes a frame list, also in UTF-16 (little- or big-endian) with
//   its byte order mark; everything else is read as KISS.
// Each capture is judged on its own, so one batch may hold them all. A frame list from a
// regular file is put in time order as capture/frame_list_order.h says (held, or from an index
// of its lines when it is long); one from a stream, a UTF-16 list and the JSON are held while
// they are put in order, up to kHeldListBytes. The JSON of a regular file is read by the
// scanner of its common shape, and by the JSON library when it is of another.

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

enum class CaptureFormat { Kiss, FrameList, SatnogsJson, NetworkDataFile };

// The hint for a file that is neither a KISS capture nor a list.
inline constexpr const char* kNotACaptureHint =
    "no KISS frame and no frame line: is this a capture?";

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
    // The lines of a frame list, the JSON's frames or the frame of a network data file; zero for
    // a KISS capture.
    FrameListCounters frameList;
    // Why the capture may have given nothing, for the user: kNotACaptureHint for a KISS capture
    // without a FEND, decoding/frame_list.h's kCommandByteHint; empty when there is none.
    std::string hint;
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

#pragma once

// Decoding a large KISS capture on several threads at once, with the result of decoding it on
// one: the same records in the same order, and the same decoder state after it.
//
// The capture is cut into pieces, which the threads take in turn. A thread reads its piece,
// looks in it for the first place after which decoding needs nothing of what came before but
// the reception time in force (decoding/segment_start.h), and decodes from there to the
// piece's end, with a decoder of its own and into a part of the sink (RecordParts). The
// caller's thread joins the pieces in order: its decoder reads each piece up to that place
// itself (the frame begun in the piece before and the frames up to the first sub-frame 3),
// gives the thread's records before their first time stamp the reception time in force there,
// adds them to the sink and takes the thread's state. A piece without such a place is read
// whole by the caller's decoder.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"
#include "platform/file_descriptor.h"

namespace tarn {

struct ParallelPlan {
    // Threads that decode pieces, besides the caller's, which joins them; fewer than 2 decode
    // nothing here.
    unsigned threads = 1;
    std::size_t pieceBytes = std::size_t{1} << 18;

    // The smallest capture worth the threads: sixteen pieces for each. Below it, starting the
    // threads and touching their memory for the first time cost more than they save (measured
    // on a virtual machine, where the first touch of a page is dear).
    std::uint64_t worthFrom() const { return std::uint64_t{16} * threads * pieceBytes; }
};

// The plan for this machine: one thread for each processor this program may use, at most 8,
// and pieces of 256 KiB with 8 threads to 1 MiB with 2, so that the slots take 4 MiB and
// memory stays well under 16 MB.
ParallelPlan parallelPlan();

struct ParallelResult {
    // Bytes up to this offset were read and decoded: `to`, or less where a read failed or the
    // file ended before it.
    std::uint64_t decodedTo = 0;
    // The failed read, when one failed.
    std::optional<platform::FileError> error;
    // The pieces that a thread decoded from a place of its own on; the caller's decoder read
    // the others whole.
    std::uint64_t piecesApart = 0;
};

// Decodes bytes [from, to) of `file`, a regular file holding a KISS capture, into `decoder`
// and `sink` exactly as feeding them in order would, using `parts`, which belongs to `sink`.
// The bytes before `from` have been fed to `decoder`; the file is read at offsets only.
// Exceptions from a thread reach the caller after every thread has stopped.
ParallelResult decodeInParallel(const platform::FileDescriptor& file, std::uint64_t from,
                                std::uint64_t to, CaptureDecoder& decoder, RecordSink& sink,
                                RecordParts& parts, const ParallelPlan& plan);

}  // namespace tarn

// The live session fed arbitrary bytes in arbitrary pieces, each piece with a moment of its
// own. Whatever arrives:
//   - the recording decodes, as a capture file, to exactly the records of the live session,
//     reception times included, and it ends after a whole frame;
//   - with one moment for every piece, the pieces give the records and the recording of the
//     whole stream in one piece: a FEND or an escape on a piece's edge changes nothing;
//   - every record is well-formed.
//
// Input: from the end, a count of 1 to 16 and that many piece sizes of 0 to 300 bytes, used in
// turn until the stream is fed (a round of empty pieces feeds one byte), and a reconnect
// point; the rest is the stream.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/kiss_frame.h"
#include "live/live_session.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kFirstMoment = 1773479525250ULL;

class MemoryRecording final : public RecordingSink {
public:
    void write(std::span<const std::uint8_t> frames) override {
        check(!frames.empty() && frames.front() == kFend && frames.back() == kFend,
              "the recording is written in whole frames");
        bytes.insert(bytes.end(), frames.begin(), frames.end());
    }
    Bytes bytes;
};

struct Outcome {
    std::vector<TlmRecord> records;
    Bytes recording;
};

// Feeds `stream` in the planned pieces; piece k arrives at `moment(k)`. The connection is made
// anew before the byte at `reconnectAt` (none when it lies beyond the stream).
template <typename Moment>
Outcome live(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& plan,
             std::size_t reconnectAt, Moment moment) {
    CaptureDecoder decoder;
    RecordLog log;
    MemoryRecording recording;
    LiveSession session(decoder, log, &recording);
    std::size_t at = 0;
    std::size_t k = 0;
    const auto feed = [&](std::size_t n) {
        n = std::min(n, stream.size() - at);
        if (at <= reconnectAt && reconnectAt < at + n) {
            session.feed(stream.subspan(at, reconnectAt - at), moment(k));
            session.beginStream();
            session.feed(stream.subspan(reconnectAt, at + n - reconnectAt), moment(k));
        } else {
            session.feed(stream.subspan(at, n), moment(k));
        }
        at += n;
        ++k;
    };
    while (at < stream.size()) {
        const std::size_t before = at;
        for (const std::size_t size : plan) {
            feed(size);
        }
        if (at == before) {
            feed(1);
        }
    }
    check(session.counters().records == log.records.size(), "the session counts its records");
    return {log.records, recording.bytes};
}

std::vector<TlmRecord> decodedAsFile(const Bytes& capture) {
    CaptureDecoder decoder;
    RecordLog log;
    decoder.beginFile();
    decoder.feed(capture, log);
    decoder.endFile(log);
    return log.records;
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> plan(input.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (auto& piece : plan) {
        piece = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    }
    const std::size_t reconnectAt = input.ConsumeIntegral<std::uint16_t>();
    const Bytes stream = input.ConsumeRemainingBytes<std::uint8_t>();

    // Every piece a second and a millisecond after the one before.
    const Outcome pieces =
        live(stream, plan, reconnectAt, [](std::size_t k) { return kFirstMoment + 1001 * k; });
    check(decodedAsFile(pieces.recording) == pieces.records,
          "the recording decodes to the live records");

    const auto sameMoment = [](std::size_t) { return kFirstMoment; };
    const Outcome split = live(stream, plan, reconnectAt, sameMoment);
    const Outcome whole = live(stream, {stream.size()}, reconnectAt, sameMoment);
    check(split.records == whole.records, "pieces give the records of one piece");
    check(split.recording == whole.recording, "pieces give the recording of one piece");
    return 0;
}

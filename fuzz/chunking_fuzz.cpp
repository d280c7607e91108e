// The same capture bytes fed in one piece, in chunks whose sizes the input chooses, and one
// byte at a time must give the same frames (length and kept bytes, from the KISS reader) and
// the same records, counters and decoding state (from the capture decoder): an escape or a
// FEND falling on a chunk edge changes nothing.
//
// Input: the capture's bytes; from the end, a count of 1 to 16 and that many chunk sizes of
// 0 to 1100 bytes, used in turn until the capture is fed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/kiss_frame.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::uint64_t length;
    Bytes head;
    bool operator==(const Frame&) const = default;
};

class FrameLog final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override {
        check(!escaped, "the byte-fed reader un-escapes every frame");
        check(bytes.size() <= kFrameHeadBytes, "a frame keeps at most its first 1025 bytes");
        check(bytes.size() == std::min<std::uint64_t>(length, kFrameHeadBytes),
              "a frame keeps all of its bytes up to 1025");
        frames.push_back({length, Bytes(bytes.begin(), bytes.end())});
    }
    std::vector<Frame> frames;
};

template <typename Plan>
std::vector<Frame> readFrames(Plan plan) {
    KissReader reader;
    FrameLog log;
    reader.beginFile();
    plan([&](std::span<const std::uint8_t> chunk) { reader.feed(chunk, log); });
    reader.endFile(log);
    return log.frames;
}

template <typename Plan>
DecoderState decode(Plan plan, std::uint64_t size) {
    CaptureDecoder decoder;
    RecordLog log;
    decoder.beginFile();
    plan([&](std::span<const std::uint8_t> chunk) { decoder.feed(chunk, log); });
    decoder.endFile(log);
    checkCounters(decoder.counters(), size, log.records.size());
    return stateOf(decoder, log.records);
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> chunks(input.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (auto& c : chunks) {
        c = input.ConsumeIntegralInRange<std::size_t>(0, 1100);
    }
    const Bytes capture = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::span<const std::uint8_t> bytes(capture);

    const auto whole = [&](auto feed) { feed(bytes); };
    const auto chunked = [&](auto feed) { feedInChunks(bytes, chunks, feed); };
    const auto byteByByte = [&](auto feed) { feedInChunks(bytes, {1}, feed); };

    const std::vector<Frame> frames = readFrames(whole);
    check(readFrames(chunked) == frames, "chunks give the frames of one piece");
    check(readFrames(byteByByte) == frames, "single bytes give the frames of one piece");

    const DecoderState outcome = decode(whole, capture.size());
    check(outcome.counters.frames == frames.size(), "the decoder counts the reader's frames");
    check(decode(chunked, capture.size()) == outcome, "chunks decode like one piece");
    check(decode(byteByByte, capture.size()) == outcome, "single bytes decode like one piece");
    return 0;
}

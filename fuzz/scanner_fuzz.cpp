// The fast path against the plain ways of doing the same, on any bytes: the vector scanner
// against the portable loop and the definition of the marks, at any alignment; the chunk
// reader, fed in chunks whose sizes the input chooses, against the byte-fed KissReader fed in
// one piece; the decoder on the vector scanner in those chunks against the decoder on the
// portable loop in one piece; and, when no frame is longer than the 1025 bytes the byte-fed
// reader keeps, the byte-fed reader's frames handed to decodeFrame against the capture fed.
//
// Input: the capture's bytes; from the end, an alignment of 0 to 63, a count of 1 to 8 and
// that many chunk sizes of 0 to 4100 bytes, used in turn until the capture is fed.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/kiss_chunk_reader.h"
#include "decoding/kiss_frame.h"
#include "decoding/kiss_marks.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Frame {
    std::uint64_t length;
    Bytes head;
    bool operator==(const Frame&) const = default;
};

class ByteFedFrames final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool) override {
        frames.push_back({length, Bytes(bytes.begin(), bytes.end())});
    }
    std::vector<Frame> frames;
};

// A frame found whole in its chunk comes as it lies, escaped or not; one that crosses a
// chunk's edge comes un-escaped, its first 1025 bytes, from the byte-fed reader.
class ChunkFrames final : public FrameHandler {
public:
    void onFrame(std::span<const std::uint8_t> bytes, std::uint64_t length, bool escaped) override {
        Bytes frame = escaped ? kissUnescape(bytes) : Bytes(bytes.begin(), bytes.end());
        if (escaped || frame.size() == length) {
            check(!escaped || std::find(bytes.begin(), bytes.end(), kFesc) != bytes.end(),
                  "a frame is marked escaped only when it holds a FESC");
            check(frame.size() == length, "the length of a frame is its un-escaped length");
        } else {
            check(frame.size() == kFrameHeadBytes, "a frame cut short keeps 1025 bytes");
        }
        frame.resize(std::min<std::size_t>(frame.size(), kFrameHeadBytes));
        frames.push_back({length, std::move(frame)});
    }
    std::vector<Frame> frames;
};

void checkMarks(std::span<const std::uint8_t> bytes) {
    const std::size_t blocks = markBlocks(bytes.size());
    std::vector<std::uint64_t> fends(blocks + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> fescs(blocks + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> plainFends(blocks + 1, ~std::uint64_t{0});
    std::vector<std::uint64_t> plainFescs(blocks + 1, ~std::uint64_t{0});
    markKissBytes(bytes, fends.data(), fescs.data());
    markKissBytesPortable(bytes, plainFends.data(), plainFescs.data());
    check(fends == plainFends && fescs == plainFescs, "both scanners give the same marks");
    check(fends[blocks] == ~std::uint64_t{0} && fescs[blocks] == ~std::uint64_t{0},
          "a scanner writes no word past the last block");
    for (std::size_t i = 0; i < blocks * kMarkBlockBytes; ++i) {
        const bool inside = i < bytes.size();
        const std::uint64_t bit = std::uint64_t{1} << (i % kMarkBlockBytes);
        check(((fends[i / kMarkBlockBytes] & bit) != 0) == (inside && bytes[i] == kFend),
              "a FEND mark stands for a FEND");
        check(((fescs[i / kMarkBlockBytes] & bit) != 0) == (inside && bytes[i] == kFesc),
              "a FESC mark stands for a FESC");
    }
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn;
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    const auto alignment = input.ConsumeIntegralInRange<std::size_t>(0, kMarkBlockBytes - 1);
    std::vector<std::size_t> plan(input.ConsumeIntegralInRange<std::size_t>(1, 8));
    for (auto& piece : plan) {
        piece = input.ConsumeIntegralInRange<std::size_t>(0, 4100);
    }
    const Bytes remaining = input.ConsumeRemainingBytes<std::uint8_t>();
    Bytes storage(alignment + remaining.size());
    std::copy(remaining.begin(), remaining.end(), storage.begin() + alignment);
    const auto capture = std::span<const std::uint8_t>(storage).subspan(alignment);

    checkMarks(capture);

    KissReader byteFed;
    ByteFedFrames expectedFrames;
    byteFed.beginFile();
    byteFed.feed(capture, expectedFrames);
    byteFed.endFile(expectedFrames);
    KissChunkReader chunked;
    ChunkFrames frames;
    chunked.beginFile();
    feedInChunks(capture, plan, [&](auto chunk) { chunked.feed(chunk, frames); });
    chunked.endFile(frames);
    check(frames.frames == expectedFrames.frames, "the chunk reader cuts the byte-fed frames");

    CaptureDecoder plain(markKissBytesPortable);
    RecordLog plainRecords;
    plain.beginFile();
    plain.feed(capture, plainRecords);
    plain.endFile(plainRecords);
    const DecoderState expected = stateOf(plain, plainRecords.records);
    CaptureDecoder fast;
    RecordLog fastRecords;
    fast.beginFile();
    feedInChunks(capture, plan, [&](auto chunk) { fast.feed(chunk, fastRecords); });
    fast.endFile(fastRecords);
    check(stateOf(fast, fastRecords.records) == expected,
          "the vector scanner in chunks decodes like the portable one in one piece");
    checkCounters(fast.counters(), capture.size(), fastRecords.records.size());

    const bool whole = std::all_of(expectedFrames.frames.begin(), expectedFrames.frames.end(),
                                   [](const Frame& f) { return f.head.size() == f.length; });
    if (whole) {
        CaptureDecoder byFrame;
        RecordLog byFrameRecords;
        for (const Frame& f : expectedFrames.frames) {
            byFrame.decodeFrame(f.head, byFrameRecords);
        }
        DecoderState fed = expected;
        fed.counters.bytes = 0;
        check(stateOf(byFrame, byFrameRecords.records) == fed,
              "frames handed to decodeFrame decode like the capture they come from");
    }
    return 0;
}

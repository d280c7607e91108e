// Any text as the database's JSON, in chunks whose sizes the input chooses. The scanner of the
// common shape must either decode nothing and leave the text to the library, or give exactly
// what the library gives: the same counts, no problem, the same records and decoding state.
//
// Input: the text; from the end, a count of 1 to 16 and that many chunk sizes of 0 to 1100
// bytes, used in turn until the text is fed.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/satnogs_json.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    FrameListCounters counters;
    std::string problem;
    DecoderState decoder;
    bool operator==(const Outcome&) const = default;
};

// The text's chunks as the plan cuts it, then empty ones.
std::function<std::span<const std::uint8_t>()> chunksOf(std::span<const std::uint8_t> text,
                                                        const std::vector<std::size_t>& plan) {
    return [text, plan, at = std::size_t{0}, turn = std::size_t{0}]() mutable {
        if (at == text.size()) {
            return std::span<const std::uint8_t>();
        }
        // An empty chunk would end the text: a size of 0 stands for one byte.
        const std::size_t n = std::min(std::max<std::size_t>(plan[turn++ % plan.size()], 1),
                                       text.size() - at);
        const auto chunk = text.subspan(at, n);
        at += n;
        return chunk;
    };
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn;
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> plan(input.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (auto& c : plan) {
        c = input.ConsumeIntegralInRange<std::size_t>(0, 1100);
    }
    const Bytes text = input.ConsumeRemainingBytes<std::uint8_t>();

    CaptureDecoder libraryDecoder;
    RecordLog libraryLog;
    const SatnogsJsonResult library =
        decodeSatnogsJson(chunksOf(text, {4096}), libraryDecoder, libraryLog);
    const Outcome expected{library.counters, library.problem,
                           stateOf(libraryDecoder, libraryLog.records)};

    CaptureDecoder decoder;
    RecordLog log;
    const auto scanned = decodeCommonSatnogsJson(chunksOf(text, plan), decoder, log);
    if (!scanned) {
        check(decoder.counters() == DecodeCounters{} && log.records.empty(),
              "a text left to the library is not decoded");
        return 0;
    }
    check(library.problem.empty(), "a text of the common shape is one the library reads whole");
    check((Outcome{scanned->counters, scanned->problem, stateOf(decoder, log.records)}) == expected,
          "a text of the common shape is read as the library reads it");
    return 0;
}

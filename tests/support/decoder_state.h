#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/tlm_record.h"

namespace tarn::testing_support {

// All that a decoder leaves behind: the records it gave and the state it holds, so that two
// ways of decoding the same bytes can be compared whole.
struct DecoderState {
    std::vector<TlmRecord> records;
    DecodeCounters counters;
    std::string rxTimeText;
    SubframeGroups groups{};
    std::array<bool, 4> haveGroup{};
    bool operator==(const DecoderState&) const = default;
};

inline DecoderState stateOf(const CaptureDecoder& decoder, std::vector<TlmRecord> records) {
    return {std::move(records),
            decoder.counters(),
            decoder.rxTimeText(),
            decoder.assembler().groups(),
            decoder.assembler().haveGroup()};
}

}  // namespace tarn::testing_support

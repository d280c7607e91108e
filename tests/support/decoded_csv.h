#pragma once

// A capture decoded into CSV in order, and the same capture decoded from its file on several
// threads (files/parallel_capture.h): the two ways that the parallel tests and the parallel
// fuzz target hold against each other, CSV bytes and decoder state alike.

#include <cstdint>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/csv_format.h"
#include "capture/parallel_capture.h"
#include "platform/reading.h"
#include "tests/support/decoder_state.h"

namespace tarn::testing_support {

struct DecodedCsv {
    std::string csv;
    DecoderState state;
    bool operator==(const DecodedCsv&) const = default;
};

// A decoder that has read `before` already, as the decoder of a batch has, so that what comes
// next starts with a reception time, a frame buffer and a cycle in progress of its own.
inline void decodeBefore(CaptureDecoder& decoder, const std::vector<std::uint8_t>& before,
                         RecordSink& sink) {
    decoder.beginFile();
    decoder.feed(before, sink);
    decoder.endFile(sink);
    decoder.beginFile();
}

inline DecodedCsv decodeInOrder(const std::vector<std::uint8_t>& before,
                                const std::vector<std::uint8_t>& bytes) {
    CaptureDecoder decoder;
    std::ostringstream csv;
    CsvStreamWriter writer(csv, '.');
    decodeBefore(decoder, before, writer);
    decoder.feed(bytes, writer);
    decoder.endFile(writer);
    writer.finish();
    return {csv.str(), stateOf(decoder, {})};
}

// `bytes` are those of the file at `path`: the first `from` are fed in order, then the file
// from `from` up to `to` is decoded on the plan's threads, whose result goes to `result`.
// Throws std::bad_variant_access when the file cannot be opened.
inline DecodedCsv decodeOnThreads(const std::vector<std::uint8_t>& before,
                                  const std::vector<std::uint8_t>& bytes,
                                  const std::string& path, std::uint64_t from, std::uint64_t to,
                                  const ParallelPlan& plan, ParallelResult* result = nullptr) {
    const auto opened = platform::openRegularFile(path);
    const auto& file = std::get<platform::FileDescriptor>(opened);
    CaptureDecoder decoder;
    std::ostringstream csv;
    CsvStreamWriter writer(csv, '.');
    decodeBefore(decoder, before, writer);
    decoder.feed(std::span(bytes).first(static_cast<std::size_t>(from)), writer);
    const ParallelResult done =
        decodeInParallel(file, from, to, decoder, writer, *writer.parts(), plan);
    if (result != nullptr) {
        *result = done;
    }
    decoder.endFile(writer);
    writer.finish();
    return {csv.str(), stateOf(decoder, {})};
}

}  // namespace tarn::testing_support

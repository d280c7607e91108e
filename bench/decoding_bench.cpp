// Decoding throughput over a synthetic capture of 128 MB built in memory.
//
//   decoding_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <streambuf>

#include "decoding/capture_decoder.h"
#include "decoding/csv_format.h"
#include "decoding/record_table.h"
#include "synthetic_capture.h"

namespace {

constexpr std::size_t kCaptureBytes = 128u << 20;
constexpr std::size_t kChunk = 1u << 16;

const std::vector<std::uint8_t>& capture() {
    static const std::vector<std::uint8_t> bytes = tarn::bench::syntheticCapture(kCaptureBytes);
    return bytes;
}

class CountingSink final : public tarn::RecordSink {
public:
    void addRecord(const tarn::TlmRecord& record) override {
        benchmark::DoNotOptimize(record.value[1]);
        ++records;
    }
    std::uint64_t records = 0;
};

// Accepts and forgets every byte, so only the formatting is measured.
class NullBuffer final : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

template <typename Sink>
void decodeAll(tarn::CaptureDecoder& decoder, Sink& sink) {
    const auto& bytes = capture();
    decoder.beginFile();
    for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
        decoder.feed(std::span(bytes).subspan(i, std::min(kChunk, bytes.size() - i)), sink);
    }
    decoder.endFile(sink);
}

void BM_DecodeCapture(benchmark::State& state) {
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        CountingSink sink;
        decodeAll(decoder, sink);
        benchmark::DoNotOptimize(sink.records);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture().size()));
}

void BM_DecodeIntoRecordTable(benchmark::State& state) {
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        auto table = std::make_unique<tarn::RecordTable>();
        decodeAll(decoder, *table);
        benchmark::DoNotOptimize(table->notStored());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture().size()));
}

void BM_DecodeToCsv(benchmark::State& state) {
    for (auto _ : state) {
        NullBuffer null;
        std::ostream out(&null);
        tarn::CaptureDecoder decoder;
        tarn::CsvStreamWriter writer(out, '.');
        writer.writeHeader();
        decodeAll(decoder, writer);
        writer.finish();
        benchmark::DoNotOptimize(writer.lines());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * capture().size()));
}

}  // namespace

BENCHMARK(BM_DecodeCapture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoRecordTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToCsv)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

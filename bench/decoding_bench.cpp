// Decoding throughput in memory, over two captures of 128 MB (see synthetic_capture.h): the
// synthetic one with binary stamps (argument 0) and the one with text stamps and noise
// (argument 1), fed in the pieces decodeFile reads; and the scanner of the framing bytes alone.
//
//   decoding_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <streambuf>

#include "decoding/capture_decoder.h"
#include "export/csv_format.h"
#include "decoding/kiss_marks.h"
#include "decoding/record_table.h"
#include "synthetic_capture.h"

namespace {

constexpr std::size_t kCaptureBytes = 128u << 20;
constexpr std::size_t kChunk = 1u << 16;  // the size decodeFile reads at a time

const std::vector<std::uint8_t>& capture(std::int64_t kind) {
    static const std::vector<std::uint8_t> synthetic = tarn::bench::syntheticCapture(kCaptureBytes);
    static const std::vector<std::uint8_t> noisy = tarn::bench::noisyTextCapture(kCaptureBytes);
    return kind == 0 ? synthetic : noisy;
}

class CountingSink final : public tarn::RecordSink {
public:
    void addCycle(const tarn::BeaconCycle& cycle) override {
        tarn::fillRecord(cycle, record_);
        benchmark::DoNotOptimize(record_.value[1]);
        ++records;
    }
    std::uint64_t records = 0;

private:
    tarn::TlmRecord record_;
};

// Counts cycles without making records of them: the decoder alone.
class CycleCounter final : public tarn::RecordSink {
public:
    void addCycle(const tarn::BeaconCycle& cycle) override {
        benchmark::DoNotOptimize(cycle.groups[0][0]);
        ++cycles;
    }
    std::uint64_t cycles = 0;
};

// Accepts and forgets every byte, so only the formatting is measured.
class NullBuffer final : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

template <typename Sink>
void decodeAll(const std::vector<std::uint8_t>& bytes, tarn::CaptureDecoder& decoder, Sink& sink) {
    decoder.beginFile();
    for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
        decoder.feed(std::span(bytes).subspan(i, std::min(kChunk, bytes.size() - i)), sink);
    }
    decoder.endFile(sink);
}

void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_MarkKissBytes(benchmark::State& state) {
    const auto chunk = std::span(capture(0)).first(kChunk);
    std::vector<std::uint64_t> fends(tarn::markBlocks(kChunk));
    std::vector<std::uint64_t> fescs(tarn::markBlocks(kChunk));
    const tarn::KissScanner scanner =
        state.range(0) == 0 ? tarn::markKissBytes : tarn::markKissBytesPortable;
    state.SetLabel(state.range(0) == 0 ? tarn::kissScannerName() : "portable");
    for (auto _ : state) {
        scanner(chunk, fends.data(), fescs.data());
        benchmark::DoNotOptimize(fends.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, chunk.size());
}

void BM_DecodeCycles(benchmark::State& state) {
    const auto& bytes = capture(state.range(0));
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        CycleCounter sink;
        decodeAll(bytes, decoder, sink);
        benchmark::DoNotOptimize(sink.cycles);
    }
    setBytes(state, bytes.size());
}

void BM_DecodeCyclesPortableScanner(benchmark::State& state) {
    const auto& bytes = capture(state.range(0));
    for (auto _ : state) {
        tarn::CaptureDecoder decoder(tarn::markKissBytesPortable);
        CycleCounter sink;
        decodeAll(bytes, decoder, sink);
        benchmark::DoNotOptimize(sink.cycles);
    }
    setBytes(state, bytes.size());
}

void BM_DecodeCapture(benchmark::State& state) {
    const auto& bytes = capture(state.range(0));
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        CountingSink sink;
        decodeAll(bytes, decoder, sink);
        benchmark::DoNotOptimize(sink.records);
    }
    setBytes(state, bytes.size());
}

void BM_DecodeIntoRecordTable(benchmark::State& state) {
    const auto& bytes = capture(state.range(0));
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        auto table = std::make_unique<tarn::RecordTable>();
        decodeAll(bytes, decoder, *table);
        benchmark::DoNotOptimize(table->notStored());
    }
    setBytes(state, bytes.size());
}

void BM_DecodeToCsv(benchmark::State& state) {
    const auto& bytes = capture(state.range(0));
    for (auto _ : state) {
        NullBuffer null;
        std::ostream out(&null);
        tarn::CaptureDecoder decoder;
        tarn::CsvStreamWriter writer(out, '.');
        writer.writeHeader();
        decodeAll(bytes, decoder, writer);
        writer.finish();
        benchmark::DoNotOptimize(writer.lines());
    }
    setBytes(state, bytes.size());
}

}  // namespace

BENCHMARK(BM_MarkKissBytes)->ArgName("portable")->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeCycles)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCyclesPortableScanner)
    ->ArgName("noisy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCapture)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoRecordTable)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToCsv)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Decoding throughput in memory, over two captures of 128 MB (see synthetic_capture.h): the
// synthetic one with binary stamps (argument 0) and the one with text stamps and noise
// (argument 1), fed in the pieces decodeFile reads; the scanner of the framing bytes alone; and
// the same frames as a KISS capture, a frame list and the database's JSON, in memory and as
// files of 100 MiB read by decodeFile (BM_DecodeFileSameFrames, which reports the time per
// telemetry frame and the bytes a second: a list should take at most twice the KISS capture's
// time per frame, and the JSON be read at least half as fast as the list; its items are longer
// than the list's lines, so that half by bytes is less than half by frames).
//
//   decoding_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <fstream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

#include "capture/capture_file.h"

#include "decoding/capture_decoder.h"
#include "decoding/frame_list.h"
#include "decoding/kiss_marks.h"
#include "decoding/record_table.h"
#include "decoding/satnogs_json.h"
#include "export/csv_format.h"
#include "export/record_formats.h"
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

// The synthetic capture into each text format of records: CSV (0), JSON Lines (1) and InfluxDB
// line protocol (2), which should take at most twice CSV's time.
void BM_DecodeToFormat(benchmark::State& state) {
    const auto& bytes = capture(0);
    const auto format = state.range(0) == 0   ? tarn::RecordFormat::Csv
                        : state.range(0) == 1 ? tarn::RecordFormat::JsonLines
                                              : tarn::RecordFormat::InfluxLine;
    for (auto _ : state) {
        NullBuffer null;
        std::ostream out(&null);
        tarn::CaptureDecoder decoder;
        const auto writer = tarn::makeRecordTextWriter(format, out, {});
        writer->writeHeader();
        decodeAll(bytes, decoder, *writer);
        writer->finish();
        benchmark::DoNotOptimize(writer->lines());
    }
    setBytes(state, bytes.size());
}

// The same frames as a KISS capture (argument 0), a frame list (1) and the database's JSON (2),
// each of 128 MB, into records: items are the telemetry frames, so the time per frame of the
// three compares.
const std::vector<std::uint8_t>& sameFrames(std::int64_t kind) {
    static const std::vector<std::uint8_t> list = tarn::bench::syntheticList(kCaptureBytes, false);
    static const std::vector<std::uint8_t> json = tarn::bench::syntheticList(kCaptureBytes, true);
    return kind == 0 ? capture(0) : kind == 1 ? list : json;
}

void BM_DecodeSameFrames(benchmark::State& state) {
    const auto& bytes = sameFrames(state.range(0));
    std::uint64_t frames = 0;
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        CountingSink sink;
        if (state.range(0) == 0) {
            decodeAll(bytes, decoder, sink);
        } else if (state.range(0) == 1) {
            // A list in order, as decodeFile's second pass reads it.
            tarn::FrameListReader reader(tarn::ListOrder::File);
            for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
                reader.feed(std::span(bytes).subspan(i, std::min(kChunk, bytes.size() - i)),
                            decoder, sink);
            }
            reader.end(decoder, sink);
        } else {
            std::size_t at = 0;
            tarn::decodeSatnogsJson(
                [&]() {
                    const auto chunk =
                        std::span(bytes).subspan(at, std::min(kChunk, bytes.size() - at));
                    at += chunk.size();
                    return chunk;
                },
                decoder, sink);
        }
        frames = decoder.counters().telemetryFrames;
        benchmark::DoNotOptimize(sink.records);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    setBytes(state, bytes.size());
}

// The same frames as files of 100 MiB in a folder of their own under the system's temporary
// folder, removed at the end: a KISS capture (argument 0), a frame list in time order (1), the
// list in reverse order as the database exports it (2), and the database's JSON in time order
// (3) and newest first, as its API gives it (4).
class SameFrameFiles {
public:
    SameFrameFiles() {
        std::error_code error;
        folder_ = std::filesystem::temp_directory_path(error) /
                  ("tarn-decoding-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder_, error);
        constexpr std::size_t kFileBytes = std::size_t{100} << 20;
        write(0, tarn::bench::syntheticCapture(kFileBytes), kFileBytes);
        const auto list = tarn::bench::syntheticList(kFileBytes, false);
        write(1, list, list.size());
        write(2, tarn::bench::reversedLines(list), list.size());
        const auto json = tarn::bench::syntheticList(kFileBytes, true);
        write(3, json, json.size());
        const auto newestFirst = tarn::bench::syntheticList(kFileBytes, true, true);
        write(4, newestFirst, newestFirst.size());
    }
    ~SameFrameFiles() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    const std::string& path(std::int64_t kind) const {
        return paths_[static_cast<std::size_t>(kind)];
    }

private:
    void write(std::size_t kind, const std::vector<std::uint8_t>& bytes, std::size_t size) {
        paths_[kind] = (folder_ / ("same-frames-" + std::to_string(kind))).string();
        std::ofstream out(paths_[kind], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(std::min(size, bytes.size())));
    }

    std::filesystem::path folder_;
    std::string paths_[5];
};

void BM_DecodeFileSameFrames(benchmark::State& state) {
    static const SameFrameFiles files;
    const std::string& path = files.path(state.range(0));
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        tarn::CaptureDecoder decoder;
        CountingSink sink;
        const tarn::CaptureReport report = tarn::decodeFile(path, decoder, sink);
        if (report.error) {
            state.SkipWithError(report.error->description.c_str());
            return;
        }
        frames = report.counters.telemetryFrames;
        bytes = report.counters.bytes;
        benchmark::DoNotOptimize(sink.records);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    setBytes(state, bytes);
    state.counters["frame_ns"] = benchmark::Counter(
        static_cast<double>(frames) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_DecodeFileSameFrames)
    ->ArgName("kiss_list_reversed_json_jsonreversed")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSameFrames)
    ->ArgName("kiss_list_json")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkKissBytes)->ArgName("portable")->Arg(0)->Arg(1);
BENCHMARK(BM_DecodeCycles)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCyclesPortableScanner)
    ->ArgName("noisy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeCapture)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoRecordTable)
    ->ArgName("noisy")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToCsv)->ArgName("noisy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeToFormat)
    ->ArgName("format")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

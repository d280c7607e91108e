#include "capture/capture_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "decoding/kiss_frame.h"
#include "capture/parallel_capture.h"
#include "platform/reading.h"

namespace tarn {

namespace {

// Small enough to stay in the cache while it is decoded.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

std::variant<platform::FileDescriptor, platform::FileError> openCapture(const std::string& path,
                                                                        CaptureSources sources) {
    if (sources == CaptureSources::RegularFiles) {
        return platform::openRegularFile(path);
    }
    if (path == kStandardInputName) {
        return platform::openStandardInput();
    }
    return platform::openFileOrFifo(path);
}

// Feeds a capture's bytes to the reader of its format.
class FormatReader {
public:
    FormatReader(CaptureFormat format, CaptureDecoder& decoder, RecordSink& sink)
        : format_(format), decoder_(decoder), sink_(sink) {
        if (format_ == CaptureFormat::Kiss) {
            decoder_.beginFile();
        }
    }
    void feed(std::span<const std::uint8_t> bytes) {
        if (format_ == CaptureFormat::Kiss) {
            decoder_.feed(bytes, sink_);
        } else {
            list_.feed(bytes, decoder_, sink_);
        }
    }
    void end() {
        if (format_ == CaptureFormat::Kiss) {
            decoder_.endFile(sink_);
        } else {
            list_.end(decoder_, sink_);
        }
    }
    const FrameListCounters& listCounters() const { return list_.counters(); }

private:
    CaptureFormat format_;
    CaptureDecoder& decoder_;
    RecordSink& sink_;
    FrameListReader list_;
};

}  // namespace

CaptureReport decodeFile(const std::string& path, CaptureDecoder& decoder, RecordSink& sink,
                         CaptureSources sources) {
    CaptureReport report;
    report.path = path;
    auto opened = openCapture(path, sources);
    if (auto* error = std::get_if<platform::FileError>(&opened)) {
        report.error = std::move(*error);
        return report;
    }
    const platform::FileDescriptor& file = std::get<platform::FileDescriptor>(opened);
    report.opened = true;

    std::vector<std::uint8_t> buffer(kReadChunk);
    std::uint64_t bytesRead = 0;
    bool ended = false;
    // Once a large capture has been decoded on several threads, it is read on at offsets.
    std::optional<std::uint64_t> offset;
    // Reads the next bytes into `space`; false, with `ended` set, at the end or on a failure.
    auto readInto = [&](std::span<std::uint8_t> space, std::size_t& count) {
        const auto read =
            offset ? platform::readAt(file, space, *offset) : platform::readSome(file, space);
        if (auto* error = std::get_if<platform::FileError>(&read)) {
            // The bytes before the failure stay decoded; the capture ends here.
            report.error = std::move(*error);
            ended = true;
            return false;
        }
        count = std::get<std::size_t>(read);
        bytesRead += count;
        if (offset) {
            *offset += count;
        }
        ended = count == 0;
        return !ended;
    };

    // The start tells the format. A FEND settles it at once, so that KISS bytes from a pipe are
    // decoded as they come, not only after 4 KiB of them.
    std::size_t probed = 0;
    bool fendSeen = false;
    while (probed < kFrameListProbeBytes && !fendSeen) {
        std::size_t count = 0;
        const auto space = std::span(buffer).subspan(probed, kFrameListProbeBytes - probed);
        if (!readInto(space, count)) {
            break;
        }
        const auto got = space.first(count);
        fendSeen = std::ranges::find(got, kFend) != got.end();
        probed += count;
    }
    const auto start = std::span<const std::uint8_t>(buffer.data(), probed);
    report.format = !fendSeen && looksLikeFrameList(start, ended) ? CaptureFormat::FrameList
                                                                  : CaptureFormat::Kiss;

    const DecodeCounters before = decoder.counters();
    FormatReader reader(report.format, decoder, sink);
    reader.feed(start);
    if (report.format == CaptureFormat::Kiss && path != kStandardInputName && !ended) {
        if (RecordParts* parts = sink.parts()) {
            const ParallelPlan plan = parallelPlan();
            const auto size = platform::sizeOf(file);
            const auto* bytes = std::get_if<std::uint64_t>(&size);
            // A FIFO's size is 0: only a regular file is large enough.
            if (plan.threads > 1 && bytes != nullptr && *bytes >= probed + plan.worthFrom()) {
                ParallelResult done =
                    decodeInParallel(file, probed, *bytes, decoder, sink, *parts, plan);
                bytesRead += done.decodedTo - probed;
                offset = done.decodedTo;
                if (done.error) {
                    report.error = std::move(done.error);
                    ended = true;
                }
            }
        }
    }
    std::size_t count = 0;
    while (!ended && readInto(buffer, count)) {
        reader.feed(std::span<const std::uint8_t>(buffer.data(), count));
    }
    reader.end();
    report.counters = decoder.counters() - before;
    // A list's lines reach the decoder as frames, whose bytes it does not count.
    report.counters.bytes = bytesRead;
    report.frameList = reader.listCounters();
    return report;
}

}  // namespace tarn

#include "capture/capture_file.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "decoding/kiss_frame.h"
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

// Reads the first bytes of a capture, those that tell its format, into `buffer`. A FEND settles
// the format at once, so that KISS bytes from a pipe are decoded as they come, not only after
// 4 KiB of them. `ended` tells whether the capture ended (or failed) within them.
std::size_t readStart(const platform::FileDescriptor& file, std::span<std::uint8_t> buffer,
                      CaptureReport& report, bool& ended, bool& fendSeen) {
    std::size_t probed = 0;
    while (probed < kFrameListProbeBytes && !fendSeen) {
        const auto space = buffer.subspan(probed, kFrameListProbeBytes - probed);
        const auto read = platform::readSome(file, space);
        if (auto* error = std::get_if<platform::FileError>(&read)) {
            report.error = std::move(*error);
            ended = true;
            break;
        }
        const std::size_t count = std::get<std::size_t>(read);
        if (count == 0) {
            ended = true;
            break;
        }
        const auto got = space.first(count);
        fendSeen = std::ranges::find(got, kFend) != got.end();
        probed += count;
    }
    return probed;
}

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
    bool ended = false;
    bool fendSeen = false;
    const std::size_t probed = readStart(file, buffer, report, ended, fendSeen);
    const auto start = std::span<const std::uint8_t>(buffer.data(), probed);
    report.format = !fendSeen && looksLikeFrameList(start, ended) ? CaptureFormat::FrameList
                                                                  : CaptureFormat::Kiss;

    const DecodeCounters before = decoder.counters();
    FormatReader reader(report.format, decoder, sink);
    reader.feed(start);
    std::uint64_t bytesRead = probed;
    while (!ended) {
        const auto read = platform::readSome(file, buffer);
        if (auto* error = std::get_if<platform::FileError>(&read)) {
            // The bytes before the failure stay decoded; the capture ends here.
            report.error = std::move(*error);
            break;
        }
        const std::size_t count = std::get<std::size_t>(read);
        ended = count == 0;
        bytesRead += count;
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

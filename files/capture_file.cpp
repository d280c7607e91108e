/*
 * Feeds a capture to the caller's decoder in chunks of at most 64 KiB and reports the error, if
 * any, with the counts for this capture alone.
 */
#include "files/capture_file.h"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "platform/reading.h"

namespace tarn {

namespace {

// Small enough to stay in the cache while it is decoded.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;

}  // namespace

CaptureReport decodeFile(const std::string& path, CaptureDecoder& decoder, RecordSink& sink) {
    CaptureReport report;
    report.path = path;
    auto opened = platform::openRegularFile(path);
    if (auto* error = std::get_if<platform::FileError>(&opened)) {
        report.error = std::move(*error);
        return report;
    }
    const platform::FileDescriptor& file = std::get<platform::FileDescriptor>(opened);
    report.opened = true;

    // The decoder's counters run on from capture to capture, so the earlier totals are subtracted
    // below: 120 frames before and 150 after give 30.
    const DecodeCounters before = decoder.counters();
    std::vector<std::uint8_t> buffer(kReadChunk);
    decoder.beginFile();
    for (;;) {
        const auto read = platform::readSome(file, buffer);
        if (auto* error = std::get_if<platform::FileError>(&read)) {
            // The bytes before the failure stay decoded; the capture ends here.
            report.error = std::move(*error);
            break;
        }
        const std::size_t count = std::get<std::size_t>(read);
        if (count == 0) {
            break;
        }
        decoder.feed(std::span<const std::uint8_t>(buffer.data(), count), sink);
    }
    // Runs after a read error too, and before the counters are taken, so that what the decoder
    // completes here is counted.
    decoder.endFile(sink);
    report.counters = decoder.counters() - before;
    return report;
}

}  // namespace tarn

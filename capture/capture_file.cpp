#include "capture/capture_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "capture/frame_list_order.h"
#include "decoding/kiss_frame.h"
#include "decoding/satnogs_json.h"
#include "platform/reading.h"

namespace tarn {

namespace {

// Small enough to stay in the cache while it is decoded.
constexpr std::size_t kReadChunk = std::size_t{1} << 16;
// The database's JSON is read in larger pieces: an item cut by a piece's end is read byte by
// byte, several times slower than one read whole.
constexpr std::size_t kJsonChunk = std::size_t{1} << 18;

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

// The byte order of a UTF-16 text, from its byte order mark.
enum class Utf16 { No, LittleEndian, BigEndian };

Utf16 utf16Of(std::span<const std::uint8_t> start) {
    if (start.size() >= 2 && start[0] == 0xFF && start[1] == 0xFE) {
        return Utf16::LittleEndian;
    }
    if (start.size() >= 2 && start[0] == 0xFE && start[1] == 0xFF) {
        return Utf16::BigEndian;
    }
    return Utf16::No;
}

// A UTF-16 list's bytes as the single bytes of its characters, fed in chunks of any size:
// ASCII as it is, every other character as "?", which no line of the shape holds either. The
// byte order mark is dropped.
class Utf16Narrowing {
public:
    explicit Utf16Narrowing(Utf16 order) : bigEndian_(order == Utf16::BigEndian) {}

    std::span<const std::uint8_t> narrow(std::span<const std::uint8_t> bytes) {
        out_.clear();
        for (const std::uint8_t b : bytes) {
            if (pending_ < 0) {
                pending_ = b;
                continue;
            }
            const unsigned unit = bigEndian_ ? (static_cast<unsigned>(pending_) << 8 | b)
                                             : (static_cast<unsigned>(b) << 8 | pending_);
            pending_ = -1;
            if (markSkipped_) {
                out_.push_back(unit < 0x80 ? static_cast<std::uint8_t>(unit) : '?');
            }
            markSkipped_ = true;
        }
        return out_;
    }

private:
    bool bigEndian_;
    int pending_ = -1;
    bool markSkipped_ = false;
    std::vector<std::uint8_t> out_;
};

// Feeds a capture's bytes to the reader of its format: the KISS reader, or the held reader of a
// list from a stream or in UTF-16.
class FormatReader {
public:
    FormatReader(CaptureFormat format, Utf16 utf16, CaptureDecoder& decoder, RecordSink& sink)
        : format_(format),
          narrowing_(utf16),
          utf16_(utf16 != Utf16::No),
          decoder_(decoder),
          sink_(sink) {
        if (format_ == CaptureFormat::Kiss) {
            decoder_.beginFile();
        }
    }
    void feed(std::span<const std::uint8_t> bytes) {
        if (format_ == CaptureFormat::Kiss) {
            fendSeen_ = fendSeen_ || std::ranges::find(bytes, kFend) != bytes.end();
            decoder_.feed(bytes, sink_);
        } else {
            list_.feed(utf16_ ? narrowing_.narrow(bytes) : bytes, decoder_, sink_);
        }
    }
    void end() {
        if (format_ == CaptureFormat::Kiss) {
            decoder_.endFile(sink_);
        } else {
            list_.end(decoder_, sink_);
        }
    }
    const FrameListReader& list() const { return list_; }
    bool fendSeen() const { return fendSeen_; }

private:
    CaptureFormat format_;
    Utf16Narrowing narrowing_;
    bool utf16_;
    CaptureDecoder& decoder_;
    RecordSink& sink_;
    FrameListReader list_;
    bool fendSeen_ = false;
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

// True when the file can be read by offset, as a regular file can and a pipe cannot.
bool isRegular(const platform::FileDescriptor& file) {
    std::uint8_t byte = 0;
    return std::holds_alternative<std::size_t>(platform::readAt(file, std::span(&byte, 1), 0));
}

// The size of a regular file, 0 when it cannot be told.
std::uint64_t sizeOfRegular(const platform::FileDescriptor& file) {
    const auto size = platform::sizeOf(file);
    const auto* bytes = std::get_if<std::uint64_t>(&size);
    return bytes != nullptr ? *bytes : 0;
}

// The name of `path` after its last folder.
std::string_view baseName(std::string_view path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool allDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The reception time of a network data file, data_<observation id>_<YYYY-MM-DDTHH-MM-SS>, as
// a list's time text "YYYY-MM-DDTHH:MM:SS"; nothing for any other name.
std::optional<std::string> networkDataTime(std::string_view name) {
    constexpr std::string_view kPrefix = "data_";
    constexpr std::size_t kTime = 19;
    if (!name.starts_with(kPrefix) || name.size() < kPrefix.size() + 2 + kTime ||
        name[name.size() - kTime - 1] != '_' ||
        !allDigits(name.substr(kPrefix.size(), name.size() - kTime - 1 - kPrefix.size()))) {
        return std::nullopt;
    }
    std::string time(name.substr(name.size() - kTime));
    if (time[13] != '-' || time[16] != '-') {
        return std::nullopt;
    }
    time[13] = ':';
    time[16] = ':';
    if (!isFrameListTime(time) || time[10] != 'T') {
        return std::nullopt;
    }
    return time;
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The hexadecimal digits of a data file's frame: its text without white space when that is an
// even number of digits, or else its bytes written as digits.
std::string frameDigitsOf(std::string_view content) {
    std::string digits;
    for (const char c : content) {
        if (!isWhiteSpace(c)) {
            digits.push_back(c);
        }
    }
    if (!digits.empty() && digits.size() % 2 == 0 && allHexDigits(digits)) {
        return digits;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    digits.clear();
    for (const char c : content) {
        const auto b = static_cast<std::uint8_t>(c);
        digits.push_back(kDigits[b >> 4]);
        digits.push_back(kDigits[b & 0x0F]);
    }
    return digits;
}

void decodeNetworkDataFile(const platform::FileDescriptor& file, const std::string& time,
                           CaptureDecoder& decoder, RecordSink& sink, CaptureReport& report) {
    // Room for the digits of the longest frame and white space between them.
    constexpr std::size_t kMostBytes = 4 * kLongestListFrame;
    report.format = CaptureFormat::NetworkDataFile;
    const platform::ReadAllResult read = platform::readAll(file, kMostBytes + 1);
    report.counters.bytes = read.bytes.size();
    if (read.error) {
        report.error = read.error;
        return;
    }
    FrameListReader reader;
    if (read.bytes.empty() || read.bytes.size() > kMostBytes) {
        reader.skipItem();
    } else {
        reader.takeItem(time, frameDigitsOf(read.bytes), decoder, sink);
    }
    reader.end(decoder, sink);
    report.frameList = reader.counters();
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

    const DecodeCounters before = decoder.counters();
    if (const auto time = networkDataTime(baseName(path))) {
        decodeNetworkDataFile(file, *time, decoder, sink, report);
        const std::uint64_t bytes = report.counters.bytes;
        report.counters = decoder.counters() - before;
        report.counters.bytes = bytes;
        report.hint = frameListHint(report.frameList);
        return report;
    }

    std::vector<std::uint8_t> buffer(kReadChunk);
    bool ended = false;
    bool fendSeen = false;
    const std::size_t probed = readStart(file, buffer, report, ended, fendSeen);
    const auto start = std::span<const std::uint8_t>(buffer.data(), probed);
    const Utf16 utf16 = fendSeen ? Utf16::No : utf16Of(start);
    if (fendSeen) {
        report.format = CaptureFormat::Kiss;
    } else if (utf16 != Utf16::No) {
        Utf16Narrowing narrowing(utf16);
        report.format = looksLikeFrameList(narrowing.narrow(start), ended)
                            ? CaptureFormat::FrameList
                            : CaptureFormat::Kiss;
    } else if (looksLikeSatnogsJson(start)) {
        report.format = CaptureFormat::SatnogsJson;
    } else {
        report.format =
            looksLikeFrameList(start, ended) ? CaptureFormat::FrameList : CaptureFormat::Kiss;
    }
    const auto finish = [&](std::uint64_t bytesRead) {
        report.counters = decoder.counters() - before;
        // A list's lines reach the decoder as frames, whose bytes it does not count.
        report.counters.bytes = bytesRead;
        report.hint = frameListHint(report.frameList);
        return report;
    };

    if (report.format == CaptureFormat::FrameList && utf16 == Utf16::No && !report.error &&
        isRegular(file)) {
        OrderedListResult ordered = decodeOrderedList(file, decoder, sink);
        report.error = std::move(ordered.error);
        report.frameList = ordered.counters;
        return finish(ordered.bytes);
    }

    std::uint64_t bytesRead = probed;
    // The bytes after the start, in turn; an empty span at the end or at a failed read.
    const auto nextChunk = [&]() -> std::span<const std::uint8_t> {
        if (ended) {
            return {};
        }
        const auto read = platform::readSome(file, buffer);
        if (auto* error = std::get_if<platform::FileError>(&read)) {
            // The bytes before the failure stay decoded; the capture ends here.
            report.error = std::move(*error);
            ended = true;
            return {};
        }
        const std::size_t count = std::get<std::size_t>(read);
        ended = count == 0;
        bytesRead += count;
        return std::span<const std::uint8_t>(buffer.data(), count);
    };

    if (report.format == CaptureFormat::SatnogsJson && !report.error && isRegular(file)) {
        // Most JSON is of the common shape, read without the library; the rest is read by it
        // as from a stream, from where the start left off.
        std::vector<std::uint8_t> chunk(kJsonChunk);
        std::uint64_t offset = 0;
        std::optional<platform::FileError> failure;
        const auto common = decodeCommonSatnogsJson(
            [&]() -> std::span<const std::uint8_t> {
                if (failure) {
                    return {};
                }
                auto read = platform::readAt(file, chunk, offset);
                if (auto* error = std::get_if<platform::FileError>(&read)) {
                    // As from a stream: the text ends here, and the failure is reported.
                    failure = std::move(*error);
                    return {};
                }
                const std::size_t count = std::get<std::size_t>(read);
                offset += count;
                return std::span<const std::uint8_t>(chunk.data(), count);
            },
            decoder, sink, kHeldListBytes, sizeOfRegular(file));
        if (common) {
            report.error = std::move(failure);
            report.frameList = common->counters;
            return finish(offset);
        }
    }

    if (report.format == CaptureFormat::SatnogsJson) {
        bool startGiven = false;
        std::vector<std::uint8_t> first(start.begin(), start.end());
        const SatnogsJsonResult json = decodeSatnogsJson(
            [&]() -> std::span<const std::uint8_t> {
                if (!startGiven) {
                    startGiven = true;
                    if (!first.empty()) {
                        return first;
                    }
                }
                return nextChunk();
            },
            decoder, sink);
        report.frameList = json.counters;
        if (!json.problem.empty() && !report.error) {
            report.error = platform::FileError{EINVAL, json.problem};
        }
        return finish(bytesRead);
    }

    FormatReader reader(report.format, utf16, decoder, sink);
    reader.feed(start);
    for (auto chunk = nextChunk(); !chunk.empty(); chunk = nextChunk()) {
        reader.feed(chunk);
    }
    reader.end();
    if (report.format == CaptureFormat::FrameList) {
        report.frameList = reader.list().counters();
        if (!reader.list().refusal().empty() && !report.error) {
            report.error = platform::FileError{EFBIG, reader.list().refusal()};
        }
        return finish(bytesRead);
    }
    finish(bytesRead);
    if (!reader.fendSeen() && bytesRead > 0) {
        report.hint = kNotACaptureHint;
    }
    return report;
}

}  // namespace tarn

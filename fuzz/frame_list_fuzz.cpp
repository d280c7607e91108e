// Any text as a frame list. The reader, fed in one piece, in chunks whose sizes the input
// chooses and one byte at a time, must decode exactly what a deliberately plain model of the
// line rules decodes: the model holds every line whole, cuts lines at each CR and each LF,
// skips a byte order mark at the very start and blank lines, judges each line by the rules
// written out once more character by character, and hands the time stamp and the frame of
// each line of the shape to the decoder in a stable sort by its time. So a line end, the byte order
// mark or a digit falling on a chunk edge changes nothing, and the reader's own test of the shape
// agrees with the model's. For a text of at most 4 KiB, the whole start of its file, the test that
// makes a file a frame list must agree with the model's lines too.
//
// Input: the list's text; from the end, a count of 1 to 16 and that many chunk sizes of 0 to
// 1100 bytes, used in turn until the text is fed.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/frame_list.h"
#include "decoding/kiss_frame.h"
#include "decoding/time_stamp.h"
#include "fuzz/fuzz_check.h"

namespace tarn::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    FrameListCounters lines;
    DecoderState decoder;
    bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(const FrameListCounters& lines, const RecordLog& log,
                  const CaptureDecoder& decoder) {
    return {lines, stateOf(decoder, log.records)};
}

// The line rules once more, character by character.
bool modelDigit(char c) {
    return c >= '0' && c <= '9';
}
bool modelHex(char c) {
    return modelDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool modelTime(const std::string& t) {
    if (t.size() < 19 || t.size() > 64) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.data());
    if (!beginsWithDateTime(std::span(bytes, 19))) {
        return false;
    }
    std::size_t i = 19;
    if (i < t.size() && t[i] == '.') {
        ++i;
        const std::size_t first = i;
        while (i < t.size() && modelDigit(t[i])) {
            ++i;
        }
        if (i == first) {
            return false;
        }
    }
    const std::string zone = t.substr(i);
    return zone.empty() || zone == "Z" || zone == "+00:00";
}

bool modelPad(char c) {
    return c == ' ' || c == '\t';
}

// The time text and frame bytes of a line of the shape; false for any other line.
bool modelLine(const std::string& line, std::string& time, Bytes& frame) {
    std::size_t bar = line.find('|');
    if (bar == std::string::npos) {
        bar = line.find(',');
    }
    if (bar == std::string::npos) {
        return false;
    }
    time = line.substr(0, bar);
    std::string hex = line.substr(bar + 1);
    std::size_t pads = 0;
    while (!time.empty() && modelPad(time.back())) {
        time.pop_back();
        ++pads;
    }
    while (!hex.empty() && modelPad(hex.front())) {
        hex.erase(0, 1);
        ++pads;
    }
    if (pads > 16) {
        return false;
    }
    if (!modelTime(time) || hex.empty() || hex.size() % 2 != 0 ||
        hex.size() / 2 + 1 > kLongestListFrame) {
        return false;
    }
    frame.assign(1, 0x00);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        if (!modelHex(hex[i]) || !modelHex(hex[i + 1])) {
            return false;
        }
        frame.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return true;
}

bool modelBlank(const std::string& line) {
    for (const char c : line) {
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true;
}

// The lines of `text` as the model cuts them.
std::vector<std::string> modelLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// A time text's moment as a number of milliseconds' order, digit by digit.
std::uint64_t modelKey(const std::string& t) {
    const bool yearFirst = !modelDigit(t[4]);
    const std::string date = yearFirst ? t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2)
                                       : t.substr(6, 4) + t.substr(3, 2) + t.substr(0, 2);
    std::string digits = date + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2);
    std::string millis;
    for (std::size_t i = 20;
         t.size() > 19 && t[19] == '.' && i < t.size() && modelDigit(t[i]) && millis.size() < 3;
         ++i) {
        millis.push_back(t[i]);
    }
    digits += millis + std::string(3 - millis.size(), '0');
    return std::stoull(digits);
}

struct ModelLine {
    std::uint64_t key;
    std::size_t place;
    std::string time;
    Bytes frame;
};

Outcome model(std::string_view text) {
    CaptureDecoder decoder;
    RecordLog log;
    FrameListCounters counted;
    std::string time;
    Bytes frame;
    std::vector<ModelLine> lines;
    std::uint64_t latest = 0;
    for (const std::string& line : modelLines(text)) {
        if (modelBlank(line)) {
            continue;
        }
        if (!modelLine(line, time, frame)) {
            ++counted.notUnderstood;
            continue;
        }
        const std::uint64_t key = modelKey(time);
        if (!lines.empty() && key < latest) {
            ++counted.reordered;
        }
        latest = std::max(latest, key);
        lines.push_back({key, lines.size(), time, frame});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ModelLine& a, const ModelLine& b) { return a.key < b.key; });
    for (ModelLine& line : lines) {
        // The KISS command byte a telemetry frame's line carries by mistake.
        if (line.frame.size() == 146 && line.frame[1] == 0x00) {
            line.frame.erase(line.frame.begin());
            ++counted.commandBytes;
        }
        Bytes stamp{0x00};
        stamp.insert(stamp.end(), line.time.begin(), line.time.end());
        decoder.decodeFrame(stamp, log);
        decoder.decodeFrame(line.frame, log);
        ++counted.lines;
    }
    return outcomeOf(counted, log, decoder);
}

template <typename Plan>
Outcome read(Plan plan) {
    CaptureDecoder decoder;
    RecordLog log;
    FrameListReader reader;
    plan([&](std::span<const std::uint8_t> chunk) { reader.feed(chunk, decoder, log); });
    reader.end(decoder, log);
    return outcomeOf(reader.counters(), log, decoder);
}

// Whether the model takes a whole file of `text` for a frame list.
bool modelIsList(std::string_view text) {
    if (text.find(static_cast<char>(kFend)) != std::string_view::npos) {
        return false;
    }
    int nonBlank = 0;
    std::string time;
    Bytes frame;
    for (const std::string& line : modelLines(text)) {
        if (modelBlank(line)) {
            continue;
        }
        if (++nonBlank > kFrameListProbeLines) {
            return false;
        }
        if (modelLine(line, time, frame)) {
            return true;
        }
    }
    return false;
}

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn::fuzz;
    FuzzedDataProvider input(data, size);
    std::vector<std::size_t> chunks(input.ConsumeIntegralInRange<std::size_t>(1, 16));
    for (auto& c : chunks) {
        c = input.ConsumeIntegralInRange<std::size_t>(0, 1100);
    }
    const Bytes list = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::span<const std::uint8_t> bytes(list);
    const std::string_view text(reinterpret_cast<const char*>(list.data()), list.size());

    const Outcome expected = model(text);
    check(expected.decoder.counters.frames == 2 * expected.lines.lines,
          "each line gives two frames");
    check(expected.decoder.counters.timeStampFrames >= expected.lines.lines,
          "each line gives a time-stamp frame");
    check(read([&](auto feed) { feed(bytes); }) == expected, "one piece decodes like the model");
    check(read([&](auto feed) { feedInChunks(bytes, chunks, feed); }) == expected,
          "chunks decode like the model");
    check(read([&](auto feed) { feedInChunks(bytes, {1}, feed); }) == expected,
          "single bytes decode like the model");
    if (list.size() <= tarn::kFrameListProbeBytes) {
        check(tarn::looksLikeFrameList(bytes, true) == modelIsList(text),
              "a file is a frame list when the model finds a line of the shape at its start");
    }
    return 0;
}

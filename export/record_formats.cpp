/*
 * Turns beacon cycles into JSON Lines or line protocol, one line a cycle, and leaves CSV to
 * CsvStreamWriter. The two writers here prepare the text of every channel for all 256 byte values
 * when they are constructed. After that, addCycle works out the time and the satellite, copies the
 * prepared channel texts into a reused line and passes it to a TextBuffer. The buffer reaches the
 * stream in large blocks, so finish() has to be called after the last cycle: without it the tail
 * of the output stays in memory, and only its result tells whether the writes succeeded.
 */
#include "export/record_formats.h"

#include <array>
#include <charconv>
#include <cstring>
#include <vector>

#include "decoding/channel_table.h"
#include "decoding/display_text.h"
#include "decoding/satellite.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

// The shortest text that reads back as the same double.
std::string numberText(double value) {
    // Large enough for the shortest form of any double: the longest, such as
    // -2.2250738585072014e-308, has 24 characters. No terminator is written, so the length comes
    // from `result.ptr`.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void appendJsonString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte >= 0x7F) {
            // A path is text of one byte a character: a byte beyond ASCII is that Latin-1 letter.
            out.append("\\u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string escapedTag(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ',' || c == ' ' || c == '=') {
            out.push_back('\\');
        }
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '_' : c);
    }
    return out;
}

// The call-sign path of a cycle, as TlmRecord has it, without the record's 25 conversions.
std::string pathOf(const BeaconCycle& cycle) {
    std::string path;
    for (const std::uint8_t byte : cycle.source) {
        path.push_back(addressCharacter(byte));
    }
    path += " -> ";
    for (const std::uint8_t byte : cycle.destination) {
        path.push_back(addressCharacter(byte));
    }
    return path;
}

// "2026-03-14T09:12:05.250Z" for a moment, the date made again only when the day changes.
class IsoTime {
public:
    // The returned view points into text_ and holds only until the next call. `millis` must not be
    // negative, because the division rounds toward zero: -1 would fall in day 0 with a negative
    // time of day. JsonLinesWriter tests for this before calling.
    std::string_view of(std::int64_t millis) {
        const std::int64_t day = millis / kDay;  // never before 1970
        // day_ starts at 0, which is also a real day, so the test for an empty text is what makes
        // the first date for a moment on 1970-01-01.
        if (day != day_ || text_.empty()) {
            text_ = formatUtcMillis(static_cast<std::uint64_t>(day * kDay));
            text_[10] = 'T';
            text_ += 'Z';
            day_ = day;
        }
        // Below 86,400,000, so it fits an unsigned. For 33125250 the calls below write 9 hours,
        // 552 % 60 = 12 minutes, 33125 % 60 = 5 seconds and 250 milliseconds: 09:12:05.250.
        auto inDay = static_cast<unsigned>(millis - day * kDay);
        // Writes digits from the last place to the first, so a short value gets leading zeros: 5
        // with width 2 gives "05".
        const auto put = [&](std::size_t at, unsigned value, int width) {
            for (int i = width - 1; i >= 0; --i) {
                text_[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
                value /= 10;
            }
        };
        put(11, inDay / 3600000, 2);
        put(14, inDay / 60000 % 60, 2);
        put(17, inDay / 1000 % 60, 2);
        put(20, inDay % 1000, 3);
        return text_;
    }

private:
    static constexpr std::int64_t kDay = 86'400'000;
    std::int64_t day_ = 0;
    std::string text_;
};

// Once a first non-space is found, a last one exists too, so the second search needs no check. The
// result is a view into `text`, whose characters have to outlive it.
std::string_view withoutOuterSpaces(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text of every channel for every value of its payload byte, made once: each channel
// value comes from one byte, so a record's channels are 25 copies.
class ChannelTexts {
public:
    // Calls `text(channel, value)` once for each pair of channel and byte value and packs the
    // results end to end in chars_. Channels count from 1, the arrays of this class from 0.
    template <typename Text>
    explicit ChannelTexts(Text text) {
        for (int c = 1; c <= kChannelCount; ++c) {
            const PayloadByte source = channelAt(c).source;
            // The index of the payload byte when the groups are read as one run of four bytes
            // each: slot 2, byte 1 gives 4 * 2 + 1 = 9.
            sources_[static_cast<std::size_t>(c - 1)] =
                static_cast<std::size_t>(4 * source.slot + source.byte);
        }
        const ChannelValuesByByte values = channelValuesByByte();
        for (int b = 0; b < 256; ++b) {
            for (int c = 1; c <= kChannelCount; ++c) {
                const std::string piece =
                    text(c, values[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)]);
                spans_[static_cast<std::size_t>(c - 1)][static_cast<std::size_t>(b)] = {
                    static_cast<std::uint32_t>(chars_.size()),
                    static_cast<std::uint32_t>(piece.size())};
                chars_.insert(chars_.end(), piece.begin(), piece.end());
            }
        }
    }

    // Appends the texts of channels 1 to 25, `separator` between them.
    void append(const SubframeGroups& groups, char separator, std::string& out) const {
        const auto* bytes = groups[0].data();
        for (std::size_t c = 0; c < spans_.size(); ++c) {
            if (c > 0) {
                out.push_back(separator);
            }
            const Span span = spans_[c][bytes[sources_[c]]];
            out.append(chars_.data() + span.offset, span.size);
        }
    }

private:
    // The place of one text in chars_. Offsets stay right when chars_ grows and moves its storage
    // during construction; pointers would not.
    struct Span {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    std::vector<char> chars_;
    std::array<std::array<Span, 256>, kChannelCount> spans_{};
    std::array<std::size_t, kChannelCount> sources_{};
};

class JsonLinesWriter final : public RecordTextWriter {
public:
    // Each prepared text holds the field name as well as the value, so a record needs only commas
    // between them. The buffer gets no line room because addCycle uses append() alone.
    explicit JsonLinesWriter(std::ostream& out)
        : texts_([](int c, double value) {
              const Channel& channel = channelAt(c);
              std::string text = '"' + channelFieldName(c) + "\":";
              if (channel.rule == DisplayRule::ModeText ||
                  channel.rule == DisplayRule::SwitchText) {
                  text += "{\"value\":" + numberText(value) + ",\"text\":";
                  appendJsonString(displayText(channel.rule, value, '.'), text);
                  text += '}';
              } else {
                  text += numberText(value);
              }
              return text;
          }),
          buffer_(out, 0) {}

    void addCycle(const BeaconCycle& cycle) override {
        // The line begins the same way whether a time or null follows; recordFormatBeginning
        // returns this very text, so the two have to change together.
        line_.assign("{\"time\":");
        if (const auto millis = rxTimeMillis(cycle.rxTimeText); millis && *millis >= 0) {
            line_ += '"';
            line_ += iso_.of(*millis);
            line_ += '"';
        } else {
            line_ += "null";
        }
        // The satellite is looked up with the path as built, spaces included. Only the text
        // written out is trimmed, and spaces inside it stay.
        const std::string path = pathOf(cycle);
        line_ += ",\"satellite\":";
        if (const Satellite satellite = satelliteOfPath(path); satellite != Satellite::Other) {
            line_ += '"';
            line_ += satelliteName(satellite);
            line_ += '"';
        } else {
            line_ += "null";
        }
        line_ += ",\"path\":";
        appendJsonString(withoutOuterSpaces(path), line_);
        line_ += ",\"channels\":{";
        texts_.append(cycle.groups, ',', line_);
        line_ += "}}\n";
        buffer_.append(line_);
        ++lines_;
    }
    bool finish() override { return buffer_.finish(); }
    std::uint64_t lines() const override { return lines_; }

private:
    ChannelTexts texts_;
    TextBuffer buffer_;
    IsoTime iso_;
    std::string line_;
    std::uint64_t lines_ = 0;
};

class InfluxLineWriter final : public RecordTextWriter {
public:
    InfluxLineWriter(std::ostream& out, const RecordTextOptions& options)
        : texts_([](int c, double value) {
              const Channel& channel = channelAt(c);
              std::string text = channelFieldName(c) + '=';
              // The display rule decides the field type. A value of 3 becomes "3", a float, under
              // TwoDecimals, where it is written in full and not rounded to two places, but "3i"
              // as a mode or whole number. For a switch 0 means ON and gives true.
              switch (channel.rule) {
              case DisplayRule::TwoDecimals:
                  return text + numberText(value);
              case DisplayRule::SwitchText:
                  return text + (value == 0 ? "true" : "false");
              case DisplayRule::ModeText:
              case DisplayRule::WholeNumber:
                  break;
              }
              return text + std::to_string(static_cast<long long>(value)) + 'i';
          }),
          buffer_(out, 0) {
        // Tags shared by all points are escaped once here. Each brings its own leading comma, so a
        // missing one leaves no gap: DL0ABC and file give ",station=DL0ABC,source=file", and an
        // empty station gives ",source=file".
        if (!options.station.empty()) {
            tags_ = ",station=" + escapedTag(options.station);
        }
        tags_ += ",source=" + escapedTag(options.source);
    }

    void addCycle(const BeaconCycle& cycle) override {
        // Tested before the line is begun, so a cycle without a usable time changes skipped_ alone
        // and writes nothing.
        const auto millis = rxTimeMillis(cycle.rxTimeText);
        if (!millis || *millis < 0) {
            ++skipped_;
            return;
        }
        line_.assign("tarn6");
        if (const Satellite satellite = satelliteOfPath(pathOf(cycle));
            satellite != Satellite::Other) {
            line_ += ",satellite=";
            line_ += satelliteName(satellite);
        }
        line_ += tags_;
        // This unescaped space ends the tags, and the one after the fields comes before the time.
        line_ += ' ';
        texts_.append(cycle.groups, ',', line_);
        line_ += ' ';
        line_ += std::to_string(*millis);
        line_ += '\n';
        buffer_.append(line_);
        ++lines_;
    }
    bool finish() override { return buffer_.finish(); }
    std::uint64_t lines() const override { return lines_; }
    std::uint64_t skipped() const override { return skipped_; }

private:
    ChannelTexts texts_;
    TextBuffer buffer_;
    std::string tags_;
    std::string line_;
    std::uint64_t lines_ = 0;
    std::uint64_t skipped_ = 0;
};

}  // namespace

// The match is exact, case included: "CSV" is as unknown as an empty name.
std::optional<RecordFormat> recordFormatNamed(std::string_view name) {
    if (name == "csv") {
        return RecordFormat::Csv;
    }
    if (name == "jsonl") {
        return RecordFormat::JsonLines;
    }
    if (name == "influx") {
        return RecordFormat::InfluxLine;
    }
    return std::nullopt;
}

// "tarn6," may include the comma because InfluxLineWriter adds the source tag to every point, even
// when satellite and station are both left out.
std::string recordFormatBeginning(RecordFormat format) {
    switch (format) {
    case RecordFormat::Csv:
        break;
    case RecordFormat::JsonLines:
        return "{\"time\":";
    case RecordFormat::InfluxLine:
        return "tarn6,";
    }
    return csvHeader();
}

// A gap is only noted when met and written just before the next kept character, so no "_" stands
// at either end. In "DC/DC Voltage" the slash sets `gap`, the D after it writes "_d", and the
// space leads to "_v" in the same way.
std::string channelFieldName(int channel) {
    std::string name;
    bool gap = false;
    for (const char c : channelAt(channel).caption) {
        // ASCII only, whatever the locale (a Turkish one lowers "I" to a dotless i).
        const bool upper = c >= 'A' && c <= 'Z';
        if (upper || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !name.empty()) {
                name.push_back('_');
            }
            gap = false;
            name.push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
        } else {
            gap = true;
        }
    }
    return name;
}

// The JSON Lines and line protocol writers keep a reference to `out`, so the stream has to outlive
// them. JSON Lines takes nothing from `options`, and CSV, which leaves the switch, takes only the
// decimal separator.
std::unique_ptr<RecordTextWriter> makeRecordTextWriter(RecordFormat format, std::ostream& out,
                                                       const RecordTextOptions& options) {
    switch (format) {
    case RecordFormat::Csv:
        break;
    case RecordFormat::JsonLines:
        return std::make_unique<JsonLinesWriter>(out);
    case RecordFormat::InfluxLine:
        return std::make_unique<InfluxLineWriter>(out, options);
    }
    return std::make_unique<CsvStreamWriter>(out, options.decimalSeparator);
}

}  // namespace tarn

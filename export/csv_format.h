#pragma once

// The CSV format of the export:
//
//   UTC;prim Power Volt;prim Power Curr;…;CPU WD Resets;CR LF
//   <RxTime>;15.53;97.06;…;0.00;CR LF
//
// ";" after every field, the last included; no quoting; every value in the pattern "0.00"
// with the chosen decimal separator; CR LF after every line.

#include <array>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "decoding/display_text.h"
#include "decoding/tlm_record.h"
#include "export/text_buffer.h"

namespace tarn {

// The header line, CR LF included.
std::string csvHeader();

// The one CSV formatter: a record line straight from a cycle's payload bytes. Every channel
// value comes from one payload byte, so each channel has at most 256 texts: all 25 × 256 are
// written once, by formatTwoDecimals with the chosen separator, and a line is 25 copies.
class CsvValueTexts {
public:
    // Room that writeFields needs at `out`: 25 fields of at most 7 characters, and the width
    // of one more copy, which writes past the last field.
    static constexpr std::size_t kFieldsRoom = kChannelCount * 7 + 8;
    // Room that writeLine needs: 19 characters of time, ";", the fields, CR LF.
    static constexpr std::size_t kLineRoom = 19 + 1 + kFieldsRoom + 2;

    // Throws std::logic_error when a value text is too long for the table, which the
    // conversions of the channel table never give.
    explicit CsvValueTexts(char decimalSeparator);

    // Writes ";"-terminated fields of channels 1 to 25 for `groups` at `out`, which has room
    // for kFieldsRoom characters, and returns the end of the last field.
    char* writeFields(const SubframeGroups& groups, char* out) const {
        const auto* bytes = groups[0].data();
        for (std::size_t c = 0; c < static_cast<std::size_t>(kChannelCount); ++c) {
            const Text& text = texts_[c][bytes[sources_[c]]];
            std::memcpy(out, text.chars, sizeof text);  // one fixed-size copy
            out += text.size;
        }
        return out;
    }

    // Writes the whole line of a cycle with reception time `rxTime` (at most 19 characters)
    // and payload `groups`, CR LF included, at `out`, which has room for kLineRoom characters,
    // and returns its end.
    char* writeLine(std::string_view rxTime, const SubframeGroups& groups, char* out) const;

private:
    // A value's text and its ";" in the first `size` characters; 8 bytes in all.
    struct Text {
        char chars[7] = {};
        std::uint8_t size = 0;
    };

    std::array<std::array<Text, 256>, kChannelCount> texts_{};
    std::array<std::size_t, kChannelCount> sources_{};  // index of the byte in the 16 of a cycle
};

// A sink that writes each completed cycle as a line of text to a stream, with no limit on
// their number: memory stays flat (text_buffer.h). The formats: CSV here, JSON Lines and
// InfluxDB line protocol in record_formats.h.
class RecordTextWriter : public RecordSink {
public:
    virtual ~RecordTextWriter() = default;

    // The format's header line, where it has one.
    virtual void writeHeader() {}
    // Writes what is buffered; returns false when any write to the stream failed.
    virtual bool finish() = 0;
    // Lines written, the header not counted.
    virtual std::uint64_t lines() const = 0;
    // Records that the format has no line for (line protocol: those without a reception time).
    virtual std::uint64_t skipped() const { return 0; }
};

// The CSV lines. A completed cycle, or a stored record, becomes its line straight from its
// payload bytes.
class CsvStreamWriter final : public RecordTextWriter {
public:
    CsvStreamWriter(std::ostream& out, char decimalSeparator);

    void writeHeader() override;
    void addCycle(const BeaconCycle& cycle) override;
    // The line of a record that a table kept.
    void writeRecord(const TlmRecord& record);
    bool finish() override { return buffer_.finish(); }
    std::uint64_t lines() const override { return lines_; }

private:
    void writeLine(std::string_view rxTime, const SubframeGroups& groups);

    CsvValueTexts texts_;
    TextBuffer buffer_;
    std::uint64_t lines_ = 0;
};

}  // namespace tarn

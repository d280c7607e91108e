/*
 * Writes telemetry cycles as CSV lines, with the number formatting done in advance. The
 * constructor of CsvValueTexts prepares each channel's text for all 256 byte values, and
 * CsvStreamWriter then has lines built directly in its buffer. The buffer goes to the stream
 * whenever it reaches kFlushSize. A caller must end with finish, which writes the remainder and
 * reports failures.
 */
#include "decoding/csv_format.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "decoding/channel_table.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

// Lines are written once this much is buffered.
constexpr std::size_t kFlushSize = 1 << 16;
// Time, ";", fields, CR LF: writeLine does not check its room, so this sum has to hold.
static_assert(CsvValueTexts::kLineRoom == kRecordTimeLength + 1 + CsvValueTexts::kFieldsRoom + 2);

}  // namespace

std::string csvHeader() {
    std::string header = "UTC;";
    for (int i = 1; i <= kChannelCount; ++i) {
        header.append(channelAt(i).caption);
        header.push_back(';');
    }
    header.append("\r\n");
    return header;
}

CsvValueTexts::CsvValueTexts(char decimalSeparator) {
    for (int c = 1; c <= kChannelCount; ++c) {
        const PayloadByte source = channelAt(c).source;
        // Flattens slot and byte into 0..15, so {2, 3} becomes 11. The tables here leave out the
        // hidden entry 0, hence c - 1.
        sources_[static_cast<std::size_t>(c - 1)] = static_cast<std::size_t>(4 * source.slot + source.byte);
    }
    // With every payload byte set to b, each channel takes its value for b.
    for (int b = 0; b < 256; ++b) {
        SubframeGroups groups;
        for (auto& group : groups) {
            group.fill(static_cast<std::uint8_t>(b));
        }
        const auto values = convertChannels(groups);
        for (std::size_t c = 0; c < static_cast<std::size_t>(kChannelCount); ++c) {
            char text[kMaxTwoDecimalsChars];
            const std::size_t size = formatTwoDecimals(values[c + 1], decimalSeparator, text);
            Text& entry = texts_[c][static_cast<std::size_t>(b)];
            // The extra character is the ";", stored with the text: "15.53" takes 6. The test
            // comes before the copy, so a text that is too long throws instead of overrunning the
            // entry.
            if (size + 1 > sizeof entry.chars) {
                throw std::logic_error("a CSV value text is longer than its room");
            }
            std::copy_n(text, size, entry.chars);
            entry.chars[size] = ';';
            entry.size = static_cast<std::uint8_t>(size + 1);
        }
    }
}

// Returns the position after the LF. `out` needs kLineRoom characters, and `rxTime` may have at
// most kRecordTimeLength.
char* CsvValueTexts::writeLine(std::string_view rxTime, const SubframeGroups& groups,
                               char* out) const {
    out = std::copy(rxTime.begin(), rxTime.end(), out);
    *out++ = ';';
    out = writeFields(groups, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

// A line starts with used_ below kFlushSize, at most 65535, so the added kLineRoom lets it finish
// past the mark without a check.
CsvStreamWriter::CsvStreamWriter(std::ostream& out, char decimalSeparator)
    : out_(out),
      texts_(decimalSeparator),
      buffer_(std::make_unique_for_overwrite<char[]>(kFlushSize + CsvValueTexts::kLineRoom)) {}

void CsvStreamWriter::writeHeader() {
    append(csvHeader());
}

void CsvStreamWriter::addCycle(const BeaconCycle& cycle) {
    writeLine(cycle.rxTime, cycle.groups);
}

void CsvStreamWriter::writeRecord(const TlmRecord& record) {
    writeLine(record.rxTime, record.groups);
}

void CsvStreamWriter::writeLine(std::string_view rxTime, const SubframeGroups& groups) {
    rxTime = rxTime.substr(0, kRecordTimeLength);  // what records keep, and the room a line has
    char* end = texts_.writeLine(rxTime, groups, buffer_.get() + used_);
    used_ = static_cast<std::size_t>(end - buffer_.get());
    ++lines_;
    flushIfFull();
}

bool CsvStreamWriter::finish() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
    out_.flush();
    // A stream's failure state stays set until cleared, so this one test, made after the flush,
    // also covers earlier writes.
    return !out_.fail();
}

// Appends text of any length, in pieces that fit the buffer.
void CsvStreamWriter::append(std::string_view text) {
    while (!text.empty()) {
        // used_ is below kFlushSize on each pass, as flushIfFull restores it, so a piece has at
        // least one character and the loop advances.
        const std::size_t piece = std::min(text.size(), kFlushSize - used_);
        std::copy_n(text.data(), piece, buffer_.get() + used_);
        used_ += piece;
        text.remove_prefix(piece);
        flushIfFull();
    }
}

// Keeps room for one more line built from a cycle.
void CsvStreamWriter::flushIfFull() {
    if (used_ >= kFlushSize) {
        out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }
}

}  // namespace tarn

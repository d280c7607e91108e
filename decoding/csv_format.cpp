#include "decoding/csv_format.h"

#include <algorithm>
#include <ostream>

#include "decoding/channel_table.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

// Lines are written once this much is buffered.
constexpr std::size_t kFlushSize = 1 << 16;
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

void CsvFormatter::appendLine(const TlmRecord& record, std::string& out) {
    // The values are written into a buffer with room for the longest texts and appended at once.
    char line[kChannelCount * (kMaxTwoDecimalsChars + 1) + 3];
    char* p = line;
    *p++ = ';';
    for (int i = 1; i <= kChannelCount; ++i) {
        p = cache_.write(record.value[static_cast<std::size_t>(i)], p);
        *p++ = ';';
    }
    *p++ = '\r';
    *p++ = '\n';
    out.append(record.rxTime);
    out.append(line, p);
}

CsvValueTexts::CsvValueTexts(char decimalSeparator) {
    for (int c = 1; c <= kChannelCount; ++c) {
        const PayloadByte source = channelAt(c).source;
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
            if (size + 1 > sizeof entry.chars) {
                usable_ = false;
                continue;
            }
            std::copy_n(text, size, entry.chars);
            entry.chars[size] = ';';
            entry.size = static_cast<std::uint8_t>(size + 1);
        }
    }
}

char* CsvValueTexts::writeLine(const BeaconCycle& cycle, char* out) const {
    out = std::copy(cycle.rxTime.begin(), cycle.rxTime.end(), out);
    *out++ = ';';
    out = writeFields(cycle.groups, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

CsvStreamWriter::CsvStreamWriter(std::ostream& out, char decimalSeparator)
    : out_(out),
      formatter_(decimalSeparator),
      texts_(decimalSeparator),
      buffer_(std::make_unique_for_overwrite<char[]>(kFlushSize + CsvValueTexts::kLineRoom)),
      decimalSeparator_(decimalSeparator) {}

void CsvStreamWriter::writeHeader() {
    append(csvHeader());
}

void CsvStreamWriter::addCycle(const BeaconCycle& cycle) {
    if (!texts_.usable() || cycle.rxTime.size() > kRecordTimeLength) {
        RecordSink::addCycle(cycle);  // by way of a record of values
        return;
    }
    char* end = texts_.writeLine(cycle, buffer_.get() + used_);
    used_ = static_cast<std::size_t>(end - buffer_.get());
    ++lines_;
    flushIfFull();
}

void CsvStreamWriter::addRecord(const TlmRecord& record) {
    line_.clear();
    formatter_.appendLine(record, line_);
    append(line_);
    ++lines_;
}

bool CsvStreamWriter::finish() {
    out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
    used_ = 0;
    out_.flush();
    return !out_.fail();
}

// Appends text of any length, in pieces that fit the buffer.
void CsvStreamWriter::append(std::string_view text) {
    while (!text.empty()) {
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

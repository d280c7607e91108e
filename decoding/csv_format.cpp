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
// A part larger than this is written straight to the stream, not through the buffer.
constexpr std::size_t kPartCopied = kFlushSize / 4;
// A part's room when it is made, where it is made: enough for the lines of a 256 KiB
// stretch, so that a part filled on another thread need not grow there.
constexpr std::size_t kPartStart = std::size_t{1} << 17;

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

RecordParts* CsvStreamWriter::parts() {
    return texts_.usable() ? this : nullptr;
}

std::unique_ptr<RecordPart> CsvStreamWriter::makePart() {
    return std::make_unique<CsvLinePart>(texts_, decimalSeparator_);
}

void CsvStreamWriter::append(RecordPart& part) {
    const auto& lines = static_cast<const CsvLinePart&>(part);  // made by makePart
    if (lines.text().size() > kPartCopied) {
        out_.write(buffer_.get(), static_cast<std::streamsize>(used_));
        used_ = 0;
        out_.write(lines.text().data(), static_cast<std::streamsize>(lines.text().size()));
    } else {
        append(lines.text());
    }
    lines_ += lines.lines();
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

CsvLinePart::CsvLinePart(const CsvValueTexts& texts, char decimalSeparator)
    : texts_(texts),
      decimalSeparator_(decimalSeparator),
      buffer_(std::make_unique_for_overwrite<char[]>(kPartStart)),
      capacity_(kPartStart) {}

void CsvLinePart::addCycle(const BeaconCycle& cycle) {
    if (!texts_.usable() || cycle.rxTime.size() > kRecordTimeLength) {
        RecordSink::addCycle(cycle);
        return;
    }
    makeRoom(CsvValueTexts::kLineRoom);
    lineStarts_.push_back(static_cast<std::uint32_t>(used_));
    used_ =
        static_cast<std::size_t>(texts_.writeLine(cycle, buffer_.get() + used_) - buffer_.get());
    ++lines_;
}

void CsvLinePart::addRecord(const TlmRecord& record) {
    if (!formatter_) {
        formatter_ = std::make_unique<CsvFormatter>(decimalSeparator_);
    }
    line_.clear();
    formatter_->appendLine(record, line_);
    makeRoom(line_.size());
    lineStarts_.push_back(static_cast<std::uint32_t>(used_));
    std::copy(line_.begin(), line_.end(), buffer_.get() + used_);
    used_ += line_.size();
    ++lines_;
}

void CsvLinePart::clear() {
    used_ = 0;
    lineStarts_.clear();
    lines_ = 0;
}

void CsvLinePart::retime(std::string_view taken, std::string_view inForce) {
    // Each line begins with its reception time and ";".
    const std::string_view lines = text();
    const auto takes = [&](std::size_t start) {
        return lines.substr(start, taken.size()) == taken &&
               lines.substr(start + taken.size(), 1) == ";";
    };
    // The lines that take `inForce` come first.
    const std::size_t count = static_cast<std::size_t>(
        std::partition_point(lineStarts_.begin(), lineStarts_.end(), takes) - lineStarts_.begin());
    if (count == 0 || taken == inForce) {
        return;
    }
    if (taken.size() == inForce.size()) {
        for (std::size_t i = 0; i < count; ++i) {
            std::copy(inForce.begin(), inForce.end(), buffer_.get() + lineStarts_[i]);
        }
        return;
    }
    const std::size_t size = used_ - count * taken.size() + count * inForce.size();
    auto rewritten = std::make_unique_for_overwrite<char[]>(std::max(size, std::size_t{1}));
    char* p = rewritten.get();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] : used_;
        const std::size_t start = lineStarts_[i];
        lineStarts_[i] = static_cast<std::uint32_t>(p - rewritten.get());
        p = std::copy(inForce.begin(), inForce.end(), p);
        p = std::copy(buffer_.get() + start + taken.size(), buffer_.get() + end, p);
    }
    const std::size_t rest = count < lineStarts_.size() ? lineStarts_[count] : used_;
    const auto shift = static_cast<std::int64_t>(p - rewritten.get()) - static_cast<std::int64_t>(rest);
    p = std::copy(buffer_.get() + rest, buffer_.get() + used_, p);
    for (std::size_t i = count; i < lineStarts_.size(); ++i) {
        lineStarts_[i] = static_cast<std::uint32_t>(lineStarts_[i] + shift);
    }
    buffer_ = std::move(rewritten);
    used_ = capacity_ = size;
}

void CsvLinePart::makeRoom(std::size_t size) {
    if (capacity_ - used_ >= size) {
        return;
    }
    const std::size_t capacity = std::max({capacity_ * 2, used_ + size, kPartStart});
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::copy_n(buffer_.get(), used_, grown.get());
    buffer_ = std::move(grown);
    capacity_ = capacity;
}

}  // namespace tarn

#include "decoding/csv_format.h"

#include <ostream>

#include "decoding/channel_table.h"

namespace tarn {

namespace {

constexpr std::size_t kFlushSize = 1 << 16;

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

CsvStreamWriter::CsvStreamWriter(std::ostream& out, char decimalSeparator)
    : out_(out), formatter_(decimalSeparator) {
    buffer_.reserve(kFlushSize + 4096);
}

void CsvStreamWriter::writeHeader() {
    buffer_.append(csvHeader());
    flushIfFull();
}

void CsvStreamWriter::addRecord(const TlmRecord& record) {
    formatter_.appendLine(record, buffer_);
    ++lines_;
    flushIfFull();
}

bool CsvStreamWriter::finish() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
    out_.flush();
    return !out_.fail();
}

void CsvStreamWriter::flushIfFull() {
    if (buffer_.size() >= kFlushSize) {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }
}

}  // namespace tarn

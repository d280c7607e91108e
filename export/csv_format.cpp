/*
 * Makes CSV lines by table lookup. The constructor formats the text of every channel for every
 * byte value once; a line is then the time followed by 25 copied texts. Live cycles and stored
 * records both go through the private writeLine, which formats straight into the buffer's free
 * room and commits the end it reached.
 */
#include "export/csv_format.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "decoding/channel_table.h"
#include "decoding/time_stamp.h"

namespace tarn {

namespace {

// The header spells the time's length as 19, giving 19 + 1 + 183 + 2 = 205; a different
// kRecordTimeLength stops the build here.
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
        // Slot 2, byte 3 becomes 4 * 2 + 3 = 11, the index that writeFields uses.
        sources_[static_cast<std::size_t>(c - 1)] =
            static_cast<std::size_t>(4 * source.slot + source.byte);
    }
    const ChannelValuesByByte values = channelValuesByByte();
    for (int b = 0; b < 256; ++b) {
        for (std::size_t c = 0; c < static_cast<std::size_t>(kChannelCount); ++c) {
            char text[kMaxTwoDecimalsChars];
            const std::size_t size = formatTwoDecimals(values[c + 1][static_cast<std::size_t>(b)],
                                                       decimalSeparator, text);
            Text& entry = texts_[c][static_cast<std::size_t>(b)];
            // Six characters of text and the ";" just fill the entry, as with "100.00;".
            if (size + 1 > sizeof entry.chars) {
                throw std::logic_error("a CSV value text is longer than its room");
            }
            std::copy_n(text, size, entry.chars);
            entry.chars[size] = ';';
            // The size counts the ";", so the next field's copy overwrites only the unused bytes
            // after it.
            entry.size = static_cast<std::uint8_t>(size + 1);
        }
    }
}

char* CsvValueTexts::writeLine(std::string_view rxTime, const SubframeGroups& groups,
                               char* out) const {
    // An empty time leaves the line starting with ";", so the columns keep their places.
    out = std::copy(rxTime.begin(), rxTime.end(), out);
    *out++ = ';';
    out = writeFields(groups, out);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

CsvStreamWriter::CsvStreamWriter(std::ostream& out, char decimalSeparator)
    : texts_(decimalSeparator), buffer_(out, CsvValueTexts::kLineRoom) {}

void CsvStreamWriter::writeHeader() {
    buffer_.append(csvHeader());
}

void CsvStreamWriter::addCycle(const BeaconCycle& cycle) {
    writeLine(cycle.rxTime, cycle.groups);
}

void CsvStreamWriter::writeRecord(const TlmRecord& record) {
    writeLine(record.rxTime, record.groups);
}

void CsvStreamWriter::writeLine(std::string_view rxTime, const SubframeGroups& groups) {
    rxTime = rxTime.substr(0, kRecordTimeLength);  // what records keep, and the room a line has
    buffer_.commit(texts_.writeLine(rxTime, groups, buffer_.room()));
    ++lines_;
}

}  // namespace tarn

/*
 * Lays out the channel values of one record as a two-column text report and saves it under a name
 * made from the current file. reportValueTexts turns a record into display texts, and the other
 * functions work from those texts alone. exportTlmReport hands writeTlmReport to writeOutputFile
 * as the producer of the content, and the lines themselves come from tlmReportLines.
 */
#include "export/tlm_report.h"

#include <string>
#include <vector>

#include "decoding/channel_table.h"
#include "decoding/display_text.h"
#include "export/export_names.h"

namespace tarn {

namespace {

constexpr std::string_view kTitle =
    "TARN-6A, -B Telemetry Decoder   by the TARN-6 decoder developers";
constexpr std::string_view kRule = "========================================================";

// `left` is a channel number counted from 1, while `values` counts from 0: left = 3 reads elements
// 2 and 3.
std::string pairLine(int left, const ReportValueTexts& values) {
    const int right = left + 1;
    std::string line;
    line += padRight(channelAt(left).caption, 20);
    line += padRight(values[static_cast<std::size_t>(left - 1)], 10);
    // A blank unit (" ") and a missing one (the mode channels) both give a field of spaces.
    line += padRight(channelAt(left).unit, 10);
    line += " |  ";
    line += padRight(channelAt(right).caption, 20);
    line += padRight(values[static_cast<std::size_t>(right - 1)], 10);
    line += padRight(channelAt(right).unit, 8);
    return line;
}

}  // namespace

std::string padRight(std::string_view text, int width) {
    std::string padded(text);
    // The test for a positive width comes before the cast, which would turn a negative width into
    // a huge one.
    if (width > 0 && padded.size() < static_cast<std::size_t>(width)) {
        padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
    }
    return padded;
}

ReportValueTexts reportValueTexts(const TlmRecord& record, char decimalSeparator) {
    ReportValueTexts texts;
    for (int c = 1; c <= kReportChannels; ++c) {
        texts[static_cast<std::size_t>(c - 1)] = displayText(
            channelAt(c).rule, record.value[static_cast<std::size_t>(c)], decimalSeparator);
    }
    return texts;
}

std::vector<std::string> tlmReportLines(const ReportValueTexts& values) {
    std::vector<std::string> lines{std::string(kTitle), std::string(kRule), std::string()};
    // `left` runs 1, 3, … 23, so the last pair ends with channel 24; 12 pairs after the 3 heading
    // lines make 15.
    for (int left = 1; left < kReportChannels; left += 2) {
        lines.push_back(pairLine(left, values));
    }
    return lines;
}

bool writeTlmReport(std::ostream& out, const ReportValueTexts& values) {
    for (const std::string& line : tlmReportLines(values)) {
        out << line << "\r\n";
    }
    // Flushing first brings out errors of text still buffered. A failed stream stays failed, so
    // one test covers all lines.
    out.flush();
    return !out.fail();
}

OutputResult exportTlmReport(const std::string& currentFile, const ReportValueTexts& values,
                             std::span<const std::string> batch) {
    if (currentFile.empty()) {
        return {};
    }
    // The current file is added to the batch because the batch may be empty, as it is by default;
    // the capture would then not be among the inputs that writeOutputFile refuses to replace.
    std::vector<std::string> inputs(batch.begin(), batch.end());
    inputs.push_back(currentFile);
    return writeOutputFile(exportNameAmong(currentFile, ".tlm", inputs), inputs,
                           [&](std::ostream& out) { return writeTlmReport(out, values); });
}

}  // namespace tarn

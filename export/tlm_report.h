#pragma once

// The telemetry report (TLM file) of the record on display: 15 lines, CR LF after each.
//
//   TARN-6A, -B Telemetry Decoder   <credit>
//   ========================================================        (56 "=")
//   <empty line>
//   <pair line of channels 1 and 2> … <pair line of channels 23 and 24>
//
// A pair line of channels L and R = L + 1 is, with nothing between the pieces:
//   padRight(caption L, 20) padRight(value L, 10) padRight(unit L, 10) " |  "
//   padRight(caption R, 20) padRight(value R, 10) padRight(unit R, 8)
// 82 characters as long as no text is longer than its field; a longer value text (a mode
// name) is written whole and moves the rest of its line to the right. A blank unit (" ") or
// none gives a field of spaces. Channel 25 is not in the report.

#include <array>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoding/tlm_record.h"
#include "export/output_file.h"

namespace tarn {

// Channels 1 to 24 are in the report.
inline constexpr int kReportChannels = 24;

// The value texts of channels 1..24 as the window's value boxes show them: element c - 1 is
// the text of channel c.
using ReportValueTexts = std::array<std::string, kReportChannels>;

// `text` followed by spaces up to `width` characters; a text as long or longer comes back
// unchanged, never shortened.
std::string padRight(std::string_view text, int width);

// The texts the window shows for `record`: each channel's display rule with `decimalSeparator`.
ReportValueTexts reportValueTexts(const TlmRecord& record, char decimalSeparator);

// The 15 lines of the report, without line ends.
std::vector<std::string> tlmReportLines(const ReportValueTexts& values);

// Writes the 15 lines, each followed by CR LF. Returns false when a write to the stream failed.
bool writeTlmReport(std::ostream& out, const ReportValueTexts& values);

// The "Write TLM File" command: NoInputFile when `currentFile` is empty (no file is touched),
// otherwise the outcome of writing exportNameAmong(currentFile, ".tlm", batch), which replaces
// none of the batch's captures. `batch` holds the captures of the record; `currentFile` is
// taken to be one of them.
OutputResult exportTlmReport(const std::string& currentFile, const ReportValueTexts& values,
                             std::span<const std::string> batch = {});

}  // namespace tarn

#pragma once

// The CSV export: every stored record, entries 1 to recordCount(), in table order, in the
// format of decoding/csv_format.h, into a file named after the capture last decoded
// (/logs/pass0812.kss gives /logs/pass0812.csv).

#include <ostream>
#include <span>
#include <string>

#include "decoding/record_table.h"
#include "export/output_file.h"

namespace tarn {

// Writes the header line and the lines of entries 1..recordCount() to `out`, values with
// `decimalSeparator`. Returns false when a write to the stream failed.
bool writeCsv(std::ostream& out, const RecordTable& records, char decimalSeparator);

// The "Write CSV File" command: NoInputFile when `currentFile` is empty (no file is touched),
// otherwise the outcome of writing exportNameAmong(currentFile, ".csv", batch), which replaces
// none of the batch's captures. `batch` holds the captures the records come from;
// `currentFile` is taken to be one of them.
OutputResult exportCsv(const std::string& currentFile, const RecordTable& records,
                       char decimalSeparator, std::span<const std::string> batch = {});

}  // namespace tarn

/*
 * Writes the record table as CSV, either to a given stream or to a file named after the current
 * capture.
 */
#include "files/csv_export.h"

#include "decoding/csv_format.h"
#include "files/export_names.h"

namespace tarn {

bool writeCsv(std::ostream& out, const RecordTable& records, char decimalSeparator) {
    CsvStreamWriter writer(out, decimalSeparator);
    writer.writeHeader();
    // Entries are numbered from 1, so recordCount() is itself a valid number, and an empty table
    // adds no records.
    for (int i = 1; i <= records.recordCount(); ++i) {
        writer.addRecord(records.entry(i));
    }
    return writer.finish();
}

OutputResult exportCsv(const std::string& currentFile, const RecordTable& records,
                       char decimalSeparator) {
    if (currentFile.empty()) {
        return {};
    }
    return writeOutputFile(
        exportName(currentFile, ".csv"), std::span(&currentFile, 1),
        [&](std::ostream& out) { return writeCsv(out, records, decimalSeparator); });
}

}  // namespace tarn

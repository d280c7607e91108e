/*
 * Formats the stored records as CSV and passes that work to writeOutputFile as a callback, so no
 * line is made before the target has been checked and opened.
 */
#include "export/csv_export.h"

#include <string>
#include <vector>

#include "export/csv_format.h"
#include "export/export_names.h"

namespace tarn {

bool writeCsv(std::ostream& out, const RecordTable& records, char decimalSeparator) {
    CsvStreamWriter writer(out, decimalSeparator);
    writer.writeHeader();
    for (int i = 1; i <= records.recordCount(); ++i) {
        writer.writeRecord(records.entry(i));
    }
    return writer.finish();
}

OutputResult exportCsv(const std::string& currentFile, const RecordTable& records,
                       char decimalSeparator, std::span<const std::string> batch) {
    if (currentFile.empty()) {
        return {};
    }
    // currentFile is added even if the batch already holds it: with an empty batch it is still
    // protected, and a duplicate only repeats a comparison.
    std::vector<std::string> inputs(batch.begin(), batch.end());
    inputs.push_back(currentFile);
    return writeOutputFile(
        exportNameAmong(currentFile, ".csv", inputs), inputs,
        [&](std::ostream& out) { return writeCsv(out, records, decimalSeparator); });
}

}  // namespace tarn

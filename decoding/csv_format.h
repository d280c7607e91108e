#pragma once

// The CSV format of the export:
//
//   UTC;prim Power Volt;prim Power Curr;…;CPU WD Resets;CR LF
//   <RxTime>;15.53;97.06;…;0.00;CR LF
//
// ";" after every field, the last included; no quoting; every value in the pattern "0.00"
// with the chosen decimal separator; CR LF after every line.

#include <iosfwd>
#include <string>

#include "decoding/display_text.h"
#include "decoding/tlm_record.h"

namespace tarn {

// The header line, CR LF included.
std::string csvHeader();

// Builds record lines; keeps a cache of value texts, so reuse one formatter for many lines.
class CsvFormatter {
public:
    explicit CsvFormatter(char decimalSeparator) : cache_(decimalSeparator) {}

    // Appends the line of `record`, CR LF included, to `out`.
    void appendLine(const TlmRecord& record, std::string& out);

private:
    TwoDecimalsCache cache_;
};

// Writes CSV lines to a stream as records complete, with no limit on their number; memory
// stays flat. Lines are collected in a buffer of a fixed size and written in large pieces.
class CsvStreamWriter final : public RecordSink {
public:
    CsvStreamWriter(std::ostream& out, char decimalSeparator);

    void writeHeader();
    void addRecord(const TlmRecord& record) override;
    // Writes what is buffered; returns false when any write to the stream failed.
    bool finish();
    std::uint64_t lines() const { return lines_; }

private:
    void flushIfFull();

    std::ostream& out_;
    CsvFormatter formatter_;
    std::string buffer_;
    std::uint64_t lines_ = 0;
};

}  // namespace tarn

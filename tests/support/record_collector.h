#pragma once

#include <vector>

#include "decoding/tlm_record.h"

namespace tarn::testing_support {

// Keeps every record it is given.
class RecordCollector final : public RecordSink {
public:
    void addRecord(const TlmRecord& record) override { records.push_back(record); }
    std::vector<TlmRecord> records;
};

}  // namespace tarn::testing_support

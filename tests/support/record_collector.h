#pragma once

#include <vector>

#include "decoding/tlm_record.h"

namespace tarn::testing_support {

// Keeps the record of every cycle it is given.
class RecordCollector final : public RecordSink {
public:
    void addCycle(const BeaconCycle& cycle) override { fillRecord(cycle, records.emplace_back()); }
    std::vector<TlmRecord> records;
};

}  // namespace tarn::testing_support

#pragma once

// One decoder feeding two sinks: the CSV of a live session and its archive, the window's
// table and its archive.

#include "decoding/tlm_record.h"

namespace tarn {

class TeeSink final : public RecordSink {
public:
    // Both sinks must outlive this one; each cycle goes to `first`, then to `second`.
    TeeSink(RecordSink& first, RecordSink& second) : first_(first), second_(second) {}

    void addCycle(const BeaconCycle& cycle) override {
        first_.addCycle(cycle);
        second_.addCycle(cycle);
    }

private:
    RecordSink& first_;
    RecordSink& second_;
};

}  // namespace tarn

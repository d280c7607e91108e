#pragma once

#include <array>
#include <cstdint>

#include "decoding/tlm_record.h"

namespace tarn {

// The window's record store: 1000 entries counted from 1, of which the first recordCount()
// are in use. Starting a new batch sets the count back to 0 without clearing the entries.
class RecordTable final : public RecordSink {
public:
    static constexpr int kCapacity = 1000;

    // Converts the cycle straight into entry recordCount() + 1; when all 1000 entries are in
    // use the cycle is not stored and counted in notStored() instead.
    void addCycle(const BeaconCycle& cycle) override;
    // The same for a record made elsewhere.
    void addRecord(const TlmRecord& record);

    int recordCount() const { return recordCount_; }
    // Cycles completed since the last resetCount() that found the table full.
    std::uint64_t notStored() const { return notStored_; }

    // Sets the count (and the count of records not stored) back to 0; entries keep their contents.
    void resetCount();

    // Entry 1..1000; any other index gives an empty record.
    const TlmRecord& entry(int index) const;

private:
    std::array<TlmRecord, kCapacity> entries_{};
    TlmRecord empty_;  // what an index outside the table reads
    int recordCount_ = 0;
    std::uint64_t notStored_ = 0;
};

}  // namespace tarn

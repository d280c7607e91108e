#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/tlm_record.h"

namespace tarn {

// The window's record store: 1000 entries counted from 1, of which the first recordCount()
// are in use. Starting a new batch sets the count back to 0 without clearing the entries.
// Its records can also be collected on other threads (parts()): a part keeps the first 1000
// cycles it is given and counts the others.
class RecordTable final : public RecordSink, private RecordParts {
public:
    static constexpr int kCapacity = 1000;

    // Stores the record at entry recordCount() + 1; when all 1000 entries are in use the
    // record is not stored and counted in notStored() instead.
    void addRecord(const TlmRecord& record) override;
    // The same for a cycle, converted straight into its entry (not at all when the table is full).
    void addCycle(const BeaconCycle& cycle) override;
    RecordParts* parts() override { return this; }

    int recordCount() const { return recordCount_; }
    // Cycles completed since the last resetCount() that found the table full.
    std::uint64_t notStored() const { return notStored_; }

    // Sets the count (and the count of records not stored) back to 0; entries keep their contents.
    void resetCount();

    // Entry 1..1000; any other index gives an empty record.
    const TlmRecord& entry(int index) const;

private:
    class Part;

    std::unique_ptr<RecordPart> makePart() override;
    void append(RecordPart& part) override;

    std::array<TlmRecord, kCapacity> entries_{};
    TlmRecord empty_;  // what an index outside the table reads
    int recordCount_ = 0;
    std::uint64_t notStored_ = 0;
};

}  // namespace tarn

#pragma once

#include <array>
#include <cstdint>

#include "decoding/tlm_record.h"

namespace tarn {

// The window's record store: 1000 entries counted from 1, of which the first recordCount()
// are in use. Starting a new batch sets the count back to 0 without clearing the entries.
//
// What happens to a record that finds the table full depends on what the table was reset for:
// a batch of files keeps its first 1000 records and counts the rest in notStored(); a live
// session keeps the newest 1000, the oldest leaving for each new one (counted in leftTable()),
// so that entry 1 is always the oldest record kept and entry recordCount() the newest.
class RecordTable final : public RecordSink {
public:
    static constexpr int kCapacity = 1000;

    enum class Keep { First, Newest };

    // Converts the cycle straight into entry recordCount() + 1 (in a full table that keeps
    // the newest, into the place of the oldest); in a full table that keeps the first, the
    // cycle is not stored and counted in notStored() instead.
    void addCycle(const BeaconCycle& cycle) override;
    // The same for a record made elsewhere.
    void addRecord(const TlmRecord& record);

    int recordCount() const { return recordCount_; }
    // Cycles completed since the last resetCount() that found a table that keeps the first
    // full.
    std::uint64_t notStored() const { return notStored_; }
    // Records that left a table that keeps the newest since the last resetCount().
    std::uint64_t leftTable() const { return leftTable_; }

    // Sets the count (and the counts of records not stored and left) back to 0 and chooses
    // which records a full table keeps; entries keep their contents.
    void resetCount(Keep keep = Keep::First);

    // Entry 1..recordCount() (1..1000 in a table that keeps the first, where the entries past
    // the count are earlier batches' records); any other index gives an empty record.
    const TlmRecord& entry(int index) const;

private:
    // The place of the next record; in a full table that keeps the newest, the oldest's.
    TlmRecord* placeForNext();

    std::array<TlmRecord, kCapacity> entries_{};
    TlmRecord empty_;  // what an index outside the table reads
    int recordCount_ = 0;
    // The place of entry 1: 0 but in a table that keeps the newest once the oldest left it.
    int first_ = 0;
    Keep keep_ = Keep::First;
    std::uint64_t notStored_ = 0;
    std::uint64_t leftTable_ = 0;
};

}  // namespace tarn

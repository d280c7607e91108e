/*
 * Stores records in a ring: both add methods write into the slot placeForNext() hands out, and
 * entry() maps an index counted from 1 back to its slot.
 */
#include "decoding/record_table.h"

namespace tarn {

TlmRecord* RecordTable::placeForNext() {
    if (recordCount_ < kCapacity) {
        ++recordCount_;
        return &entries_[static_cast<std::size_t>((first_ + recordCount_ - 1) % kCapacity)];
    }
    if (keep_ == Keep::First) {
        ++notStored_;
        return nullptr;
    }
    TlmRecord* oldest = &entries_[static_cast<std::size_t>(first_)];
    // The reused slot becomes the newest entry: once first_ goes from 0 to 1, entry(1000) reads
    // slot (1 + 999) % 1000 = 0.
    first_ = (first_ + 1) % kCapacity;
    ++leftTable_;
    return oldest;
}

void RecordTable::addRecord(const TlmRecord& record) {
    if (TlmRecord* place = placeForNext()) {
        *place = record;
    }
}

void RecordTable::addCycle(const BeaconCycle& cycle) {
    if (TlmRecord* place = placeForNext()) {
        fillRecord(cycle, *place);
    }
}

void RecordTable::resetCount(Keep keep) {
    recordCount_ = 0;
    first_ = 0;
    keep_ = keep;
    notStored_ = 0;
    leftTable_ = 0;
}

const TlmRecord& RecordTable::entry(int index) const {
    if (index < 1 || index > kCapacity) {
        return empty_;
    }
    return entries_[static_cast<std::size_t>((first_ + index - 1) % kCapacity)];
}

}  // namespace tarn

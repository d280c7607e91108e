#include "decoding/record_table.h"

namespace tarn {

void RecordTable::addRecord(const TlmRecord& record) {
    if (recordCount_ >= kCapacity) {
        ++notStored_;
        return;
    }
    ++recordCount_;
    entries_[static_cast<std::size_t>(recordCount_ - 1)] = record;
}

void RecordTable::addCycle(const BeaconCycle& cycle) {
    if (recordCount_ >= kCapacity) {
        ++notStored_;
        return;
    }
    fillRecord(cycle, entries_[static_cast<std::size_t>(recordCount_)]);
    ++recordCount_;
}

void RecordTable::resetCount() {
    recordCount_ = 0;
    notStored_ = 0;
}

const TlmRecord& RecordTable::entry(int index) const {
    if (index < 1 || index > kCapacity) {
        return empty_;
    }
    return entries_[static_cast<std::size_t>(index - 1)];
}

}  // namespace tarn

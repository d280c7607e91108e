#include "decoding/record_table.h"

#include <algorithm>

namespace tarn {

// The cycles a stretch completed, as many as a table can take, and how many more.
class RecordTable::Part final : public RecordPart {
public:
    struct Entry {
        SubframeGroups groups;
        std::array<std::uint8_t, beacon::kCallSignLength> source;
        std::array<std::uint8_t, beacon::kCallSignLength> destination;
        std::string rxTime;
        std::unique_ptr<TlmRecord> record;  // a record of values in place of a cycle

        BeaconCycle cycle() const { return {groups, source, destination, rxTime}; }
    };

    void addCycle(const BeaconCycle& cycle) override {
        if (Entry* entry = next()) {
            entry->groups = cycle.groups;
            std::ranges::copy(cycle.source, entry->source.begin());
            std::ranges::copy(cycle.destination, entry->destination.begin());
            entry->rxTime.assign(cycle.rxTime);
        }
    }
    void addRecord(const TlmRecord& record) override {
        if (Entry* entry = next()) {
            entry->record = std::make_unique<TlmRecord>(record);
        }
    }
    void clear() override {
        entries_.clear();
        beyond_ = 0;
    }
    void retime(std::string_view taken, std::string_view inForce) override {
        for (Entry& entry : entries_) {
            std::string& rxTime = entry.record ? entry.record->rxTime : entry.rxTime;
            if (rxTime != taken) {
                break;
            }
            rxTime.assign(inForce);
        }
    }

    const std::vector<Entry>& entries() const { return entries_; }
    std::uint64_t beyond() const { return beyond_; }

private:
    Entry* next() {
        if (entries_.size() >= static_cast<std::size_t>(kCapacity)) {
            ++beyond_;
            return nullptr;
        }
        return &entries_.emplace_back();
    }

    std::vector<Entry> entries_;
    std::uint64_t beyond_ = 0;
};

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

std::unique_ptr<RecordPart> RecordTable::makePart() {
    return std::make_unique<Part>();
}

void RecordTable::append(RecordPart& part) {
    const auto& stored = static_cast<const Part&>(part);  // made by makePart
    for (const Part::Entry& entry : stored.entries()) {
        if (entry.record) {
            addRecord(*entry.record);
        } else {
            addCycle(entry.cycle());
        }
    }
    notStored_ += stored.beyond();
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

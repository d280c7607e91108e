// The record table full: a batch keeps its first 1000 records and counts the rest, a live
// session keeps the newest 1000 in order, oldest first; a reset begins again from entry 1.

#include "decoding/record_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace tarn {
namespace {

// Record r carries r in channel 11.
TlmRecord record(int r) {
    TlmRecord rec;
    rec.value[11] = r;
    return rec;
}

int numberOf(const TlmRecord& rec) {
    return static_cast<int>(rec.value[11]);
}

TEST(RecordTable, AFullTableKeepsTheFirstOrTheNewest) {
    using Keep = RecordTable::Keep;
    struct Case {
        Keep keep;
        int added;
        int first;  // the record in entry 1
        std::uint64_t notStored;
        std::uint64_t left;
    };
    const Case cases[] = {
        {Keep::First, 999, 1, 0, 0},         {Keep::First, 1000, 1, 0, 0},
        {Keep::First, 1003, 1, 3, 0},        {Keep::Newest, 999, 1, 0, 0},
        {Keep::Newest, 1000, 1, 0, 0},       {Keep::Newest, 1001, 2, 0, 1},
        {Keep::Newest, 2500, 1501, 0, 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.keep == Keep::First ? "first " : "newest ") << c.added);
        const auto table = std::make_unique<RecordTable>();
        table->resetCount(c.keep);
        for (int r = 1; r <= c.added; ++r) {
            table->addRecord(record(r));
        }
        const int count = std::min(c.added, RecordTable::kCapacity);
        ASSERT_EQ(table->recordCount(), count);
        EXPECT_EQ(table->notStored(), c.notStored);
        EXPECT_EQ(table->leftTable(), c.left);
        // Every entry in order, oldest first, without a gap.
        for (int i = 1; i <= count; ++i) {
            ASSERT_EQ(numberOf(table->entry(i)), c.first + i - 1) << "entry " << i;
        }
        EXPECT_EQ(numberOf(table->entry(0)), 0);
        EXPECT_EQ(numberOf(table->entry(count + 1)), 0);
    }
}

TEST(RecordTable, ABatchAfterASessionBeginsAtEntryOne) {
    const auto table = std::make_unique<RecordTable>();
    table->resetCount(RecordTable::Keep::Newest);
    for (int r = 1; r <= 1250; ++r) {
        table->addRecord(record(r));
    }
    table->resetCount();
    table->addRecord(record(7));
    EXPECT_EQ(table->recordCount(), 1);
    EXPECT_EQ(table->leftTable(), 0u);
    EXPECT_EQ(numberOf(table->entry(1)), 7);
    for (int r = 2; r <= 1002; ++r) {
        table->addRecord(record(r));
    }
    EXPECT_EQ(table->notStored(), 2u);
    EXPECT_EQ(numberOf(table->entry(1000)), 1000);
}

}  // namespace
}  // namespace tarn

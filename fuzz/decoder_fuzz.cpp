// The capture decoder fed arbitrary bytes as two capture files in a row, its state carried
// from the first to the second as in a batch, into the window's record table. Checks what
// holds whatever the bytes (records well formed, counters consistent, the table never beyond
// 1000 entries) and that the decoder agrees with the literal reference decoder on every
// count, every record and the frame buffer, frame length and time-stamp text it leaves.
//
// Input: the capture's bytes; the last four bytes (read from the end) choose where the first
// file ends and how many entries of the table are already in use, so that a few cycles
// suffice to fill it.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "decoding/capture_decoder.h"
#include "decoding/record_table.h"
#include "fuzz/fuzz_check.h"
#include "tests/hostile/reference_decoder.h"

namespace tarn::fuzz {
namespace {

class CheckedRecords final : public RecordSink {
public:
    explicit CheckedRecords(RecordTable* table = nullptr) : table_(table) {}
    void addCycle(const BeaconCycle& cycle) override {
        TlmRecord& record = records.emplace_back();
        fillRecord(cycle, record);
        checkRecord(record);
        if (table_ != nullptr) {
            table_->addCycle(cycle);
        }
    }
    std::vector<TlmRecord> records;

private:
    RecordTable* table_;
};

}  // namespace
}  // namespace tarn::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarn;
    using tarn::fuzz::check;
    FuzzedDataProvider input(data, size);
    const auto splitChoice = input.ConsumeIntegral<std::uint16_t>();
    const int prefilled = input.ConsumeIntegralInRange<int>(0, RecordTable::kCapacity);
    const std::vector<std::uint8_t> capture = input.ConsumeRemainingBytes<std::uint8_t>();
    const std::size_t split = splitChoice % (capture.size() + 1);
    const std::span<const std::uint8_t> files[] = {std::span(capture).first(split),
                                                   std::span(capture).subspan(split)};

    // One table for every input, as the window keeps one for the whole run; each input starts
    // a new batch.
    static const auto table = std::make_unique<RecordTable>();
    table->resetCount();
    for (int i = 0; i < prefilled; ++i) {
        table->addRecord(TlmRecord{});
    }
    fuzz::CheckedRecords got(table.get());
    CaptureDecoder decoder;
    std::vector<TlmRecord> expected;
    reference::ReferenceDecoder model;
    std::uint64_t bytes = 0;
    for (const auto& file : files) {
        decoder.beginFile();
        decoder.feed(file, got);
        decoder.endFile(got);
        model.decodeFile(file, expected);
        bytes += file.size();

        fuzz::checkCounters(decoder.counters(), bytes, got.records.size());
        check(decoder.counters() == model.counters(), "the counters agree with the reference");
        check(decoder.rxTimeText() == model.rxTimeText(), "the time-stamp text agrees");
        check(decoder.rxTimeText().size() <= RxTimeText::kRxTimeTextKept,
              "at most 23 bytes of time-stamp text");
        check(got.records == expected, "the records agree with the reference");
    }

    const auto total = static_cast<std::uint64_t>(prefilled) + got.records.size();
    const auto stored = std::min<std::uint64_t>(total, RecordTable::kCapacity);
    check(table->recordCount() >= 0 && table->recordCount() <= RecordTable::kCapacity,
          "the table never holds more than 1000 entries");
    check(static_cast<std::uint64_t>(table->recordCount()) == stored, "the table keeps what fits");
    check(table->notStored() == total - stored, "the table counts what does not fit");
    for (std::size_t i = static_cast<std::size_t>(prefilled); i < stored; ++i) {
        check(table->entry(static_cast<int>(i) + 1) ==
                  got.records[i - static_cast<std::size_t>(prefilled)],
              "the table holds the records in order");
    }
    return 0;
}

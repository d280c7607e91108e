#pragma once

// The records of the export tests and their golden files under tests/data/exports/.

#include "decoding/channel_table.h"
#include "decoding/record_table.h"

namespace tarn::testing_support {

// Channels 1 to 15: 15.53 V, 97.06 mA, 3.11 V, 77.65 mA, 26 C, 31 C, 1.29 V, 120 mW, 1.5 mW,
// 6.75 V, 3 resets, packet 5, satellite 2, modes 4 and 4; channels 16 to 25 all 0 ("ON").
inline constexpr SubframeGroups kExampleGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0x00, 0x00, 0x00}}};

// Extremes: full-scale and zero bytes, -64 C, a value halfway between two hundredths
// (channel 10: 0.075), mode 7 and the undefined mode 0, every switch "OFF".
inline constexpr SubframeGroups kExtremeGroups{
    {{255, 0, 255, 255}, {0, 255, 255, 0}, {2, 2, 255, 0xF0}, {0x70, 0xFF, 0x88, 0xF0}}};

inline TlmRecord exampleRecord() {
    TlmRecord r;
    r.groups = kExampleGroups;
    r.value = convertChannels(kExampleGroups);
    r.path = "QZ7RA  -> CQ    ";
    r.rxTime = "2026-03-14 09:12:05";
    return r;
}

// No reception time.
inline TlmRecord extremeRecord() {
    TlmRecord r;
    r.groups = kExtremeGroups;
    r.value = convertChannels(kExtremeGroups);
    r.path = "QZ7RB  -> CQ    ";
    return r;
}

// A table whose count is 2 while entry 3 still holds a record of an earlier batch.
inline RecordTable twoRecordTable() {
    RecordTable table;
    TlmRecord stale = exampleRecord();
    stale.rxTime = "stale record";
    for (int i = 0; i < 3; ++i) {
        table.addRecord(stale);
    }
    table.resetCount();
    table.addRecord(exampleRecord());
    table.addRecord(extremeRecord());
    return table;
}

}  // namespace tarn::testing_support

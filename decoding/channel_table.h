#pragma once

// The catalogue of the 25 telemetry channels: caption, unit, display rule, place in the
// channel panel, and the conversion from the cycle's sixteen payload bytes. Every caption and
// unit shown or written anywhere comes from this one table.

#include <array>
#include <cstdint>
#include <string_view>

#include "decoding/tlm_record.h"

namespace tarn {

enum class DisplayRule { TwoDecimals, ModeText, SwitchText, WholeNumber };

// A cell of the channel panel's grid of 10 rows and 3 columns, both counted from 1.
// Index 0 has the cell {0, 0}: it is kept out of sight.
struct GridCell {
    int row = 0;
    int column = 0;
};

// The payload byte a channel comes from: byte `byte` (0..3) of sub-frame slot `slot` (0..3).
struct PayloadByte {
    int slot = 0;
    int byte = 0;
};

struct Channel {
    std::string_view caption;
    // The text of the unit label. A single space counts as a unit; the two mode channels have
    // no unit label at all (hasUnitLabel false, unit empty) and a wide value box instead.
    std::string_view unit;
    bool hasUnitLabel = true;
    DisplayRule rule = DisplayRule::WholeNumber;
    GridCell cell;
    // Every conversion reads this one byte (or some of its bits) and nothing else, so a
    // channel has at most 256 values. Entry 0 names byte 0 of slot 0 and has no conversion.
    PayloadByte source;
};

// Entries 0..25; entry 0 is the hidden element ("Option1", unit " ", WholeNumber).
const std::array<Channel, kChannelCount + 1>& channelTable();

// The channel at index 0..25; an index outside that range gives entry 0.
const Channel& channelAt(int index);

// The 25 conversions, evaluated left to right in double precision; element 0 stays 0.
std::array<double, kChannelCount + 1> convertChannels(const SubframeGroups& groups);

// Every value a channel can take: element [c][b] is channel c's value when its payload byte
// is b. Each channel reads one byte, so a channel has at most these 256 values; the formats,
// the archive and the history window make their tables from them. Row 0 stays 0.
using ChannelValuesByByte = std::array<std::array<double, 256>, kChannelCount + 1>;
ChannelValuesByByte channelValuesByByte();

}  // namespace tarn

/*
 * Holds the fixed table of channels and the arithmetic that turns a cycle's payload bytes into
 * their values. Row i of the table and element i of the converted values are the same channel, and
 * the two are tied by position alone. The source byte in a row must also agree with the byte its
 * conversion reads, since convertChannels uses its own indices and does not consult the table.
 * channelValuesByByte runs these conversions over the whole byte range to tabulate them.
 */
#include "decoding/channel_table.h"

namespace tarn {

namespace {

using R = DisplayRule;

// A row's position is its channel number, so rows cannot be reordered for the panel; the cell does
// that. Channels 16 to 19 all name byte {3, 1} because each takes different bits of it.
constexpr std::array<Channel, kChannelCount + 1> kChannels{{
    {"Option1", " ", true, R::WholeNumber, {0, 0}, {0, 0}},
    {"prim Power Volt", "V", true, R::TwoDecimals, {1, 2}, {0, 0}},
    {"prim Power Curr", "mA", true, R::TwoDecimals, {1, 3}, {0, 1}},
    {"DC/DC Voltage", "V", true, R::TwoDecimals, {2, 1}, {0, 2}},
    {"DC/DC Current", "mA", true, R::TwoDecimals, {2, 2}, {0, 3}},
    {"OBC Temp", "C", true, R::TwoDecimals, {2, 3}, {1, 0}},
    {"RF PA Temp", "C", true, R::TwoDecimals, {3, 1}, {1, 1}},
    {"RX ACG Voltage", "V", true, R::TwoDecimals, {3, 2}, {1, 2}},
    {"RF Power forw", "mW", true, R::TwoDecimals, {3, 3}, {1, 3}},
    {"RF Power refl", "mW", true, R::TwoDecimals, {4, 1}, {2, 0}},
    {"OBC Power Volt", "V", true, R::TwoDecimals, {4, 2}, {2, 1}},
    {"OBC Resets", " ", true, R::WholeNumber, {4, 3}, {2, 2}},
    {"TLM Packet Cnt", " ", true, R::WholeNumber, {5, 1}, {2, 3}},
    {"Satellite Number", " ", true, R::WholeNumber, {1, 1}, {2, 3}},
    {"curr OP Mode", "", false, R::ModeText, {10, 1}, {3, 0}},
    {"PowerOn OP Mode", "", false, R::ModeText, {9, 1}, {3, 0}},
    {"I2C SW WD Flag", " ", true, R::SwitchText, {5, 2}, {3, 1}},
    {"I2C Reconnects", " ", true, R::WholeNumber, {5, 3}, {3, 1}},
    {"TC SW WD Switch", " ", true, R::SwitchText, {6, 1}, {3, 1}},
    {"TC SW WD Resets", " ", true, R::WholeNumber, {6, 2}, {3, 1}},
    {"ADC SW WD Switch", " ", true, R::SwitchText, {6, 3}, {3, 2}},
    {"ADC SW WD Resets", " ", true, R::WholeNumber, {7, 1}, {3, 2}},
    {"SPI SW WD Switch", " ", true, R::SwitchText, {7, 2}, {3, 2}},
    {"SPI Reconnects", " ", true, R::WholeNumber, {7, 3}, {3, 2}},
    {"CPU WD Switch", " ", true, R::SwitchText, {9, 3}, {3, 3}},
    {"CPU WD Resets", " ", true, R::WholeNumber, {8, 3}, {3, 3}},
}};

}  // namespace

const std::array<Channel, kChannelCount + 1>& channelTable() {
    return kChannels;
}

const Channel& channelAt(int index) {
    // kChannelCount itself is a valid index, as entry 0 comes on top of the channels. The negative
    // test must come before the cast, which would make -1 a huge index.
    if (index < 0 || index > kChannelCount) {
        return kChannels[0];
    }
    return kChannels[static_cast<std::size_t>(index)];
}

// One pass per byte value is enough only while a conversion reads a single byte; a channel built
// from two bytes would be tabulated just for equal pairs. The counter is an int because an 8-bit
// one would wrap at 255 and not end.
ChannelValuesByByte channelValuesByByte() {
    ChannelValuesByByte table{};
    // With every payload byte set to b, each channel takes its value for b.
    for (int b = 0; b < 256; ++b) {
        SubframeGroups groups;
        for (auto& group : groups) {
            group.fill(static_cast<std::uint8_t>(b));
        }
        const auto values = convertChannels(groups);
        for (std::size_t c = 0; c < values.size(); ++c) {
            table[c][static_cast<std::size_t>(b)] = values[c];
        }
    }
    return table;
}

std::array<double, kChannelCount + 1> convertChannels(const SubframeGroups& g) {
    // Each decimal constant is the double nearest to it, and every product and quotient is
    // rounded in turn: b * 6 * 3.3 / 255 is ((b * 6) * 3.3) / 255.
    auto b = [&g](int slot, int k) -> double { return g[slot][k]; };
    // Dividing by the mask's lowest set bit moves the masked field down to bit 0.
    auto bits = [&g](int slot, int k, unsigned mask, unsigned divisor) -> double {
        return static_cast<double>((g[slot][k] & mask) / divisor);
    };
    std::array<double, kChannelCount + 1> v{};
    // A byte of 200 gives 3960 / 255 = 15.529, shown as 15.53. Reordering the factors can change
    // the last bit of the result.
    v[1] = b(0, 0) * 6 * 3.3 / 255;
    v[2] = b(0, 1) * 1000 * 0.15 * 3.3 / 255;
    v[3] = b(0, 2) * 1.6 * 3.3 / 255;
    v[4] = b(0, 3) * 1000 * 0.2 * 3.3 / 255;
    v[5] = b(1, 0) - 64;
    v[6] = b(1, 1) - 64;
    v[7] = b(1, 2) * 3.3 / 255;
    v[8] = b(1, 3);
    // The lambda returns a double, so 125 gives 12.5 and not 12.
    v[9] = b(2, 0) / 10;
    v[10] = b(2, 1) * 4 * 2.4 / 256;
    v[11] = b(2, 2);
    v[12] = bits(2, 3, 0xF0, 16);
    v[13] = bits(2, 3, 0x0F, 1);
    v[14] = bits(3, 0, 0xF0, 16);
    v[15] = bits(3, 0, 0x0F, 1);
    // A byte of 0xA7 splits into 1, 2, 0 and 7 for channels 16 to 19.
    v[16] = bits(3, 1, 0x80, 128);
    v[17] = bits(3, 1, 0x70, 16);
    v[18] = bits(3, 1, 0x08, 8);
    v[19] = bits(3, 1, 0x07, 1);
    v[20] = bits(3, 2, 0x80, 128);
    v[21] = bits(3, 2, 0x70, 16);
    v[22] = bits(3, 2, 0x08, 8);
    v[23] = bits(3, 2, 0x07, 1);
    v[24] = bits(3, 3, 0x80, 128);
    v[25] = bits(3, 3, 0x70, 16);
    // G3[3] bits 3..0 feed no channel.
    return v;
}

}  // namespace tarn

/*
 * Sets single payload bytes in a SubframeGroups, runs convertChannels and compares the resulting
 * channel values exactly. The remaining tests read the channel table through channelAt: captions,
 * units, display rules and grid cells. Channels count from 1 to kChannelCount, and index 0 is a
 * placeholder that no payload byte feeds.
 */
#include "decoding/channel_table.h"

#include <gtest/gtest.h>

#include <set>

namespace tarn {
namespace {

// One payload byte, addressed by subframe slot and position, and the value one channel must get
// from it. A byte that feeds two channels needs two cases.
struct ConversionCase {
    int slot;
    int byte;
    std::uint8_t raw;
    int channel;
    double expected;  // compared exactly: the conversions are fixed double arithmetic
};

class Conversion : public testing::TestWithParam<ConversionCase> {};

// Exact equality pins the order of the operations, since regrouping the factors may change the
// last bit: raw 255 on channel 3 is 5.28 on paper but must give 5.279999999999999.
TEST_P(Conversion, EvaluatesLeftToRightInDoublePrecision) {
    const auto& c = GetParam();
    SubframeGroups groups{};
    groups[static_cast<std::size_t>(c.slot)][static_cast<std::size_t>(c.byte)] = c.raw;
    EXPECT_EQ(convertChannels(groups)[static_cast<std::size_t>(c.channel)], c.expected);
}

// Channels 5 and 6 subtract 64 from the raw byte, so 0 gives -64. Channel 10 is raw * 4 * 2.4 /
// 256, so 10 gives 0.375. Byte 0x5A splits into its high half, 5, for channel 12 and its low half,
// 10, for channel 13.
INSTANTIATE_TEST_SUITE_P(
    ChannelTable, Conversion,
    testing::Values(ConversionCase{0, 0, 255, 1, 19.8},
                    ConversionCase{0, 0, 128, 1, 9.938823529411764},
                    ConversionCase{0, 1, 255, 2, 495}, ConversionCase{0, 3, 255, 4, 660},
                    ConversionCase{0, 2, 255, 3, 5.279999999999999},
                    ConversionCase{1, 0, 0, 5, -64}, ConversionCase{1, 0, 64, 5, 0},
                    ConversionCase{1, 0, 255, 5, 191}, ConversionCase{1, 1, 0, 6, -64},
                    ConversionCase{1, 3, 200, 8, 200}, ConversionCase{2, 0, 255, 9, 25.5},
                    ConversionCase{2, 1, 255, 10, 9.5625}, ConversionCase{2, 1, 10, 10, 0.375},
                    ConversionCase{2, 2, 77, 11, 77}, ConversionCase{2, 3, 0x5A, 12, 5},
                    ConversionCase{2, 3, 0x5A, 13, 10}, ConversionCase{3, 0, 0x31, 14, 3},
                    ConversionCase{3, 0, 0x31, 15, 1}));

TEST(ChannelTable, BitFieldsAreMaskedThenShifted) {
    struct Case {
        int byte;
        std::uint8_t raw;
        std::array<double, 4> values;  // the four channels fed by the byte
        int firstChannel;
    };
    // Each byte splits into bit 7, bits 6 to 4, bit 3 and bits 2 to 0, in channel order. 0x5A is 0
    // 101 1 010 in binary, hence 0, 5, 1, 2.
    const Case cases[] = {
        {1, 0xFF, {1, 7, 1, 7}, 16}, {1, 0x00, {0, 0, 0, 0}, 16}, {2, 0x80, {1, 0, 0, 0}, 20},
        {2, 0x08, {0, 0, 1, 0}, 20}, {2, 0x5A, {0, 5, 1, 2}, 20},
    };
    for (const auto& c : cases) {
        SubframeGroups groups{};
        groups[3][static_cast<std::size_t>(c.byte)] = c.raw;
        const auto v = convertChannels(groups);
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(v[static_cast<std::size_t>(c.firstChannel) + k], c.values[k])
                << "byte " << c.byte << " raw " << int(c.raw) << " channel " << c.firstChannel + k;
        }
    }
    SubframeGroups groups{};
    groups[3][3] = 0x0F;  // its low four bits feed no channel
    EXPECT_EQ(convertChannels(groups)[24], 0);
    EXPECT_EQ(convertChannels(groups)[25], 0);
    // 0xD0 is 1101 0000 in binary: bit 7 gives 1 for channel 24 and the next three bits give 5 for
    // channel 25.
    groups[3][3] = 0xD0;
    EXPECT_EQ(convertChannels(groups)[24], 1);
    EXPECT_EQ(convertChannels(groups)[25], 5);
}

TEST(ChannelTable, ValueZeroIsNeverSet) {
    // With every payload bit set, a byte that reached index 0 would show.
    SubframeGroups groups;
    for (auto& g : groups) {
        g.fill(0xFF);
    }
    EXPECT_EQ(convertChannels(groups)[0], 0);
}

TEST(ChannelTable, CaptionsUnitsAndRules) {
    EXPECT_EQ(channelAt(13).caption, "Satellite Number");
    EXPECT_EQ(channelAt(2).unit, "mA");
    EXPECT_EQ(channelAt(13).unit, " ");
    EXPECT_TRUE(channelAt(14).unit.empty());
    EXPECT_FALSE(channelAt(14).hasUnitLabel);
    EXPECT_FALSE(channelAt(15).hasUnitLabel);
    EXPECT_EQ(channelAt(0).caption, "Option1");
    EXPECT_EQ(channelAt(0).rule, DisplayRule::WholeNumber);
    // A number outside the table falls back to the caption of entry 0.
    EXPECT_EQ(channelAt(99).caption, "Option1");
    for (int i = 1; i <= kChannelCount; ++i) {
        // The even channels from 16 to 24 are the one-bit fields, hence the switch texts; the
        // three-bit fields beside them are shown as whole numbers.
        const DisplayRule expected = i <= 10                ? DisplayRule::TwoDecimals
                                     : (i == 14 || i == 15) ? DisplayRule::ModeText
                                     : (i >= 16 && i <= 24 && i % 2 == 0)
                                         ? DisplayRule::SwitchText
                                         : DisplayRule::WholeNumber;
        EXPECT_EQ(channelAt(i).rule, expected) << "channel " << i;
    }
}

TEST(ChannelTable, EveryChannelHasItsOwnCellAndFiveCellsStayFree) {
    std::set<std::pair<int, int>> cells;
    for (int i = 1; i <= kChannelCount; ++i) {
        const GridCell c = channelAt(i).cell;
        ASSERT_GE(c.row, 1);
        ASSERT_LE(c.row, 10);
        ASSERT_GE(c.column, 1);
        ASSERT_LE(c.column, 3);
        // insert reports false for a cell already taken, so two channels sharing a cell fail here.
        // The grid has 10 rows of 3 cells, and 25 channels leave five free.
        EXPECT_TRUE(cells.insert({c.row, c.column}).second) << "channel " << i;
    }
    for (const auto& free : {std::pair{8, 1}, {8, 2}, {9, 2}, {10, 2}, {10, 3}}) {
        EXPECT_EQ(cells.count(free), 0u);
    }
}

}  // namespace
}  // namespace tarn

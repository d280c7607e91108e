/*
 * Checks the texts shown for channel values: two decimals, whole numbers, mode names and switch
 * states. The helpers are tested one by one, then displayText is tested choosing among them by the
 * rule that channelAt gives for a channel.
 */
#include "decoding/display_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace tarn {
namespace {

TEST(DisplayText, TwoDecimals) {
    struct Case {
        double value;
        char separator;
        const char* text;
    };
    // 0.375 and 1.125 have exact binary forms, so they are true ties and show rounding to even:
    // 37.5 hundredths go up to 38, 112.5 go down to 112.
    const Case cases[] = {
        {3.3, '.', "3.30"},
        {-12, '.', "-12.00"},
        {0, '.', "0.00"},
        {0.004, '.', "0.00"},
        {15.529411764705882, '.', "15.53"},
        {15.529411764705882, ',', "15,53"},
        {-5, ',', "-5,00"},
        {1234567.891, '.', "1234567.89"},  // no digit grouping
        {0.375, '.', "0.38"},              // exact half: to the even neighbour
        {1.125, '.', "1.12"},
        {2 * 4 * 2.4 / 256, '.', "0.07"},  // raw 2 of channel 10 is stored a hair below 0.075
        {495, '.', "495.00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(twoDecimals(c.value, c.separator), c.text) << c.value;
    }
}

// Giving every payload byte the same raw value for all 256 values takes each channel through every
// result its conversion can give. printf then serves as an independent reference for the rounding.
TEST(DisplayText, TwoDecimalsAgreesWithPrintfForEveryChannelValue) {
    SubframeGroups groups{};
    for (int raw = 0; raw < 256; ++raw) {
        for (auto& g : groups) {
            g.fill(static_cast<std::uint8_t>(raw));
        }
        const auto values = convertChannels(groups);
        for (const double v : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, "%.2f", v);
            EXPECT_EQ(twoDecimals(v, '.'), expected);
        }
    }
}

// 2.5 goes down to 2 and 3.5 up to 4, the even neighbour each time.
TEST(DisplayText, WholeNumberRoundsHalvesToEven) {
    const std::pair<double, const char*> cases[] = {
        {7, "7"}, {0, "0"}, {-64, "-64"}, {2.5, "2"}, {3.5, "4"}, {2.4, "2"}, {191, "191"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(wholeNumber(value), text) << value;
    }
}

TEST(DisplayText, ModeAndSwitchTexts) {
    EXPECT_EQ(modeText(1), "Mode 1 CW Beacon transmit per 6 minutes");
    EXPECT_EQ(modeText(2), "Mode 2 CW Beacon continously");
    EXPECT_EQ(modeText(3), "Mode 3 CW Beacon and Linear Transponder");
    EXPECT_EQ(modeText(5), "Mode 5 CW Beacon and Telemetry and Linear Transponder");
    EXPECT_EQ(modeText(7), "Mode 7 Testmode");
    // Numbers without a named mode, 0 among them, still give a text that carries the number.
    EXPECT_EQ(modeText(0), "Mode 0 undefined");
    EXPECT_EQ(modeText(12), "Mode 12 undefined");
    // A switch bit of 0 means ON; a value other than 0 or 1 is shown as its number.
    EXPECT_EQ(switchText(0), "ON");
    EXPECT_EQ(switchText(1), "OFF");
    EXPECT_EQ(switchText(2), "2");
}

TEST(DisplayText, RulesOfTheChannels) {
    EXPECT_EQ(displayText(channelAt(5).rule, -12, '.'), "-12.00");
    EXPECT_EQ(displayText(channelAt(11).rule, 7, '.'), "7");
    EXPECT_EQ(displayText(channelAt(14).rule, 3, '.'), "Mode 3 CW Beacon and Linear Transponder");
    EXPECT_EQ(displayText(channelAt(16).rule, 0, '.'), "ON");
    EXPECT_EQ(displayText(channelAt(0).rule, 0, '.'), "0");
}

}  // namespace
}  // namespace tarn

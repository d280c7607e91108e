/*
 * Checks how a time stamp frame of a capture becomes a reception time, and how such a time is
 * turned into milliseconds since 1970. The tests build text or binary frames with the capture
 * builder, hand them to readTimeStamp together with the full frame size, and look at the
 * RxTimeText it fills. A refused frame has to leave that object untouched. Some tests reuse one
 * RxTimeText for several stamps on purpose, because what an earlier stamp left in it must not leak
 * into the next.
 */
#include "decoding/time_stamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tools/capture_builder.h"

namespace tarn {
namespace {

// True only if the frame is taken as a time stamp and the text kept is the head of what was sent,
// cut at kRxTimeTextKept characters. So a stamp that is accepted but stored altered also counts as
// a failure in TextShapes.
bool accepted(const std::string& afterCommand) {
    const auto frame = capture::textTimeStampFrame(afterCommand);
    RxTimeText rxTime;
    return readTimeStamp(frame, frame.size(), rxTime) &&
           rxTime.text() == afterCommand.substr(0, RxTimeText::kRxTimeTextKept);
}

TEST(TimeStamp, TextShapes) {
    const std::pair<const char*, bool> cases[] = {
        {"2026-03-14 09:12:05", true},
        {"2018-08-12 23:59:59 UTC and more text", true},
        {"2026/03/14T09:12:05", true},
        {"2026.03.14 09:12:05", true},
        {"14.03.2026 09:12:05", true},
        {"14-03-2026T09:12:05", true},
        {"14/03/2026 09:12:05.250", true},
        {"2026-03/14 09:12:05", false},  // separators differ
        {"2026_03_14 09:12:05", false},  // no date separator
        {"2026-03-14_09:12:05", false},  // neither space nor T
        {"2026-03-14 09-12-05", false},
        {"2026-03-14 9:12:05", false},
        {"2026-3-14 09:12:05", false},
        {"26-03-14 09:12:05", false},
        {"2026-03-14 09:12:0", false},    // 18 characters
        {"x2026-03-14 09:12:05", false},  // must begin the text
        {"", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(accepted(text), expected) << '"' << text << '"';
    }
}

TEST(TimeStamp, TheOldMarkerBytesAloneAreNoTimeStamp) {
    // A frame holding "201" somewhere, a telemetry frame among them, is no time stamp.
    auto frame = capture::telemetryFrame("QZ7RA", "CQ", 0, {'2', '0', '1', '8'});
    // Starts empty, so the last check shows that a refusal writes nothing into it.
    RxTimeText rxTime;
    EXPECT_FALSE(readTimeStamp(frame, frame.size(), rxTime));
    EXPECT_EQ(rxTime.text(), "");
}

// The cases include both ends of the accepted range, 0 and kLastBinaryStampMillis, and 29 February
// 2000, a leap day in a century year. Each case has a fresh RxTimeText, so no date kept from an
// earlier stamp can help.
TEST(TimeStamp, BinaryMilliseconds) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "1970-01-01 00:00:00.000"},
        {1773479525123ULL, "2026-03-14 09:12:05.123"},
        {1534032000000ULL, "2018-08-12 00:00:00.000"},
        {951782400000ULL, "2000-02-29 00:00:00.000"},
        {kLastBinaryStampMillis, "9999-12-31 23:59:59.999"},
    };
    for (const auto& [millis, expected] : cases) {
        const auto frame = capture::binaryTimeStampFrame(millis);
        RxTimeText rxTime;
        ASSERT_TRUE(readTimeStamp(frame, frame.size(), rxTime)) << millis;
        EXPECT_EQ(rxTime.text(), expected);
    }
}

TEST(TimeStamp, BinaryStampsInARowEachHaveTheirOwnDate) {
    // The date of a stamp is kept for the next one on the same day; a stamp of another day,
    // later or earlier, gets its own.
    const std::pair<std::uint64_t, const char*> stamps[] = {
        {1773479525123ULL, "2026-03-14 09:12:05.123"},
        {1773532799999ULL, "2026-03-14 23:59:59.999"},
        {1773532800000ULL, "2026-03-15 00:00:00.000"},
        {1773479525000ULL, "2026-03-14 09:12:05.000"},
        {951868800000ULL, "2000-03-01 00:00:00.000"},
        {951782399999ULL, "2000-02-28 23:59:59.999"},
    };
    // One object for all stamps, unlike in BinaryMilliseconds. The second and third stamps are one
    // millisecond apart across midnight, the fourth goes back to the day before, and the last two
    // lie on either side of the leap day.
    RxTimeText rxTime;
    for (const auto& [millis, expected] : stamps) {
        rxTime.setMillis(millis);
        EXPECT_EQ(rxTime.text(), expected);
        // The record text stops at the seconds: 19 characters, without the ".123".
        EXPECT_EQ(rxTime.recordText(), std::string(expected).substr(0, 19));
    }
}

// Each frame differs from an acceptable one in a single respect: the value is one too high, a byte
// is missing, a byte is added, or the command byte at index 0 is another. All share one text,
// which must still be empty at the end.
TEST(TimeStamp, BinaryFormRefusals) {
    auto beyond = capture::binaryTimeStampFrame(kLastBinaryStampMillis + 1);
    RxTimeText text;
    EXPECT_FALSE(readTimeStamp(beyond, beyond.size(), text));
    auto shorter = capture::binaryTimeStampFrame(0);
    shorter.pop_back();
    EXPECT_FALSE(readTimeStamp(shorter, shorter.size(), text));
    auto longer = capture::binaryTimeStampFrame(0);
    longer.push_back(0);
    EXPECT_FALSE(readTimeStamp(longer, longer.size(), text));
    auto otherCommand = capture::binaryTimeStampFrame(0);
    otherCommand[0] = 0x08;
    EXPECT_FALSE(readTimeStamp(otherCommand, otherCommand.size(), text));
    EXPECT_TRUE(text.text().empty());
}

TEST(TimeStamp, ATextStampReplacesABinaryOneNotYetRead) {
    RxTimeText rxTime;
    // No text() call follows, so a value still waiting to be formatted must not show up later as
    // 1970-01-01.
    rxTime.setMillis(0);
    const auto frame = capture::textTimeStampFrame("2026-03-14 09:12:05");
    ASSERT_TRUE(readTimeStamp(frame, frame.size(), rxTime));
    EXPECT_EQ(rxTime.text(), "2026-03-14 09:12:05");
    rxTime.setMillis(1773479525123ULL);
    EXPECT_EQ(rxTime.text(), "2026-03-14 09:12:05.123");
}

TEST(TimeStamp, TextIsTakenFromTheHeadOfALongFrame) {
    std::string long_text = "2026-03-14 09:12:05.250";
    long_text.append(3000, 'x');
    const auto frame = capture::textTimeStampFrame(long_text);
    RxTimeText rxTime;
    // Only the first 1025 bytes are passed, while the size tells the length of the whole frame.
    // The kept text ends after the 23 characters of the stamp, before the first "x".
    ASSERT_TRUE(readTimeStamp(std::span(frame).first(1025), frame.size(), rxTime));
    EXPECT_EQ(rxTime.text(), "2026-03-14 09:12:05.250");
    EXPECT_EQ(rxTime.recordText(), "2026-03-14 09:12:05");
}

// Digits after the point are a decimal fraction, so ".5" is 500 ms and ".25" is 250 ms; a point
// without digits adds nothing. Times before 1970 are negative, which is why a missing result is
// nullopt and not a special number.
TEST(TimeStamp, MillisecondsOfAReceptionTime) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"2026-03-14 09:12:05", 1773479525000},
        {"2026-03-14 09:12:05.123", 1773479525123},
        {"2026-03-14T09:12:05.5", 1773479525500},
        {"2026-03-14 09:12:05.25 UTC", 1773479525250},
        {"14.03.2026 09:12:05", 1773479525000},
        {"1970-01-01 00:00:00", 0},
        {"2026-03-14 09:12:05. station", 1773479525000},
        {"2026-02-29 00:00:00", std::nullopt},  // no such day
        {"2026-03-14 24:00:00", std::nullopt},
        {"1969-12-31 23:59:59", -1000},
        {"2026-03-14 09:12", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, millis] : cases) {
        EXPECT_EQ(rxTimeMillis(text), millis) << text;
    }
    // Formatting and reading back must agree up to the last millisecond of the year 9999.
    EXPECT_EQ(rxTimeMillis(formatUtcMillis(253402300799999ULL)), 253402300799999LL);
}

}  // namespace
}  // namespace tarn

/*
 * Checks the CSV header and the record lines that CsvStreamWriter produces, either from a finished
 * record or straight from a beacon cycle. The expected text comes from literal lines or from
 * plainLine, which formats each converted value separately, so the two ways of making a line can
 * be compared. The writer buffers its output, hence finish() has to come before the stream's
 * contents are read.
 */
#include "export/csv_format.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "decoding/channel_table.h"
#include "decoding/display_text.h"
#include "tests/export/export_records.h"

namespace tarn {
namespace {

using testing_support::exampleRecord;
using testing_support::extremeRecord;

// The line of a record as its values read, each formatted on its own: a plain model of the
// formatter, which writes lines from the payload bytes.
std::string plainLine(const TlmRecord& record, char separator) {
    std::string line = record.rxTime + ";";
    // Channel numbers start at 1 and index value directly, so entry 0 is not part of the line.
    for (int i = 1; i <= kChannelCount; ++i) {
        char text[kMaxTwoDecimalsChars];
        // The returned length says how much of the buffer belongs to the number; nothing here
        // relies on a terminating zero.
        line.append(text,
                    formatTwoDecimals(record.value[static_cast<std::size_t>(i)], separator, text));
        line.push_back(';');
    }
    // The last value has its semicolon too, so a line has as many semicolons as the header: one
    // for the time and one per channel.
    return line + "\r\n";
}

TEST(Csv, HeaderHas26FieldsAndEndsWithASemicolon) {
    const std::string header = csvHeader();
    // rfind with position 0 can only match at the very start, which makes this a "starts with"
    // check.
    EXPECT_EQ(header.rfind("UTC;prim Power Volt;prim Power Curr;DC/DC Voltage;", 0), 0u);
    EXPECT_TRUE(header.ends_with(";CPU WD Switch;CPU WD Resets;\r\n"));
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 26);
}

std::string lineOf(const TlmRecord& record, char separator) {
    std::ostringstream out;
    CsvStreamWriter writer(out, separator);
    writer.writeRecord(record);
    EXPECT_TRUE(writer.finish());
    return out.str();
}

TEST(Csv, ExampleLineWithBothSeparators) {
    // The ten zeros are channels 16 to 25. The leading semicolon closes channel 15, whose value
    // ends the literal before it.
    const std::string zeros = ";0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;\r\n";
    std::string commaZeros = zeros;
    std::replace(commaZeros.begin(), commaZeros.end(), '.', ',');
    EXPECT_EQ(lineOf(exampleRecord(), ','),
              "2026-03-14 09:12:05;15,53;97,06;3,11;77,65;26,00;31,00;1,29;120,00;1,50;6,75;"
              "3,00;5,00;2,00;4,00;4,00" +
                  commaZeros);
    EXPECT_EQ(lineOf(exampleRecord(), '.'),
              "2026-03-14 09:12:05;15.53;97.06;3.11;77.65;26.00;31.00;1.29;120.00;1.50;6.75;"
              "3.00;5.00;2.00;4.00;4.00" +
                  zeros);
}

// Without a reception time the first field stays empty but keeps its semicolon, so the columns do
// not shift. The -64.00 is channel 5: the example's byte 90 gives 26 there, and the byte 0 of this
// record gives 0 - 64.
TEST(Csv, EmptyReceptionTimeAndNegativeValues) {
    const std::string line = lineOf(extremeRecord(), '.');
    EXPECT_EQ(line, plainLine(extremeRecord(), '.'));
    EXPECT_EQ(line.rfind(";", 0), 0u);
    EXPECT_NE(line.find(";-64.00;"), std::string::npos);
}

TEST(Csv, StreamWriterWritesEveryLineInOrder) {
    std::ostringstream out;
    CsvStreamWriter writer(out, '.');
    writer.writeHeader();
    TlmRecord r = exampleRecord();
    std::string expected = csvHeader();
    for (int i = 0; i < 5000; ++i) {  // several flushes of the writer's buffer
        r.groups[1][3] = static_cast<std::uint8_t>(i % 256);
        // The values must be converted again after the byte changes, as plainLine reads value and
        // not groups.
        r.value = convertChannels(r.groups);
        writer.writeRecord(r);
        expected += plainLine(r, '.');
    }
    ASSERT_TRUE(writer.finish());
    // The header is not counted as a line.
    EXPECT_EQ(writer.lines(), 5000u);
    EXPECT_EQ(out.str(), expected);
}

TEST(Csv, ALineMadeFromACycleIsTheLineOfItsValues) {
    // Every byte value at every payload position (the first 256 cycles), then random cycles,
    // with reception times of every length up to 19 characters; both separators.
    std::mt19937 random(9);
    const std::string time = "2026-03-14 09:12:05";
    for (const char separator : {'.', ','}) {
        std::ostringstream fromCycles;
        std::string expected;
        CsvStreamWriter cycles(fromCycles, separator);
        // Reused for all cycles, so fillRecord has to replace everything the line depends on: at n
        // = 20 an empty time follows one of 19 characters.
        TlmRecord record;
        for (int n = 0; n < 3000; ++n) {
            SubframeGroups groups;
            for (auto& group : groups) {
                for (auto& byte : group) {
                    // Below 256 all payload bytes of a cycle are equal to n. The random ones after
                    // that come from a fixed seed, so a failure can be repeated.
                    byte = static_cast<std::uint8_t>(n < 256 ? n : random());
                }
            }
            const std::array<std::uint8_t, 6> source{0xA2, 0xB4, 0x6E, 0xA4, 0x82, 0x40};
            const std::array<std::uint8_t, 6> destination{0x86, 0xA2, 0x40, 0x40, 0x40, 0x41};
            // A view into time, which outlives the loop; its length runs from 0 to 19 and starts
            // again.
            const std::string_view rxTime = std::string_view(time).substr(0, n % 20);
            const BeaconCycle cycle{groups, source, destination, rxTime, rxTime};
            cycles.addCycle(cycle);
            fillRecord(cycle, record);
            expected += plainLine(record, separator);
        }
        ASSERT_TRUE(cycles.finish());
        EXPECT_EQ(cycles.lines(), 3000u);
        EXPECT_EQ(fromCycles.str(), expected) << separator;
    }
}

}  // namespace
}  // namespace tarn

/*
 * Checks the CSV text at three levels: the header, single lines from CsvFormatter, and whole
 * streams from CsvStreamWriter. The stream writer buffers its lines, so finish must come before
 * the output is compared. It accepts either a TlmRecord or a BeaconCycle, and both ways must give
 * the same text.
 */
#include "decoding/csv_format.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace tarn {
namespace {

// Fills channels 1 to 15 and leaves the last ten at zero. The first values are written as
// conversions of raw bytes: 200 * 6 * 3.3 / 255 is 15.529..., printed as 15.53.
TlmRecord exampleRecord() {
    TlmRecord r;
    r.rxTime = "2026-03-14 09:12:05";
    r.path = "QZ7RA  -> CQ    ";
    const double values[] = {200 * 6 * 3.3 / 255,
                             50 * 1000 * 0.15 * 3.3 / 255,
                             150 * 1.6 * 3.3 / 255,
                             30 * 1000 * 0.2 * 3.3 / 255,
                             26,
                             31,
                             100 * 3.3 / 255,
                             120,
                             1.5,
                             6.75,
                             3,
                             5,
                             2,
                             4,
                             4};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        r.value[i + 1] = values[i];
    }
    return r;
}

TEST(Csv, HeaderHas26FieldsAndEndsWithASemicolon) {
    const std::string header = csvHeader();
    EXPECT_EQ(header.rfind("UTC;prim Power Volt;prim Power Curr;DC/DC Voltage;", 0), 0u);
    EXPECT_TRUE(header.ends_with(";CPU WD Switch;CPU WD Resets;\r\n"));
    // One semicolon closes each field, the last included: the time and 25 channels.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 26);
}

TEST(Csv, ExampleLineWithBothSeparators) {
    const std::string zeros = ";0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;0.00;\r\n";
    std::string line;
    CsvFormatter(',').appendLine(exampleRecord(), line);
    std::string commaZeros = zeros;
    std::replace(commaZeros.begin(), commaZeros.end(), '.', ',');
    EXPECT_EQ(line,
              "2026-03-14 09:12:05;15,53;97,06;3,11;77,65;26,00;31,00;1,29;120,00;1,50;6,75;"
              "3,00;5,00;2,00;4,00;4,00" +
                  commaZeros);
    // appendLine adds to the string it is given, so the first line has to go before the next is
    // compared.
    line.clear();
    CsvFormatter('.').appendLine(exampleRecord(), line);
    EXPECT_EQ(line,
              "2026-03-14 09:12:05;15.53;97.06;3.11;77.65;26.00;31.00;1.29;120.00;1.50;6.75;"
              "3.00;5.00;2.00;4.00;4.00" +
                  zeros);
}

TEST(Csv, EmptyReceptionTimeAndNegativeValues) {
    TlmRecord r;
    r.value[5] = -5;
    std::string line;
    CsvFormatter('.').appendLine(r, line);
    // An empty time still takes its field, so the line opens with a semicolon and -5.00 stays in
    // the fifth channel's place.
    EXPECT_EQ(line.rfind(";0.00;0.00;0.00;0.00;-5.00;", 0), 0u);
}

TEST(Csv, StreamWriterWritesEveryLineInOrder) {
    std::ostringstream out;
    CsvStreamWriter writer(out, '.');
    writer.writeHeader();
    TlmRecord r = exampleRecord();
    std::string expected = csvHeader();
    CsvFormatter formatter('.');
    for (int i = 0; i < 5000; ++i) {  // several flushes of the writer's buffer
        // Neighbouring lines differ in channel 8, so a lost or swapped line shows in the
        // comparison.
        r.value[8] = i % 256;
        writer.addRecord(r);
        formatter.appendLine(r, expected);
    }
    ASSERT_TRUE(writer.finish());
    // The header is not counted as a line.
    EXPECT_EQ(writer.lines(), 5000u);
    EXPECT_EQ(out.str(), expected);
}

TEST(Csv, ALineMadeFromACycleIsTheLineOfItsRecord) {
    // Every byte value at every payload position (the first 256 cycles), then random cycles,
    // with reception times of every length up to 19 characters; both separators.
    std::mt19937 random(9);
    const std::string time = "2026-03-14 09:12:05";
    for (const char separator : {'.', ','}) {
        std::ostringstream fromCycles;
        std::ostringstream fromRecords;
        CsvStreamWriter cycles(fromCycles, separator);
        CsvStreamWriter records(fromRecords, separator);
        // One record serves all cycles, so fillRecord has to overwrite what the last cycle left:
        // at n = 20 the time shrinks from 19 characters to none.
        TlmRecord record;
        for (int n = 0; n < 3000; ++n) {
            SubframeGroups groups;
            for (auto& group : groups) {
                for (auto& byte : group) {
                    // Up to n = 255 all sixteen payload bytes equal n; after that each is the low
                    // eight bits of a random number.
                    byte = static_cast<std::uint8_t>(n < 256 ? n : random());
                }
            }
            const std::array<std::uint8_t, 6> source{0xA2, 0xB4, 0x6E, 0xA4, 0x82, 0x40};
            const std::array<std::uint8_t, 6> destination{0x86, 0xA2, 0x40, 0x40, 0x40, 0x41};
            const BeaconCycle cycle{groups, source, destination,
                                    std::string_view(time).substr(0, n % 20)};
            cycles.addCycle(cycle);
            fillRecord(cycle, record);
            records.addRecord(record);
        }
        ASSERT_TRUE(cycles.finish());
        ASSERT_TRUE(records.finish());
        EXPECT_EQ(cycles.lines(), 3000u);
        EXPECT_EQ(fromCycles.str(), fromRecords.str()) << separator;
    }
}

}  // namespace
}  // namespace tarn

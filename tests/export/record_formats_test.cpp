/*
 * Checks the text that the CSV, JSON and Influx record writers make of a beacon cycle. Every test
 * but the one for names sends single cycles through write(), which builds the address fields, runs
 * a fresh writer and returns its text with its counters. The two example tests compare a complete
 * line, so a change to field order, number form or time form shows up there first. Expected values
 * are literals, except in the read-back test, which takes them from convertChannels().
 */
#include "export/record_formats.h"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>

#include "decoding/channel_table.h"
#include "tests/export/export_records.h"

namespace tarn {
namespace {

using testing_support::kExampleGroups;
using testing_support::kExtremeGroups;

// The address field of a call sign as the frame holds it: six characters, each shifted left.
std::array<std::uint8_t, 6> address(std::string_view call) {
    // A shorter call is padded with spaces and a longer one is cut at six characters: "CQ" becomes
    // 0x86 0xA2 and then 0x40 four times.
    std::array<std::uint8_t, 6> field{};
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] = static_cast<std::uint8_t>((i < call.size() ? call[i] : ' ') << 1);
    }
    return field;
}

// What one writer has produced, taken after finish(): the whole text and the two counters.
struct Written {
    std::string text;
    std::uint64_t lines = 0;
    std::uint64_t skipped = 0;
};

Written write(RecordFormat format, const SubframeGroups& groups, std::string_view source,
              std::string_view rxTimeText, const RecordTextOptions& options = {}) {
    std::ostringstream out;
    const auto writer = makeRecordTextWriter(format, out, options);
    const auto from = address(source);
    const auto to = address("CQ");
    // The time goes in twice, cut to 19 characters and whole: "2026-03-14 09:12:05.25 UTC" gives
    // "2026-03-14 09:12:05" beside the full text. An empty time is fine too, as substr(0, 19)
    // takes no more than there is.
    writer->addCycle(BeaconCycle{groups, from, to, rxTimeText.substr(0, 19), rxTimeText});
    EXPECT_TRUE(writer->finish());
    return {out.str(), writer->lines(), writer->skipped()};
}

TEST(RecordFormats, Names) {
    EXPECT_EQ(recordFormatNamed("csv"), RecordFormat::Csv);
    EXPECT_EQ(recordFormatNamed("jsonl"), RecordFormat::JsonLines);
    EXPECT_EQ(recordFormatNamed("influx"), RecordFormat::InfluxLine);
    // Names are matched by case, so only the lower-case form is known.
    EXPECT_EQ(recordFormatNamed("JSON"), std::nullopt);
    const char* const expected[] = {
        "prim_power_volt",  "prim_power_curr",  "dc_dc_voltage",   "dc_dc_current",
        "obc_temp",         "rf_pa_temp",       "rx_acg_voltage",  "rf_power_forw",
        "rf_power_refl",    "obc_power_volt",   "obc_resets",      "tlm_packet_cnt",
        "satellite_number", "curr_op_mode",     "poweron_op_mode", "i2c_sw_wd_flag",
        "i2c_reconnects",   "tc_sw_wd_switch",  "tc_sw_wd_resets", "adc_sw_wd_switch",
        "adc_sw_wd_resets", "spi_sw_wd_switch", "spi_reconnects",  "cpu_wd_switch",
        "cpu_wd_resets"};
    // Channels count from 1 and the table from 0, hence c - 1.
    for (int c = 1; c <= kChannelCount; ++c) {
        EXPECT_EQ(channelFieldName(c), expected[c - 1]) << c;
    }
}

TEST(RecordFormats, JsonLineOfTheExampleRecord) {
    const Written w =
        write(RecordFormat::JsonLines, kExampleGroups, "QZ7RA", "2026-03-14 09:12:05.25 UTC");
    EXPECT_EQ(w.lines, 1u);
    // The fraction .25 is filled up to milliseconds and UTC becomes Z. The source keeps its
    // padding to six characters in the path, while the destination loses its own. The line end
    // stands in an ordinary literal, because a raw one would hold a backslash and an n.
    EXPECT_EQ(
        w.text,
        R"({"time":"2026-03-14T09:12:05.250Z","satellite":"TARN-6A","path":"QZ7RA  -> CQ",)"
        R"("channels":{"prim_power_volt":15.529411764705882,"prim_power_curr":97.05882352941177,)"
        R"("dc_dc_voltage":3.1058823529411765,"dc_dc_current":77.6470588235294,"obc_temp":26,)"
        R"("rf_pa_temp":31,"rx_acg_voltage":1.2941176470588236,"rf_power_forw":120,)"
        R"("rf_power_refl":1.5,"obc_power_volt":6.75,"obc_resets":3,"tlm_packet_cnt":5,)"
        R"("satellite_number":2,"curr_op_mode":{"value":4,"text":"Mode 4 CW Beacon and Telemetry"},)"
        R"("poweron_op_mode":{"value":4,"text":"Mode 4 CW Beacon and Telemetry"},)"
        R"("i2c_sw_wd_flag":{"value":0,"text":"ON"},"i2c_reconnects":0,)"
        R"("tc_sw_wd_switch":{"value":0,"text":"ON"},"tc_sw_wd_resets":0,)"
        R"("adc_sw_wd_switch":{"value":0,"text":"ON"},"adc_sw_wd_resets":0,)"
        R"("spi_sw_wd_switch":{"value":0,"text":"ON"},"spi_reconnects":0,)"
        R"("cpu_wd_switch":{"value":0,"text":"ON"},"cpu_wd_resets":0}})"
        "\n");
}

TEST(RecordFormats, JsonWithoutTimeOrSatelliteAndWithAPathToEscape) {
    const Written w = write(RecordFormat::JsonLines, kExtremeGroups, "A\"\\\x40", "");
    // rfind() with position 0 can match only at the start, so this tests a prefix. The quote and
    // the backslash of the call come out escaped, and a source of no known satellite gives null.
    EXPECT_EQ(w.text.rfind(R"({"time":null,"satellite":null,"path":"A\"\\@)", 0), 0u) << w.text;
    EXPECT_NE(w.text.find(R"("obc_temp":-64,)"), std::string::npos);
    EXPECT_NE(w.text.find(R"("curr_op_mode":{"value":7,"text":"Mode 7 Testmode"})"),
              std::string::npos);
    EXPECT_NE(w.text.find(R"("cpu_wd_switch":{"value":1,"text":"OFF"})"), std::string::npos);
}

TEST(RecordFormats, JsonNumbersReadBackAsTheValues) {
    // Every byte value in every payload position.
    for (int b = 0; b < 256; ++b) {
        SubframeGroups groups;
        for (auto& group : groups) {
            group.fill(static_cast<std::uint8_t>(b));
        }
        const auto values = convertChannels(groups);
        const Written w = write(RecordFormat::JsonLines, groups, "QZ7RB", "2026-03-14 09:12:05");
        for (int c = 1; c <= kChannelCount; ++c) {
            // The quotes and the colon belong to the key, so that a name cannot match inside a
            // longer one.
            const std::string key = '"' + channelFieldName(c) + "\":";
            auto at = w.text.find(key);
            ASSERT_NE(at, std::string::npos);
            at += key.size();
            // Modes and switches are objects, such as {"value":4,"text":...}; skipping the 9
            // characters of {"value": leads to the number itself.
            if (w.text.compare(at, 9, "{\"value\":") == 0) {
                at += 9;
            }
            double read = 0;
            std::from_chars(w.text.data() + at, w.text.data() + w.text.size(), read);
            // Compared exactly, without a tolerance: the digits written must be enough to give
            // back the same double.
            EXPECT_EQ(read, values[static_cast<std::size_t>(c)])
                << "channel " << c << " byte " << b;
        }
    }
}

TEST(RecordFormats, InfluxLineOfTheExampleRecord) {
    const Written w =
        write(RecordFormat::InfluxLine, kExampleGroups, "QZ7RB", "14.03.2026 09:12:05",
              {.decimalSeparator = '.', .station = "DL0ABC", .source = "live"});
    // Counters and modes carry the integer suffix i, while measured values go without it even when
    // whole, as in obc_temp=26. A switch is true for the raw value 0, which JSON shows as ON. The
    // day-first time is understood as well and ends the line as milliseconds since 1970.
    EXPECT_EQ(w.text,
              "tarn6,satellite=TARN-6B,station=DL0ABC,source=live "
              "prim_power_volt=15.529411764705882,prim_power_curr=97.05882352941177,"
              "dc_dc_voltage=3.1058823529411765,dc_dc_current=77.6470588235294,obc_temp=26,"
              "rf_pa_temp=31,rx_acg_voltage=1.2941176470588236,rf_power_forw=120,"
              "rf_power_refl=1.5,obc_power_volt=6.75,obc_resets=3i,tlm_packet_cnt=5i,"
              "satellite_number=2i,curr_op_mode=4i,poweron_op_mode=4i,i2c_sw_wd_flag=true,"
              "i2c_reconnects=0i,tc_sw_wd_switch=true,tc_sw_wd_resets=0i,adc_sw_wd_switch=true,"
              "adc_sw_wd_resets=0i,spi_sw_wd_switch=true,spi_reconnects=0i,cpu_wd_switch=true,"
              "cpu_wd_resets=0i 1773479525000\n");
}

TEST(RecordFormats, InfluxTagsAreEscapedAndARecordWithoutTimeIsSkipped) {
    const struct {
        const char* station;
        const char* expected;
    } cases[] = {
        {"DL 0,A=B", "tarn6,station=DL\\ 0\\,A\\=B,source=file "},
        {"a\nb", "tarn6,station=a_b,source=file "},
        {"", "tarn6,source=file "},
    };
    // The space that ends each expected prefix closes the tags, so it also proves that no
    // satellite tag is written for NOSAT and no station tag for an empty station.
    for (const auto& c : cases) {
        const Written w =
            write(RecordFormat::InfluxLine, kExtremeGroups, "NOSAT", "2026-03-14 09:12:05",
                  {.decimalSeparator = '.', .station = c.station, .source = "file"});
        EXPECT_EQ(w.text.rfind(c.expected, 0), 0u) << w.text;
        EXPECT_NE(w.text.find(",cpu_wd_switch=false,"), std::string::npos);
    }
    // JSON writes a null time, but here the record is left out and counted as skipped; finish()
    // still succeeds, as write() checks.
    const Written none = write(RecordFormat::InfluxLine, kExampleGroups, "QZ7RA", "");
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.lines, 0u);
    EXPECT_EQ(none.skipped, 1u);
}

TEST(RecordFormats, CsvIsTheCsvWriter) {
    const Written w = write(RecordFormat::Csv, kExampleGroups, "QZ7RA", "2026-03-14 09:12:05.250",
                            {.decimalSeparator = ',', .station = {}, .source = "file"});
    // Values are rounded to two decimals with the chosen separator, 15.529... to 15,53, and the
    // time shows no fraction.
    EXPECT_EQ(w.text.rfind("2026-03-14 09:12:05;15,53;97,06;", 0), 0u);
}

}  // namespace
}  // namespace tarn

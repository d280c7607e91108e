#pragma once

// The text formats of records besides CSV (csv_format.h), for dashboards and time-series
// databases. Both write one line per record, "\n" at its end, UTF-8.
//
// JSON Lines, one object a record:
//
//   {"time":"2026-03-14T09:12:05.000Z","satellite":"TARN-6A","path":"QZ7RA  -> CQ",
//    "channels":{"prim_power_volt":15.529411764705882,…,
//                "curr_op_mode":{"value":4,"text":"Mode 4 CW Beacon and Telemetry"},…,
//                "cpu_wd_switch":{"value":0,"text":"ON"},"cpu_wd_resets":0}}
//
// `time` is the reception time in ISO 8601 UTC with milliseconds, or null before the first
// time stamp (and for a stamp before 1970); `satellite` is null for a path that names neither satellite; `path` is the
// record's call-sign path without its outer spaces. Each channel is named by channelFieldName
// and holds its engineering value as the shortest number that reads back as the same double;
// modes and switches hold an object with the value and the text the window shows for it.
//
// InfluxDB line protocol, one point a record, the time in milliseconds (write with
// precision=ms):
//
//   tarn6,satellite=TARN-6A,station=DL0ABC,source=file prim_power_volt=15.529411764705882,…,
//   obc_resets=3i,…,curr_op_mode=4i,…,cpu_wd_switch=true,cpu_wd_resets=0i 1773479525000
//
// Tags: `satellite` (left out for a path that names neither), `station` (left out when no
// call sign is set), `source`; commas, spaces and "=" in tag values are escaped with a
// backslash, and control characters become "_". Fields: a float for each measured value, an
// integer ("i") for counters, resets, the satellite number and the modes, a boolean for each
// switch (true when it is ON). A record without a reception time (or with one before 1970) has
// no point: it is counted in skipped().

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "export/csv_format.h"

namespace tarn {

enum class RecordFormat { Csv, JsonLines, InfluxLine };

// "csv", "jsonl" or "influx"; nothing for any other name.
std::optional<RecordFormat> recordFormatNamed(std::string_view name);

// What every text of `format` with a record in it begins with: the CSV header line, CR LF
// included; "{\"time\":" of JSON Lines; "tarn6," of line protocol.
std::string recordFormatBeginning(RecordFormat format);

// The field name of channel 1..25 in JSON Lines and line protocol: its caption in lower case,
// each run of other characters than letters and digits one "_" ("DC/DC Voltage" gives
// "dc_dc_voltage").
std::string channelFieldName(int channel);

struct RecordTextOptions {
    char decimalSeparator = '.';  // CSV only
    std::string station;          // line protocol's `station` tag; empty: none
    std::string source = "file";  // line protocol's `source` tag: live, file or list
};

// A writer of `format` into `out`.
std::unique_ptr<RecordTextWriter> makeRecordTextWriter(RecordFormat format, std::ostream& out,
                                                       const RecordTextOptions& options);

}  // namespace tarn

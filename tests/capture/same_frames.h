#pragma once

// The same frames as a KISS capture and as a frame list, and the CSV of captures decoded as
// one batch: what the tests of the capture formats hold the formats against.

#include <sstream>
#include <string>
#include <vector>

#include "export/csv_format.h"
#include "capture/capture_file.h"
#include "tools/capture_builder.h"

namespace tarn::testing_support {

inline const SubframeGroups kGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
inline const SubframeGroups kOtherGroups{
    {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 0x21}, {0x11, 0x80, 0, 0}}};

inline std::string stamp(int n) {
    return "2026-11-30 21:04:" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// `cycles` cycles, each after its own time stamp, as a KISS capture and as a frame list (each
// line carries the stamp of its cycle).
struct SameFrames {
    capture::CaptureBuilder capture;
    capture::FrameListBuilder list{"\r\n"};
};

inline SameFrames sameFrames(int cycles) {
    SameFrames same;
    same.list.text("timestamp|frame");
    for (int n = 0; n < cycles; ++n) {
        const SubframeGroups& groups = n % 2 == 0 ? kGroups : kOtherGroups;
        const char* source = n % 2 == 0 ? "QZ7RA" : "QZ7RB";
        for (int s = 0; s < 4; ++s) {
            const capture::Bytes frame = capture::telemetryFrame(
                source, "CQ", static_cast<std::uint8_t>(s), groups[static_cast<std::size_t>(s)]);
            same.capture.frame(capture::textTimeStampFrame(stamp(n))).frame(frame);
            same.list.line(stamp(n), frame);
        }
    }
    return same;
}

// The CSV of the captures at `paths`, decoded as one batch.
inline std::string csvOf(const std::vector<std::string>& paths) {
    std::ostringstream out;
    CsvStreamWriter writer(out, '.');
    writer.writeHeader();
    CaptureDecoder decoder;
    for (const std::string& path : paths) {
        decodeFile(path, decoder, writer);
    }
    writer.finish();
    return out.str();
}

}  // namespace tarn::testing_support

#pragma once

// What the tests of tarn-tlm live send and compare: cycles as Dire Wolf and gr-satellites
// serve them, and the CSV that `tarn-tlm csv` makes of a capture.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tools/capture_builder.h"

namespace tarn::testing_support {

inline const SubframeGroups kLiveGroups{
    {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
inline constexpr std::uint64_t kServerClock = 1773479525250ULL;

inline ProgramResult tlm(const std::vector<std::string>& args) {
    return runProgram(TARN_TLM_PATH, args,
                      testing_support::RunOptions::within(std::chrono::seconds(60)));
}

inline std::size_t lines(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The CSV that `tarn-tlm csv` makes of `capture`.
inline std::string csvOf(const std::string& capture, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args{"csv"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(capture);
    return tlm(args).out;
}

// `count` cycles as Dire Wolf serves them: frames alone.
inline capture::Bytes plainCycles(int count) {
    capture::CaptureBuilder c;
    for (int n = 0; n < count; ++n) {
        c.cycle(n % 2 == 0 ? "QZ7RA" : "QZ7RB", "CQ", kLiveGroups,
                static_cast<std::uint8_t>(4 * n));
    }
    return c.bytes();
}

// `count` cycles as gr-satellites serves them: a binary stamp of its clock before every frame.
inline capture::Bytes stampedCycles(int count) {
    capture::CaptureBuilder c;
    for (int n = 0; n < count; ++n) {
        for (int s = 0; s < 4; ++s) {
            c.frame(capture::binaryTimeStampFrame(kServerClock + 1000 * (4 * n + s)));
            c.subframe("QZ7RA", "CQ", s, kLiveGroups[static_cast<std::size_t>(s)]);
        }
    }
    return c.bytes();
}

inline capture::Bytes textStampedCycles(int count) {
    capture::CaptureBuilder c;
    for (int n = 0; n < count; ++n) {
        for (int s = 0; s < 4; ++s) {
            c.frame(capture::textTimeStampFrame("2018-08-12 10:0" + std::to_string(n % 10) + ":0" +
                                                std::to_string(s)));
            c.subframe("QZ7RB", "CQ", s, kLiveGroups[static_cast<std::size_t>(s)]);
        }
    }
    return c.bytes();
}

}  // namespace tarn::testing_support

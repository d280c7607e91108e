// Writes the bundled sample captures: two files of one pass over the ground station, with
// cycles of both satellites, time stamps of both conventions dated 2026, a frame that is no
// telemetry, and one cycle that begins in the first file and ends in the second; and a frame
// list of a later pass as the SatNOGS network exports it, with a header line before the frames.
//
//   make-samples DIRECTORY
//   make-samples --help | --version

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "export/output_file.h"
#include "platform/program_start.h"
#include "tarn_version.h"
#include "tools/capture_builder.h"

namespace {

using tarn::SubframeGroups;
using tarn::capture::CaptureBuilder;
using tarn::capture::FrameListBuilder;

constexpr std::uint64_t kPassStartMillis = 1773479525000ULL;  // 2026-03-14 09:12:05 UTC

SubframeGroups cycleBytes(int n, int satellite) {
    const auto u8 = [](int v) { return static_cast<std::uint8_t>(v); };
    return {{
        {u8(200 + n % 5), u8(50 + (n * 3) % 20), u8(150 - n % 4), u8(30 + n % 7)},
        {u8(90 - n % 3), u8(95 + n % 4), u8(100), u8(120 + n)},
        {u8(15 + n % 2), u8(180 - n), u8(3), u8(((n % 16) << 4) | satellite)},
        {u8(0x44), u8(n % 3 == 0 ? 0x11 : 0x00), u8(0x00), u8(0x80 * (n % 2))},
    }};
}

std::string clock(std::uint64_t millis, bool dayFirst) {
    const std::uint64_t seconds = millis / 1000;
    const unsigned s = seconds % 60;
    const unsigned m = seconds / 60 % 60;
    const unsigned h = seconds / 3600 % 24;
    char text[64];
    if (dayFirst) {
        std::snprintf(text, sizeof text, "14.03.2026 %02u:%02u:%02u", h, m, s);
    } else {
        std::snprintf(text, sizeof text, "2026-03-14 %02u:%02u:%02u UTC", h, m, s);
    }
    return text;
}

// "2026-11-30 21:04:07", `seconds` after 21:04:07 on that day, as SatNOGS writes its times.
std::string satnogsTime(int seconds) {
    const int t = 21 * 3600 + 4 * 60 + 7 + seconds;
    char text[32];
    std::snprintf(text, sizeof text, "2026-11-30 %02d:%02d:%02d", t / 3600 % 24, t / 60 % 60,
                  t % 60);
    return text;
}

bool write(const std::string& path, const tarn::capture::Bytes& bytes) {
    const tarn::OutputResult written = tarn::writeOutputFile(path, {}, [&bytes](std::ostream& out) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    });
    if (written.outcome != tarn::OutputResult::Outcome::Written) {
        std::cerr << "make-samples: " << path << ": " << written.reason << '\n';
        return false;
    }
    return true;
}

constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: make-samples DIRECTORY\n"
    "       make-samples --help | --version\n";

constexpr const char* kHelp =
    "\n"
    "Writes the bundled sample captures into DIRECTORY, which must exist: two KISS captures\n"
    "of one pass, tarn6-2026-03-14-a.kss and tarn6-2026-03-14-b.kss, with a cycle that\n"
    "begins in the first and ends in the second, and tarn6-2026-11-30-satnogs.csv, a frame\n"
    "list of a later pass as the SatNOGS network exports it. Files of these names are\n"
    "replaced.\n"
    "\n"
    "Options:\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "Exit status: 0 on success, 1 when a file could not be written, 2 on a usage error.\n";

// Writes the help or the version text; one that could not be written all is a failure.
int show(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
        return 0;
    }
    const int reason = errno;
    std::cerr << "make-samples: standard output: "
              << (reason != 0 ? std::strerror(reason) : "write failed") << '\n';
    return 1;
}

int usageError(const std::string& problem) {
    std::cerr << "make-samples: " << problem << '\n' << kUsage;
    return kExitUsage;
}

// The directory the arguments name, or the exit status of what they ask for instead. As with
// tarn-tlm, "--help" or "--version" is answered unless an argument not understood comes first.
std::variant<std::string, int> directoryOf(const std::vector<std::string>& args) {
    CLI::App app("", "make-samples");
    // A name such as /home/samples is a directory on Windows too, never an option "/home".
    app.allow_windows_style_options(false);
    app.set_help_flag();
    app.allow_extras();
    std::string dir;
    app.add_flag("-h,--help");
    app.add_flag("--version");
    app.add_option("DIRECTORY", dir);
    try {
        // CLI11 takes the arguments last first.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        return usageError(error.what());
    }
    std::vector<std::string> extra = app.remaining();
    std::erase(extra, "--");
    const auto firstAt = [&args](const std::string& arg) {
        return std::find(args.begin(), args.end(), arg) - args.begin();
    };
    const auto extraAt = extra.empty() ? std::ssize(args) : firstAt(extra.front());
    const auto helpAt = std::min(firstAt("--help"), firstAt("-h"));
    const auto versionAt = firstAt("--version");
    if ((app.count("--help") > 0 || app.count("--version") > 0) &&
        std::min(helpAt, versionAt) < std::min(extraAt, firstAt("--"))) {
        return show(helpAt < versionAt ? std::string(kUsage) + kHelp
                                       : std::string("make-samples ") + tarn::kVersion + '\n');
    }
    if (!extra.empty()) {
        const std::string& arg = extra.front();
        return usageError(arg.size() > 1 && arg[0] == '-' && extraAt < firstAt("--")
                              ? "unknown option " + arg
                              : "one DIRECTORY, not also " + arg);
    }
    if (app.count("DIRECTORY") == 0) {
        return usageError("no DIRECTORY given");
    }
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    tarn::platform::useBinaryStandardStreams();
    const auto directory = directoryOf(tarn::platform::programArguments(argc, argv));
    if (const int* status = std::get_if<int>(&directory)) {
        return *status;
    }
    const std::string& dir = std::get<std::string>(directory);
    std::uint64_t now = kPassStartMillis;
    auto stampText = [&](CaptureBuilder& c, bool dayFirst) {
        c.frame(tarn::capture::textTimeStampFrame(clock(now, dayFirst)));
    };
    auto stampBinary = [&](CaptureBuilder& c) {
        c.frame(tarn::capture::binaryTimeStampFrame(now));
    };

    CaptureBuilder first;
    first.frame(tarn::capture::plainFrame("QZ7RA>CQ:TARN-6A beacon on air"));
    for (int n = 0; n < 3; ++n) {
        stampText(first, false);
        first.cycle("QZ7RA", "CQ", cycleBytes(n, 1), static_cast<std::uint8_t>(4 * n));
        now += 20000;
    }
    for (int n = 3; n < 5; ++n) {
        stampBinary(first);
        first.cycle("QZ7RB", "CQ", cycleBytes(n, 2), static_cast<std::uint8_t>(4 * n));
        now += 20000;
    }
    // The pass is split into two files in the middle of a cycle of TARN-6B.
    const SubframeGroups split = cycleBytes(5, 2);
    stampBinary(first);
    for (int s = 0; s < 3; ++s) {
        first.subframe("QZ7RB", "CQ", s, split[static_cast<std::size_t>(s)], 20);
    }

    CaptureBuilder second;
    second.subframe("QZ7RB", "CQ", 3, split[3], 20);
    now += 20000;
    for (int n = 6; n < 9; ++n) {
        stampText(second, true);
        second.cycle("QZ7RA", "CQ", cycleBytes(n, 1), static_cast<std::uint8_t>(4 * n));
        now += 20000;
    }
    stampBinary(second);
    second.cycle("QZ7RB", "CQ", cycleBytes(9, 2), 36);

    // A later pass heard by the SatNOGS network: one line a frame, each with its own time.
    FrameListBuilder list;
    list.text("timestamp|frame");
    int seconds = 0;
    list.line(satnogsTime(seconds), tarn::capture::plainFrame("QZ7RA>CQ:TARN-6A beacon on air"));
    for (int n = 10; n < 16; ++n) {
        const bool b = n % 3 == 2;
        for (int s = 0; s < 4; ++s) {
            seconds += 5;
            list.subframe(satnogsTime(seconds), b ? "QZ7RB" : "QZ7RA", "CQ", s,
                          cycleBytes(n, b ? 2 : 1)[static_cast<std::size_t>(s)],
                          static_cast<std::uint8_t>(4 * n));
        }
    }

    const bool ok = write(dir + "/tarn6-2026-03-14-a.kss", first.bytes()) &&
                    write(dir + "/tarn6-2026-03-14-b.kss", second.bytes()) &&
                    write(dir + "/tarn6-2026-11-30-satnogs.csv", list.bytes());
    return ok ? 0 : 1;
}

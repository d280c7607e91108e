// The archive at the scale of a decade: generates captures of both satellites (passes of a few
// minutes, six a day each, a cycle every 2.5 s after a binary stamp), adds them day by day
// through the decoder as `tarn-tlm archive add` does (one capture, one batch), then measures
// the queries. Prints the figures; run it by hand:
//
//   archive_bench [--records N] [--dir DIR] [--keep] [--one-batch]
//
// --one-batch adds the decade as one capture in one batch (one transaction), to show that
// memory stays flat however large a batch is.
// Figures: add rate (records a second, decoding included, one thread), peak memory of the
// process, bytes of the file a record, the export of one month, one channel over a year.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "archive/archive.h"
#include "archive/archive_commands.h"
#include "archive/archive_sink.h"
#include "decoding/capture_decoder.h"
#include "tools/capture_builder.h"

namespace {

using namespace tarn;
using namespace tarn::archive;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kDayMillis = 86'400'000;
constexpr int kPassesPerDay = 6;
constexpr std::int64_t kCycleMillis = 2500;
// 2016-01-01 00:00:00 UTC
constexpr std::int64_t kFirstDay = 1451606400000;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Telemetry that drifts slowly, as a satellite's does, with some noise in the low bits.
SubframeGroups telemetry(std::int64_t cycle, int satellite) {
    SubframeGroups groups{};
    for (std::size_t s = 0; s < 4; ++s) {
        for (std::size_t k = 0; k < 4; ++k) {
            const auto i = static_cast<std::int64_t>(s * 4 + k);
            groups[s][k] = static_cast<std::uint8_t>(cycle / (50 + i * 7) + i * 13 + satellite * 5 +
                                                     (cycle * 2654435761 >> (i + 3) & 3));
        }
    }
    return groups;
}

// The capture of one day: each satellite's passes, spread over the day.
capture::Bytes dayCapture(std::int64_t day, int cyclesPerPass, std::int64_t& cycle) {
    capture::CaptureBuilder builder;
    const std::int64_t dayStart = kFirstDay + day * kDayMillis;
    for (int pass = 0; pass < kPassesPerDay; ++pass) {
        for (int satellite = 0; satellite < 2; ++satellite) {
            const std::int64_t passStart = dayStart + pass * (kDayMillis / kPassesPerDay) +
                                           satellite * 2 * 3600 * 1000 + (day * 7919 % 600) * 1000;
            for (int n = 0; n < cyclesPerPass; ++n, ++cycle) {
                builder.frame(capture::binaryTimeStampFrame(
                    static_cast<std::uint64_t>(passStart + n * kCycleMillis + cycle % 1000)));
                builder.cycle(satellite == 0 ? "QZ7RA" : "QZ7RB", "CQ", telemetry(cycle, satellite),
                              static_cast<std::uint8_t>(4 * n));
            }
        }
    }
    return builder.bytes();
}

// A stream that counts and drops what it is given.
class CountingBuffer : public std::streambuf {
public:
    std::uint64_t bytes = 0;

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::uint64_t>(n);
        return n;
    }
    int_type overflow(int_type c) override {
        ++bytes;
        return c;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t records = 10'000'000;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    bool keep = false;
    bool oneBatch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0 && i + 1 < argc) {
            records = std::stoull(argv[++i]);
        } else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strcmp(argv[i], "--keep") == 0) {
            keep = true;
        } else if (std::strcmp(argv[i], "--one-batch") == 0) {
            oneBatch = true;
        } else {
            std::cerr << "usage: archive_bench [--records N] [--dir DIR] [--keep] [--one-batch]\n";
            return 2;
        }
    }
    constexpr std::int64_t kDays = 3653;  // 2016-01-01 to 2026-01-01
    const int cyclesPerPass =
        static_cast<int>((records + kDays * kPassesPerDay * 2 - 1) / (kDays * kPassesPerDay * 2));
    const std::string path = (dir / "archive-bench.sqlite").string();
    for (const char* end : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + end);
    }

    std::uint64_t added = 0;
    Clock::duration addTime{};
    {
        Archive archive(path);
        CaptureDecoder decoder;
        std::int64_t cycle = 0;
        std::optional<BatchGuard> whole;
        std::int64_t source = 0;
        if (oneBatch) {
            whole.emplace(archive);
            source = archive.addSource({SourceKind::Capture, "decade.kss", 0, 0});
        }
        for (std::int64_t day = 0; day < kDays; ++day) {
            const capture::Bytes bytes = dayCapture(day, cyclesPerPass, cycle);
            const auto started = Clock::now();
            std::optional<BatchGuard> batch;
            if (!oneBatch) {
                batch.emplace(archive);
                source = archive.addSource(
                    {SourceKind::Capture, "day-" + std::to_string(day) + ".kss", bytes.size(), 0});
            }
            ArchiveSink sink(archive, source);
            decoder.beginFile();
            decoder.feed(bytes, sink);
            decoder.endFile(sink);
            if (batch) {
                batch->commit();
                added += archive.batchCounts().stored;
            }
            addTime += Clock::now() - started;
        }
        if (whole) {
            const auto started = Clock::now();
            whole->commit();
            addTime += Clock::now() - started;
            added = archive.batchCounts().stored;
        }
    }
    const long addPeak = peakKilobytes();
    std::uint64_t fileBytes = 0;
    for (const char* end : {"", "-wal"}) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path + end, ec);
        fileBytes += ec ? 0 : size;
    }
    std::printf("records added:              %llu in %d days\n",
                static_cast<unsigned long long>(added), static_cast<int>(kDays));
    std::printf("add (decode + store):       %.0f records/s (%.1f s, one thread, %s)\n",
                static_cast<double>(added) / seconds(addTime), seconds(addTime),
                oneBatch ? "one batch" : "a batch a day");
    std::printf("peak memory of add:         %.1f MB\n", static_cast<double>(addPeak) / 1024);
    std::printf("file:                       %.1f MB, %.1f bytes a record\n",
                static_cast<double>(fileBytes) / 1e6,
                static_cast<double>(fileBytes) / static_cast<double>(added));

    Archive archive(path);
    {
        // A month of captures added again under other names: every record already there, each
        // one looked up among those of its time (the path of an older capture).
        constexpr std::int64_t kFirstAgain = 1800;
        constexpr std::int64_t kDaysAgain = 30;
        CaptureDecoder decoder;
        std::uint64_t again = 0;
        Clock::duration againTime{};
        for (std::int64_t day = kFirstAgain; day < kFirstAgain + kDaysAgain; ++day) {
            std::int64_t cycle = day * cyclesPerPass * kPassesPerDay * 2;
            const capture::Bytes bytes = dayCapture(day, cyclesPerPass, cycle);
            const auto started = Clock::now();
            BatchGuard batch(archive);
            ArchiveSink sink(
                archive,
                archive.addSource({SourceKind::Capture, "again-" + std::to_string(day) + ".kss",
                                   bytes.size(), 0}));
            decoder.beginFile();
            decoder.feed(bytes, sink);
            decoder.endFile(sink);
            batch.commit();
            againTime += Clock::now() - started;
            again += archive.batchCounts().alreadyThere;
        }
        std::printf(
            "add of a month again:       %.0f records/s (%llu records, all already there)\n",
            static_cast<double>(again) / seconds(againTime),
            static_cast<unsigned long long>(again));
    }
    // The middle of the decade: a month of both satellites, a year of one channel.
    const std::int64_t middle = kFirstDay + 5 * 365 * kDayMillis;
    {
        CountingBuffer sinkBuffer;
        std::ostream out(&sinkBuffer);
        const auto started = Clock::now();
        CsvStreamWriter writer(out, '.');
        exportRecords(archive, {middle, middle + 30 * kDayMillis}, std::nullopt, writer);
        const auto took = Clock::now() - started;
        std::printf("export of one month:        %.3f s (%llu bytes of CSV)\n", seconds(took),
                    static_cast<unsigned long long>(sinkBuffer.bytes));
    }
    {
        const TimeRange year{middle, middle + 365 * kDayMillis};
        auto started = Clock::now();
        const ChannelHistory history = archive.channelHistory(Satellite::A, 1, year, 1920);
        auto took = Clock::now() - started;
        std::printf("one channel over a year:    %.3f s (%zu columns of %llu points)\n",
                    seconds(took), history.columns.size(),
                    static_cast<unsigned long long>(archive.recordCount(year, Satellite::A)));
        started = Clock::now();
        const auto points = archive.channelPoints(Satellite::A, 1, year);
        took = Clock::now() - started;
        std::printf("  every point of it:        %.3f s (%zu points)\n", seconds(took),
                    points.size());
    }
    {
        const auto started = Clock::now();
        const CheckResult checked = archive.check();
        std::printf("check:                      %.1f s, %s\n", seconds(Clock::now() - started),
                    checked.problems.empty() ? "sound" : checked.problems.front().c_str());
    }
    if (!keep) {
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + end);
        }
    }
    return 0;
}

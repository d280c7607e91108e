// The history window on a large archive: generates an archive of passes of both satellites
// ending today (six passes a day each, a cycle every 2.5 s, values that drift), or adds
// captures to one, then measures the window and can draw it into pictures. Run it by hand:
//
//   history-bench [--records N] [--days D] [--dir DIR] [--keep] [--shots DIR]
//                 [--samples CAPTURE...]
//
// Figures: the time from making the window with the "30 days" preset to its first paint; a
// wheel zoom step (event to repaint) and the archive's answer after it, with about a million
// records in view; the whole archive drawn; the peak memory of the process. --shots DIR writes history-window.png
// (the 30 days) and history-window-pass.png (the last pass) there; --samples adds the
// captures to the archive through `tarn-tlm archive add`'s code instead of generating.

#include <sys/resource.h>

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSettings>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "archive/archive_commands.h"
#include "archive/history_reader.h"
#include "decoding/capture_decoder.h"
#include "tools/capture_builder.h"
#include "window/history_choice.h"
#include "window/history_plot.h"
#include "window/history_window.h"

namespace {

using namespace tarn;
using namespace tarn::archive;
using namespace Qt::StringLiterals;

constexpr std::int64_t kDayMillis = 86'400'000;
constexpr int kPassesPerDay = 6;
constexpr std::int64_t kCycleMillis = 2500;

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A battery that charges in the sun and drains in the shade, temperatures that follow, a
// reset counter that steps now and then, a switch that trips, a mode that changes.
SubframeGroups telemetry(std::int64_t cycle, std::int64_t millis, int satellite) {
    const double orbit = static_cast<double>(millis % 5'760'000) / 5'760'000.0;
    const double sun = orbit < 0.62 ? 1.0 : 0.0;
    const double days = static_cast<double>(millis) / kDayMillis;
    SubframeGroups g{};
    for (std::size_t s = 0; s < 4; ++s) {
        for (std::size_t k = 0; k < 4; ++k) {
            g[s][k] = static_cast<std::uint8_t>(cycle * (3 + s * 4 + k) % 7 + 100);
        }
    }
    const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0)); };
    g[0][0] = byte(180 + 12 * sun + 6 * std::sin(days / 5) - satellite * 9 + cycle % 3);
    g[0][1] = byte(90 + 60 * sun + cycle % 5);
    g[1][0] = byte(64 + 18 + 9 * sun + 4 * std::sin(days / 3) + satellite * 3);
    g[1][1] = byte(64 + 25 + 14 * sun + cycle % 4);
    g[2][2] = static_cast<std::uint8_t>(static_cast<int>(days / 9) + satellite);
    g[3][0] = static_cast<std::uint8_t>((static_cast<int>(days / 11) % 2 == 0 ? 4 : 5) * 16 + 4);
    g[3][3] = static_cast<std::uint8_t>((static_cast<int>(days * 3) % 17 == 0 ? 0x80 : 0) |
                                        (static_cast<int>(days / 6) & 0x07));
    return g;
}

void generate(Archive& archive, std::uint64_t records, std::int64_t days) {
    const std::int64_t today = QDateTime::currentMSecsSinceEpoch() / kDayMillis * kDayMillis;
    const std::int64_t first = today - (days - 1) * kDayMillis;
    const auto cyclesPerPass = static_cast<int>(
        std::max<std::uint64_t>(1, records / static_cast<std::uint64_t>(days * kPassesPerDay * 2)));
    std::int64_t cycle = 0;
    std::array<capture::Bytes, 4> frames;
    for (std::int64_t day = 0; day < days; ++day) {
        BatchGuard batch(archive);
        const std::int64_t source =
            archive.addSource({SourceKind::Capture, "day-" + std::to_string(day) + ".kss", 1, 0});
        for (int pass = 0; pass < kPassesPerDay; ++pass) {
            for (int satellite = 0; satellite < 2; ++satellite) {
                const std::int64_t start = first + day * kDayMillis +
                                           pass * (kDayMillis / kPassesPerDay) +
                                           satellite * 2 * 3'600'000 + (day * 7919 % 600) * 1000;
                for (int n = 0; n < cyclesPerPass; ++n, ++cycle) {
                    const std::int64_t at = start + n * kCycleMillis;
                    const SubframeGroups groups = telemetry(cycle, at, satellite);
                    ArchiveRecord record;
                    record.satellite = satellite == 0 ? Satellite::A : Satellite::B;
                    record.time = ReceptionTime{at, 0};
                    for (std::size_t s = 0; s < 4; ++s) {
                        frames[s] =
                            capture::telemetryFrame(satellite == 0 ? "QZ7RA" : "QZ7RB", "CQ",
                                                    static_cast<std::uint8_t>(s), groups[s]);
                        record.frames[s] = frames[s];
                    }
                    archive.add(source, record);
                }
            }
        }
        batch.commit();
    }
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(u"TARN-6"_s);
    QApplication::setApplicationName(u"history-bench"_s);
    std::uint64_t records = 10'000'000;
    std::int64_t days = 3653;
    std::filesystem::path dir = std::filesystem::temp_directory_path();
    bool keep = false;
    std::string shots;
    std::vector<std::string> samples;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const std::string arg = args[i].toStdString();
        const bool more = i + 1 < args.size();
        if (arg == "--records" && more) {
            records = std::stoull(args[++i].toStdString());
        } else if (arg == "--days" && more) {
            days = std::stoll(args[++i].toStdString());
        } else if (arg == "--dir" && more) {
            dir = args[++i].toStdString();
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--shots" && more) {
            shots = args[++i].toStdString();
        } else if (arg == "--samples") {
            while (i + 1 < args.size()) {
                samples.push_back(args[++i].toStdString());
            }
        } else {
            std::cerr << "usage: history-bench [--records N] [--days D] [--dir DIR] [--keep] "
                         "[--shots DIR] [--samples CAPTURE...]\n";
            return 2;
        }
    }
    const std::string path = (dir / "history-bench.sqlite").string();
    if (!keep || !std::filesystem::exists(path)) {
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + end);
        }
        QElapsedTimer made;
        made.start();
        Archive archive(path);
        if (samples.empty()) {
            generate(archive, records, days);
        } else {
            CaptureDecoder decoder;
            std::ostringstream out;
            addCaptures(archive, samples, decoder, out, std::cerr);
            std::cout << out.str();
        }
        std::printf("archive: %llu records, made in %.1f s, %.0f MB\n",
                    static_cast<unsigned long long>(archive.recordCount({}, std::nullopt)),
                    msSince(made) / 1000,
                    static_cast<double>(std::filesystem::file_size(path)) / 1e6);
    }

    // The window's choices as a user would have left them, then the window as it opens.
    {
        QSettings settings;
        HistoryChoice choice;
        choice.channels = {1, 5};
        choice.preset = samples.empty() ? HistoryPreset::Month : HistoryPreset::Everything;
        saveHistoryChoice(settings, choice);
        settings.remove(u"HistoryWindow/geometry"_s);
    }
    QElapsedTimer opening;
    opening.start();
    HistoryWindow window(path, true);
    window.show();
    window.plot()->replot();
    QApplication::processEvents();
    std::printf("first paint, %s preset: %.1f ms\n", samples.empty() ? "30 days" : "everything",
                msSince(opening));

    if (!shots.empty()) {
        window.setChannelShown(10, true);
        window.fit();
        QApplication::processEvents();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 600) {
            QApplication::processEvents();
        }
        window.grab().save(QString::fromStdString(shots + "/history-window.png"));
        // The last pass generated is one of TARN-6B.
        window.setSatellites(samples.empty() ? HistorySatellites::B : HistorySatellites::Both);
        window.applyPreset(HistoryPreset::LastPass);
        window.setStyle(HistoryStyle::PointsAndLines);
        settle.restart();
        while (settle.elapsed() < 600) {
            QApplication::processEvents();
        }
        HistoryPlot* plot = window.plot();
        const QRect area = plot->axisRect()->rect();
        plot->traceAt(QPointF(area.left() + area.width() * 0.45, area.center().y()));
        window.grab().save(QString::fromStdString(shots + "/history-window-pass.png"));
        std::printf("pictures in %s\n", shots.c_str());
    }

    // About a million records of the satellites in view: a span of the archive that holds them.
    HistoryReader reader(path);
    if (const auto span = reader.span(std::nullopt)) {
        Archive archive(path);
        const std::uint64_t total = archive.recordCount(*span, std::nullopt);
        const double share =
            std::min(1.0, 1e6 / static_cast<double>(std::max<std::uint64_t>(1, total)));
        const auto width =
            static_cast<std::int64_t>(static_cast<double>(span->to - span->from) * share);
        const TimeRange view{span->to - width, span->to};
        QElapsedTimer requery;
        requery.start();
        window.setRange(view);
        QApplication::processEvents();
        std::printf("range of %llu records: drawn in %.1f ms\n",
                    static_cast<unsigned long long>(archive.recordCount(view, std::nullopt)),
                    msSince(requery));
        HistoryPlot* plot = window.plot();
        const QPointF centre = plot->axisRect()->rect().center();
        double worst = 0;
        double sum = 0;
        constexpr int kSteps = 10;
        for (int step = 0; step < kSteps; ++step) {
            QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(),
                              QPoint(0, step % 2 == 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QElapsedTimer zoom;
            zoom.start();
            // QCustomPlot repaints within the wheel event, from the series the window holds;
            // the window asks the archive again once the view rests (measured below).
            QApplication::sendEvent(plot, &wheel);
            const double ms = msSince(zoom);
            worst = std::max(worst, ms);
            sum += ms;
        }
        std::printf("zoom step, event to repaint: mean %.1f ms, worst %.1f ms\n", sum / kSteps,
                    worst);
        QElapsedTimer again;
        again.start();
        window.refreshNow();
        std::printf("the archive asked again after a step: %.1f ms\n", msSince(again));
        const auto [from, to] = plot->visibleMillis();
        QElapsedTimer statistics;
        statistics.start();
        for (const int channel : window.choice().channels) {
            for (const Satellite satellite : satellitesOf(window.choice().satellites)) {
                reader.statistics(satellite, channel, {from, to});
            }
        }
        std::printf("the statistics of the view: %.1f ms\n", msSince(statistics));
        QElapsedTimer everything;
        everything.start();
        window.applyPreset(HistoryPreset::Everything);
        std::printf("\"Everything\" (%llu records) drawn in %.1f ms\n",
                    static_cast<unsigned long long>(total), msSince(everything));
    }
    std::printf("peak memory: %ld MB\n", peakMegabytes());
    if (!keep) {
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + end);
        }
    }
    return 0;
}

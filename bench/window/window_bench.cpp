// One channel selection with a full record table: the record view and the chart redrawn for
// 1000 records, as bars and as a line. The goal is under 20 ms a selection. Also an open
// batch of many small captures through the window (each file ends with a redraw), and the
// window picture up to the bitmap.
//
//   window_bench [--benchmark_filter=...]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

#include "state/program_state.h"
#include "tools/capture_builder.h"
#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/value_chart.h"

namespace {

class NoDialogs final : public tarn::Dialogs {
public:
    tarn::CaptureChoice chooseCaptureFiles(QWidget*) override { return choice; }
    void showOpenError(QWidget*, const QString&) override {}
    void showError(QWidget*, const QString&) override {}
    void showNotice(QWidget*, const QString&, const QString&) override {}
    tarn::ListenChoice askListenServer(QWidget*, const tarn::ListenChoice&,
                                       const tarn::ListenOffer&) override {
        return {};
    }

    tarn::CaptureChoice choice;
};

struct FullWindow {
    // No program directory: no settings file, no converter.
    FullWindow()
        : state(std::make_unique<tarn::ProgramState>()), window(*state, dialogs, std::string()) {
        window.startUp();
        window.show();
        for (int r = 1; r <= tarn::RecordTable::kCapacity; ++r) {
            tarn::TlmRecord record;
            for (int c = 1; c <= tarn::kChannelCount; ++c) {
                record.value[static_cast<std::size_t>(c)] = 100 + 50 * std::sin(r / (10.0 + c));
            }
            record.path = r % 2 ? "QZ7RA  -> CQ    " : "QZ7RB  -> CQ    ";
            char time[32];
            std::snprintf(time, sizeof time, "2026-03-14 %02d:%02d:%02d", r / 120 % 24, r / 2 % 60,
                          r * 30 % 60);
            record.rxTime = time;
            state->records.addRecord(record);
        }
        window.showFirstChannel();
        QApplication::processEvents();
    }

    std::unique_ptr<tarn::ProgramState> state;
    NoDialogs dialogs;
    tarn::MainWindow window;
};

QCheckBox* barsCheck(FullWindow& w) {
    return w.window.findChild<QCheckBox*>(QStringLiteral("Check1"));
}

tarn::ValueChart& chart(FullWindow& w) {
    return *w.window.findChild<tarn::ValueChart*>(QStringLiteral("MSChart1"));
}

FullWindow& fullWindow() {
    static FullWindow instance;
    return instance;
}

void setStyle(FullWindow& w, bool bars) {
    if (barsCheck(w)->isChecked() != bars) {
        barsCheck(w)->setChecked(bars);
    }
}

// The selection itself and an immediate replot of the chart.
void BM_SelectChannel(benchmark::State& state) {
    FullWindow& w = fullWindow();
    setStyle(w, state.range(0) != 0);
    int channel = 2;
    for (auto _ : state) {
        channel = channel == 2 ? 5 : 2;
        w.window.showChannelChart(channel);
        chart(w).replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["rows"] = chart(w).rowCount();
    // Each drawing also queued a replot; without an event loop between the iterations they
    // pile up, and must not land in the next benchmark's figures.
    QApplication::processEvents();
}
BENCHMARK(BM_SelectChannel)->ArgName("bars")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same with the events that follow it: the queued replot and the repaint of the window.
void BM_SelectChannelAndRepaint(benchmark::State& state) {
    FullWindow& w = fullWindow();
    setStyle(w, state.range(0) != 0);
    int channel = 2;
    for (auto _ : state) {
        channel = channel == 2 ? 5 : 2;
        w.window.showChannelChart(channel);
        QApplication::processEvents();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectChannelAndRepaint)
    ->ArgName("bars")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

// "Open Kissfile" over `files` captures of `cycles` cycles each: the reset, the sorted list
// and the batch, with the redraw at the end of every file.
void BM_OpenBatch(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const int cycles = static_cast<int>(state.range(1));
    QTemporaryDir dir;
    const tarn::SubframeGroups groups{
        {{200, 50, 150, 30}, {90, 95, 100, 120}, {15, 180, 3, 0x52}, {0x44, 0, 0, 0}}};
    tarn::capture::CaptureBuilder capture;
    for (int n = 0; n < cycles; ++n) {
        capture.frame(tarn::capture::textTimeStampFrame("2026-03-14 10:00:00"));
        capture.cycle("QZ7RA", "CQ", groups);
    }
    QStringList paths;
    for (int f = 0; f < files; ++f) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("pass%1.kss").arg(f));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(capture.bytes().data()),
                   static_cast<qint64>(capture.bytes().size()));
        paths.append(path);
    }
    const auto program = std::make_unique<tarn::ProgramState>();
    NoDialogs dialogs;
    dialogs.choice = {tarn::CaptureChoice::Outcome::Chosen, paths};
    tarn::MainWindow window(*program, dialogs, std::string());
    window.startUp();
    window.show();
    for (auto _ : state) {
        window.openChosenCaptures();
    }
    state.counters["records"] = program->records.recordCount();
    QApplication::processEvents();
}
BENCHMARK(BM_OpenBatch)->Args({10, 50})->Args({100, 10})->Unit(benchmark::kMillisecond);

// The picture command with 1000 records up to the bitmap (no converter is found).
void BM_Picture(benchmark::State& state) {
    FullWindow& w = fullWindow();
    QTemporaryDir dir;
    w.state->imagePath.prefix = QFile::encodeName(dir.path() + u'/').toStdString();
    w.state->currentFile = w.state->exportSource = "/logs/pass.kss";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    for (auto _ : state) {
        w.window.savePicture();
    }
    qputenv("PATH", path);
}
BENCHMARK(BM_Picture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // The recent capture lists of the batches go to a scratch directory, not into the user's
    // settings.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

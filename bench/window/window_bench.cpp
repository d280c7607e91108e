// One channel selection with a full record table: the record view and the chart redrawn for
// 1000 records, as bars and as a line. The goal is under 20 ms a selection.
//
//   window_bench [--benchmark_filter=...]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>

#include <cmath>
#include <cstdio>
#include <memory>

#include "app/program_state.h"
#include "window/dialogs.h"
#include "window/main_window.h"
#include "window/value_chart.h"

namespace {

class NoDialogs final : public tarn::Dialogs {
public:
    tarn::CaptureChoice chooseCaptureFiles(QWidget*) override { return {}; }
    void showOpenError(QWidget*, const QString&) override {}
    void showError(QWidget*, const QString&) override {}
    void showNotice(QWidget*, const QString&) override {}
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
        window.captureDecoded();
        QApplication::processEvents();
    }

    std::unique_ptr<tarn::ProgramState> state;
    NoDialogs dialogs;
    tarn::MainWindow window;
};

FullWindow& fullWindow() {
    static FullWindow instance;
    return instance;
}

void setStyle(FullWindow& w, bool bars) {
    if (w.window.check1()->isChecked() != bars) {
        w.window.check1()->setChecked(bars);
    }
}

// The selection itself and an immediate replot of the chart.
void BM_SelectChannel(benchmark::State& state) {
    FullWindow& w = fullWindow();
    setStyle(w, state.range(0) != 0);
    int channel = 2;
    for (auto _ : state) {
        channel = channel == 2 ? 5 : 2;
        w.window.option1Click(channel);
        w.window.chart().replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["rows"] = w.window.chart().rowCount();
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
        w.window.option1Click(channel);
        QApplication::processEvents();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_SelectChannelAndRepaint)
    ->ArgName("bars")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
